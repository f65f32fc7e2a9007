// Appending a class's descriptors to its list in table order, each with its owner, display name and
// description.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/properties/PropertyTable.h"

#include <initializer_list>

namespace qz {

struct PropertyRow {
    PropertyBase* property;
    const char* displayName;
    const char* description;
};

// Attached descriptors go to the attached table (PropertyList::add); their owner is always "QZWidget",
// as they are read and written on the child.
inline void addPropertyRows(PropertyList& list, const char* owner, std::initializer_list<PropertyRow> rows) {
    for (const PropertyRow& row : rows) {
        row.property->ownerClassName =
            jx::ImmutableString::fromLiteral(row.property->attached ? "QZWidget" : owner);
        row.property->setDisplayName(jx::ImmutableString::fromLiteral(row.displayName));
        row.property->setDescription(jx::ImmutableString::fromLiteral(row.description));
        list.add(row.property);
    }
}

} // namespace qz
