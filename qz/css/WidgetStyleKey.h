// qz::css::WidgetStyleKey: the style element every widget embeds, which selector matching reads and which
// mirrors the widget tree (parent, children, siblings, index) for the style engine. It knows nothing of
// its owner but an opaque pointer; what the cascade needs of the owner (own style root, attributes) it
// asks through the owner accessors of StyleOwner.h.
#pragma once

#include <cstdint>

namespace qz::css {

class StyleContext;
class StyleStore;
struct StyleSelector;
struct SelectorCompound;
struct SelectorWord;
struct StyleTable;

// The bit of a name hash in a 64-bit key mask.
inline uint64_t keyMaskBit(uint32_t hash) noexcept {
    return uint64_t(1) << (hash & 63);
}

// Belongs to its widget; touched on the application thread only.
struct WidgetStyleKey {
    static constexpr uint16_t kNoAttributes = 0xFFFF;

    // First: what the passes read of every element to tell whether its style is current, in one cache line.
    StyleTable* styleNode = nullptr;
    // The style context of the element's style root; the root and every own style root hold a reference.
    StyleContext* context = nullptr;
    uint32_t appliedGeneration = 0;
    uint32_t nodeGeneration = 0;
    void* owner = nullptr;    // the widget (or test node) the key describes
    uint32_t type = 0;        // hash of the class name (the widget's getClassID)
    uint32_t id = 0;          // the widget's identifier, 0 none
    uint32_t classes[8] = {}; // two groups of four class hashes; 0 ends a group
    WidgetStyleKey* parent = nullptr;
    WidgetStyleKey* firstChild = nullptr;
    WidgetStyleKey* lastChild = nullptr;
    WidgetStyleKey* next = nullptr;
    WidgetStyleKey* prev = nullptr;
    uint16_t childCount = 0;
    uint16_t index = 0; // position among the siblings, from 0
    uint16_t attributeHandle = kNoAttributes;
    uint16_t textStyle = 0; // index of the inherited text record, 0 the default

    // Makes the next style pass resolve the key again. The node generation stays: it tells the context
    // whether the key's old table is still its own to free.
    void resetGenerations() noexcept { appliedGeneration = 0; }

    bool hasAttributes() const noexcept { return attributeHandle != kNoAttributes; }
    // A key of a part of one widget: its parent key belongs to the same owner.
    bool isPartOfParent() const noexcept { return parent && parent->owner == owner; }
    // Whether the hash is one of the classes (each group of four read up to its first 0).
    bool hasClass(uint32_t hash) const noexcept;

    // Matching, right to left. ancestorMaskCache holds 0 until the first selector with a filter needs the
    // ancestor mask; it is then kept for the other selectors of the same collection.
    bool matchSelector(const StyleSelector& selector, const StyleStore& sheet,
                       uint64_t& ancestorMaskCache) const;
    bool matchCompound(const StyleStore& sheet, const SelectorCompound& compound) const;
    bool matchWord(const StyleStore& sheet, const SelectorWord& word) const;
    bool matchCombinators(const StyleStore& sheet, const SelectorCompound* compounds, int position) const;
    // The OR over all ancestors of the bits of their type, id and classes.
    uint64_t ancestorKeyMask() const noexcept;
};

} // namespace qz::css
