// qz::PropertyDetailT: a typed descriptor bound to a setter and a getter (see PropertyBinding.h for the
// binding kinds). ParentReturnT says how a sub-field of a composite reaches its owner's value:
//   void      top-level: the property belongs to the target;
//   X         owner by value: the owner hands out copies; a changed field goes back through its setter;
//   const X&  owner by constant reference: the target stores the record and hands out a pointer or
//             reference; a changed field is written into a copy and goes back through the owner's setter;
//   X&        owner in place: list elements and data-member records, changed where they lie.
// A descriptor allocates nothing: no std::function, only plain function pointers.
#pragma once

#include "qz/base/Value.h"
#include "qz/properties/PropertyBinding.h"
#include "qz/properties/PropertyNodeForm.h"
#include "qz/properties/PropertyPath.h"
#include "qz/properties/PropertyT.h"

#include <type_traits>

namespace qz {

enum class PropertyOwnerKind { None, ByValue, ByConstRef, InPlace };

template <typename ParentReturnT>
constexpr PropertyOwnerKind propertyOwnerKind() {
    if constexpr (std::is_void_v<ParentReturnT>)
        return PropertyOwnerKind::None;
    else if constexpr (std::is_lvalue_reference_v<ParentReturnT> &&
                       std::is_const_v<std::remove_reference_t<ParentReturnT>>)
        return PropertyOwnerKind::ByConstRef;
    else if constexpr (std::is_lvalue_reference_v<ParentReturnT>)
        return PropertyOwnerKind::InPlace;
    else
        return PropertyOwnerKind::ByValue;
}

// The mapped type of a leaf value in a path, and its conversions.
template <typename V, PropertyValueKind Kind = propertyValueKind<V>()>
struct PropertyPathMapping {
    using type = PropertyScalarTraits<V>;
};
template <typename V>
struct PropertyPathMapping<V, PropertyValueKind::Enum> {
    using type = PropertyEnumMapping<V>;
};
template <typename V>
struct PropertyPathMapping<V, PropertyValueKind::Flags> {
    using type = PropertyEnumMapping<V>;
};
template <typename V>
struct PropertyPathMapping<V, PropertyValueKind::Composite> {
    struct type {};
};

template <typename SetFuncT, typename GetFuncT, typename ParentReturnT = void>
class PropertyDetailT : public PropertyT<typename PropertyBinding<SetFuncT, GetFuncT>::ValueT> {
    using Binding = PropertyBinding<SetFuncT, GetFuncT>;

public:
    using ValueT = typename Binding::ValueT;
    using HolderT = typename Binding::HolderT;
    using Super = PropertyT<ValueT>;
    QZOBJECT_TEMPLATE(PropertyDetailT<SetFuncT, GetFuncT, ParentReturnT>)

public:
    using StaticGetter = ValueT (*)(const HolderT* holder);
    using WriteHook = bool (*)(const PropertyAccess& access, Value& out);
    using ReadHook = bool (*)(const PropertyAccess& access, const Value& in);
    using AddElementHook = bool (*)(HolderT* holder, const PropertyAccess& access);

    // The access bytes follow the owner's form: a field of a record handed out as a copy is reached neither
    // by reference nor in place, one of a record handed out by constant reference by reference only.
    PropertyDetailT(const jx::ImmutableString& name, SetFuncT setter, GetFuncT getter, bool optional = false)
        : Super(name, Binding::kKind == PropertyBindingKind::Attached, optional), setter(setter),
          getter(getter) {
        this->firstSwitch = kOwner == PropertyOwnerKind::ByValue ? 0 : 1;
        this->secondSwitch =
            kOwner == PropertyOwnerKind::None || kOwner == PropertyOwnerKind::InPlace ? 1 : 0;
    }

    Optional<ValueT> getIfSet(const PropertyAccess& access, bool useStaticGetter) const override {
        OwnerT local{};
        HolderT* holder = readHolder(access, useStaticGetter, local);
        if (!holder) return {};
        if (useStaticGetter && staticGetter) return Optional<ValueT>::of(staticGetter(holder));
        Optional<ValueT> value = readFrom(holder, access);
        if constexpr (!kComposite) {
            if (value.isSet && this->isDefaultValue(value.value)) return {};
        }
        return value;
    }

    void set(const PropertyAccess& access, const ValueT& value) const override {
        if constexpr (kOwner == PropertyOwnerKind::None) {
            if (access.target) writeInto(static_cast<HolderT*>(access.target), access, value);
        } else if constexpr (kOwner == PropertyOwnerKind::InPlace) {
            HolderT* holder =
                access.ownerValue ? static_cast<OwnerT*>(access.ownerValue) : storedOwner(access);
            if (holder) writeInto(holder, access, value);
        } else {
            writeThroughOwner(access, value);
        }
    }

    void setValue(const PropertyAccess& access, const void* value) const override {
        const ValueT& typed = *static_cast<const ValueT*>(value);
        if constexpr (kOwner == PropertyOwnerKind::None) {
            if (access.target) writeInto(static_cast<HolderT*>(access.target), access, typed);
        } else if constexpr (kOwner == PropertyOwnerKind::InPlace) {
            if (HolderT* holder = storedOwner(access)) writeInto(holder, access, typed);
        } else {
            writeThroughOwner(access, typed);
        }
    }

    bool getValue(const PropertyAccess& access, void* out, bool useStaticGetter,
                  bool byReference) const override {
        if constexpr (kOwner == PropertyOwnerKind::None) {
            if (!access.target) return false;
            return emit(static_cast<HolderT*>(access.target), true, access, out, useStaticGetter,
                        byReference);
        } else {
            if (!access.owner) return false;
            PropertyAccess parent;
            PropertyAccess::parentAccess(access, parent);
            OwnerT local{};
            const bool askPointer = kOwner == PropertyOwnerKind::InPlace ||
                                    (kOwner == PropertyOwnerKind::ByConstRef && byReference);
            if (askPointer) {
                OwnerT* stored = nullptr;
                if (!access.owner->getValue(parent, &stored, useStaticGetter, byReference) || !stored)
                    return false;
                return emit(stored, true, access, out, useStaticGetter, byReference);
            }
            if (!access.owner->getValue(parent, &local, useStaticGetter, byReference)) return false;
            return emit(&local, false, access, out, useStaticGetter, byReference);
        }
    }

    // A top-level property whose setter takes an optional value is made absent; a field of an owner held
    // by value or by constant reference makes the owner's setter run again (absent first where the field
    // is optional).
    void resetValue(const PropertyAccess& access) const override {
        if constexpr (kOwner == PropertyOwnerKind::None) {
            if constexpr (kOptionalSetter) {
                if (access.target)
                    Binding::setAbsent(setter, static_cast<HolderT*>(access.target), access.container);
            }
        } else if constexpr (kOwner == PropertyOwnerKind::InPlace) {
            if (!access.ownerValue) storedOwner(access); // asked for and dropped: nothing to reset in place
        } else {
            if (!access.owner) return;
            PropertyAccess parent;
            PropertyAccess::parentAccess(access, parent);
            OwnerT local{};
            access.owner->getValue(parent, &local, false, false);
            if constexpr (kOptionalSetter) Binding::setAbsent(setter, &local, nullptr);
            if constexpr (kOptionalMember) Binding::makeAbsent(getter, &local);
            access.owner->setValue(parent, &local);
        }
    }

    int32_t getElementCount(const PropertyAccess& access) const override {
        if constexpr (kList) {
            HolderT* holder = listHolder(access);
            return holder ? propertyListCount(Binding::list(getter, holder)) : 0;
        } else {
            return 1;
        }
    }

    bool addElement(const PropertyAccess& access) const override {
        if constexpr (kList) {
            HolderT* holder = listHolder(access);
            if (!holder) return false;
            if (addElementHook) return addElementHook(holder, access);
            return propertyListAppend(Binding::list(getter, holder));
        } else {
            return false;
        }
    }

    void* getElement(void* holder, int32_t index) const override {
        if (!holder) return nullptr;
        auto* typed = static_cast<HolderT*>(holder);
        if constexpr (kList) {
            return propertyListElement(Binding::list(getter, typed), index);
        } else if constexpr (Binding::kKind == PropertyBindingKind::DataMember) {
            return Binding::address(getter, typed);
        } else if constexpr (Binding::kKind == PropertyBindingKind::Free &&
                             kOwner != PropertyOwnerKind::None) {
            if constexpr (Binding::kForm == PropertyGetterForm::Reference)
                return Binding::Result::address(Binding::get(getter, typed, nullptr));
            else
                return nullptr;
        } else {
            return nullptr;
        }
    }

    // The node form: null for an unset value and for a record or list (unless the write hook writes it).
    void writeValue(const PropertyAccess& access, Value& out, bool useStaticGetter) const override {
        if (writeHook && writeHook(access, out)) return;
        if constexpr (kComposite) {
            out.setNull();
        } else {
            const Optional<ValueT> value = this->getIfSet(access, useStaticGetter);
            if (!value.isSet) {
                out.setNull();
                return;
            }
            writePropertyToValue(value.value, out);
        }
    }

    // A value whose kind the type refuses sets nothing. An enumeration text naming nothing sets the
    // current value (0 when unset).
    bool readValue(const PropertyAccess& access, const Value& in) const override {
        if (readHook && readHook(access, in)) return true;
        if constexpr (kComposite) {
            return false;
        } else {
            ValueT value{};
            const auto current = [&] {
                const Optional<ValueT> now = this->getIfSet(access, false);
                return now.isSet ? now.value : zeroValue();
            };
            if (!readPropertyFromValue(in, value, current)) return false;
            set(access, value);
            return true;
        }
    }

    // The outermost step of a walk: this property's value (a copy from a getter, a record or list
    // element in place, or, for a sub-field, the field taken from its owner's value), then the walk
    // below it; a copy that a Set or ReadValue changed is written back, the target's setter last.
    bool applyPath(const PropertyAccess& access, PropertyAccess* steps, int32_t count, int32_t op,
                   void* request) const override {
        if constexpr (!kComposite) {
            return false; // nothing lies below a scalar
        } else {
            if (count <= 0 || !steps || !request) return false;
            const bool useStatic = op == int32_t(PropertyPathOp::Get) &&
                                   static_cast<const PropertyPathGet*>(request)->useStaticGetter;
            if constexpr (kOwner == PropertyOwnerKind::None) {
                return applyInHolder(static_cast<HolderT*>(access.target), access, steps, count, op, request,
                                     useStatic);
            } else if constexpr (kOwner == PropertyOwnerKind::InPlace) {
                if (!isSubPropertyOf(this, access.owner)) return false;
                return applyInHolder(storedOwner(access), access, steps, count, op, request, useStatic);
            } else {
                if (!isSubPropertyOf(this, access.owner)) return false;
                PropertyAccess parent;
                PropertyAccess::parentAccess(access, parent);
                OwnerT owner{};
                if (!access.owner->getValue(parent, &owner, useStatic, false)) return false;
                if (!applyInHolder(&owner, access, steps, count, op, request, useStatic)) return false;
                if (writesBack(op)) access.owner->setValue(parent, &owner);
                return true;
            }
        }
    }

    // A further step: `value` is the record or element holding this field; steps[index - 1] is this
    // step's record, and index 1 makes it the leaf.
    bool applyToValue(void* value, PropertyAccess* steps, int32_t index, int32_t op,
                      void* request) const override {
        if constexpr (kOwner == PropertyOwnerKind::None) {
            return false; // a top-level property is never a field of another value
        } else {
            if (!value || !steps || index < 1 || !request) return false;
            HolderT* holder = static_cast<OwnerT*>(value);
            const PropertyAccess& record = steps[index - 1];
            if (index == 1) return applyLeaf(holder, record, op, request);
            return applyInHolder(holder, record, steps, index - 1, op, request, false);
        }
    }

    SetFuncT setter;
    GetFuncT getter;
    StaticGetter staticGetter = nullptr;
    WriteHook writeHook = nullptr;
    ReadHook readHook = nullptr;
    AddElementHook addElementHook = nullptr;

private:
    static constexpr PropertyOwnerKind kOwner = propertyOwnerKind<ParentReturnT>();
    static constexpr bool kComposite = propertyValueKind<ValueT>() == PropertyValueKind::Composite;
    static constexpr bool kList = Binding::kKind == PropertyBindingKind::ListAccessor ||
                                  Binding::kKind == PropertyBindingKind::ElementListMember;
    static constexpr bool kGetterBinding = Binding::kKind == PropertyBindingKind::Member ||
                                           Binding::kKind == PropertyBindingKind::Free ||
                                           Binding::kKind == PropertyBindingKind::Attached;
    static constexpr bool kOptionalSetter = [] {
        if constexpr (kGetterBinding)
            return Binding::kOptionalSetter;
        else
            return false;
    }();
    static constexpr bool kOptionalMember = [] {
        if constexpr (Binding::kKind == PropertyBindingKind::DataMember)
            return Binding::kOptional;
        else
            return false;
    }();

    struct NoOwner {};
    using OwnerT =
        std::conditional_t<kOwner == PropertyOwnerKind::None, NoOwner, std::remove_cvref_t<ParentReturnT>>;

    static_assert(kOwner == PropertyOwnerKind::None || std::is_base_of_v<HolderT, OwnerT> ||
                      std::is_same_v<HolderT, OwnerT>,
                  "a sub-field's binding acts on its owner's record");
    static_assert(Binding::kKind != PropertyBindingKind::ElementListMember ||
                      kOwner != PropertyOwnerKind::None,
                  "an element list member lives inside an owner element");

    using Mapping = typename PropertyPathMapping<ValueT>::type;
    // Fields reached where they lie: data members, list elements, and fields behind a getter that
    // answers a reference into the owner's record.
    static constexpr bool kInPlace = [] {
        if constexpr (kGetterBinding)
            return Binding::kKind == PropertyBindingKind::Free &&
                   Binding::kForm == PropertyGetterForm::Reference && kOwner != PropertyOwnerKind::None;
        else
            return true;
    }();

    static bool writesBack(int32_t op) {
        return op == int32_t(PropertyPathOp::Set) || op == int32_t(PropertyPathOp::ReadValue);
    }

    static ValueT zeroValue() {
        if constexpr (ReflectedEnum<ValueT>)
            return EnumTraits<ValueT>::fromUnderlying(0);
        else
            return ValueT{};
    }

    // The value where it lies in the holder: the data member, the list element at the record's index,
    // or the field a reference getter answers. Null when absent.
    ValueT* valueAddress(HolderT* holder, const PropertyAccess& record) const {
        if constexpr (kList) {
            return propertyListElement(Binding::list(getter, holder), record.elementIndex);
        } else if constexpr (Binding::kKind == PropertyBindingKind::DataMember) {
            auto* field = Binding::address(getter, holder);
            if constexpr (kOptionalMember)
                return field->isSet ? &field->value : nullptr;
            else
                return field;
        } else if constexpr (kInPlace) {
            return Binding::Result::address(Binding::get(getter, holder, record.container));
        } else {
            return nullptr;
        }
    }

    // A copy of the value through the getter, or the static getter when asked and present.
    bool readCopy(HolderT* holder, const PropertyAccess& record, bool useStatic, ValueT& out) const {
        if (useStatic && staticGetter) {
            out = staticGetter(holder);
            return true;
        }
        if constexpr (kGetterBinding) {
            if constexpr (Binding::kForm != PropertyGetterForm::Value) {
                const ValueT* stored =
                    Binding::Result::address(Binding::get(getter, holder, record.container));
                if (!stored) return false;
                out = *stored;
                return true;
            } else if constexpr (!Binding::Result::kOptional) {
                out = Binding::get(getter, holder, record.container);
                return true;
            }
        }
        Optional<ValueT> value = readFrom(holder, record);
        if (!value.isSet) return false;
        out = value.value;
        return true;
    }

    // Continues the walk inside this step's value with steps[n - 1], which must be a field of it.
    bool descend(ValueT* value, PropertyAccess* steps, int32_t n, int32_t op, void* request) const {
        const PropertyBase* next = steps[n - 1].property;
        if (!isSubPropertyOf(next, this)) return false;
        return next->applyToValue(value, steps, n, op, request);
    }

    // This step inside a holder that outlives it: the value in place, or a copy that goes back through
    // the setter when the walk below changed it.
    bool applyInHolder(HolderT* holder, const PropertyAccess& record, PropertyAccess* steps, int32_t n,
                       int32_t op, void* request, bool useStatic) const {
        if constexpr (!kComposite) {
            return false;
        } else {
            if (!holder) return false;
            if constexpr (kInPlace) {
                ValueT* value = valueAddress(holder, record);
                return value && descend(value, steps, n, op, request);
            } else {
                // A walk that changes nothing reads a stored record where it lies instead of copying it.
                if constexpr (Binding::kForm != PropertyGetterForm::Value) {
                    if (!writesBack(op) && !(useStatic && staticGetter)) {
                        ValueT* stored =
                            Binding::Result::address(Binding::get(getter, holder, record.container));
                        return stored && descend(stored, steps, n, op, request);
                    }
                }
                ValueT local{};
                if (!readCopy(holder, record, useStatic, local)) return false;
                if (!descend(&local, steps, n, op, request)) return false;
                if (writesBack(op)) writeInto(holder, record, local);
                return true;
            }
        }
    }

    // Stores a leaf value: assigned where it lies, else through the setter.
    void storeLeaf(HolderT* holder, const PropertyAccess& record, const ValueT& value) const {
        if constexpr (kInPlace && !kList && Binding::kKind != PropertyBindingKind::DataMember) {
            if (ValueT* field = valueAddress(holder, record)) *field = value;
        } else {
            writeInto(holder, record, value);
        }
    }

    // The operation at the leaf, inside its holder.
    bool applyLeaf(HolderT* holder, const PropertyAccess& record, int32_t op, void* request) const {
        switch (static_cast<PropertyPathOp>(op)) {
        case PropertyPathOp::Count:
            if constexpr (kList)
                *static_cast<int32_t*>(request) = propertyListCount(Binding::list(getter, holder));
            else
                *static_cast<int32_t*>(request) = 1;
            return true;
        case PropertyPathOp::Get:
            if constexpr (kComposite) {
                return false;
            } else {
                const auto* get = static_cast<const PropertyPathGet*>(request);
                if (!get->storage) return false;
                ValueT value{};
                if (!readCopy(holder, record, get->useStaticGetter, value)) return false;
                *static_cast<typename Mapping::MappedT*>(get->storage) = Mapping::toMapped(value);
                return true;
            }
        case PropertyPathOp::Set:
            if constexpr (kComposite) {
                return false;
            } else {
                storeLeaf(holder, record,
                          Mapping::fromMapped(*static_cast<const typename Mapping::MappedT*>(request)));
                return true;
            }
        case PropertyPathOp::WriteValue: {
            Value& out = *static_cast<Value*>(request);
            if (writeHook && writeHook(record, out)) return true;
            if constexpr (kComposite) {
                return false;
            } else {
                // No comparison with the default: the value itself is written.
                const Optional<ValueT> value = readFrom(holder, record);
                if (value.isSet)
                    writePropertyToValue(value.value, out);
                else
                    out.setNull();
                return true;
            }
        }
        case PropertyPathOp::ReadValue: {
            const Value& in = *static_cast<const Value*>(request);
            if (readHook && readHook(record, in)) return true;
            if constexpr (kComposite) {
                return false;
            } else {
                ValueT value{};
                const auto current = [&] {
                    const Optional<ValueT> now = readFrom(holder, record);
                    return now.isSet ? now.value : zeroValue();
                };
                if (!readPropertyFromValue(in, value, current)) return false;
                storeLeaf(holder, record, value);
                return true;
            }
        }
        }
        return false;
    }

    // The holder of a read: the target, the owner's value in the caller's hands, the stored owner, or a
    // copy of the owner in `local`. Null when there is none.
    HolderT* readHolder(const PropertyAccess& access, bool useStaticGetter, OwnerT& local) const {
        if constexpr (kOwner == PropertyOwnerKind::None) {
            return static_cast<HolderT*>(access.target);
        } else {
            if (access.ownerValue) return static_cast<OwnerT*>(access.ownerValue);
            if (!access.owner) return nullptr;
            PropertyAccess parent;
            PropertyAccess::parentAccess(access, parent);
            if constexpr (kOwner == PropertyOwnerKind::ByValue) {
                return access.owner->getValue(parent, &local, useStaticGetter, true) ? &local : nullptr;
            } else {
                OwnerT* stored = nullptr;
                if (access.owner->getValue(parent, &stored, false, true) && stored) return stored;
                // An owner that stores nothing may still answer through its static getter. An owner in
                // place only ever answers pointers, so asking it again could not help.
                if constexpr (kOwner == PropertyOwnerKind::ByConstRef) {
                    if (useStaticGetter && access.owner->getValue(parent, &local, true, false)) return &local;
                }
                return nullptr;
            }
        }
    }

    // The owner's stored value, asked by pointer; null when the owner has none or hands out copies only.
    OwnerT* storedOwner(const PropertyAccess& access) const {
        if constexpr (kOwner == PropertyOwnerKind::InPlace || kOwner == PropertyOwnerKind::ByConstRef) {
            if (!access.owner) return nullptr;
            PropertyAccess parent;
            PropertyAccess::parentAccess(access, parent);
            OwnerT* stored = nullptr;
            const bool byReference = kOwner == PropertyOwnerKind::ByConstRef;
            if (!access.owner->getValue(parent, &stored, false, byReference)) return nullptr;
            return stored;
        } else {
            return nullptr;
        }
    }

    // The object holding a list: the target for a list accessor, the owner element for a list inside one.
    HolderT* listHolder(const PropertyAccess& access) const {
        if constexpr (kOwner == PropertyOwnerKind::None) {
            return static_cast<HolderT*>(access.target);
        } else {
            if (access.ownerValue) return static_cast<OwnerT*>(access.ownerValue);
            return storedOwner(access);
        }
    }

    // A copy of the value through the binding; unset for a null pointer or a missing element.
    Optional<ValueT> readFrom(HolderT* holder, const PropertyAccess& access) const {
        if constexpr (kGetterBinding) {
            if constexpr (Binding::kForm == PropertyGetterForm::Pointer) {
                const ValueT* p = Binding::get(getter, holder, access.container);
                if (!p) return {};
                return Optional<ValueT>::of(*p);
            } else if constexpr (Binding::Result::kOptional) {
                return Binding::get(getter, holder, access.container);
            } else {
                return Optional<ValueT>::of(Binding::get(getter, holder, access.container));
            }
        } else if constexpr (Binding::kKind == PropertyBindingKind::DataMember) {
            return Binding::read(getter, holder);
        } else {
            const ValueT* element = propertyListElement(Binding::list(getter, holder), access.elementIndex);
            if (!element) return {};
            return Optional<ValueT>::of(*element);
        }
    }

    void writeInto(HolderT* holder, const PropertyAccess& access, const ValueT& value) const {
        if constexpr (kGetterBinding) {
            Binding::set(setter, holder, access.container, value);
        } else if constexpr (Binding::kKind == PropertyBindingKind::DataMember) {
            Binding::write(getter, holder, value);
        } else {
            ValueT* element = propertyListElement(Binding::list(getter, holder), access.elementIndex);
            if (element && element != &value) *element = value;
        }
    }

    // A field of an owner held by value or by constant reference: the owner's value (or a fresh record
    // when it has none) is copied, changed, and stored back through the owner's setter.
    void writeThroughOwner(const PropertyAccess& access, const ValueT& value) const {
        if (!access.owner) return;
        PropertyAccess parent;
        PropertyAccess::parentAccess(access, parent);
        OwnerT local{};
        access.owner->getValue(parent, &local, false, false);
        writeInto(&local, access, value);
        access.owner->setValue(parent, &local);
    }

    // The untyped read from a holder. `stored` tells whether the holder outlives the call: a pointer into
    // a copy would not, so such a request answers false.
    bool emit(HolderT* holder, bool stored, const PropertyAccess& access, void* out, bool useStaticGetter,
              bool byReference) const {
        if constexpr (kGetterBinding) {
            if constexpr (kComposite && Binding::kForm != PropertyGetterForm::Value) {
                if (byReference) {
                    if (!stored) return false;
                    ValueT* p = Binding::Result::address(Binding::get(getter, holder, access.container));
                    if (!p) return false;
                    *static_cast<ValueT**>(out) = p;
                    return true;
                }
                if (useStaticGetter && staticGetter) {
                    *static_cast<ValueT*>(out) = staticGetter(holder);
                    return true;
                }
                const ValueT* p = Binding::Result::address(Binding::get(getter, holder, access.container));
                if (!p) return false;
                *static_cast<ValueT*>(out) = *p;
                return true;
            } else {
                if (useStaticGetter && staticGetter) {
                    *static_cast<ValueT*>(out) = staticGetter(holder);
                    return true;
                }
                Optional<ValueT> value = readFrom(holder, access);
                if (!value.isSet) return false;
                *static_cast<ValueT*>(out) = value.value;
                return true;
            }
        } else if constexpr (Binding::kKind == PropertyBindingKind::DataMember) {
            if (!stored) return false;
            *static_cast<decltype(Binding::address(getter, holder))*>(out) = Binding::address(getter, holder);
            return true;
        } else {
            if (!stored) return false;
            ValueT* element = propertyListElement(Binding::list(getter, holder), access.elementIndex);
            if (!element) return false;
            *static_cast<ValueT**>(out) = element;
            return true;
        }
    }
};

} // namespace qz
