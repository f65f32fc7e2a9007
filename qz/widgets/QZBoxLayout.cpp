// The box layout: settings, child-list bookkeeping, the measure and the pass.
#include "qz/widgets/QZBoxLayout.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/css/ComputedStyle.h"
#include "qz/css/StyleContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qz {

namespace {

// Arranges children in a row or column in two stages. A measure sums the children's minimum,
// preferred and maximum sizes and derives how much can be grown, shrunk or squeezed; a pass then
// hands those amounts out child by child, so it needs a measure taken with the same parameters
// just before. While `anim` is set, child weights live in the layout animation instead of in the
// children, and the animated variants weigh each child by how visible it is. Sizes are handled in
// main/cross terms throughout and turned back into width and height at the edges.
constexpr QZID kAxisXClass = jx::hashId("axis-x");
constexpr QZID kAxisYClass = jx::hashId("axis-y");
constexpr QZID kGapDragClass = jx::hashId("gap-drag");
constexpr uint32_t kCrossDependsOnMain = 0x2;

// Rounds half away from zero into 64 bits; NaN gives 0 and the result saturates at the int32 range, so no
// weight or share however extreme makes the conversion undefined.
int64_t roundSat(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return int64_t(r);
}

// Sums run in 64 bits and are narrowed at the end, so a total of 3000000000 becomes 2147483647
// instead of wrapping to a negative number.
int32_t clamp32(int64_t v) {
    return int32_t(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Keeps a size within the range packAvailable is given here: a width that padding has pushed below
// 0 becomes 0, and anything above kUnrestrictedSize counts as unrestricted.
int32_t clampAvailableSize(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, 0, kUnrestrictedSize));
}

// Integer halving toward zero.
int64_t half(int64_t v) {
    // The operand can be negative when content is centred in a parent shorter than it; -3 gives -1
    // here, where an arithmetic shift would give -2.
    return v / 2;
}

// A child's constraints in main/cross order; for axis y the two dependency bits are exchanged, so bit 1
// always says that the cross size depends on the main size.
struct ChildSizes {
    MainAxisTriple main;
    int64_t crossMin = 0;
    int64_t crossPref = 0;
    int64_t crossMax = 0;
    uint32_t flags = 0;
};

ChildSizes toMainCross(const PreferredSize& c, int32_t axis) {
    if (axis == 0)
        return {
            {c.minWidth, c.prefWidth, c.maxWidth}, c.minHeight, c.prefHeight, c.maxHeight, c.dependency & 3};
    // Swaps the two dependency bits: 1 becomes 2, 2 becomes 1, and 3 stays 3.
    // getPreferredContentSize makes the same swap on the way out, and the two must stay in step.
    const uint32_t f = ((c.dependency & 1) << 1) | ((c.dependency >> 1) & 1);
    return {{c.minHeight, c.prefHeight, c.maxHeight}, c.minWidth, c.prefWidth, c.maxWidth, f};
}

// The child's gravity as two pairs: main (low) and cross (high), each bit 0 near side, bit 1 far side.
struct AxisGravity {
    uint32_t main = 0;
    uint32_t cross = 0;
};

AxisGravity axisGravity(const QZWidget* child, int32_t axis) {
    const uint32_t g = child->getGravity();
    // The low two bits hold the horizontal sides and the next two the vertical ones. Gravity 7 is
    // horizontal 3 and vertical 1, so axis 0 reads it as main 3 (both sides) and cross 1 (near
    // side).
    const uint32_t horizontal = g & 3;
    const uint32_t vertical = (g >> 2) & 3;
    return axis == 0 ? AxisGravity{horizontal, vertical} : AxisGravity{vertical, horizontal};
}

// Goes back from main/cross to the width-first order that getSizeConstraints expects, the reverse
// of toMainCross.
uint32_t packMainCross(int32_t main, int32_t cross, int32_t axis) {
    return axis == 0 ? packAvailable(main, cross) : packAvailable(cross, main);
}

// The amounts a pass hands out, consumed child by child.
struct Remaining {
    // These are three pairs of a capacity and an amount: growable with spare, shrinkable with
    // overflow, squeezeMinSum with squeeze. The capacity covers the children not yet sized, the
    // amount is the pixels still to hand out. Both drop with each child, so the last child with
    // capacity takes whatever rounding has left over.
    int64_t growable, spare, shrinkable, overflow, squeeze, squeezeMinSum;
};

Remaining remainingOf(const BoxLayoutMeasure& m) {
    return {m.growable, m.spare, m.shrinkable, m.overflow, m.squeeze, m.squeezeMinSum};
}

// Writes the leftovers into the caller's measure, which is thereby used up: a second pass with it
// would find little or nothing to grow or shrink. Measure again before laying out again.
void storeRemaining(BoxLayoutMeasure& m, const Remaining& r) {
    m.growable = r.growable;
    m.spare = r.spare;
    m.shrinkable = r.shrinkable;
    m.overflow = r.overflow;
    m.squeeze = r.squeeze;
    m.squeezeMinSum = r.squeezeMinSum;
}

// One child's main size from its (weighted) triple: growth or shrink share, then the squeeze share.
int64_t sizeAlongMain(const MainAxisTriple& t, bool flexible, int64_t available, Remaining& r) {
    int64_t s = t.preferred;
    // Spare and overflow are both clamped at 0 from the same difference, so at most one of them
    // starts out positive and a child either grows or shrinks.
    if (r.overflow < 1 || r.shrinkable < 1) {
        if (r.spare > 0 && r.growable > 0 && flexible) {
            // This capacity must be computed just as measurePass computes growable, or the shares
            // won't add up. Limiting it by the available length keeps an unbounded maximum from
            // swallowing every share; the `s + 1` leaves one pixel of capacity to a child that
            // already prefers more than is available.
            const int64_t g =
                std::max<int64_t>(0, std::min<int64_t>(std::max(available, s + 1), t.maximum) - s);
            // With capacities 100 and 300 and 40 spare pixels, the first child gets 100/400 of 40,
            // which is 10. The second then sees 300 of 300 and 30 pixels left, and takes all 30.
            const int64_t e = std::min(g, roundSat(double(g) / double(r.growable) * double(r.spare)));
            r.growable -= g;
            r.spare -= e;
            s += e;
        }
    } else {
        // Children shrink in proportion to their distance from their minimum. Preferred 100 and 50
        // with minimums 40 and 30 give capacities 60 and 20; an overflow of 40 takes 30 from the
        // first and 10 from the second, leaving 70 and 40.
        const int64_t h = std::max<int64_t>(s - t.minimum, 0);
        const int64_t k = std::min(h, roundSat(double(h) / double(r.shrinkable) * double(r.overflow)));
        r.shrinkable -= h;
        r.overflow -= k;
        s -= k;
    }
    const int64_t m = t.minimum;
    // What shrinking to the minimums can't absorb is taken in proportion to the minimums
    // themselves. Minimums 60 and 30 with a squeeze of 30 lose 20 and 10, so in this step alone a
    // child goes below its minimum.
    if (r.squeeze > 0 && r.squeezeMinSum > 0 && m > 0) {
        const int64_t k = std::min(m, roundSat(double(m) / double(r.squeezeMinSum) * double(r.squeeze)));
        r.squeezeMinSum -= m;
        r.squeeze -= k;
        s -= k;
    }
    return s;
}

// A child's outer rect from main/cross terms; a size never goes below 0.
jx::RectT<int32_t> childRect(int32_t axis, int64_t mainPos, int64_t crossPos, int64_t mainSize,
                             int64_t crossSize) {
    const int32_t m = clamp32(mainPos), c = clamp32(crossPos);
    const int32_t ms = clamp32(std::max<int64_t>(mainSize, 0)), cs = clamp32(std::max<int64_t>(crossSize, 0));
    return axis == 0 ? jx::RectT<int32_t>{m, c, ms, cs} : jx::RectT<int32_t>{c, m, cs, ms};
}

// Mode 2 fills for each child, mode 0 just for a child whose cross gravity holds both sides. A
// filling child is sized by its cross maximum instead of its preferred size, and the callers still
// cap that by the room there is.
bool fillsCross(int32_t crossAxisSize, const AxisGravity& g) {
    return crossAxisSize == 2 || (crossAxisSize == 0 && g.cross == 3);
}

} // namespace

QZBoxLayout::QZBoxLayout(int32_t axis) {
    setGravity(GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom);
    flags2 |= WidgetFlags2::PressStartsSelection;
    // Assigns the whole word, so bits not named here start cleared; without ExplicitSpacing,
    // getSpacing begins with the style's gap. The axis is masked to 0 or 1.
    settings = (uint32_t(axis & 1) << BoxSettings::AxisShift) |
               (uint32_t(LayoutDistribution::Gravity) << BoxSettings::DistributionShift) |
               BoxSettings::PaintSpaces;
    addCssClass(axis == 1 ? kAxisYClass : kAxisXClass);
    // Reads axis and order out of `settings`, so it has to come after the assignment above.
    updateLayoutMode();
}

QZBoxLayout::~QZBoxLayout() {
    // The gap-drag state is shared between layouts and can still name this one as dragged or
    // hovered, so it is cleared while the layout is alive. Without a UI context that state isn't
    // touched.
    if (currentUIContext()) {
        GapDragState& st = currentGapDragState();
        if (st.dragLayout.get() == this) endGapDrag();
        // Hover times, fade and both crossing gaps describe the gap of this layout, so they go
        // together; leaving one behind would let the next hover start from old values.
        if (st.hoverLayout.get() == this) {
            st.hoverStart = 0.0;
            st.lastUpdate = 0.0;
            st.hotFade = 0.0f;
            settings &= ~BoxSettings::HoldsHoveredGap;
            st.hoverLayout.reset();
            st.hoverChild.reset();
            st.crossHoverBefore.reset();
            st.crossHoverAfter.reset();
        }
    }
    endLayoutAnimation();
}

// --- Child list.

double QZBoxLayout::defaultWeight() const noexcept {
    // In mode 1 a weight is a factor on the child's extent, so 1 leaves it unchanged. The other
    // modes start from 0.
    return getGapDragMode() == 1 ? 1.0 : 0.0;
}

void QZBoxLayout::insertChildRelative(QZWidget* child, int32_t relation, QZWidget* reference, uint32_t info) {
    // Without an animation the weight is kept in the child's attachedValue, and just when a
    // gap-drag mode is on; in mode 0 that value is left alone for other uses.
    if (!anim && getGapDragMode() != 0) child->attachedValue.setDouble(defaultWeight());
    QZWidget::insertChildRelative(child, relation, reference, info);
    // The index test keeps a child that already has an item from getting a second one and from
    // having its weight reset.
    if (anim && anim->getItemIndex(child) < 0) anim->addItem(child, defaultWeight());
}

void QZBoxLayout::removeChild(QZWidget* child, uint32_t info) {
    if (anim) anim->removeItem(child);
    QZWidget::removeChild(child, info);
}

void QZBoxLayout::replaceChild(QZWidget* replacement, QZWidget* old, uint32_t info) {
    const bool weighted = getGapDragMode() != 0;
    // Read while `old` is still in place. It is written to the replacement below when no animation
    // runs; with one, replaceItem deals with the item that carries the weight.
    const double weight = weighted ? weightOf(old) : 0.0;
    if (anim) anim->replaceItem(replacement, old);
    QZWidget::replaceChild(replacement, old, info);
    if (!anim && weighted) replacement->attachedValue.setDouble(weight);
}

void QZBoxLayout::deleteAllChildren() {
    // The animation ends before the children go, so that none of its items is left pointing at a
    // deleted widget.
    endLayoutAnimation();
    QZWidget::deleteAllChildren();
}

void QZBoxLayout::removeAllChildren() {
    endLayoutAnimation();
    QZWidget::removeAllChildren();
}

// --- Settings.

bool QZBoxLayout::storeField(uint32_t shift, uint32_t mask, uint32_t value) {
    // Masking after the shift cuts a value too large for its field, so it can't spill into
    // neighbouring settings. The setters use the false answer for an unchanged word to skip a
    // needless layout or repaint.
    const uint32_t next = (settings & ~mask) | ((value << shift) & mask);
    if (next == settings) return false;
    settings = next;
    return true;
}

bool QZBoxLayout::storeBit(uint32_t bit, bool on) {
    const uint32_t next = on ? (settings | bit) : (settings & ~bit);
    if (next == settings) return false;
    settings = next;
    return true;
}

void QZBoxLayout::updateLayoutMode() {
    // Gives 1 and 2 for axis 0 in normal and reverse order, 3 and 4 for axis 1. The copy in
    // `flags2` goes stale unless this runs after each change of axis or order.
    const uint32_t mode = uint32_t(getAxis() * 2 + (getReverseOrder() ? 2 : 1));
    flags2 = (flags2 & ~WidgetFlags2::LayoutModeMask) | (mode << WidgetFlags2::LayoutModeShift);
}

void QZBoxLayout::setSpacing(int32_t value) {
    // kUnsetSize isn't a spacing but the request to drop the explicit one and go back to the
    // style's gap or the default.
    if (value == kUnsetSize) {
        if (!(settings & BoxSettings::ExplicitSpacing)) return;
        settings &= ~BoxSettings::ExplicitSpacing;
        spacing = kUnsetSize;
    } else {
        // The flag is part of the comparison because a stored number counts as set just while
        // ExplicitSpacing is on.
        if ((settings & BoxSettings::ExplicitSpacing) && spacing == value) return;
        settings |= BoxSettings::ExplicitSpacing;
        spacing = value;
    }
    invalidate(3, true);
}

int32_t QZBoxLayout::getExplicitSpacing() const noexcept {
    return (settings & BoxSettings::ExplicitSpacing) ? spacing : kUnsetSize;
}

int32_t QZBoxLayout::getSpacing() const {
    if (settings & BoxSettings::ExplicitSpacing) return spacing;
    // Children of a vertical box are stacked as rows, so the row gap separates them; a horizontal
    // box uses the column gap.
    const int32_t gap = getAxis() == 1 ? getCssRowGap() : getCssColumnGap();
    if (gap != kUnsetSize) return gap;
    // The root text style's first reserved value is the toolkit's default spacing.
    const int32_t base = getComputedTextStyle().reserved[0];
    // The default is scaled to the window before rounding: a base of 6 at a factor of 1.5 gives 9.
    return clamp32(roundSat(double(base) * double(getScaleFactor())));
}

void QZBoxLayout::setCrossAxisSize(int32_t mode) {
    if (storeField(BoxSettings::CrossSizeShift, BoxSettings::CrossSizeMask, uint32_t(mode)))
        invalidate(2, true);
}

void QZBoxLayout::setCrossAxisAlign(int32_t mode) {
    if (storeField(BoxSettings::CrossAlignShift, BoxSettings::CrossAlignMask, uint32_t(mode)))
        invalidate(2, true);
}

void QZBoxLayout::setOverflow(int32_t mode) {
    if (storeField(BoxSettings::OverflowShift, BoxSettings::OverflowMask, uint32_t(mode)))
        invalidate(2, true);
}

void QZBoxLayout::setDistribution(LayoutDistribution mode) {
    if (storeField(BoxSettings::DistributionShift, BoxSettings::DistributionMask, uint32_t(mode)))
        invalidate(3, true);
}

void QZBoxLayout::setMainAxisAlign(int32_t mode) {
    if (storeField(BoxSettings::MainAlignShift, BoxSettings::MainAlignMask, uint32_t(mode)))
        invalidate(2, true);
}

void QZBoxLayout::setGapDragMode(int32_t mode) {
    const int32_t old = getGapDragMode();
    if (!storeField(BoxSettings::GapDragShift, BoxSettings::GapDragMask, uint32_t(mode))) return;
    invalidate(3, true);
    // The class stands for any non-zero mode. A change from 1 to 2 keeps it, so it is added when
    // leaving mode 0 and removed when returning there.
    if (old == 0) addCssClass(kGapDragClass);
    if (getGapDragMode() == 0) removeClass(kGapDragClass);
    // Weights mean different things in different modes, so the children's old weights are
    // overwritten with the new mode's default instead of being carried over.
    const double weight = defaultWeight();
    if (anim) {
        anim->setAllItemWeights(weight);
        return;
    }
    for (QZWidget* child = firstChild(); child; child = child->nextInList())
        child->attachedValue.setDouble(weight);
}

void QZBoxLayout::setAxis(int32_t axis) {
    const int32_t old = getAxis();
    if (!storeField(BoxSettings::AxisShift, BoxSettings::AxisMask, uint32_t(axis & 1))) return;
    // The class to remove follows from the axis before the change, which is why `old` is read
    // before storeField.
    removeClass(old == 1 ? kAxisYClass : kAxisXClass);
    addCssClass(getAxis() == 1 ? kAxisYClass : kAxisXClass);
    invalidate(3, true);
    updateLayoutMode();
}

void QZBoxLayout::setReverseOrder(bool on) {
    if (!storeBit(BoxSettings::ReverseOrder, on)) return;
    updateLayoutMode();
    invalidate(2, true);
}

void QZBoxLayout::setOverflowFadeout(bool on) {
    if (storeBit(BoxSettings::OverflowFadeout, on)) invalidatePaint();
}

void QZBoxLayout::setPaintSpaces(bool on) {
    if (storeBit(BoxSettings::PaintSpaces, on)) invalidatePaint();
}

void QZBoxLayout::setIgnoreMaxMain(bool on) {
    if (storeBit(BoxSettings::IgnoreMaxMain, on)) invalidate(3, true);
}

void QZBoxLayout::setIgnoreMaxCross(bool on) {
    if (storeBit(BoxSettings::IgnoreMaxCross, on)) invalidate(3, true);
}

bool QZBoxLayout::takeStyleSettings(const css::ComputedStyle* style) {
    if (!style) return false;
    int32_t align;
    // Style values 5, 6 and 7 become the alignments 0, 1 and 3 that getMainAxisOffset reads.
    // Alignment 2, centring in the parent, can't be reached from a style, and any other style
    // value leaves the current alignment as it is.
    switch (style->textAlign) {
    case 5:
        align = 0;
        break; // left: start
    case 6:
        align = 1;
        break; // center
    case 7:
        align = 3;
        break; // right: end
    default:
        return false;
    }
    // True is reported for an actual change alone, so a style that asks for the alignment already
    // set costs no layout.
    if (!storeField(BoxSettings::MainAlignShift, BoxSettings::MainAlignMask, uint32_t(align))) return false;
    invalidate(2, true);
    return true;
}

// --- Weights.

double QZBoxLayout::weightOf(QZWidget* child) const {
    // An animation takes over the weights while it runs, so attachedValue must not be read
    // directly elsewhere in the meantime.
    if (anim) return anim->getItemWeight(child);
    return child->attachedValue.getDouble();
}

double QZBoxLayout::weightFor(QZWidget* child, const GapDryRun* dry) const {
    // A dry run tries out new weights for the two children beside a gap without storing them; a
    // negative weight means that this child keeps its own.
    if (dry && child == dry->before && dry->beforeWeight >= 0.0) return dry->beforeWeight;
    if (dry && child == dry->after && dry->afterWeight >= 0.0) return dry->afterWeight;
    return weightOf(child);
}

void QZBoxLayout::setChildWeight(QZWidget* child, double weight) {
    if (anim) {
        if (anim->setItemWeight(child, weight)) invalidate(3, true);
        return;
    }
    if (child->attachedValue.getDouble() == weight) return;
    child->attachedValue.setDouble(weight);
    invalidate(3, true);
}

double QZBoxLayout::getChildWeight(QZWidget* child) {
    // In mode 0 attachedValue isn't a layout weight, so whatever it holds is not reported.
    if (getGapDragMode() == 0) return 0.0;
    return weightOf(child);
}

// --- Layout order.

QZWidget* QZBoxLayout::firstInOrder() const {
    // Reverse order is done by walking the child list backwards; sizes and positions are computed
    // the same way either way round. Code that lays out must step with these helpers and not with
    // the list itself.
    return getReverseOrder() ? lastChild() : firstChild();
}

QZWidget* QZBoxLayout::nextInOrder(const QZWidget* child) const {
    return getReverseOrder() ? child->prevInList() : child->nextInList();
}

QZWidget* QZBoxLayout::previousInOrder(const QZWidget* child) const {
    return getReverseOrder() ? child->nextInList() : child->prevInList();
}

QZWidget* QZBoxLayout::firstVisibleChild() const {
    QZWidget* c = firstInOrder();
    // Gone children are passed over entirely, so they take neither a size nor a spacing.
    while (c && c->isGone())
        c = nextInOrder(c);
    return c;
}

QZWidget* QZBoxLayout::nextVisibleChild(const QZWidget* child) const {
    QZWidget* c = nextInOrder(child);
    while (c && c->isGone())
        c = nextInOrder(c);
    return c;
}

QZWidget* QZBoxLayout::previousVisibleChild(const QZWidget* child) const {
    QZWidget* c = previousInOrder(child);
    while (c && c->isGone())
        c = previousInOrder(c);
    return c;
}

QZWidget* QZBoxLayout::passFirst(bool items, int32_t& item) const {
    // The index starts before the first item because passNext increments it before looking. The
    // null child handed on is harmless, since the item walk ignores that argument.
    item = -1;
    if (!items) return firstVisibleChild();
    return passNext(nullptr, true, item);
}

QZWidget* QZBoxLayout::passNext(const QZWidget* child, bool items, int32_t& item) const {
    if (!items) return nextVisibleChild(child);
    // Walks the animation's items instead of the child list and leaves the index of the found item
    // in `item`, which layoutPass needs for storing its target. Needs `anim`; measureItems and
    // layoutItems check that before starting a pass.
    while (++item < int32_t(anim->items.size())) {
        QZWidget* w = anim->items[size_t(item)].widget;
        if (w && !w->isGone()) return w;
    }
    return nullptr;
}

// --- Layout entry points.

int32_t QZBoxLayout::invalidateLayoutLevel(int32_t level) {
    // A level 1 request leaves the layout unmarked; from level 2 on, the stored arrangement counts
    // as outdated.
    if (level > 1) settings |= BoxSettings::Dirty;
    return QZWidget::invalidateLayoutLevel(level);
}

void QZBoxLayout::onResized(int32_t, int32_t) {
    settings |= BoxSettings::Dirty;
    // With this setting the children are arranged within the resize itself; otherwise the Dirty
    // mark waits for the next layout.
    if (settings & BoxSettings::LayoutWhenResized)
        performLayout(packAvailable(clampAvailableSize(rect.w), clampAvailableSize(rect.h)));
}

void QZBoxLayout::onPaddingRectChanged(const jx::RectT<int32_t>&) {
    if (!(settings & BoxSettings::ExplicitSpacing)) invalidate(3, true);
}

void QZBoxLayout::onLayout(const LayoutArea&, bool, bool) {
    layoutNow();
    // The rest concerns just the layout that owns the hovered or dragged gap.
    if (!(settings & (BoxSettings::HoldsHoveredGap | BoxSettings::HoldsDraggedGap))) return;
    // Runs after layoutNow because the children have moved by then, and with them the gap under
    // the pointer.
    const bool again = updateHotGap();
    invalidatePaint();
    const GapDragState& st = currentGapDragState();
    // The crossing gaps can lie in other layouts, which wouldn't repaint by themselves; a child
    // that has been detached in the meantime has no parent to repaint.
    for (QZWidget* w :
         {st.crossHoverBefore.get(), st.crossHoverAfter.get(), st.crossBefore.get(), st.crossAfter.get()}) {
        if (w && w->getParent()) w->getParent()->invalidatePaint();
    }
    if (again) invalidate(1, true);
}

void QZBoxLayout::layoutNow() {
    performLayout(packAvailable(clampAvailableSize(rect.w), clampAvailableSize(rect.h)));
}

BoxLayoutParams QZBoxLayout::getLayoutParamsFor(int32_t width, int32_t height, int32_t availableMain) const {
    BoxLayoutParams p;
    p.axis = getAxis();
    p.crossAxisSize = getCrossAxisSize();
    p.crossAlignment = getCrossAxisAlign();
    p.distribution = getDistribution();
    p.mainAlignment = getMainAxisAlign();
    p.dragResize = getGapDragMode();
    p.constraintWidth = clampAvailableSize(width);
    p.constraintHeight = clampAvailableSize(height);
    p.spacing = getSpacing();
    // Taken as given, while the two constraints are clamped because they get packed. The caller
    // has to pass the length that belongs to the current axis.
    p.available = availableMain;
    p.squeeze = getOverflow() == BoxOverflow::Squeeze;
    return p;
}

BoxLayoutParams QZBoxLayout::getLayoutParams() {
    const jx::RectT<int32_t> pad = getPaddingRect();
    return getLayoutParamsFor(pad.w, pad.h, getAxis() == 1 ? pad.h : pad.w);
}

BoxContentRect QZBoxLayout::contentRect() const {
    const jx::RectT<int32_t> pad = getPaddingRect();
    // The fields run main origin, cross origin, main length, cross length, so a vertical box swaps
    // x with y and width with height.
    if (getAxis() == 1) return {pad.y, pad.x, pad.h, pad.w};
    return {pad.x, pad.y, pad.w, pad.h};
}

// --- Measure.

void QZBoxLayout::measureChildren(const BoxLayoutParams& params, BoxLayoutMeasure& m, const GapDryRun* dry) {
    measurePass(params, m, dry, false);
}

void QZBoxLayout::measureItems(const BoxLayoutParams& params, BoxLayoutMeasure& m) {
    if (!anim) {
        // A cleared measure has a count of 0, which tells the caller that there was nothing to
        // measure.
        m = {};
        return;
    }
    measurePass(params, m, nullptr, true);
}

// Builds the whole measure in one walk over the visible children or, with `items`, over the
// animation's items. The later pass has to walk the same children with the same weights, because
// its shares are fractions of the sums made here.
void QZBoxLayout::measurePass(const BoxLayoutParams& params, BoxLayoutMeasure& m, const GapDryRun* dry,
                              bool items) {
    m = {};
    const int64_t sp = params.spacing;
    const int64_t available = params.available;
    const uint32_t packed = packAvailable(params.constraintWidth, params.constraintHeight);
    const LayoutDistribution mode = params.distribution;
    const bool equal = mode == LayoutDistribution::Equal || mode == LayoutDistribution::EqualAvailable;
    int32_t item = -1;
    for (QZWidget* child = passFirst(items, item); child; child = passNext(child, items, item)) {
        ChildSizes c = toMainCross(child->getSizeConstraints(packed), params.axis);
        const AxisGravity g = axisGravity(child, params.axis);
        const bool flexible = isFlexibleChild(mode, g.main == 3);
        const MainAxisTriple t = applyWeight(c.main, params.dragResize, weightFor(child, dry), flexible);
        // One child whose cross size depends on its main size makes the whole box dependent, so
        // the flags are combined.
        m.flags |= c.flags;
        m.crossMin = std::max(m.crossMin, c.crossMin);
        m.crossPref = std::max(m.crossPref, c.crossPref);
        m.largestMin = std::max<int64_t>(m.largestMin, t.minimum);
        m.largestPref = std::max<int64_t>(m.largestPref, t.preferred);
        m.largestMax = std::max<int64_t>(m.largestMax, t.maximum);
        const int64_t extent =
            fillsCross(params.crossAxisSize, g) ? c.crossMax : std::min(c.crossPref, c.crossMax);
        m.crossExtent = std::max(m.crossExtent, extent);
        ++m.count;
        // The equal modes give each child the largest child's triple, so their sums follow from
        // the three largest values and the count after the loop.
        if (equal) continue;
        // Each child adds one spacing, although n children have n - 1 gaps; the surplus one is
        // taken off after the loop.
        m.minSum += t.minimum + sp;
        m.prefSum += t.preferred + sp;
        m.maxSum += int64_t(t.maximum) + sp;
        m.shrinkable += std::max<int64_t>(int64_t(t.preferred) - t.minimum, 0);
        if (flexible)
            m.growable += std::max<int64_t>(
                0, std::min<int64_t>(std::max<int64_t>(available, int64_t(t.preferred) + 1), t.maximum) -
                       t.preferred);
        if (params.squeeze) m.squeezeMinSum += std::max<int64_t>(t.minimum, 0);
    }
    const int64_t c = m.count;
    // Leaves before the surplus spacing is subtracted, which would turn the sums of an empty box
    // negative.
    if (c == 0) return;
    if (equal) {
        // Three children with a largest preferred size of 50 and a spacing of 10 give a preferred
        // sum of 3 * 60 - 10, which is 170.
        m.minSum = c * (m.largestMin + sp) - sp;
        m.prefSum = c * (m.largestPref + sp) - sp;
        m.maxSum = c * (m.largestMax + sp) - sp;
        m.shrinkable = std::max<int64_t>(m.largestPref - m.largestMin, 0) * c;
        // Equal keeps the children at the largest preferred size; EqualAvailable may also grow
        // them into the free length.
        if (mode == LayoutDistribution::EqualAvailable)
            m.growable =
                c * std::max<int64_t>(0, std::min(std::max(available, m.largestPref + 1), m.largestMax) -
                                             m.largestPref);
    } else {
        m.minSum -= sp;
        m.prefSum -= sp;
        m.maxSum -= sp;
    }
    m.overflow = std::max<int64_t>(m.prefSum - available, 0);
    m.spare = std::max<int64_t>(available - m.prefSum, 0);
    m.contentExtent = m.prefSum;
    // The extent used for alignment includes the growth that will really be handed out. With 300
    // available, a preferred sum of 200 and room to grow of 60, the content takes 260 and the
    // alignment has 40 left to place.
    if (mode != LayoutDistribution::Preferred && mode != LayoutDistribution::Equal)
        m.contentExtent += std::min(m.spare, m.growable);
    // The squeeze is the part of the overflow that remains once the children are at their
    // minimums. A preferred sum of 300 in a length of 100 overflows by 200; if 120 can be shrunk,
    // 80 must be squeezed.
    if (params.squeeze) m.squeeze = std::clamp<int64_t>(m.overflow - m.shrinkable, 0, m.squeezeMinSum);
}

void QZBoxLayout::measureDependentCross(const BoxLayoutParams& params, BoxLayoutMeasure& m) {
    // A second look is worth it just when some child's cross size follows its main size and the
    // main length is known; in an unrestricted length no final main sizes exist yet.
    if (!(m.flags & kCrossDependsOnMain) || params.available >= kUnrestrictedSize) return;
    const uint32_t packed = packAvailable(params.constraintWidth, params.constraintHeight);
    const int32_t crossAvailable = params.axis == 0 ? params.constraintHeight : params.constraintWidth;
    const LayoutDistribution mode = params.distribution;
    const bool equal = mode == LayoutDistribution::Equal || mode == LayoutDistribution::EqualAvailable;
    // Works on a copy, so the measure keeps its amounts.
    Remaining r = remainingOf(m);
    for (QZWidget* child = firstInOrder(); child; child = nextInOrder(child)) {
        if (child->isGone()) continue;
        const ChildSizes first = toMainCross(child->getSizeConstraints(packed), params.axis);
        const AxisGravity g = axisGravity(child, params.axis);
        const bool flexible = isFlexibleChild(mode, g.main == 3);
        MainAxisTriple t = applyWeight(first.main, params.dragResize, weightOf(child), flexible);
        if (equal) t = {int32_t(m.largestMin), int32_t(m.largestPref), int32_t(m.largestMax)};
        // Repeats the sizing a pass would do, with the children in the same order, because each
        // share depends on what the earlier children have taken.
        const int64_t s = sizeAlongMain(t, flexible, params.available, r);
        // Asks again with the main size the child will really get: a text preferring 200 that gets
        // 100 may wrap and need more height.
        const uint32_t again = packMainCross(clampAvailableSize(s), crossAvailable, params.axis);
        const ChildSizes second = toMainCross(child->getSizeConstraints(again), params.axis);
        // The larger of both answers counts, so the second question can raise the cross size but
        // never lower it.
        const int64_t pref = std::max(second.crossPref, first.crossPref);
        m.crossMin = std::max(m.crossMin, std::max(second.crossMin, first.crossMin));
        m.crossPref = std::max(m.crossPref, pref);
        const int64_t e = std::max(second.crossPref, first.crossMax);
        m.crossExtent = std::max(m.crossExtent, fillsCross(params.crossAxisSize, g) ? e : std::min(e, pref));
    }
}

PreferredSize QZBoxLayout::getPreferredContentSize(uint32_t available) {
    const int32_t askedW = availableWidth(available);
    const int32_t askedH = availableHeight(available);
    // An unrestricted width must stay exactly kUnrestrictedSize. With the padding subtracted it
    // would pass for a real limit, and measureDependentCross would size children to it.
    const int32_t w = askedW >= kUnrestrictedSize
                          ? kUnrestrictedSize
                          : clampAvailableSize(int64_t(askedW) - padding[0] - padding[2]);
    const int32_t h = askedH >= kUnrestrictedSize
                          ? kUnrestrictedSize
                          : clampAvailableSize(int64_t(askedH) - padding[1] - padding[3]);
    const BoxLayoutParams params = getLayoutParamsFor(w, h, getAxis() == 1 ? h : w);
    BoxLayoutMeasure m;
    if (anim) {
        measureAnimated(params, m);
    } else {
        measureChildren(params, m);
        measureDependentCross(params, m);
    }
    // Without a visible child the box asks for nothing and reports no dependency, whatever its
    // spacing.
    if (m.count == 0) return {0, 0, 0, 0, 0, 0, 0};
    const bool ignoreMain = settings & BoxSettings::IgnoreMaxMain;
    const bool ignoreCross = settings & BoxSettings::IgnoreMaxCross;
    // A squeezing box can push its children below their minimums, so it claims no minimum length
    // of its own.
    const int32_t mainMin = params.squeeze ? 0 : clamp32(m.minSum);
    const int32_t mainPref = clamp32(m.prefSum);
    // Ignoring the maximum lets the box stretch beyond what its children accept; the preferred sum
    // still wins if it is larger, so the maximum doesn't end up below it.
    const int32_t mainMax = clamp32(ignoreMain ? std::max<int64_t>(m.prefSum, kUnboundedSize) : m.maxSum);
    const int32_t crossMin = clamp32(m.crossMin);
    const int32_t crossPref = clamp32(m.crossPref);
    const int32_t crossMax =
        clamp32(ignoreCross ? std::max<int64_t>(m.crossPref, kUnboundedSize) : m.crossExtent);
    if (params.axis == 0) return {mainMin, mainPref, mainMax, crossMin, crossPref, crossMax, m.flags};
    // The measure holds the flags in main/cross order, while the caller expects them by width and
    // height, so a vertical box swaps them back.
    const uint32_t f = ((m.flags & 1) << 1) | ((m.flags >> 1) & 1);
    return {crossMin, crossPref, crossMax, mainMin, mainPref, mainMax, f};
}

// --- Pass.

int32_t QZBoxLayout::getMainAxisOffset(int64_t extent, const BoxLayoutParams& params) const {
    const int64_t available = params.available;
    // Content that fills or overflows the length starts at the origin whatever the alignment, so
    // its beginning stays in view and the end is what sticks out.
    if (extent >= available) return 0;
    switch (params.mainAlignment) {
    case 1:
        return clamp32(half(available - extent));
    case 2: {
        // With no parent to centre in, this falls back to centring in the box itself.
        if (!getParent()) return clamp32(half(available - extent));
        const jx::RectT<int32_t> pp = getParent()->getPaddingRect();
        const bool y = params.axis == 1;
        const int64_t origin = y ? pp.y : pp.x;
        const int64_t length = y ? pp.h : pp.w;
        const int64_t position = y ? rect.y : rect.x;
        // Centres the content in the parent's padding area and converts to this box's coordinates.
        // With a parent of 400, this box at 100 and 300 long, and content of 100, the offset is 0
        // + 150 - 100 = 50, where centring in the box would give 100.
        const int64_t o = origin + half(length - extent) - position;
        return clamp32(std::clamp<int64_t>(o, 0, std::max(extent, available)));
    }
    case 3:
        return clamp32(available - extent);
    default:
        return 0;
    }
}

int64_t QZBoxLayout::layoutChildren(const BoxContentRect& content, const BoxLayoutParams& params,
                                    BoxLayoutMeasure& m, GapDryRun* dry) {
    return layoutPass(content, params, m, dry, nullptr);
}

int64_t QZBoxLayout::layoutItems(const BoxLayoutParams& params, BoxLayoutMeasure& m,
                                 std::vector<LayoutItemTarget>& targets) {
    if (!anim) return 0;
    // One target per item, in item order. Items the walk passes over, those without a widget or
    // with a gone one, keep the default target.
    targets.assign(anim->items.size(), LayoutItemTarget{});
    // The origin can be 0 because a pass with targets stores sizes and no positions.
    const BoxContentRect content{0, 0, params.available,
                                 params.axis == 0 ? params.constraintHeight : params.constraintWidth};
    return layoutPass(content, params, m, nullptr, &targets);
}

// Sizes and places the children in one of three ways: it moves them, records the two children of a
// dry run, or fills the targets of an animation. `m` must come from the matching measure with the
// same parameters, and its amounts are consumed. The answer is the main length used, without a
// trailing spacing.
int64_t QZBoxLayout::layoutPass(const BoxContentRect& content, const BoxLayoutParams& params,
                                BoxLayoutMeasure& m, GapDryRun* dry, std::vector<LayoutItemTarget>* targets) {
    const bool items = targets != nullptr;
    const int64_t sp = params.spacing;
    const int64_t start = int64_t(content.mainOrigin) + getMainAxisOffset(m.contentExtent, params);
    const uint32_t packed = packAvailable(params.constraintWidth, params.constraintHeight);
    const int32_t crossAvailable = params.axis == 0 ? params.constraintHeight : params.constraintWidth;
    const LayoutDistribution mode = params.distribution;
    const bool equal = mode == LayoutDistribution::Equal || mode == LayoutDistribution::EqualAvailable;
    const bool adaptive = params.dragResize == 1;

    // Sizes one child along the main axis; its weight, flexibility and constraints come back for placing.
    struct Sized {
        int64_t size;
        double weight;
        bool flexible;
        ChildSizes c;
        AxisGravity g;
    };
    auto sizeChild = [&](QZWidget* child, Remaining& r) {
        Sized z;
        z.c = toMainCross(child->getSizeConstraints(packed), params.axis);
        z.g = axisGravity(child, params.axis);
        z.flexible = isFlexibleChild(mode, z.g.main == 3);
        z.weight = effectiveWeight(params.dragResize, weightFor(child, dry));
        MainAxisTriple t = applyWeight(z.c.main, params.dragResize, z.weight, z.flexible);
        // All children are sized from the largest triple, so in the equal modes they differ by
        // rounding at most.
        if (equal) t = {int32_t(m.largestMin), int32_t(m.largestPref), int32_t(m.largestMax)};
        z.size = sizeAlongMain(t, z.flexible, params.available, r);
        return z;
    };
    int32_t item = -1;
    auto place = [&](QZWidget* child, Sized& z, int64_t position, int64_t size, double share) {
        // The cross size is asked for again now that the main size is final, and each value is
        // raised where the new answer is larger. Otherwise wrapped content would be cut at the
        // height it wanted before being narrowed.
        if (z.c.flags & kCrossDependsOnMain) {
            const uint32_t again = packMainCross(clampAvailableSize(size), crossAvailable, params.axis);
            const ChildSizes second = toMainCross(child->getSizeConstraints(again), params.axis);
            z.c.crossMin = std::max(z.c.crossMin, second.crossMin);
            z.c.crossMax = std::max(z.c.crossMax, second.crossPref);
            z.c.crossPref = std::max(z.c.crossPref, second.crossPref);
        }
        const int64_t crossLength = content.crossLength;
        // A child is never made larger across than the content area, even if it prefers more.
        const int64_t crossSize =
            std::min(crossLength, fillsCross(params.crossAxisSize, z.g) ? z.c.crossMax : z.c.crossPref);
        int64_t crossPos = content.crossOrigin;
        const int64_t endPos = content.crossOrigin + crossLength - crossSize;
        // 0 centres, 2 puts the child at the far side, and 3 follows its gravity: the far side
        // alone gives the end, both sides the centre. Anything else, including near-side gravity
        // under 3, stays at the content's origin.
        switch (params.crossAlignment) {
        case 0:
            crossPos = content.crossOrigin + half(crossLength - crossSize);
            break;
        case 2:
            crossPos = endPos;
            break;
        case 3:
            if (z.g.cross == 2) crossPos = endPos;
            if (z.g.cross == 3) crossPos = content.crossOrigin + half(crossLength - crossSize);
            break;
        default:
            break;
        }
        // `item` is captured by reference and holds the index of the walk's current item, so
        // targets must be written before the walk moves on.
        if (targets) {
            (*targets)[size_t(item)] = {clamp32(std::max<int64_t>(size, 0)),
                                        clamp32(std::max<int64_t>(crossSize, 0))};
            return;
        }
        if (!dry) {
            child->setOuterRect(childRect(params.axis, position, crossPos, size, crossSize));
            return;
        }
        // A dry run moves no widget. It notes where the two children beside the gap would land,
        // with the child before the gap in slot 0 and the one after it in slot 1.
        if (child == dry->before || child == dry->after)
            dry->placed[child == dry->before ? 0 : 1] = {position, crossPos, size, crossSize, share};
    };

    Remaining r = remainingOf(m);
    if (!adaptive) {
        int64_t p = start;
        for (QZWidget* child = passFirst(items, item); child; child = passNext(child, items, item)) {
            Sized z = sizeChild(child, r);
            place(child, z, p, z.size, double(z.size + sp));
            p += z.size + sp;
        }
        storeRemaining(m, r);
        return p - sp - start;
    }

    // Adaptive weights: the flexible children's extents follow their weights, scaled so that together
    // they keep the length the plain pass gives them.
    const Remaining saved = r;
    double total = 0.0;
    double weighted = 0.0;
    int64_t p = start;
    for (QZWidget* child = passFirst(items, item); child; child = passNext(child, items, item)) {
        const Sized z = sizeChild(child, r);
        if (z.flexible) {
            // The spacing is part of the weighted extent, so it is scaled along with the child and
            // taken off again when the child is placed.
            total += double(z.size + sp);
            weighted += double(z.size + sp) * z.weight;
        }
        p += z.size + sp;
    }
    // With two flexible extents of 100 and weights 1 and 3, total is 200, weighted is 400 and k is
    // 0.5, so the extents become 50 and 150 and still add up to 200. Weights close to 0 would make
    // the division blow up, hence the fallback to 1.
    const double k = weighted >= 0.001 && total > 0.0 ? total / weighted : 1.0;
    r = saved;
    double q = double(start);
    for (QZWidget* child = passFirst(items, item); child; child = passNext(child, items, item)) {
        Sized z = sizeChild(child, r);
        double share = double(z.size + sp);
        if (z.flexible) share *= z.weight * k;
        // Edges are rounded, not sizes, so rounding errors don't add up. Three shares of 33.4
        // without spacing have edges at 0, 33, 67 and 100, which gives sizes of 33, 34 and 33.
        const int64_t position = roundSat(q);
        const int64_t size = roundSat(q + share) - position - sp;
        place(child, z, position, size, share);
        q += share;
    }
    storeRemaining(m, r);
    // The length comes from the first walk, which is valid because the weights redistribute the
    // flexible extents without changing their sum.
    return p - sp - start;
}

// --- Layout animation.

namespace {

// Raises a largest value toward a fading child's own value by its visibility factor.
void raiseToward(double& largest, double own, double v) {
    // From 40 toward 100 at a factor of 0.25 gives 55. A child smaller than the current largest
    // changes nothing, because the outer maximum keeps the old value.
    largest = std::max(largest, largest + (own - largest) * v);
}

// The cross values of the children that animate in one direction: the one whose value times its factor
// is largest is the one that counts, with its factor.
struct FadingCross {
    // Starts below any product of a size and a factor that are not negative, so the first offer is
    // taken and blend can tell that none was made.
    double weighted = -1.0;
    double value = 0.0;
    double factor = 0.0;
    void offer(double v, double f) {
        if (v * f <= weighted) return;
        weighted = v * f;
        value = v;
        factor = f;
    }
    // The steady value blended toward the counting child's, never lowered.
    double blend(double steady) const {
        if (weighted < 0.0) return steady;
        // A steady 20 with a counting child of 60 at a factor of 0.5 gives 40.
        return std::max(steady, steady + (value - steady) * factor);
    }
};

} // namespace

// The animated counterpart of measureChildren. It sums in doubles, because a half-visible child
// counts for half its size, and rounds once at the end so that the box grows evenly during a fade.
// No squeeze is computed, so those fields keep their 0.
void QZBoxLayout::measureAnimated(const BoxLayoutParams& params, BoxLayoutMeasure& m) {
    m = {};
    const double sp = params.spacing;
    const double available = params.available;
    const uint32_t packed = packAvailable(params.constraintWidth, params.constraintHeight);
    const LayoutDistribution mode = params.distribution;
    const bool equal = mode == LayoutDistribution::Equal || mode == LayoutDistribution::EqualAvailable;

    // One visible child: its weighted triple, cross values and visibility factor (1 for a steady child).
    struct Counted {
        MainAxisTriple t;
        ChildSizes c;
        AxisGravity g;
        bool flexible;
        bool animating;
        bool hiding;
        double v;
    };
    auto count = [&](QZWidget* child) {
        Counted k;
        k.c = toMainCross(child->getSizeConstraints(packed), params.axis);
        k.g = axisGravity(child, params.axis);
        k.flexible = isFlexibleChild(mode, k.g.main == 3);
        k.t = applyWeight(k.c.main, params.dragResize, weightOf(child), k.flexible);
        k.hiding = false;
        k.v = 1.0;
        k.animating = anim->getItemHidingAndPresence(child, &k.hiding, &k.v);
        // A child without a running animation counts in full, whatever the call left in the
        // factor.
        if (!k.animating) k.v = 1.0;
        // An infinite or undefined factor would spoil each sum it enters, so such a child counts
        // as not visible.
        if (!std::isfinite(k.v)) k.v = 0.0;
        return k;
    };
    auto crossExtentOf = [&](const Counted& k) {
        return double(fillsCross(params.crossAxisSize, k.g) ? k.c.crossMax
                                                            : std::min(k.c.crossPref, k.c.crossMax));
    };

    double largestMin = 0.0, largestPref = 0.0, largestMax = 0.0;
    double crossMin = 0.0, crossPref = 0.0, crossExtent = 0.0;
    double minSum = 0.0, prefSum = 0.0, maxSum = 0.0, growable = 0.0, shrinkable = 0.0, n = 0.0;
    FadingCross appearingMin, appearingPref, appearingExtent, hidingMin, hidingPref, hidingExtent;

    if (equal) {
        // Steady children first, then each animating one pulls the largest values up by its factor.
        for (int pass = 0; pass < 2; ++pass) {
            for (QZWidget* child = firstVisibleChild(); child; child = nextVisibleChild(child)) {
                const Counted k = count(child);
                // raiseToward depends on the largest value so far, so the steady children have to
                // be complete before the first fading one is blended in.
                if (k.animating != (pass == 1)) continue;
                m.flags |= k.c.flags;
                ++m.count;
                crossMin = std::max(crossMin, double(k.c.crossMin));
                crossPref = std::max(crossPref, double(k.c.crossPref));
                crossExtent = std::max(crossExtent, crossExtentOf(k));
                if (!k.animating) {
                    largestMin = std::max(largestMin, double(k.t.minimum));
                    largestPref = std::max(largestPref, double(k.t.preferred));
                    largestMax = std::max(largestMax, double(k.t.maximum));
                    n += 1.0;
                    continue;
                }
                raiseToward(largestMin, k.t.minimum, k.v);
                raiseToward(largestPref, k.t.preferred, k.v);
                raiseToward(largestMax, k.t.maximum, k.v);
                // The count becomes fractional: two steady children and a half-visible one with a
                // largest preferred size of 50 and a spacing of 10 give 60 * 2.5 - 10 = 140.
                n += k.v;
            }
        }
        if (m.count == 0) return;
        minSum = (largestMin + sp) * n - sp;
        prefSum = (largestPref + sp) * n - sp;
        maxSum = (largestMax + sp) * n - sp;
        const double usedMin = std::min(largestMin, largestPref);
        shrinkable = std::max(largestPref - usedMin, 0.0) * n;
        if (mode == LayoutDistribution::EqualAvailable)
            growable =
                std::max(0.0, std::min(std::max(available, largestPref + 1.0), largestMax) - largestPref) * n;
    } else {
        for (QZWidget* child = firstVisibleChild(); child; child = nextVisibleChild(child)) {
            const Counted k = count(child);
            m.flags |= k.c.flags;
            ++m.count;
            largestMin = std::max(largestMin, double(k.t.minimum));
            largestPref = std::max(largestPref, double(k.t.preferred));
            largestMax = std::max(largestMax, double(k.t.maximum));
            minSum += (k.t.minimum + sp) * k.v;
            // The spacing fades along with the child. A preferred 50 with a spacing of 10 at half
            // visibility adds 30, so no gap suddenly appears or vanishes at the end of the
            // animation.
            prefSum += (k.t.preferred + sp) * k.v;
            maxSum += (double(k.t.maximum) + sp) * k.v;
            shrinkable += std::max(double(k.t.preferred) - k.t.minimum, 0.0);
            if (k.flexible)
                growable += std::max(
                    0.0, std::min(std::max(available, double(k.t.preferred) + 1.0), double(k.t.maximum)) -
                             k.t.preferred);
            if (!k.animating) {
                crossMin = std::max(crossMin, double(k.c.crossMin));
                crossPref = std::max(crossPref, double(k.c.crossPref));
                crossExtent = std::max(crossExtent, crossExtentOf(k));
                continue;
            }
            FadingCross* dir[3] = {&appearingMin, &appearingPref, &appearingExtent};
            // Appearing and hiding children are tracked apart, so that one growing while another
            // shrinks doesn't hide the other's part; the larger blend counts below.
            if (k.hiding) dir[0] = &hidingMin, dir[1] = &hidingPref, dir[2] = &hidingExtent;
            dir[0]->offer(double(k.c.crossMin), k.v);
            dir[1]->offer(double(k.c.crossPref), k.v);
            dir[2]->offer(crossExtentOf(k), k.v);
        }
        if (m.count == 0) return;
        crossMin = std::max(appearingMin.blend(crossMin), hidingMin.blend(crossMin));
        crossPref = std::max(appearingPref.blend(crossPref), hidingPref.blend(crossPref));
        // The two values can be blended from different children, so the order of minimum and
        // preferred has to be restored here.
        crossMin = std::min(crossMin, crossPref);
        crossExtent =
            std::max({appearingExtent.blend(crossExtent), hidingExtent.blend(crossExtent), crossPref});
        minSum -= sp;
        prefSum -= sp;
        maxSum -= sp;
        // Taking off a whole spacing and weighing by factors can leave the sums out of order; the
        // preferred sum is kept and the other two are adjusted to it.
        minSum = std::min(minSum, prefSum);
        maxSum = std::max(maxSum, prefSum);
    }
    m.minSum = roundSat(minSum);
    m.prefSum = roundSat(prefSum);
    m.maxSum = roundSat(maxSum);
    m.crossMin = roundSat(crossMin);
    m.crossPref = roundSat(crossPref);
    m.crossExtent = roundSat(crossExtent);
    m.largestMin = roundSat(largestMin);
    m.largestPref = roundSat(largestPref);
    m.largestMax = roundSat(largestMax);
    m.growable = roundSat(growable);
    m.shrinkable = roundSat(shrinkable);
    // Derived from the rounded sum, so overflow and spare fit the integers reported beside them.
    m.overflow = std::max<int64_t>(m.prefSum - params.available, 0);
    m.spare = std::max<int64_t>(params.available - m.prefSum, 0);
    m.contentExtent = m.prefSum;
    if (mode != LayoutDistribution::Preferred && mode != LayoutDistribution::Equal)
        m.contentExtent += std::min(m.spare, m.growable);
}

int64_t QZBoxLayout::measureAnimatedExtent(const BoxLayoutParams& params) {
    // The animation's sizes each include a spacing, so the one behind the last child is taken off.
    // Needs a running animation.
    return roundSat(anim->layout(params) - double(params.spacing));
}

int64_t QZBoxLayout::layoutAnimated(const BoxContentRect& content, const BoxLayoutParams& params) {
    const double sp = params.spacing;
    // Runs the animation's own layout first; currentSizes is read after that.
    const int64_t extent = measureAnimatedExtent(params);
    const uint32_t packed = packAvailable(params.constraintWidth, params.constraintHeight);
    const LayoutDistribution mode = params.distribution;
    const bool adaptive = params.dragResize == 1;
    double k = 1.0;
    if (adaptive) {
        double total = 0.0;
        double weighted = 0.0;
        for (QZWidget* child = firstInOrder(); child; child = nextInOrder(child)) {
            const int32_t index = anim->getItemIndex(child);
            // A child that is gone or has no item is left out here and in the placing loop alike,
            // so the factor covers just the children that get a place.
            if (child->isGone() || index < 0 ||
                !isFlexibleChild(mode, axisGravity(child, params.axis).main == 3))
                continue;
            const double u = anim->currentSizes[size_t(index)];
            total += u;
            weighted += u * effectiveWeight(1, anim->getItemWeight(child));
        }
        // Same scaling as in layoutPass, with the animation's current sizes in place of the
        // computed ones: the weights shift length between flexible children and keep their total.
        if (weighted >= 0.001 && total > 0.0) k = total / weighted;
    }
    double c = double(content.mainOrigin) + getMainAxisOffset(extent, params);
    for (QZWidget* child = firstInOrder(); child; child = nextInOrder(child)) {
        const int32_t index = anim->getItemIndex(child);
        if (child->isGone() || index < 0) continue;
        const AxisGravity g = axisGravity(child, params.axis);
        double u = anim->currentSizes[size_t(index)];
        if (adaptive && isFlexibleChild(mode, g.main == 3))
            u *= effectiveWeight(1, anim->getItemWeight(child)) * k;
        const ChildSizes cs = toMainCross(child->getSizeConstraints(packed), params.axis);
        const int64_t crossLength = content.crossLength;
        const int64_t crossSize =
            std::min(crossLength, fillsCross(params.crossAxisSize, g) ? cs.crossMax : cs.crossPref);
        int64_t crossPos = content.crossOrigin;
        const int64_t endPos = content.crossOrigin + crossLength - crossSize;
        if (params.crossAlignment == 0 || (params.crossAlignment == 3 && g.cross == 3))
            crossPos = content.crossOrigin + half(crossLength - crossSize);
        if (params.crossAlignment == 2 || (params.crossAlignment == 3 && g.cross == 2)) crossPos = endPos;
        const int64_t position = roundSat(c);
        // `u` includes the spacing, which is taken off after rounding the far edge. With c at 10,
        // u at 56.5 and a spacing of 6, the edge rounds to 67 and the size is 67 - 6 - 10 = 51.
        const int64_t size = roundSat(c + u) - roundSat(sp) - position;
        child->setOuterRect(childRect(params.axis, position, crossPos, size, crossSize));
        c += u;
    }
    return extent;
}

void QZBoxLayout::startLayoutAnimation() {
    // One animation serves all children of the box, so a second start just keeps the running one.
    if (anim) return;
    anim = new WidgetAnimationLayout(this, this);
    // The overall animation runs linearly; each child's easing and duration are given to
    // startItemAnimation.
    currentAnimationManager().startAnimation(anim, jx::Easing::Linear, 5.0, AnimationTiming::AtFirstUpdate);
}

void QZBoxLayout::endLayoutAnimation() {
    if (!anim) return;
    WidgetAnimationLayout* a = anim;
    // Cleared before the abort, so anything the abort calls back sees a box without an animation,
    // and a nested endLayoutAnimation returns at once.
    anim = nullptr;
    currentAnimationManager().abortAnimation(a, true);
}

void QZBoxLayout::cancelChildAnimation(QZWidget* child) {
    if (!anim) return;
    anim->cancelItem(child);
    // With the last active item gone the whole animation ends, which brings the box back to the
    // plain measure and to weights kept in the children.
    if (anim->activeItemCount() == 0) endLayoutAnimation();
}

void QZBoxLayout::showChildAnimated(QZWidget* child, bool fromNothing, jx::Easing easing, double duration) {
    // With animations suspended the child is shown at once, and a hide still in progress is
    // dropped so that it can't take the child away later.
    if (currentAnimationManager().isSuspended()) {
        cancelChildAnimation(child);
        child->setVisibility(0);
        return;
    }
    // A gone child occupies no space, so it has to be made visible to be laid out at all and then
    // grows from nothing.
    if (child->isGone()) {
        child->setVisibility(0);
        fromNothing = true;
    }
    if (!anim) {
        startLayoutAnimation();
        fromNothing = true;
    }
    anim->startItemAnimation(child, duration, easing, false, fromNothing, LayoutEndAction::Gone);
}

void QZBoxLayout::hideChildAnimated(QZWidget* child, int32_t mode, jx::Easing easing, double duration) {
    // A child that is already gone has nothing to fade, so it takes the immediate path below, as
    // does any child while animations are suspended.
    if (!currentAnimationManager().isSuspended() && !child->isGone()) {
        startLayoutAnimation();
        anim->startItemAnimation(child, duration, easing, true, false, mode);
        return;
    }
    cancelChildAnimation(child);
    // A child that is just being removed keeps its visibility, so it isn't still marked as gone if
    // it is inserted somewhere else.
    if (mode != LayoutEndAction::Remove) child->setVisibility(2);
    // Removal and deletion are scheduled instead of done here, so the child isn't torn down in the
    // middle of this call.
    if (mode == LayoutEndAction::Remove) currentWidgetAnimationManager().scheduleWidgetRemove(child);
    if (mode == LayoutEndAction::Delete) currentWidgetAnimationManager().scheduleWidgetDelete(child);
}

void QZBoxLayout::setAnimationPaused(bool paused) {
    if (anim) anim->setPaused(paused);
}

bool QZBoxLayout::hasChildAnimation(QZWidget* child) {
    return anim && anim->hasItemState(child);
}

bool QZBoxLayout::getChildAnimationHiding(QZWidget* child, bool* hiding) {
    *hiding = false;
    return anim && anim->getItemHiding(child, hiding);
}

bool QZBoxLayout::getChildAnimationProgress(QZWidget* child, bool* hiding, double* factor) {
    *hiding = false;
    *factor = 1.0;
    // Without an animation the values set above stand: not hiding, and fully visible at 1.
    return anim && anim->getItemHidingAndPresence(child, hiding, factor);
}

} // namespace qz
