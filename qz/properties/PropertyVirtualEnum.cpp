/*
 * Holds one enumeration value as an int64_t whose names come from a table supplied at run time.
 * Reads go through getOptional, which calls the getter callback and turns the default value into
 * an unset result; writes end in setFromRecord, which calls the setter callback. The text, Value
 * and path operations are built on these two and use enumInfo to go between names and numbers. The
 * default therefore doubles as the mark for "no value", and resetting the property means storing
 * it.
 */
#include "qz/properties/PropertyVirtualEnum.h"

#include "qz/base/Value.h"
#include "qz/properties/PropertyPath.h"

namespace qz {

PropertyVirtualEnum::PropertyVirtualEnum(const jx::ImmutableString& name, const VirtualEnumInfoI* info,
                                         Setter setter, Getter getter, int64_t defaultValue)
    : EnumPropertyBase(name, PropertyTypeEnum, false, true), setter_(setter), getter_(getter),
      defaultValue_(defaultValue) {
    enumInfo = info;
    firstSwitch = 0;
    secondSwitch = 0;
}

void PropertyVirtualEnum::toText(const PropertyAccess& access, jx::ImmutableString& out,
                                 bool useStaticGetter) const {
    const Optional<int64_t> value = getOptional(access, useStaticGetter);
    if (!value.isSet) {
        out.makeEmpty();
        return;
    }
    // The default has already been answered with empty text, even if the table has a row for it:
    // with a default of 0 and a row named for 0, a stored 0 still prints nothing.
    out = enumInfo->getName(value.value);
}

void PropertyVirtualEnum::writeValue(const PropertyAccess& access, Value& out, bool useStaticGetter) const {
    jx::ImmutableString text;
    toText(access, text, useStaticGetter);
    // An unset property is written as an empty string, since toText empties the text and its
    // result is passed on unchecked.
    out.setString(std::move(text));
}

bool PropertyVirtualEnum::readValue(const PropertyAccess& access, const Value& in) const {
    if (!access.target) return false;
    switch (in.type()) {
    case Value::kString: {
        const int32_t index = enumInfo->indexOfName(in.toString().view());
        // A negative index means that no row has this name; the refusal comes before the setter
        // runs, so the target keeps its value.
        if (index < 0) return false;
        setFromRecord(access, enumInfo->getValueAt(index));
        return true;
    }
    case Value::kDouble:
    case Value::kInt:
    case Value::kInt64: {
        const int64_t value = in.getInt();
        // The default is let through first because it need not have a row. With a default of -1
        // and rows for 0 to 2, the numbers -1 and 2 are stored and 3 is refused.
        if (value != defaultValue_ && enumInfo->indexOfValue(value) < 0) return false;
        setFromRecord(access, value);
        return true;
    }
    default:
        return false;
    }
}

void PropertyVirtualEnum::resetValue(const PropertyAccess& access) const {
    setFromRecord(access, defaultValue_);
}

bool PropertyVirtualEnum::isDefault(const PropertyAccess& access) const {
    // Also true without a target, because getOptional answers unset in that case.
    return !getOptional(access, false).isSet;
}

int32_t PropertyVirtualEnum::getElementCount(const PropertyAccess&) const {
    return 1;
}

bool PropertyVirtualEnum::addElement(const PropertyAccess&) const {
    return false;
}

bool PropertyVirtualEnum::getValue(const PropertyAccess& access, void* out, bool useStaticGetter,
                                   bool) const {
    const Optional<int64_t> value = getOptional(access, useStaticGetter);
    // The caller's storage is left untouched when the value is unset, so the result has to be
    // checked before it is read.
    if (!value.isSet) return false;
    *static_cast<int64_t*>(out) = value.value;
    return true;
}

void PropertyVirtualEnum::setValue(const PropertyAccess& access, const void* value) const {
    setFromRecord(access, *static_cast<const int64_t*>(value));
}

bool PropertyVirtualEnum::applyPath(const PropertyAccess& access, PropertyAccess*, int32_t, int32_t op,
                                    void* request) const {
    // The cases below dereference the request, so a null one is refused once for all of them.
    if (!request) return false;
    switch (static_cast<PropertyPathOp>(op)) {
    case PropertyPathOp::Count:
        *static_cast<int32_t*>(request) = 1;
        return true;
    case PropertyPathOp::Get: {
        const auto* get = static_cast<const PropertyPathGet*>(request);
        const Optional<int64_t> value = getOptional(access, get->useStaticGetter);
        if (!value.isSet || !get->storage) return false;
        *static_cast<int64_t*>(get->storage) = value.value;
        return true;
    }
    case PropertyPathOp::Set:
        setFromRecord(access, *static_cast<const int64_t*>(request));
        return true;
    case PropertyPathOp::WriteValue:
        writeValue(access, *static_cast<Value*>(request), false);
        // Succeeds for an unset value too, which arrives as an empty string.
        return true;
    case PropertyPathOp::ReadValue:
        return readValue(access, *static_cast<const Value*>(request));
    }
    return false;
}

bool PropertyVirtualEnum::applyToValue(void*, PropertyAccess*, int32_t, int32_t, void*) const {
    return false;
}

void* PropertyVirtualEnum::getElement(void*, int32_t) const {
    return nullptr;
}

Optional<int64_t> PropertyVirtualEnum::getOptional(const PropertyAccess& access, bool) const {
    if (!access.target) return {};
    // The static getter flag is ignored: there is a single getter callback, so both kinds of
    // lookup give the same answer.
    const int64_t value = getter_(access.target, this);
    if (value == defaultValue_) return {};
    return Optional<int64_t>::of(value);
}

void PropertyVirtualEnum::setFromRecord(const PropertyAccess& access, const int64_t& value) const {
    if (!access.target) return;
    // The reference may point into storage that the setter itself changes. The local copy keeps
    // the number and the record pointer equal during the call; the pointer is valid until the
    // setter returns.
    const int64_t stored = value;
    setter_(access.target, stored, &stored, this);
}

Optional<int64_t> PropertyVirtualEnum::getDefault() const {
    return Optional<int64_t>::of(defaultValue_);
}

PropertyLimits<int64_t> PropertyVirtualEnum::getRange() const {
    return {};
}

} // namespace qz
