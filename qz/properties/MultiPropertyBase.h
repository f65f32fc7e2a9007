// qz::MultiPropertyBase: the base of composite descriptors, whose value is a record or a list of records
// with a sub-property table of its own (one descriptor per field of the record).
#pragma once

#include "qz/properties/PropertyBase.h"
#include "qz/properties/PropertyTable.h"

#include <cstdint>

namespace qz {

class MultiPropertyBase : public PropertyBase {
    QZOBJECT(MultiPropertyBase, PropertyBase)

public:
    MultiPropertyBase(const jx::ImmutableString& name, bool attached, bool optional);
    // Releases the table's storage; the field descriptors are statics of their own.
    ~MultiPropertyBase() override;

    // Adds a field descriptor to the sub-property table and clears each of its switches that is clear on
    // this composite: a field never has a switch set that its composite has clear.
    void addSubProperty(PropertyBase* field);

    const PropertyTable& subProperties() const { return subProperties_; }
    PropertyTable& subProperties() { return subProperties_; }

private:
    PropertyTable subProperties_;

public:
    // Zeroed whenever a field is added; reserved for a consumer's lookup cache.
    uintptr_t cacheWord = 0;
};

// Whether `field` is one of the fields of `composite` (its own table's entries, the first owner or a
// later one); false for a null or non-composite `composite`.
bool isSubPropertyOf(const PropertyBase* field, const PropertyBase* composite);

} // namespace qz
