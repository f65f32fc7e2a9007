// What the style engine asks of a key's owner: whether it is its own style root, and its attributes.
// The widget tree installs its accessors at start; without them no owner is a style root and no owner
// has attributes. Application thread only.
#pragma once

#include "qz/css/WidgetStyleKey.h"

#include <cstdint>

namespace qz::css {

struct StyleOwnerAccess {
    bool (*isOwnStyleRoot)(const void* owner) = nullptr;
    // Whether the owner's attribute set holds the name.
    bool (*attributeContains)(const WidgetStyleKey& key, uint32_t nameHash) = nullptr;
    // The hash of the attribute's value, 0 when absent.
    uint32_t (*attributeValueHash)(const WidgetStyleKey& key, uint32_t nameHash) = nullptr;
    // A summary hash of the whole attribute set.
    uint32_t (*attributeSetHash)(const WidgetStyleKey& key) = nullptr;
};

// Installs the accessors (copied); a null member keeps its default answer.
void installStyleOwnerAccess(const StyleOwnerAccess& access);
const StyleOwnerAccess& styleOwnerAccess();

inline bool ownerIsOwnStyleRoot(const WidgetStyleKey& key) {
    auto fn = styleOwnerAccess().isOwnStyleRoot;
    return fn && key.owner && fn(key.owner);
}
inline bool keyHasAttribute(const WidgetStyleKey& key, uint32_t nameHash) {
    auto fn = styleOwnerAccess().attributeContains;
    return key.hasAttributes() && fn && fn(key, nameHash);
}
inline uint32_t keyAttributeValueHash(const WidgetStyleKey& key, uint32_t nameHash) {
    auto fn = styleOwnerAccess().attributeValueHash;
    return key.hasAttributes() && fn ? fn(key, nameHash) : 0;
}
inline uint32_t keyAttributeSetHash(const WidgetStyleKey& key) {
    auto fn = styleOwnerAccess().attributeSetHash;
    return key.hasAttributes() && fn ? fn(key) : 0;
}

} // namespace qz::css
