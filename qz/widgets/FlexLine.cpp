/*
 * Packs the flex settings of a child into one 64-bit word and computes the sizes and positions of
 * items in flex lines. The line functions change the caller's spans in place and hand results on
 * through the item fields. Sorting has to precede line breaking, which reads base sizes;
 * resolveFlexLine then turns bases into main sizes, and justifyFlexLine needs those to set
 * positions. Across the lines, alignFlexLines settles the size and position of each line, the kind
 * of values alignFlexLineItems takes to place items. Sums run in 64 bits and are saturated when
 * stored.
 */
#include "qz/widgets/FlexLine.h"

#include "jx/Arena.h"
#include "jx/ScratchContainers.h"
#include "qz/core/QZWidget.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qz {

// The order is a signed 12-bit field in bits 48 to 59. Values from 0x800 up are negative: 0xFFF
// reads as 4095 - 4096 = -1.
int32_t getLayoutOrder(uint64_t word) {
    const int32_t field = int32_t((word >> 48) & 0xFFF);
    return field >= 0x800 ? field - 0x1000 : field;
}

uint64_t withLayoutOrder(uint64_t word, int32_t order) {
    const uint64_t field = uint64_t(uint32_t(std::clamp(order, -2048, 2047)) & 0xFFF);
    return (word & ~(uint64_t(0xFFF) << 48)) | (field << 48);
}

void storeLayoutWord(QZWidget* child, uint64_t word) {
    child->attachedValue.setInt64(word);
    if (QZWidget* parent = child->getParent()) parent->invalidate(3, true);
}

int32_t clampLayoutLength(int64_t length) {
    return int32_t(std::clamp<int64_t>(length, 0, kUnrestrictedSize));
}

uint32_t flexFactorBits(float factor) {
    // Written as a negated comparison so that NaN ends up as 0 along with zero and negative
    // factors.
    if (!(factor > 0.0f)) return 0;
    // Fixed point with 8 fraction bits: 1.5 becomes 384. The cap keeps the result within the
    // 16-bit field, as 255.99 gives 65533; a larger value would spill into the neighbouring field.
    return uint32_t(std::min(factor, 255.99f) * 256.0f);
}

// The low 16 bits hold grow, the next 16 shrink, then 16 of basis, 12 of order and 4 of self
// alignment. Each setter clears and writes its own field and leaves the rest alone.
uint64_t withFlexGrow(uint64_t word, float grow) {
    return (word & ~uint64_t(0xFFFF)) | flexFactorBits(grow);
}

uint64_t withFlexShrink(uint64_t word, float shrink) {
    return (word & ~(uint64_t(0xFFFF) << 16)) | (uint64_t(flexFactorBits(shrink)) << 16);
}

uint64_t withFlexBasis(uint64_t word, int32_t basis) {
    // A basis of -1 is stored as 0xFFFF, and the 16-bit casts keep its sign bits out of the order
    // field above.
    const uint64_t field = uint16_t(int16_t(std::clamp(basis, -1, 32767)));
    return (word & ~(uint64_t(0xFFFF) << 32)) | (field << 32);
}

uint64_t withFlexAlignSelf(uint64_t word, FlexAlignSelf alignSelf) {
    return (word & ~(uint64_t(0xF) << 60)) | (uint64_t(uint32_t(alignSelf) & 0xF) << 60);
}

namespace {

int32_t toInt32(int64_t value) {
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// trunc(weight / sum x amount), exact: a share that comes out whole must not lose a pixel to a quotient
// rounded down before the product (3 / 11 x 440 is 119.99999 in doubles). Products past 64 bits, which
// only absurd sizes reach, fall back to doubles.
int64_t share(int64_t weight, int64_t sum, int64_t amount) {
    const int64_t magnitude = amount < 0 ? -amount : amount;
    // The division tests whether the product fits 64 bits without computing it. The sum must not
    // be 0, which callers ensure by checking their factors first.
    if (weight >= 0 && (magnitude == 0 || weight <= std::numeric_limits<int64_t>::max() / magnitude))
        return weight * amount / sum;
    return int64_t(double(weight) / double(sum) * double(amount));
}

int64_t gapsOf(size_t count, int32_t gap) {
    return count >= 2 ? int64_t(gap) * int64_t(count - 1) : 0;
}

int64_t sizesOf(std::span<const FlexItem> items) {
    int64_t sum = 0;
    for (const FlexItem& item : items)
        sum += item.main;
    return sum;
}

// Shares the free space in at most two rounds. With 300 free, three equal factors, zero bases and
// a first maximum of 50, the first item freezes at 50 and the second round gives the others 250 /
// 2 = 125 each.
void grow(std::span<FlexItem> items, int64_t available, int64_t gaps, int64_t free, int64_t factors) {
    bool froze = false;
    const int64_t firstFree = free;
    const int64_t firstFactors = factors;
    for (FlexItem& item : items) {
        if (item.grow == 0) continue;
        // The first round uses the starting totals for every item, so an item that freezes does
        // not alter the shares of those after it.
        const int64_t size = item.base + share(item.grow, firstFactors, firstFree);
        if (size > item.mainMaximum) {
            froze = true;
            // If the base already exceeds the maximum, this difference is negative, and the cut is
            // added to the free space for the others.
            free -= int64_t(item.mainMaximum) - item.base;
            factors -= item.grow;
            item.grow = 0;
            item.main = item.mainMaximum;
        } else {
            item.main = toInt32(size);
        }
    }
    if (froze && factors > 0) {
        for (FlexItem& item : items) {
            if (item.grow == 0) continue;
            const int64_t size = item.base + share(item.grow, factors, free);
            item.main = toInt32(std::min<int64_t>(size, item.mainMaximum));
        }
    }
    // Truncated shares can leave pixels over: 100 split among three equal items gives 33 each, and
    // the last one still growing takes the spare pixel to reach 34.
    const int64_t remainder = available - sizesOf(items) - gaps;
    if (remainder <= 0) return;
    for (size_t i = items.size(); i-- > 0;) {
        FlexItem& item = items[i];
        if (item.grow == 0) continue;
        // A maximum reached in the second round holds against the truncation leftovers too.
        item.main =
            toInt32(std::min<int64_t>(int64_t(item.main) + remainder, std::max(item.main, item.mainMaximum)));
        return;
    }
}

void shrinkRound(std::span<FlexItem> items, int64_t& overflow, int64_t& factors, bool& froze) {
    for (FlexItem& item : items) {
        if (item.shrink == 0 || item.base <= 0 || factors <= 0) continue;
        // Shrinking is weighted by base size: with equal factors, bases 200 and 100 and an
        // overflow of 60, the items give up 40 and 20.
        const int64_t weight = int64_t(item.base) * item.shrink;
        const int64_t size = item.base - share(weight, factors, overflow);
        if (size < item.mainMinimum) {
            froze = true;
            item.main = item.mainMinimum;
            // Unlike in grow, the totals change during the round, so later items already see the
            // reduced overflow. Earlier ones are corrected by the second round, which starts from
            // their bases again.
            overflow -= int64_t(item.base) - item.mainMinimum;
            factors -= weight;
            item.shrink = 0;
        } else {
            item.main = toInt32(size);
        }
    }
}

void shrink(std::span<FlexItem> items, int64_t available, int64_t gaps, int64_t overflow, int64_t factors) {
    bool froze = false;
    shrinkRound(items, overflow, factors, froze);
    if (froze && factors > 0) {
        bool again = false;
        shrinkRound(items, overflow, factors, again);
    }
    // Truncation removes too little: three bases of 100 in a space of 200 become 67 each, 201 in
    // all, and the last gives up one more. Frozen items are passed over, so a line whose items
    // reach their minimums can stay too long.
    int64_t excess = sizesOf(items) + gaps - available;
    for (size_t i = items.size(); i-- > 0 && excess >= 1;) {
        FlexItem& item = items[i];
        if (item.shrink == 0) continue;
        const int64_t given = std::min<int64_t>(excess, std::max(0, item.main - item.mainMinimum));
        item.main -= int32_t(given);
        excess -= given;
    }
}

} // namespace

// Items keep their base size when the line fits exactly or no factor applies. Freezing zeroes an
// item's grow or shrink factor, so these must be filled in again before the same items are
// resolved once more.
void resolveFlexLine(std::span<FlexItem> items, int32_t available, int32_t gap) {
    const int64_t gaps = gapsOf(items.size(), gap);
    int64_t used = gaps;
    int64_t growFactors = 0;
    int64_t shrinkFactors = 0;
    for (FlexItem& item : items) {
        item.main = item.base;
        used += item.base;
        growFactors += item.grow;
        shrinkFactors += int64_t(item.base) * item.shrink;
    }
    const int64_t free = int64_t(available) - used;
    if (free >= 1 && growFactors > 0)
        grow(items, available, gaps, free, growFactors);
    else if (free < 0 && shrinkFactors > 0)
        shrink(items, available, gaps, -free, shrinkFactors);
}

namespace {

constexpr size_t kInsertionSortLimit = 32;

void insertionSortByOrder(std::span<FlexItem> items) {
    for (size_t i = 1; i < items.size(); ++i) {
        // Equal orders are not moved, which keeps the sort stable: items of the same order stay in
        // their incoming sequence.
        if (items[i - 1].order <= items[i].order) continue;
        FlexItem moving = items[i];
        size_t j = i;
        for (; j > 0 && items[j - 1].order > moving.order; --j)
            items[j] = items[j - 1];
        items[j] = moving;
    }
}

} // namespace

void sortFlexItemsByOrder(std::span<FlexItem> items) {
    const bool ordered =
        std::any_of(items.begin(), items.end(), [](const FlexItem& item) { return item.order != 0; });
    // When all orders are 0 the sequence is already right, and the sort is skipped.
    if (!ordered) return;
    if (items.size() <= kInsertionSortLimit) {
        insertionSortByOrder(items);
        return;
    }
    // Bottom-up merge: sorted runs of the insertion limit, then doubling widths through the scratch room.
    for (size_t start = 0; start < items.size(); start += kInsertionSortLimit)
        insertionSortByOrder(items.subspan(start, std::min(kInsertionSortLimit, items.size() - start)));
    ScratchVector<FlexItem> scratch(jx::Arena::current());
    scratch.resize(items.size());
    std::span<FlexItem> from = items;
    std::span<FlexItem> to(scratch.data(), scratch.size());
    for (size_t width = kInsertionSortLimit; width < items.size(); width *= 2) {
        for (size_t left = 0; left < items.size(); left += 2 * width) {
            // The bounds are cut to the item count, so a last run without a partner is merged with
            // an empty range, which simply copies it across.
            const size_t middle = std::min(left + width, items.size());
            const size_t right = std::min(left + 2 * width, items.size());
            std::merge(from.begin() + ptrdiff_t(left), from.begin() + ptrdiff_t(middle),
                       from.begin() + ptrdiff_t(middle), from.begin() + ptrdiff_t(right),
                       to.begin() + ptrdiff_t(left),
                       [](const FlexItem& a, const FlexItem& b) { return a.order < b.order; });
        }
        std::swap(from, to);
    }
    // Each pass swaps the two buffers. After one pass, as with 50 items, the result lies in the
    // scratch room and is copied back; after two, as with 100, it is already in place.
    if (from.data() != items.data()) std::copy(from.begin(), from.end(), items.begin());
}

size_t takeFlexLine(std::span<const FlexItem> items, int32_t available, int32_t gap) {
    if (items.empty()) return 0;
    // The first item is taken even when it is too long, so a caller looping over the items always
    // moves forward. With 100 available, a gap of 10 and bases 40, 40 and 30, the length goes 40,
    // 90, then 130, so two items fit.
    int64_t length = items[0].base;
    size_t count = 1;
    for (; count < items.size(); ++count) {
        const int64_t next = length + gap + items[count].base;
        if (next > available) break;
        length = next;
    }
    return count;
}

void alignFlexLines(std::span<FlexLine> lines, int32_t available, int32_t gap, FlexAlignContent mode,
                    bool reversed) {
    const int64_t count = int64_t(lines.size());
    if (count == 0) return;
    int64_t total = int64_t(gap) * (count - 1);
    for (const FlexLine& line : lines)
        total += line.cross;
    // Lines that overflow count as having no free space, so they start at 0 and stretching cannot
    // narrow them.
    const int64_t free = std::max<int64_t>(int64_t(available) - total, 0);
    int64_t offset = 0;
    int64_t step = gap;
    switch (mode) {
    case FlexAlignContent::Stretch:
        // The remainder goes to the lowest indexes one pixel each: 10 free over three lines adds
        // 4, 3 and 3.
        for (int64_t i = 0; i < count; ++i)
            lines[size_t(i)].cross =
                toInt32(lines[size_t(i)].cross + free / count + (i < free % count ? 1 : 0));
        break;
    case FlexAlignContent::Start:
        break;
    case FlexAlignContent::Center:
        offset = free / 2;
        break;
    case FlexAlignContent::End:
        offset = free;
        break;
    case FlexAlignContent::SpaceBetween:
        if (count >= 2) step = gap + free / (count - 1);
        break;
    case FlexAlignContent::SpaceAround:
        // With 30 free and three lines, 10 is added to each gap and 5 goes before the first line.
        step = gap + free / count;
        offset = free / count / 2;
        break;
    }
    for (int64_t i = 0; i < count; ++i) {
        // Reversal affects only which line is placed first; the cross sizes set above stay with
        // their lines.
        FlexLine& line = lines[size_t(reversed ? count - 1 - i : i)];
        line.crossPosition = toInt32(offset);
        offset += step + line.cross;
    }
}

void justifyFlexLine(std::span<FlexItem> items, int32_t available, int32_t gap, FlexJustify mode) {
    const int64_t count = int64_t(items.size());
    if (count == 0) return;
    const int64_t free =
        std::max<int64_t>(int64_t(available) - gapsOf(items.size(), gap) - sizesOf(items), 0);
    int64_t position = 0;
    int64_t step = gap;
    switch (mode) {
    case FlexJustify::Start:
        break;
    case FlexJustify::Center:
        position = free / 2;
        break;
    case FlexJustify::End:
        position = free;
        break;
    case FlexJustify::SpaceBetween:
        // A single item has no gap to widen and stays at the start, which also avoids dividing by
        // zero.
        if (count >= 2) step = gap + free / (count - 1);
        break;
    case FlexJustify::SpaceAround:
        position = free / count / 2;
        step = gap + free / count;
        break;
    case FlexJustify::SpaceEvenly:
        // Counts the spaces at both ends: 40 free with three items makes four spaces of 10.
        position = free / (count + 1);
        step = gap + position;
        break;
    }
    for (FlexItem& item : items) {
        item.mainPosition = toInt32(position);
        position += step + item.main;
    }
}

void alignFlexLineItems(std::span<FlexItem> items, int32_t position, int32_t size,
                        FlexAlignItems alignItems) {
    for (FlexItem& item : items) {
        // The subtraction needs each explicit self alignment to be numbered one above the matching
        // FlexAlignItems value, so the two enums must change together.
        const FlexAlignItems mode =
            item.alignSelf == FlexAlignSelf::Auto ? alignItems : FlexAlignItems(uint32_t(item.alignSelf) - 1);
        switch (mode) {
        case FlexAlignItems::Stretch:
            // Only stretching writes the cross size. The other modes read or keep the one the item
            // came with, so it must be set beforehand.
            item.cross = size;
            item.crossPosition = position;
            break;
        case FlexAlignItems::Start:
            item.crossPosition = position;
            break;
        case FlexAlignItems::Center:
            // An item of 20 in a line of 50 at position 10 lands at 25. One larger than the line
            // gets a negative offset and sticks out on both sides.
            item.crossPosition = toInt32(position + (int64_t(size) - item.cross) / 2);
            break;
        case FlexAlignItems::End:
            item.crossPosition = toInt32(int64_t(position) + size - item.cross);
            break;
        }
    }
}

} // namespace qz
