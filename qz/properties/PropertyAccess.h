// qz::PropertyAccess: the record every descriptor operation receives besides the descriptor itself. It
// names the object that carries the property and where the addressed value lies (owning composite,
// container of an attached property, list element). A plain value that owns nothing.
#pragma once

#include <cstdint>

namespace qz {

class PropertyBase;

// What an access record's target is, for availability tests that need to know.
namespace PropertyTargetKind {
inline constexpr uint32_t Widget = 2;
} // namespace PropertyTargetKind

struct PropertyAccess {
    const PropertyBase* property = nullptr;
    // The composite whose sub-field `property` is; null for a top-level property.
    const PropertyBase* owner = nullptr;
    // The object that carries the top-level property (for an attached property, the child).
    void* target = nullptr;
    // For an attached property, the container that declares it.
    void* container = nullptr;
    // When set, the owner's value already in the caller's hands: typed reads and writes of a sub-field
    // work on it and do not ask the owner.
    void* ownerValue = nullptr;
    // The element of a list-valued `property`.
    int32_t elementIndex = 0;
    // The element of a list-valued owner.
    int32_t ownerElementIndex = 0;
    // Passed on unchanged by the property operations.
    uint32_t kind = 0;

    // Writes into `out` the record of `access`'s owner: `property` becomes the owner and `elementIndex`
    // the owner's element; owner, owner element and owner value are cleared; the rest stays.
    static PropertyAccess& parentAccess(const PropertyAccess& access, PropertyAccess& out);
};

} // namespace qz
