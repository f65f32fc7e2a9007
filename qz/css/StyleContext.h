// qz::css::StyleContext, the reference-counted unit of styling shared by the subtree of a style root, and
// qz::RootStyle, its root-level skin values. This holds what the toolkit runtime relies on: counting,
// registration, the generation, the root font record, the root style and the scale; sheets, matching and
// caches come with the cascade.
#pragma once

#include "qz/text/FontDescription.h"

#include "qz/css/WidgetStyleKey.h"

#include <algorithm>
#include <cstdint>

namespace qz {

// Root-level skin values of a style context; rebuild restores these defaults.
struct RootStyle {
    uint32_t textColor = 0xff838383;
    FontDescription font{};
    float disabledOpacity = 0.3f;
    float secondOpacity = 0.3f;
    int32_t reserved[2] = {5, 5};
    uint32_t focusRingColor = 0xff3139f8;
    float focusRingWidth = 2.0f;
    float focusRingOffset = 1.0f;
};

namespace css {

class StyleContext;

// Removes a registered context from the toolkit context's list and deletes it (the toolkit context
// defines it; called when the last reference goes).
void destroyRegisteredStyleContext(StyleContext* context);

// Application thread only.
class StyleContext {
public:
    static constexpr float kMinScale = 0.25f;
    static constexpr float kMaxScale = 8.0f;

    struct RootFont {
        float size = 14.0f; // px
        float reserved[3] = {};
    };

    void addRef() noexcept { ++refCount; }
    // Drops one reference; a registered context whose count reaches zero leaves the toolkit's list and is
    // deleted.
    void release() {
        if (--refCount == 0 && registered) destroyRegisteredStyleContext(this);
    }

    // Clamps to 0.25..8; a change invalidates what depends on the scale (the generation moves on).
    void setScale(float value) noexcept {
        const float clamped = std::clamp(value, kMinScale, kMaxScale);
        if (clamped == scale) return;
        scale = clamped;
        ++generation;
    }
    // Re-derives everything from the sheets: the generation moves on and the root style returns to its
    // defaults.
    void rebuild() noexcept {
        generation += 2;
        rootStyle = RootStyle{};
    }
    // Whether the style caches have grown past their purge threshold, and the purge itself.
    bool needsPurge() const noexcept { return false; }
    void purgeCaches() noexcept {}
    // Toolkit shutdown: drops caches and sheets and restores the root values.
    void reset() noexcept {
        rootFont = RootFont{};
        scale = 1.0f;
        rebuild();
    }

    // --- What the widget core asks before restyling more than one widget after an id, class or tree
    // change. Key filters hold bit (hash & 63) of each key that occurs in rules of that kind.
    // Bits answered by computeStyleFlags.
    static constexpr uint32_t kRestyleWithSiblings = 0x1;
    static constexpr uint32_t kRestyleWithParent = 0x2;
    static constexpr uint32_t kRepaintOnAnyState = 0x4;
    static constexpr uint32_t kClassInRules = 0x8;
    static bool filterHas(uint64_t filter, uint32_t key) noexcept { return (filter >> (key & 63)) & 1; }
    // Whether the element passes the sibling filter: its type, its id or one of its classes is in it.
    bool siblingFilterPasses(const WidgetStyleKey& key) const noexcept {
        if (key.type != 0 && filterHas(siblingTypeFilter, key.type)) return true;
        if (key.id != 0 && filterHas(siblingIdFilter, key.id)) return true;
        for (int group = 0; group < 2; ++group) {
            for (int i = 0; i < 4 && key.classes[group * 4 + i] != 0; ++i)
                if (filterHas(siblingClassFilter, key.classes[group * 4 + i])) return true;
        }
        return false;
    }
    // The style-dependency marks of an element: which rules its classes take part in.
    uint32_t computeStyleFlags(const WidgetStyleKey& key) const noexcept {
        uint32_t bits = 0;
        for (uint32_t c : key.classes) {
            if (c == 0) continue;
            if (filterHas(siblingRuleClasses, c)) bits |= kRestyleWithSiblings;
            if (filterHas(parentRuleClasses, c)) bits |= kRestyleWithParent;
            if (filterHas(anyRuleClasses, c)) bits |= kClassInRules;
        }
        return bits;
    }
    // Forgets the matches cached for the last element; any class, id or tree change calls it.
    void clearMatchCaches() noexcept {
        cachedMatches[0] = nullptr;
        cachedMatches[1] = nullptr;
    }

    uint64_t descendantRuleClasses = 0; // classes of rules that restyle descendants
    uint64_t siblingRuleClasses = 0;    // classes of rules that depend on siblings
    uint64_t parentRuleClasses = 0;     // classes of rules that depend on the parent
    uint64_t anyRuleClasses = 0;        // classes that occur in any rule
    uint64_t descendantRuleIds = 0;     // ids of rules that restyle descendants
    bool hasFollowingSiblingRules = false;
    bool hasPrecedingSiblingRules = false;
    bool hasSiblingOrAttributeRules = false;
    bool siblingRulesReachAll = false; // else they reach the next sibling only
    uint64_t siblingTypeFilter = 0;
    uint64_t siblingIdFilter = 0;
    uint64_t siblingClassFilter = 0;
    const void* cachedMatches[2] = {};

    int32_t refCount = 0;
    bool registered = false;
    uint32_t generation = 0;
    RootFont rootFont{};
    RootStyle rootStyle{};
    float scale = 1.0f;
};

} // namespace css
} // namespace qz
