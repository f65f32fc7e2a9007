// qz::css::StyleFilters: what a style context tells the widget core about its rules, so that an id, class
// or tree change restyles only the widgets whose matched rules can change. Key filters hold bit
// (hash & 63) of each key that occurs in rules of that kind.
#pragma once

#include "qz/css/WidgetStyleKey.h"

#include <cstdint>

namespace qz::css {

// Part of its style context; application thread only.
struct StyleFilters {
    // Bits answered by computeStyleFlags.
    static constexpr uint32_t kRestyleWithSiblings = 0x1;
    static constexpr uint32_t kRestyleWithParent = 0x2;
    static constexpr uint32_t kRepaintOnAnyState = 0x4;
    static constexpr uint32_t kClassInRules = 0x8;

    static bool has(uint64_t filter, uint32_t key) noexcept { return (filter >> (key & 63)) & 1; }

    // Whether the element passes the sibling filter: its type, its id or one of its classes is in it.
    bool siblingFilterPasses(const WidgetStyleKey& key) const noexcept {
        if (key.type != 0 && has(siblingTypes, key.type)) return true;
        if (key.id != 0 && has(siblingIds, key.id)) return true;
        for (int group = 0; group < 8; group += 4) {
            for (int i = group; i < group + 4 && key.classes[i] != 0; ++i)
                if (has(siblingClasses, key.classes[i])) return true;
        }
        return false;
    }
    // The style-dependency marks of an element: which kinds of rules its classes take part in.
    uint32_t computeStyleFlags(const WidgetStyleKey& key) const noexcept {
        uint32_t bits = 0;
        for (uint32_t c : key.classes) {
            if (c == 0) continue;
            if (has(siblingRuleClasses, c)) bits |= kRestyleWithSiblings;
            if (has(parentRuleClasses, c)) bits |= kRestyleWithParent;
            if (has(anyRuleClasses, c)) bits |= kClassInRules;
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
    // The sibling filter: types, ids and classes of elements that sibling rules can match.
    uint64_t siblingTypes = 0;
    uint64_t siblingIds = 0;
    uint64_t siblingClasses = 0;
    const void* cachedMatches[2] = {};
};

} // namespace qz::css
