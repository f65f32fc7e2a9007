/*
 * Measures and places child widgets in rows or columns after the flexible box model. A changed
 * setting, child, size or scale marks the box dirty, and the next layout call runs one pass:
 * collect the children as items, sort them, break them into lines, fix main sizes and positions,
 * then cross positions, and finally set the child rectangles. The order matters because lines are
 * index ranges into the sorted item array and later steps read what earlier ones wrote there.
 * Preferred-size measurement shares the collecting, breaking and resolving steps but places
 * nothing and leaves the dirty bit alone.
 */
#include "qz/widgets/QZFlexBox.h"

#include "qz/widgets/LayoutPassArray.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

constexpr size_t kInlineFlexItems = 16;
constexpr size_t kInlineLines = 4;
using FlexItems = LayoutPassArray<FlexItem, kInlineFlexItems>;
using FlexLines = LayoutPassArray<FlexLine, kInlineLines>;

// Maps main and cross onto width and height, so the passes below are written once for both
// directions. With column set, main is the height and cross the width.
struct Axes {
    bool column;
    int32_t mainMin(const PreferredSize& c) const { return column ? c.minHeight : c.minWidth; }
    int32_t mainPref(const PreferredSize& c) const { return column ? c.prefHeight : c.prefWidth; }
    int32_t mainMax(const PreferredSize& c) const { return column ? c.maxHeight : c.maxWidth; }
    int32_t crossMin(const PreferredSize& c) const { return column ? c.minWidth : c.minHeight; }
    int32_t crossPref(const PreferredSize& c) const { return column ? c.prefWidth : c.prefHeight; }
    int32_t crossMax(const PreferredSize& c) const { return column ? c.maxWidth : c.maxHeight; }
    // packAvailable takes the width first, so a column swaps the arguments: main 300 and cross 100
    // are packed as width 100, height 300.
    uint32_t pack(int32_t main, int32_t cross) const {
        return column ? packAvailable(cross, main) : packAvailable(main, cross);
    }
};

// One item per child that is not gone, in child order. In a pass the basis counts the child's skin
// margins, because its rect is set as an outer rect.
// What the preferred size needs beyond the items: the children's flag words and largest cross maximum.
struct ChildTotals {
    // Bitwise union of the children's flags, so one dependent child is enough to make the box
    // dependent.
    uint32_t dependency = 0;
    int32_t crossMaximum = 0;
};

// Shared by layout, which wants skin margins and no totals, and by measurement, which wants totals
// and no margins. The children are measured against the whole available size here; their share of
// a line is worked out later from these numbers.
void collectItems(const QZWidget& box, uint32_t available, Axes axes, bool withSkin, FlexItems& items,
                  ChildTotals* totals = nullptr) {
    items.reset(0);
    for (QZWidget* child = box.firstChild(); child; child = child->nextInList()) {
        if (child->isGone()) continue;
        const uint64_t word = QZFlexBox::getChildWord(child);
        const PreferredSize c = child->getSizeConstraints(available);
        if (totals) {
            totals->dependency |= c.dependency;
            totals->crossMaximum = std::max(totals->crossMaximum, axes.crossMax(c));
        }
        FlexItem& item = items.push();
        item.widget = child;
        item.grow = flexGrowBits(word);
        item.shrink = flexShrinkBits(word);
        item.order = getLayoutOrder(word);
        item.alignSelf = flexAlignSelf(word);
        item.mainMinimum = axes.mainMin(c);
        item.mainMaximum = axes.mainMax(c);
        item.cross = axes.crossPref(c);
        item.crossMinimum = axes.crossMin(c);
        int32_t base = axes.mainPref(c);
        // A basis of -1 means auto and keeps the preferred main size. Otherwise the basis replaces
        // it: in a row pass, basis 100 with skin margins 4 and 6 gives an outer base of 110, while
        // measurement uses 100.
        if (const int32_t basis = flexBasis(word); basis != -1) {
            base = basis;
            if (withSkin) {
                const SkinMargins m = child->getSkinMargins();
                base += axes.column ? m.top + m.bottom : m.left + m.right;
            }
        }
        // Brings the base within the child's limits: for limits 40 to 100, a base of 120 becomes
        // 100 and a base of 20 becomes 40. Unlike std::clamp, the expression stays defined if the
        // minimum exceeds the maximum.
        item.base = item.mainMaximum >= base ? std::max(base, item.mainMinimum) : item.mainMaximum;
        item.main = item.base;
    }
}

// Breaks the items into lines: all in one without wrapping, else as many as fit along `available`.
void breakLines(std::span<const FlexItem> items, int32_t available, int32_t gap, bool wrap,
                FlexLines& lines) {
    lines.reset(0);
    // An empty item list yields no lines. The loop advances by the count just taken, so
    // takeFlexLine has to return at least one item, even one too long for the line, or the loop
    // would not end.
    for (size_t first = 0; first < items.size();) {
        const size_t count = wrap ? takeFlexLine(items.subspan(first), available, gap) : items.size();
        FlexLine& line = lines.push();
        line.first = int32_t(first);
        line.count = int32_t(count);
        first += count;
    }
}

// Returns a view, not a copy: sizes and positions written through it land in the shared item
// array. The line must come from breakLines over the same items in the same order.
std::span<FlexItem> itemsOf(std::span<FlexItem> items, const FlexLine& line) {
    return items.subspan(size_t(line.first), size_t(line.count));
}

} // namespace

QZFlexBox::QZFlexBox() {
    setGravity(GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom);
    // Clears the whole mode field before setting it to 1, which leaves the other flags2 bits as
    // they were.
    flags2 = (flags2 & ~WidgetFlags2::LayoutModeMask) | (1u << WidgetFlags2::LayoutModeShift);
}

// Writes one packed field. Masking after the shift keeps an oversized value out of the
// neighbouring fields: wrap value 1 becomes 0x08 under mask 0x18. An unchanged word returns early
// and causes no new layout.
void QZFlexBox::setField(uint32_t shift, uint32_t mask, uint32_t value) {
    const uint32_t next = (settings & ~mask) | ((value << shift) & mask);
    if (next == settings) return;
    settings = next;
    invalidate(3, true);
}

// The enum value is later read bit by bit: bit 0 reverses the main axis and bit 1 selects a
// column, so value 3 is a reversed column. Renumbering the enum would break isColumn and
// performLayout.
void QZFlexBox::setDirection(FlexDirection direction) {
    setField(FlexSettings::DirectionShift, FlexSettings::DirectionMask, uint32_t(direction));
}
void QZFlexBox::setWrap(FlexWrap wrap) {
    setField(FlexSettings::WrapShift, FlexSettings::WrapMask, uint32_t(wrap));
}
void QZFlexBox::setJustifyContent(FlexJustify mode) {
    setField(FlexSettings::JustifyShift, FlexSettings::JustifyMask, uint32_t(mode));
}
void QZFlexBox::setAlignItems(FlexAlignItems mode) {
    setField(FlexSettings::AlignItemsShift, FlexSettings::AlignItemsMask, uint32_t(mode));
}
void QZFlexBox::setAlignContent(FlexAlignContent mode) {
    setField(FlexSettings::AlignContentShift, FlexSettings::AlignContentMask, uint32_t(mode));
}

// Compares after narrowing to 16 bits, so the test is against what the field would really hold.
void QZFlexBox::setMainGap(int32_t gap) {
    if (int16_t(gap) == mainGap) return;
    mainGap = int16_t(gap);
    invalidate(3, true);
}

void QZFlexBox::setCrossGap(int32_t gap) {
    if (int16_t(gap) == crossGap) return;
    crossGap = int16_t(gap);
    invalidate(3, true);
}

// Rounds to whole pixels, halves away from zero: a gap of 5 at scale 1.5 is 7.5 and becomes 8.
// Layout and measurement both use this rounded gap, so their sums agree.
int32_t QZFlexBox::scaledGap(int32_t gap) const {
    return int32_t(std::lround(float(gap) * getScaleFactor()));
}

// The per-child getters and setters read through here. A setter on a child without a word
// therefore starts from the defaults, and reading alone stores nothing.
uint64_t QZFlexBox::getChildWord(const QZWidget* child) {
    return child->attachedValue.type() == Value::kInt64 ? child->attachedValue.getInt64() : kDefaultFlexWord;
}
// Undoes the 8.8 fixed point: stored bits 384 read as 1.5.
float QZFlexBox::getFlexGrow(const QZWidget* child) {
    return float(flexGrowBits(getChildWord(child))) / 256.0f;
}
float QZFlexBox::getFlexShrink(const QZWidget* child) {
    return float(flexShrinkBits(getChildWord(child))) / 256.0f;
}
int32_t QZFlexBox::getFlexBasis(const QZWidget* child) {
    return flexBasis(getChildWord(child));
}
int32_t QZFlexBox::getOrder(const QZWidget* child) {
    return getLayoutOrder(getChildWord(child));
}
FlexAlignSelf QZFlexBox::getAlignSelf(const QZWidget* child) {
    return flexAlignSelf(getChildWord(child));
}
// Read, modify, write: the changed field goes into a copy of the word and the whole word is stored
// back, which keeps the child's other flex values.
void QZFlexBox::setFlexGrow(QZWidget* child, float grow) {
    storeLayoutWord(child, withFlexGrow(getChildWord(child), grow));
}
void QZFlexBox::setFlexShrink(QZWidget* child, float shrink) {
    storeLayoutWord(child, withFlexShrink(getChildWord(child), shrink));
}
void QZFlexBox::setFlexBasis(QZWidget* child, int32_t basis) {
    storeLayoutWord(child, withFlexBasis(getChildWord(child), basis));
}
void QZFlexBox::setOrder(QZWidget* child, int32_t order) {
    storeLayoutWord(child, withLayoutOrder(getChildWord(child), order));
}
void QZFlexBox::setAlignSelf(QZWidget* child, FlexAlignSelf alignSelf) {
    storeLayoutWord(child, withFlexAlignSelf(getChildWord(child), alignSelf));
}

void QZFlexBox::onChildAdded(QZWidget* child, uint32_t info) {
    QZWidget::onChildAdded(child, info);
    // Overwrites whatever the child carried, since a 64-bit value left from elsewhere would be
    // read as flex settings. Flex values must therefore be set after the child is added.
    child->attachedValue.setInt64(kDefaultFlexWord);
    invalidate(3, true);
}

void QZFlexBox::onChildRemoved(QZWidget* child, uint32_t info) {
    QZWidget::onChildRemoved(child, info);
    // Drops the flex word, so it does not travel with the child to its next parent.
    child->attachedValue = Value();
    invalidate(3, true);
}

// Line breaks and free space depend on the box's size. Without this bit performLayout would return
// early and leave the children where the old size put them.
void QZFlexBox::onResized(int32_t, int32_t) {
    settings |= FlexSettings::Dirty;
}

int32_t QZFlexBox::invalidateLayoutLevel(int32_t level) {
    // Levels of 1 and below keep the computed positions; higher ones require a new pass.
    if (level > 1) settings |= FlexSettings::Dirty;
    return QZWidget::invalidateLayoutLevel(level);
}

// The gaps are multiplied by the scale factor, so the old positions no longer hold.
void QZFlexBox::onScaleFactorChanged(float) {
    settings |= FlexSettings::Dirty;
}

// The arguments are not consulted: the dirty bit alone decides whether a pass runs.
void QZFlexBox::onLayout(const LayoutArea&, bool, bool) {
    layoutNow();
}

void QZFlexBox::layoutNow() {
    // Both lengths are clamped before being packed into one 32-bit word. This outer size serves
    // for measuring the children; performLayout takes the lengths to fill from the padding
    // rectangle.
    performLayout(packAvailable(clampLayoutLength(rect.w), clampLayoutLength(rect.h)));
}

void QZFlexBox::performLayout(uint32_t packedSize) {
    if (!(settings & FlexSettings::Dirty)) return;
    // Cleared before the work starts, so an invalidation raised while children are measured or
    // placed sets it again and is not lost.
    settings &= ~FlexSettings::Dirty;
    const Axes axes{isColumn()};
    const jx::RectT<int32_t> content = getPaddingRect();
    const int32_t mainLength = axes.column ? content.h : content.w;
    const int32_t crossLength = axes.column ? content.w : content.h;

    FlexItems itemArray;
    collectItems(*this, packedSize, axes, true, itemArray);
    const std::span<FlexItem> items = itemArray.view();
    // Must come before breakLines, because lines refer to items by index and should be filled in
    // layout order.
    sortFlexItemsByOrder(items);

    const int32_t g = scaledGap(mainGap);
    const int32_t h = scaledGap(crossGap);
    const FlexWrap wrap = getWrap();
    FlexLines lineArray;
    breakLines(items, mainLength, g, wrap != FlexWrap::Nowrap, lineArray);
    const std::span<FlexLine> lines = lineArray.view();
    // Main sizes are resolved first, since justification positions items by their final sizes. The
    // line's cross size then becomes the largest among its items, which line stacking needs.
    for (FlexLine& line : lines) {
        const std::span<FlexItem> lineItems = itemsOf(items, line);
        resolveFlexLine(lineItems, mainLength, g);
        justifyFlexLine(lineItems, mainLength, g, getJustifyContent());
        for (const FlexItem& item : lineItems)
            line.cross = std::max(line.cross, item.cross);
    }
    // A single unwrapped line gets the box's full cross length from position 0, so align-content
    // plays no part. With wrapping, alignFlexLines has to run first because the item alignment
    // reads the lines' cross positions.
    if (wrap == FlexWrap::Nowrap) {
        if (!lines.empty()) alignFlexLineItems(items, 0, crossLength, getAlignItems());
    } else {
        alignFlexLines(lines, crossLength, h, getAlignContent(), wrap == FlexWrap::WrapReverse);
        for (const FlexLine& line : lines)
            alignFlexLineItems(itemsOf(items, line), line.crossPosition, line.cross, getAlignItems());
    }

    const bool reversed = (settings & (1u << FlexSettings::DirectionShift)) != 0;
    for (const FlexItem& item : items) {
        // Earlier steps work forwards; a reversed direction is mirrored here. In a length of 300,
        // an 80 long item at position 0 ends up at 220.
        const int32_t main = reversed ? mainLength - item.mainPosition - item.main : item.mainPosition;
        if (axes.column)
            item.widget->setOuterRect(
                {content.x + item.crossPosition, content.y + main, item.cross, item.main});
        else
            item.widget->setOuterRect(
                {content.x + main, content.y + item.crossPosition, item.main, item.cross});
    }
}

// Measures the content without adding the padding to the result. The first estimate assumes one
// line; when the items do not fit, they are broken and resolved as in a layout to find the real
// cross size.
PreferredSize QZFlexBox::getPreferredContentSize(uint32_t available) {
    const Axes axes{isColumn()};
    const int32_t askedW = availableWidth(available);
    const int32_t askedH = availableHeight(available);
    // An unrestricted length is passed on unchanged, because subtracting padding would make it
    // look like a real limit. Otherwise 200 with paddings of 10 and 10 leaves 180, computed in 64
    // bits before clamping.
    const int32_t w = askedW >= kUnrestrictedSize
                          ? kUnrestrictedSize
                          : clampLayoutLength(int64_t(askedW) - padding[0] - padding[2]);
    const int32_t h = askedH >= kUnrestrictedSize
                          ? kUnrestrictedSize
                          : clampLayoutLength(int64_t(askedH) - padding[1] - padding[3]);
    const int32_t mainLength = axes.column ? h : w;
    const int32_t crossLength = axes.column ? w : h;

    ChildTotals totals;
    FlexItems itemArray;
    collectItems(*this, packAvailable(w, h), axes, false, itemArray, &totals);
    const std::span<FlexItem> items = itemArray.view();
    const int32_t g = scaledGap(mainGap);
    const int32_t crossGapPx = scaledGap(crossGap);
    // The test for two items also keeps the unsigned size minus one from wrapping round on an
    // empty box. Three items with a gap of 10 give 20.
    const int64_t gaps = items.size() >= 2 ? int64_t(g) * int64_t(items.size() - 1) : 0;

    int64_t minSum = gaps;
    int64_t baseSum = gaps;
    int64_t largestMin = 0, crossPref = 0, crossMin = 0;
    for (const FlexItem& item : items) {
        minSum += item.mainMinimum;
        baseSum += item.base;
        largestMin = std::max<int64_t>(largestMin, item.mainMinimum);
        crossPref = std::max<int64_t>(crossPref, item.cross);
        crossMin = std::max<int64_t>(crossMin, item.crossMinimum);
    }
    const bool wrapping = getWrap() != FlexWrap::Nowrap;
    // When wrapping, the items can stand one per line, so the largest minimum suffices. Minimums
    // 40, 60 and 50 with gap 10 give 60 when wrapping and 170 on one line.
    const int64_t mainMin = wrapping ? largestMin : minSum;
    uint32_t dependency = totals.dependency;
    // The number of lines, and so the cross size, changes with the main length. A wrapping box
    // therefore reports a dependency of its own, whatever its children report.
    if (wrapping) dependency |= axes.column ? 1u : 2u;

    // Once the items must share a restricted main length, children whose cross size depends on their main
    // size are asked again with the size they get.
    const bool restricted = mainLength < kUnrestrictedSize && baseSum > mainLength;
    if (restricted) {
        FlexLines lineArray;
        breakLines(items, mainLength, g, wrapping, lineArray);
        // Starts with the gaps between lines: three lines with a gap of 8 start at 16, and each
        // line then adds its tallest item, or its widest in a column.
        int64_t linesPref = crossGapPx * int64_t(lineArray.size() - 1);
        int64_t linesMin = linesPref;
        for (const FlexLine& line : lineArray.view()) {
            const std::span<FlexItem> lineItems = itemsOf(items, line);
            resolveFlexLine(lineItems, mainLength, g);
            int64_t linePref = 0, lineMin = 0;
            for (const FlexItem& item : lineItems) {
                const PreferredSize c = item.widget->getSizeConstraints(
                    axes.pack(std::min(item.main, kUnrestrictedSize), crossLength));
                linePref = std::max<int64_t>(linePref, axes.crossPref(c));
                lineMin = std::max<int64_t>(lineMin, axes.crossMin(c));
            }
            linesPref += linePref;
            linesMin += lineMin;
        }
        // The second measurement can raise the first estimate but not lower it. The minimum
        // follows only when wrapping; a single line keeps the minimum found in the first pass.
        crossPref = std::max(crossPref, linesPref);
        if (wrapping) crossMin = std::max(crossMin, linesMin);
    }

    // Negative gaps can push a sum below zero and many large children can exceed 32 bits, so the
    // 64-bit sums are limited before narrowing.
    const auto toSize = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX)); };
    const int32_t mainPref = toSize(std::max(mainMin, baseSum));
    // The children's own main maximums do not limit the box, which may be stretched and leave free
    // space to justify.
    const int32_t mainMax = std::max(mainPref, kUnboundedSize);
    const int32_t crossPreferred = toSize(std::max(crossMin, crossPref));
    // Raised to the preferred and minimum sizes so that the reported cross limits stay in order.
    const int32_t crossMaximum = std::max({totals.crossMaximum, crossPreferred, toSize(crossMin)});
    // PreferredSize lists the three widths before the three heights, so a column puts its cross
    // values first.
    if (axes.column)
        return {toSize(crossMin), crossPreferred, crossMaximum, toSize(mainMin),
                mainPref,         mainMax,        dependency};
    return {toSize(mainMin), mainPref, mainMax, toSize(crossMin), crossPreferred, crossMaximum, dependency};
}

} // namespace qz
