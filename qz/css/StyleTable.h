// qz::css::StyleTable: the computed styles of a widget for every combination of the state pseudo-classes
// its rules test (at most four kept bits, so 16 variants), with the marks that tell the widget what a
// state change costs. Tables and styles live in 16-bit-handle pools of their style context.
#pragma once

#include "qz/css/ComputedStyle.h"
#include "qz/css/WidgetStateBits.h"

#include <cstdint>

namespace qz::css {

class StyleContext;

// A pooled style: the record, the number of variant slots that point at it, its pool handle.
struct PooledStyle {
    ComputedStyle style;
    int32_t refCount = 0;
    uint16_t handle = 0xFFFF;
};

struct StyleTable {
    static constexpr int kMaxRelevantBits = 4;

    enum ChangeFlags : uint8_t {
        HasTransitions = 0x1,
        HasAnimations = 0x2,
        LayoutDiffers = 0x4,
        MarginsDiffer = 0x8,
        TextMetricsDiffer = 0x10,
        SizeConstraintsDiffer = 0x20,
        Cached = 0x40,
        BorderWidthsDiffer = 0x80,
    };

    ComputedStyle* variants[4] = {};
    uint32_t relevantStates = 0;
    uint32_t pseudoStates = 0;
    uint32_t ancestorStates = 0;
    uint8_t relevantCount = 0;
    uint8_t variantCount = 1;
    uint8_t bitPositions[4] = {};
    uint8_t dependencyFlags = 0;
    uint8_t changeFlags = 0;
    uint8_t fontDiffers = 0;
    uint8_t layoutAnimation = 0;
    const void* imageTable = nullptr;
    StyleTable* before = nullptr;
    StyleTable* after = nullptr;
    uint64_t siblingKeyMask = 0;
    ComputedStyle** extraVariants = nullptr; // variants 4-15
    StyleContext* context = nullptr;
    uint32_t generation = 0;
    uint32_t ancestorStateBits = 0;
    uint32_t siblingStateBits = 0;
    uint32_t siblingOnlyStates = 0;
    uint32_t childAncestorState = 0;
    uint16_t handle = 0xFFFF;

    ComputedStyle* variant(int index) const { return index < 4 ? variants[index] : extraVariants[index - 4]; }
    void setVariant(int index, ComputedStyle* style) {
        if (index < 4)
            variants[index] = style;
        else
            extraVariants[index - 4] = style;
    }
    // The variant index of a widget state: bit i of the index is the kept relevant bit i of the state.
    int variantIndex(uint32_t state) const {
        const uint32_t m = state & relevantStates;
        if (m == 0) return 0;
        int index = 0;
        for (int i = 0; i < relevantCount; ++i)
            index |= int((m >> bitPositions[i]) & 1u) << i;
        return index;
    }
    const ComputedStyle* variantFor(uint32_t state) const { return variant(variantIndex(state)); }
    // The widget state a variant stands for.
    uint32_t variantState(int index) const {
        uint32_t v = 0;
        for (int i = 0; i < relevantCount; ++i)
            if (index & (1 << i)) v |= 1u << bitPositions[i];
        return v;
    }
    bool isCached() const { return (changeFlags & Cached) != 0; }
};

// Keeps the mask as the table's relevant states and its lowest four bits as positions (with the once-only
// warning when more are asked); allocates the extra variant slots from the context's arena.
void limitRelevantStates(StyleContext& context, StyleTable& table, uint32_t mask);
// Recomputes the change flags, font and layout-animation marks by comparing every variant with variant 0.
void diffStyleVariants(StyleContext& context, StyleTable& table, bool isPseudo);
// Whether the once-per-process warning about too many state pseudo-classes was given.
bool relevantStateWarningGiven();

} // namespace qz::css
