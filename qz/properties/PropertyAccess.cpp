/*
 * Steps an access record up one level, from a field to its owning composite.
 */
#include "qz/properties/PropertyAccess.h"

namespace qz {

PropertyAccess& PropertyAccess::parentAccess(const PropertyAccess& access, PropertyAccess& out) {
    out = access;
    out.property = access.owner;
    out.elementIndex = access.ownerElementIndex;
    // Cleared only after being read above, so `out` may be `access` itself.
    out.owner = nullptr;
    out.ownerElementIndex = 0;
    out.ownerValue = nullptr;
    return out;
}

} // namespace qz
