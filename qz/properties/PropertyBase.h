// qz::PropertyBase: the descriptor of one settable property of a reflective class or value record. One
// static object per property, built once by its class's table and read-only afterwards; its virtual
// operations read and write the value on the target an access record names.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/base/TypedObject.h"
#include "qz/properties/PropertyAccess.h"

#include <cstdint>

namespace qz {

class MultiPropertyBase;
class Value;

// Type codes of the value a descriptor holds.
enum PropertyTypeCode : int32_t {
    PropertyTypeId = 1,
    PropertyTypeText = 2,
    PropertyTypeBool = 3,
    PropertyTypeFloat = 4,
    PropertyTypeInt = 5,
    PropertyTypeColor = 6,
    PropertyTypeEnum = 7,
    PropertyTypeFlags = 8,
    PropertyTypeComposite = 9,
};

// The 32-bit FNV-1a of a node key (bytes sign-extended); 0 for the empty key.
uint32_t propertyKeyHash(std::string_view key);

class PropertyBase : public TypedObject {
    QZOBJECT(PropertyBase, TypedObject)

public:
    using AvailabilityPredicate = bool (*)(const PropertyAccess& access);

    PropertyBase(const jx::ImmutableString& name, int32_t typeCode, bool attached, bool composite,
                 bool optional);
    ~PropertyBase() override;
    PropertyBase(const PropertyBase&) = delete;
    PropertyBase& operator=(const PropertyBase&) = delete;

    // Replaces the node key and its hash; the name stays. Entries already in a table keep the old hash,
    // so tables call this before adding the descriptor.
    void setNodeKey(const jx::ImmutableString& key);
    void setDisplayName(const jx::ImmutableString& text) { displayName = text; }
    void setDescription(const jx::ImmutableString& text) { description = text; }
    void setHintBits(uint32_t mask, bool on) { hintFlags = on ? (hintFlags | mask) : (hintFlags & ~mask); }

    const jx::ImmutableString& getName() const { return name; }
    const jx::ImmutableString& getNodeKey() const { return nodeKey; }
    uint32_t getKeyHash() const { return keyHash; }
    int32_t getTypeCode() const { return typeCode; }

    // The text of the addressed value for display; empty when unset, at its default or composite.
    virtual void toText(const PropertyAccess& access, jx::ImmutableString& out,
                        bool useStaticGetter) const = 0;
    // The node form of the value: stores it into `out`.
    virtual void writeValue(const PropertyAccess& access, Value& out, bool useStaticGetter) const = 0;
    // Sets the property from a node value; false (target unchanged) when the value's kind is refused.
    virtual bool readValue(const PropertyAccess& access, const Value& in) const = 0;
    // Returns the value to its unset state where its type has one, and makes the setter of an owner
    // held by value or by constant reference run again.
    virtual void resetValue(const PropertyAccess& access) const = 0;
    virtual bool isDefault(const PropertyAccess& access) const = 0;
    // Elements of a list-valued property; 1 for every other property.
    virtual int32_t getElementCount(const PropertyAccess& access) const = 0;
    // Appends one default element to a list-valued property; false for every other property.
    virtual bool addElement(const PropertyAccess& access) const = 0;
    // The untyped read: `out` receives the value itself, a copy of a record, or a pointer to a stored
    // value, as the binding and `byReference` decide. False when there is no value.
    virtual bool getValue(const PropertyAccess& access, void* out, bool useStaticGetter,
                          bool byReference) const = 0;
    // The untyped write of the pointed value.
    virtual void setValue(const PropertyAccess& access, const void* value) const = 0;
    // Walks `count` further steps below this property and applies the operation `op` at the leaf.
    virtual bool applyPath(const PropertyAccess& access, PropertyAccess* steps, int32_t count, int32_t op,
                           void* request) const = 0;
    // One step of a walk inside the value of the step before; false for a top-level property.
    virtual bool applyToValue(void* value, PropertyAccess* steps, int32_t index, int32_t op,
                              void* request) const = 0;
    // The address of the value inside a holder the caller already has; null when the binding has none.
    virtual void* getElement(void* holder, int32_t index) const = 0;

    // Descriptive texts and hints for tools; nothing in the property system reads them back.
    jx::ImmutableString displayName;
    jx::ImmutableString elementName;
    jx::ImmutableString thirdText;
    jx::ImmutableString description;
    jx::ImmutableString ownerClassName;
    // Linkage, maintained by PropertyTable::add only.
    MultiPropertyBase* ownerComposite = nullptr;
    uint32_t hintFlags = 0;
    int32_t index = -1;
    uint8_t firstSwitch = 1;
    uint8_t secondSwitch = 1;

protected:
    jx::ImmutableString name;
    jx::ImmutableString nodeKey;
    uint32_t keyHash = 0;
    int32_t typeCode = 0;

public:
    // 1 in a class's table, the owner composite's depth + 1 in a sub-property table.
    int32_t depth = 0;
    uint8_t attached = 0;
    uint8_t composite = 0;
    uint8_t optional = 0;
    uint8_t topLevelComposite = 0;
    uint8_t insideComposite = 0;
    uint8_t recursive = 0;
    uint8_t firstFurtherFlag = 0;
    uint8_t secondFurtherFlag = 0;
    uint8_t thirdFurtherFlag = 1;
    AvailabilityPredicate availability = nullptr;
};

} // namespace qz
