// qz::PropertyVirtualEnum: an enumeration property whose name table is supplied at run time (any
// qz::VirtualEnumInfoI, for example the names of a plug-in's parameters) and whose value is read and
// written through two plain callbacks. It has no typed layer: it implements the descriptor operations
// and the mapped 64-bit operations itself.
#pragma once

#include "qz/properties/PropertyT.h"

#include <cstdint>

namespace qz {

class PropertyVirtualEnum : public EnumPropertyBase {
    QZOBJECT(PropertyVirtualEnum, EnumPropertyBase)

public:
    // Stores `value` on the target; `record` points at that same value.
    using Setter = void (*)(void* target, int64_t value, const int64_t* record,
                            const PropertyVirtualEnum* property);
    using Getter = int64_t (*)(void* target, const PropertyVirtualEnum* property);

    // `info` is not owned and must outlive the descriptor. `defaultValue` is the value that counts as
    // unset; it need not name a row.
    PropertyVirtualEnum(const jx::ImmutableString& name, const VirtualEnumInfoI* info, Setter setter,
                        Getter getter, int64_t defaultValue);

    // The row name of the value; empty when unset or unnamed.
    void toText(const PropertyAccess& access, jx::ImmutableString& out, bool useStaticGetter) const override;
    // A string: the text of toText.
    void writeValue(const PropertyAccess& access, Value& out, bool useStaticGetter) const override;
    // A string naming a row exactly, or a number that is the default or a row's value; anything else is
    // refused and changes nothing.
    bool readValue(const PropertyAccess& access, const Value& in) const override;
    void resetValue(const PropertyAccess& access) const override;
    bool isDefault(const PropertyAccess& access) const override;
    int32_t getElementCount(const PropertyAccess& access) const override;
    bool addElement(const PropertyAccess& access) const override;
    // Writes the int64_t value; false when unset.
    bool getValue(const PropertyAccess& access, void* out, bool useStaticGetter,
                  bool byReference) const override;
    void setValue(const PropertyAccess& access, const void* value) const override;
    // Applies the operation to this property itself; the steps are ignored.
    bool applyPath(const PropertyAccess& access, PropertyAccess* steps, int32_t count, int32_t op,
                   void* request) const override;
    bool applyToValue(void* value, PropertyAccess* steps, int32_t index, int32_t op,
                      void* request) const override;
    void* getElement(void* holder, int32_t index) const override;

    // Unset without a target or at the default.
    Optional<int64_t> getOptional(const PropertyAccess& access, bool useStaticGetter) const override;
    // Nothing without a target.
    void setFromRecord(const PropertyAccess& access, const int64_t& value) const override;
    Optional<int64_t> getDefault() const override;
    PropertyLimits<int64_t> getRange() const override;

private:
    Setter setter_;
    Getter getter_;
    int64_t defaultValue_;
};

} // namespace qz
