// The flex box's per-child word and the sizing and placing of the items of one flex line.
#pragma once

#include "qz/properties/EnumCatalogue.h"

#include <cstdint>
#include <span>

namespace qz {

// The per-child layout word: grow (bits 0-15) and shrink (16-31) as unsigned 8.8 fixed point, the basis
// (32-47, signed pixels, -1 auto), the order (48-59, signed, shared with the grid) and align-self (60-63).
inline constexpr uint64_t kDefaultFlexWord = 0x0000FFFF01000000ull;

// The order field both flexible and grid layouts keep in their children's words.
int32_t getLayoutOrder(uint64_t word);
// Clamped to -2048..2047; the other bits stay.
uint64_t withLayoutOrder(uint64_t word, int32_t order);

class QZWidget;
// Keeps a child's layout word (a 64-bit integer in its layout value) and invalidates its parent's layout.
void storeLayoutWord(QZWidget* child, uint64_t word);
// A length as an available size: 0..30000.
int32_t clampLayoutLength(int64_t length);

inline uint32_t flexGrowBits(uint64_t word) {
    return uint32_t(word & 0xFFFF);
}
inline uint32_t flexShrinkBits(uint64_t word) {
    return uint32_t((word >> 16) & 0xFFFF);
}
inline int32_t flexBasis(uint64_t word) {
    return int16_t(uint16_t(word >> 32));
}
inline FlexAlignSelf flexAlignSelf(uint64_t word) {
    return FlexAlignSelf(uint32_t(word >> 60));
}
// A factor as 8.8 fixed point: clamped to 0..255.99 and truncated; NaN reads as 0.
uint32_t flexFactorBits(float factor);
uint64_t withFlexGrow(uint64_t word, float grow);
uint64_t withFlexShrink(uint64_t word, float shrink);
// Clamped to -1 (auto) .. 32767, so no value wraps into auto or a negative basis.
uint64_t withFlexBasis(uint64_t word, int32_t basis);
uint64_t withFlexAlignSelf(uint64_t word, FlexAlignSelf alignSelf);

// One visible child during a pass. Grow and shrink stay in 8.8 fixed point so that their sums are exact.
struct FlexItem {
    QZWidget* widget = nullptr;
    uint32_t grow = 0;
    uint32_t shrink = 0;
    int32_t base = 0; // the hypothetical main size, within the minimum and maximum
    int32_t main = 0; // the resolved main size
    int32_t cross = 0;
    int32_t crossMinimum = 0;
    int32_t mainPosition = 0;
    int32_t crossPosition = 0;
    int32_t order = 0;
    int32_t mainMinimum = 0;
    int32_t mainMaximum = 0;
    FlexAlignSelf alignSelf = FlexAlignSelf::Auto;
};

// Orders the items by their order values, equal ones keeping their sequence. Nothing moves when every
// order is 0; short runs sort in place, longer ones merge through scratch room from the thread's arena.
void sortFlexItemsByOrder(std::span<FlexItem> items);

// A run of items placed across the box together.
struct FlexLine {
    int32_t first = 0;
    int32_t count = 0;
    int32_t cross = 0;
    int32_t crossPosition = 0;
};

// How many of the items, from the first, make the next line: those whose bases and gaps fit `available`,
// and always at least one.
size_t takeFlexLine(std::span<const FlexItem> items, int32_t available, int32_t gap);
// Stacks the lines across `available` with `gap` between them; `reversed` places the last line first.
void alignFlexLines(std::span<FlexLine> lines, int32_t available, int32_t gap, FlexAlignContent mode,
                    bool reversed);

// Grows or shrinks the items of a line into `available`, with `gap` between neighbours. Freezing changes
// the items' grow and shrink factors.
void resolveFlexLine(std::span<FlexItem> items, int32_t available, int32_t gap);
// Main positions by the justify mode, in whole pixels.
void justifyFlexLine(std::span<FlexItem> items, int32_t available, int32_t gap, FlexJustify mode);
// Cross sizes and positions within a line at `position` of `size`.
void alignFlexLineItems(std::span<FlexItem> items, int32_t position, int32_t size, FlexAlignItems alignItems);

} // namespace qz
