// The typed layer of the descriptors: qz::PropertyMappedT<MappedT> (operations on the mapped storage
// type), qz::EnumPropertyBase and qz::FlagsPropertyBase, and qz::PropertyT<ValueT> with the default, the
// limits block and the typed operations on ValueT. The text form and the default test live here too:
// they need nothing of a binding beyond PropertyT::getIfSet.
#pragma once

#include "jx/Color.h"
#include "jx/ImmutableString.h"
#include "qz/base/QZID.h"
// Every catalogued enumeration's traits: whether PropertyT<E> is an enumeration or a composite must not
// depend on what else a file includes, or two files make two classes of one name (seen with jx::Easing).
#include "qz/properties/EnumCatalogue.h"
#include "qz/properties/EnumInfo.h"
#include "qz/properties/MultiPropertyBase.h"
#include "qz/properties/PropertyBase.h"
#include "qz/properties/PropertyOptional.h"
#include "qz/properties/PropertyText.h"

#include <cstdint>
#include <type_traits>

namespace qz {

// How a scalar value type maps to its storage type, and how its values compare.
template <typename V>
struct PropertyScalarTraits;

template <typename V, typename M, int32_t Code, bool Limits>
struct PropertyScalarTraitsOf {
    using MappedT = M;
    static constexpr int32_t kTypeCode = Code;
    static constexpr bool kHasLimits = Limits;
    static M toMapped(const V& value) { return static_cast<M>(value); }
    static V fromMapped(const M& value) { return static_cast<V>(value); }
    static bool equal(const V& a, const V& b) { return a == b; }
};

template <>
struct PropertyScalarTraits<int32_t> : PropertyScalarTraitsOf<int32_t, int32_t, PropertyTypeInt, true> {};
template <>
struct PropertyScalarTraits<int16_t> : PropertyScalarTraitsOf<int16_t, int32_t, PropertyTypeInt, true> {};
template <>
struct PropertyScalarTraits<uint8_t> : PropertyScalarTraitsOf<uint8_t, int32_t, PropertyTypeInt, true> {};
// Floats compare numerically, so -0.0 equals a 0.0 default.
template <>
struct PropertyScalarTraits<float> : PropertyScalarTraitsOf<float, double, PropertyTypeFloat, true> {};
template <>
struct PropertyScalarTraits<double> : PropertyScalarTraitsOf<double, double, PropertyTypeFloat, true> {};
template <>
struct PropertyScalarTraits<bool> : PropertyScalarTraitsOf<bool, bool, PropertyTypeBool, false> {};
template <>
struct PropertyScalarTraits<QZID> : PropertyScalarTraitsOf<QZID, QZID, PropertyTypeId, false> {};
template <>
struct PropertyScalarTraits<jx::Color>
    : PropertyScalarTraitsOf<jx::Color, jx::Color, PropertyTypeColor, false> {};
template <>
struct PropertyScalarTraits<jx::ImmutableString>
    : PropertyScalarTraitsOf<jx::ImmutableString, jx::ImmutableString, PropertyTypeText, false> {};

template <typename V>
concept PropertyScalar = requires {
    PropertyScalarTraits<V>::kTypeCode;
};

// What kind of value a PropertyT holds: it picks the base class and the fields.
enum class PropertyValueKind { Scalar, Enum, Flags, Composite };

template <typename V>
constexpr PropertyValueKind propertyValueKind() {
    if constexpr (PropertyScalar<V>)
        return PropertyValueKind::Scalar;
    else if constexpr (ReflectedEnum<V>)
        return EnumTraits<V>::kFlags ? PropertyValueKind::Flags : PropertyValueKind::Enum;
    else
        return PropertyValueKind::Composite;
}

// Enumeration values map to signed 64-bit integers: zero-extended from an unsigned integer type,
// sign-extended from a signed one; back, the low bits of the enumeration's width.
template <ReflectedEnum E>
struct PropertyEnumMapping {
    using U = typename EnumTraits<E>::Underlying;
    using MappedT = int64_t;
    static int64_t toMapped(E value) { return static_cast<int64_t>(EnumTraits<E>::toUnderlying(value)); }
    static E fromMapped(int64_t value) { return EnumTraits<E>::fromUnderlying(static_cast<U>(value)); }
    static bool equal(E a, E b) { return EnumTraits<E>::toUnderlying(a) == EnumTraits<E>::toUnderlying(b); }
};

template <typename MappedT>
class PropertyMappedT : public PropertyBase {
public:
    using Super = PropertyBase;
    QZOBJECT_TEMPLATE(PropertyMappedT<MappedT>)

public:
    using PropertyBase::PropertyBase;

    // getIfSet with the value converted to MappedT.
    virtual Optional<MappedT> getOptional(const PropertyAccess& access, bool useStaticGetter) const = 0;
    // The value converted from MappedT, then set.
    virtual void setFromRecord(const PropertyAccess& access, const MappedT& value) const = 0;
    virtual Optional<MappedT> getDefault() const = 0;
    // The limits block converted to MappedT; every member unset for types without limits.
    virtual PropertyLimits<MappedT> getRange() const = 0;
};

class EnumPropertyBase : public PropertyMappedT<int64_t> {
    QZOBJECT(EnumPropertyBase, PropertyMappedT<int64_t>)

public:
    EnumPropertyBase(const jx::ImmutableString& name, int32_t typeCode, bool attached, bool optional)
        : PropertyMappedT<int64_t>(name, typeCode, attached, false, optional) {}

    // The enumeration's name table.
    const VirtualEnumInfoI* enumInfo = nullptr;
};

class FlagsPropertyBase : public EnumPropertyBase {
    QZOBJECT(FlagsPropertyBase, EnumPropertyBase)

public:
    using EnumPropertyBase::EnumPropertyBase;
};

template <typename ValueT, PropertyValueKind Kind = propertyValueKind<ValueT>()>
class PropertyT;

// Shared by the scalar and enumeration instances: the default, the typed operations, the mapped
// operations, the text form and the default test.
template <typename ValueT, typename Base, typename Mapping>
class PropertyTScalarBase : public Base {
public:
    using MappedT = typename Mapping::MappedT;
    using Base::Base;

    // The value and whether it counts as set.
    virtual Optional<ValueT> getIfSet(const PropertyAccess& access, bool useStaticGetter) const = 0;
    virtual void set(const PropertyAccess& access, const ValueT& value) const = 0;

    Optional<MappedT> getOptional(const PropertyAccess& access, bool useStaticGetter) const override {
        const Optional<ValueT> v = getIfSet(access, useStaticGetter);
        if (!v.isSet) return {};
        return Optional<MappedT>::of(Mapping::toMapped(v.value));
    }
    void setFromRecord(const PropertyAccess& access, const MappedT& value) const override {
        set(access, Mapping::fromMapped(value));
    }
    Optional<MappedT> getDefault() const override {
        if (!hasDefault) return {};
        return Optional<MappedT>::of(Mapping::toMapped(defaultValue));
    }
    void toText(const PropertyAccess& access, jx::ImmutableString& out, bool useStaticGetter) const override {
        const Optional<ValueT> v = getIfSet(access, useStaticGetter);
        if (!v.isSet) {
            out.makeEmpty();
            return;
        }
        formatPropertyValue(v.value, out);
    }
    bool isDefault(const PropertyAccess& access) const override { return !getIfSet(access, false).isSet; }

    // Whether a value read counts as unset.
    bool isDefaultValue(const ValueT& value) const {
        return hasDefault && Mapping::equal(value, defaultValue);
    }
    void setDefault(const ValueT& value) {
        defaultValue = value;
        hasDefault = 1;
    }

    ValueT defaultValue{};
    uint8_t hasDefault = 0;
};

struct NoPropertyLimits {};

template <typename ValueT>
class PropertyT<ValueT, PropertyValueKind::Scalar>
    : public PropertyTScalarBase<ValueT, PropertyMappedT<typename PropertyScalarTraits<ValueT>::MappedT>,
                                 PropertyScalarTraits<ValueT>> {
    using Traits = PropertyScalarTraits<ValueT>;
    using MappedT = typename Traits::MappedT;
    using Base = PropertyTScalarBase<ValueT, PropertyMappedT<MappedT>, Traits>;

public:
    using Super = PropertyMappedT<MappedT>;
    QZOBJECT_TEMPLATE(PropertyT<ValueT>)

public:
    PropertyT(const jx::ImmutableString& name, bool attached = false, bool optional = false)
        : Base(name, Traits::kTypeCode, attached, false, optional) {}

    PropertyLimits<MappedT> getRange() const override {
        PropertyLimits<MappedT> range;
        if constexpr (Traits::kHasLimits) {
            range.minimum = convert(limits.minimum);
            range.maximum = convert(limits.maximum);
            if (limits.softRange.isSet) {
                range.softRange =
                    Optional<PropertySoftRange<MappedT>>::of({Traits::toMapped(limits.softRange.value.low),
                                                              Traits::toMapped(limits.softRange.value.high)});
            }
            range.digits = limits.digits;
        }
        return range;
    }

    std::conditional_t<Traits::kHasLimits, PropertyLimits<ValueT>, NoPropertyLimits> limits;

private:
    static Optional<MappedT> convert(const Optional<ValueT>& v) {
        if (!v.isSet) return {};
        return Optional<MappedT>::of(Traits::toMapped(v.value));
    }
};

// The enumeration instances embed their table object and point the base's enumInfo at it.
template <typename ValueT>
class PropertyT<ValueT, PropertyValueKind::Enum>
    : public PropertyTScalarBase<ValueT, EnumPropertyBase, PropertyEnumMapping<ValueT>> {
    using Base = PropertyTScalarBase<ValueT, EnumPropertyBase, PropertyEnumMapping<ValueT>>;

public:
    using Super = EnumPropertyBase;
    QZOBJECT_TEMPLATE(PropertyT<ValueT>)

public:
    PropertyT(const jx::ImmutableString& name, bool attached = false, bool optional = false)
        : Base(name, PropertyTypeEnum, attached, optional) {
        this->enumInfo = &enumTable;
    }
    PropertyLimits<int64_t> getRange() const override { return {}; }

    VirtualEnumInfoT<ValueT> enumTable;
};

template <typename ValueT>
class PropertyT<ValueT, PropertyValueKind::Flags>
    : public PropertyTScalarBase<ValueT, FlagsPropertyBase, PropertyEnumMapping<ValueT>> {
    using Base = PropertyTScalarBase<ValueT, FlagsPropertyBase, PropertyEnumMapping<ValueT>>;

public:
    using Super = FlagsPropertyBase;
    QZOBJECT_TEMPLATE(PropertyT<ValueT>)

public:
    PropertyT(const jx::ImmutableString& name, bool attached = false, bool optional = false)
        : Base(name, PropertyTypeFlags, attached, optional) {
        this->enumInfo = &enumTable;
    }
    PropertyLimits<int64_t> getRange() const override { return {}; }

    VirtualEnumInfoT<ValueT> enumTable;
};

// A record or a list of records: no mapped layer, no default, no limits. getIfSet and set take the
// places of getOptional and setFromRecord, which name the same two operations here.
template <typename ValueT>
class PropertyT<ValueT, PropertyValueKind::Composite> : public MultiPropertyBase {
public:
    using Super = MultiPropertyBase;
    QZOBJECT_TEMPLATE(PropertyT<ValueT>)

public:
    PropertyT(const jx::ImmutableString& name, bool attached = false, bool optional = false)
        : MultiPropertyBase(name, attached, optional) {}

    virtual Optional<ValueT> getIfSet(const PropertyAccess& access, bool useStaticGetter) const = 0;
    virtual void set(const PropertyAccess& access, const ValueT& value) const = 0;

    Optional<ValueT> getOptional(const PropertyAccess& access, bool useStaticGetter) const {
        return getIfSet(access, useStaticGetter);
    }
    void setFromRecord(const PropertyAccess& access, const ValueT& value) const { set(access, value); }

    // A record or list has no text of its own: its fields do.
    void toText(const PropertyAccess&, jx::ImmutableString& out, bool) const override { out.makeEmpty(); }
    bool isDefault(const PropertyAccess& access) const override { return !getIfSet(access, false).isSet; }
};

} // namespace qz
