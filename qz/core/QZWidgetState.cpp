// State changes and the small widget services: the state setter and what it restyles, the explicit font,
// the fade and paint-cache flags, the gravity distances, the inherited item reference and the tooltip.
#include "qz/core/QZWidget.h"

#include "qz/base/ThreadState.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/css/CSSProperties.h"
#include "qz/css/StyleContext.h"

namespace qz {

namespace {

// The state bits the rules of a table test, its own and its pseudo-elements'.
uint32_t stateMaskOf(const css::StyleTable& table) {
    return table.relevantStates | table.pseudoStates;
}

// The look-up key leaves out the parent- bits. A state without a variant of its own gets entry 0,
// the default.
const css::ComputedStyle* variantOrDefault(const css::StyleTable* table, uint32_t state) {
    if (!table) return nullptr;
    const css::ComputedStyle* variant = QZWidget::findVariant(table, QZWidget::styleStateKey(state));
    return variant ? variant : table->variant(0);
}

// Property ids whose transitions move boxes: padding, margins, min/max sizes, gaps, borders, width and
// height, and "all".
bool animatesLayout(uint8_t property) {
    // The first comparison takes in a whole run of ids, so it depends on their order: a new id
    // placed at or below PropBorderLeftWidth counts as moving boxes.
    return property <= css::PropBorderLeftWidth || property == css::PropWidth ||
           property == css::PropHeight || property == css::PropAll;
}

bool transitionsAnimateLayout(const css::ComputedStyle& entry) {
    for (uint8_t i = 0; i < entry.transitionCount; ++i)
        if (animatesLayout(entry.transitions[i].property)) return true;
    return false;
}

// Bits of a table's dependencyFlags. The first two are read on the widget being matched, whose
// rules look at the sibling just before it or at all before it. The third is read on the widget
// whose state changed, and carries the change past the next sibling.
constexpr uint8_t kAdjacentSiblingRules = 1;
constexpr uint8_t kGeneralSiblingRules = 2;
constexpr uint8_t kWatchedByAllFollowing = 4;

} // namespace

void QZWidget::restyleIfStateMatters(uint32_t bits) {
    const css::StyleTable* table = styleKey.styleNode;
    if (!table || !(stateMaskOf(*table) & bits)) return;
    invalidateStyle();
}

// Looks up the entries of both states and invalidates only if they differ for layout or the before
// box changes width. Bits that no rule of the table tests end the call before any look-up.
void QZWidget::updateStyleForState(uint32_t oldState, uint32_t newState, bool allowPadding) {
    const css::StyleTable* table = styleKey.styleNode;
    const uint32_t changed = oldState ^ newState;
    if (!table || !(changed & stateMaskOf(*table))) return;
    const css::ComputedStyle* oldEntry = variantOrDefault(table, oldState);
    const css::ComputedStyle* newEntry = variantOrDefault(table, newState);
    if (oldEntry == newEntry || (oldEntry && newEntry && !entriesDifferForLayout(*oldEntry, *newEntry))) {
        // The widget's own entries agree, but the width of the before box is part of the left
        // padding, so a change there still counts. If only one of the two entries exists, that
        // also counts as a change.
        const css::StyleTable* before = table->before;
        if (!before || !(changed & before->relevantStates)) return;
        const css::ComputedStyle* oldBefore = variantOrDefault(before, oldState);
        const css::ComputedStyle* newBefore = variantOrDefault(before, newState);
        if (oldBefore == newBefore) return;
        if (oldBefore && newBefore && cssBeforeWidth(oldBefore) == cssBeforeWidth(newBefore)) return;
    } else if (allowPadding && newEntry && !(flags2 & WidgetFlags2::CustomPadding) &&
               !transitionsAnimateLayout(*newEntry)) {
        // The new padding is written at once only when no transition of the new entry animates
        // layout; otherwise writing it here would jump to the end value. Custom padding is never
        // overwritten.
        applyCssPadding(newEntry);
    }
    invalidate(3, true);
}

// Only following siblings are visited, since sibling rules look backwards. Without
// kWatchedByAllFollowing the loop ends after the next sibling, whether or not that one has sibling
// rules.
void QZWidget::invalidateSiblingsForState(uint32_t changedBits) {
    const css::StyleTable* table = styleKey.styleNode;
    if (!table || !(table->siblingStateBits & changedBits)) return;
    const bool all = (table->dependencyFlags & kWatchedByAllFollowing) != 0;
    for (QZWidget* sibling = nextInList(); sibling; sibling = sibling->nextInList()) {
        const css::StyleTable* theirs = sibling->styleKey.styleNode;
        if (theirs && (theirs->dependencyFlags & (kAdjacentSiblingRules | kGeneralSiblingRules))) {
            sibling->invalidatePaint();
            if (sibling->flags & WidgetFlags::StateTransitions) sibling->invalidate(3, true);
        }
        if (!all) break;
    }
}

// Gives the bits this widget offers to the sibling rules of later widgets, limited to those its
// table lists in siblingStateBits. A null filter accepts every widget; one that rejects this
// widget yields 0.
uint32_t QZWidget::getSiblingStateBits(const css::StyleFilters* filter) const {
    const css::StyleTable* table = styleKey.styleNode;
    if (!table || !table->siblingStateBits) return 0;
    if (filter && !filter->siblingFilterPasses(styleKey)) return 0;
    return styleStateKey(getEffectiveState(this, 0)) & table->siblingStateBits;
}

namespace {

// The last all-previous-siblings answer of getMatchState: the OR of the sibling bits of every sibling before
// `widget`, in one frame of one UI context. Application thread only.
struct PreviousSiblingsRecord {
    const QZWidget* widget = nullptr;
    const UIContext* context = nullptr;
    const css::StyleFilters* filter = nullptr;
    uint64_t frame = 0;
    uint32_t bits = 0;
};
// The stored pointers serve only as keys to compare with and are not followed, so a widget that
// has since gone does no harm here.
PreviousSiblingsRecord previousSiblings;

uint32_t bitsOfPreviousSiblings(const QZWidget* widget, const css::StyleFilters* filter) {
    const UIContext* context = currentUIContext();
    const uint64_t frame = currentFrameNumber();
    const QZWidget* previous = widget->prevInList();
    PreviousSiblingsRecord& r = previousSiblings;
    uint32_t bits = 0;
    // Matching siblings in list order costs one step each. For A, B, C, D the answer for C is A|B;
    // when D asks next, its previous sibling is the recorded C, so the result is A|B plus C's own
    // bits. Any other order, filter, frame or context walks back to the first sibling.
    if (previous && previous == r.widget && context == r.context && filter == r.filter && frame == r.frame) {
        bits = r.bits | previous->getSiblingStateBits(filter);
    } else {
        for (const QZWidget* s = previous; s; s = s->prevInList())
            bits |= s->getSiblingStateBits(filter);
    }
    r = {widget, context, filter, frame, bits};
    return bits;
}

} // namespace

// Builds the state a table's rules are matched against: the widget's own bits, then the parent-
// bits derived from parentState, then the sibling bits if the rules use them. A null table gets
// the plain key.
uint32_t QZWidget::getMatchState(const QZWidget* widget, uint32_t state, uint32_t parentState,
                                 const css::StyleTable* table) {
    uint32_t key = styleStateKey(state);
    if (!table) return key;
    // A parent's own focused, pressed, selected, active and hovered bits count for its parent- bits.
    uint32_t parentBits =
        parentState & (StateBits::ParentFocused | StateBits::ParentPressed | StateBits::ParentSelected |
                       StateBits::ParentActive | StateBits::ParentHovered);
    if (parentState & StateBits::Focused) parentBits |= StateBits::ParentFocused;
    if (parentState & StateBits::Pressed) parentBits |= StateBits::ParentPressed;
    if (parentState & StateBits::Selected) parentBits |= StateBits::ParentSelected;
    if (parentState & StateBits::Active) parentBits |= StateBits::ParentActive;
    if (parentState & (StateBits::Hovered | StateBits::ChildHovered)) parentBits |= StateBits::ParentHovered;
    // Only parent- bits that the table tests enter the key, so a parent's change cannot alter the
    // key of a widget whose rules ignore it.
    key |= parentBits & table->relevantStates;
    if (!(table->dependencyFlags & (kAdjacentSiblingRules | kGeneralSiblingRules)) ||
        !table->siblingOnlyStates)
        return key;
    const bool all = (table->dependencyFlags & kGeneralSiblingRules) != 0;
    uint32_t sibling = 0;
    if (all) {
        sibling = bitsOfPreviousSiblings(widget, nullptr);
    } else if (const QZWidget* previous = widget->prevInList()) {
        sibling = previous->getSiblingStateBits();
    }
    // States tested only on siblings are replaced, not merged: the widget's own bit must not
    // satisfy a sibling rule. With siblingOnlyStates 0100, key 0110 and sibling 1000, the result
    // is 0010.
    return (key & ~table->siblingOnlyStates) | (sibling & table->siblingOnlyStates);
}

// Setting the bits already held does nothing, not even a repaint. Bits of the word outside Mask
// are kept. The new value is stored before the helpers run, so whatever they call reads the new
// state.
void QZWidget::setState(uint32_t bits) {
    bits &= StateBits::Mask;
    const uint32_t old = state & StateBits::Mask;
    if (bits == old) return;
    state = (state & ~StateBits::Mask) | bits;
    invalidatePaint();
    // computeOwnStyle sets this flag when the table reports layout differences, so other widgets
    // skip comparing entries.
    if (flags & WidgetFlags::StateTransitions) updateStyleForState(old, bits, true);
    restyleIfStateMatters(old ^ bits);
    invalidateSiblingsForState(old ^ bits);
}

void QZWidget::changeState(uint32_t bits, bool on) {
    setState(on ? state | bits : state & ~bits);
}

bool QZWidget::isDisabledInTree() const noexcept {
    for (const QZWidget* w = this; w; w = w->getParent()) {
        if (w->state & StateBits::Disabled) return true;
    }
    return false;
}

uint32_t QZWidget::computeWidgetState(const QZWidget* widget) {
    return getEffectiveState(widget, 0);
}

bool QZWidget::setFont(FontDescription description) {
    if (description == explicitFont) return true;
    const bool hadFont = !explicitFont.isEmpty();
    explicitFont = description;
    // True only when the widget goes from no font to one or back. Replacing one font with another
    // leaves the children's mark as it is.
    if (hadFont != !description.isEmpty()) {
        // Walk the subtree while the inherited-font mark of the children changes.
        for (QZWidget* w = firstChild(); w; w = nextInTreeOrder(w, this, 0))
            w->getParent()->propagateFontFlag(w);
    }
    invalidateFont();
    return true;
}

void QZWidget::setFadeFlag(bool fade) {
    const bool old = (flags2 & WidgetFlags2::Fade) != 0;
    if (old == fade) return;
    flags2 ^= WidgetFlags2::Fade;
    // At full opacity the flag changes without a repaint.
    if (opacity < 1.0f) invalidatePaint();
}

void QZWidget::setPaintCached(bool cached) {
    flags2 = cached ? (flags2 | WidgetFlags2::PaintCached) : (flags2 & ~WidgetFlags2::PaintCached);
    // 0xFFFF means that no list is held. Resetting the handle below keeps a second call from
    // releasing the same list again.
    if (cached || retainedListHandle == 0xFFFF) return;
    if (UIContext* context = currentUIContext()) context->retainedLists.release(retainedListHandle);
    retainedListHandle = 0xFFFF;
}

// Fills out as left, top, right, bottom. A widget without a parent is measured against its own
// size.
void QZWidget::getMarginsByGravity(const QZWidget* widget, int32_t out[4]) {
    const jx::RectT<int32_t> r = widget->rect;
    const int32_t pw = widget->getParent() ? widget->getParent()->rect.w : r.w;
    const int32_t ph = widget->getParent() ? widget->getParent()->rect.h : r.h;
    const uint32_t g = widget->getGravity();
    auto axis = [](bool start, bool end, int32_t pos, int32_t size, int32_t parentSize, int32_t& a,
                   int32_t& b) {
        // For position 10, size 30 and parent size 100: both edges give 10 and 60, the end edge
        // alone 90 and 60, the start edge or none 10 and 40.
        if (start && end) {
            a = pos;
            b = parentSize - size - pos;
        } else if (end) {
            a = parentSize - pos;
            b = parentSize - size - pos;
        } else {
            a = pos;
            b = pos + size;
        }
    };
    axis(g & GravityBits::Left, g & GravityBits::Right, r.x, r.w, pw, out[0], out[2]);
    axis(g & GravityBits::Top, g & GravityBits::Bottom, r.y, r.h, ph, out[1], out[3]);
}

ItemIndex QZWidget::findItemReference(const QZWidget* widget) {
    for (const QZWidget* w = widget; w; w = w->getLogicalParent()) {
        const ItemIndex index = w->getItemReference();
        // An index with an item but a negative row is passed over and the search goes on upwards;
        // a default index means none was found.
        if (index.item && index.row >= 0) return index;
    }
    return {};
}

const jx::ImmutableString* QZWidget::getTooltipEntry(const QZWidget* widget) {
    if (!widget || !(widget->flags2 & WidgetFlags2::HasTooltip)) return nullptr;
    return toolkitContext()->findTooltip(widget);
}

// Turns a fraction into pixels of the smallest extent among the limit and the ancestors' padding
// rects, each axis by itself. With amount 0.1, 0.1, limit 800x600, one ancestor of 500x700 and
// uiScale 1, the result is 50, 60.
jx::Vec2T<int32_t> QZWidget::scaleByAncestorExtent(jx::Vec2T<double> amount, const QZWidget* widget,
                                                   jx::Vec2T<int32_t> limit) {
    int32_t w = limit.x;
    int32_t h = limit.y;
    for (const QZWidget* a = widget ? widget->getParent() : nullptr; a; a = a->getParent()) {
        const jx::RectT<int32_t> p = a->getPaddingRect();
        const int32_t pw = p.w;
        const int32_t ph = p.h;
        // An ancestor counts only if both its extents are positive; an empty one would otherwise
        // shrink the result to nothing.
        if (pw <= 0) continue;
        if (pw < w && ph > 0) w = pw;
        if (ph > 0 && ph < h) h = ph;
    }
    const double ui = toolkitContext()->settings.uiScale;
    return {roundToInt32(amount.x * ui * (w > 0 ? w : 1)), roundToInt32(amount.y * ui * (h > 0 ? h : 1))};
}

// The search starts with the widget itself; null gives null.
QZWidget* QZWidget::findZoomableAncestor(QZWidget* widget) {
    for (QZWidget* w = widget; w; w = w->getParent()) {
        if (w->getZoom().zoomable()) return w;
    }
    return nullptr;
}

void QZWidget::removeKineticScroller(QZWidget* widget) {
    if (!widget || !(widget->flags2 & WidgetFlags2::HasKineticScroller)) return;
    if (UIContext* context = currentUIContext()) context->kineticScroll.removeWidget(widget);
}

} // namespace qz
