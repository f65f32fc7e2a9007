// QZListHeader and QZColumnButton: the buttons rebuilt from the list's columns, placed over the columns
// like cells (reaching into the column gaps), the separators, arrow-key focus moves and the sort arrow.
#include "qz/widgets/listviews/QZListHeader.h"

#include "jx/Hash.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/WidgetEvent.h"
#include "qz/css/StyleContext.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/listviews/ListCells.h"
#include "qz/widgets/listviews/QZListBoxBase.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace list_header {

// Keeps one button for each list column and places the buttons over the columns in step with the
// list's layout. Layout and resize calls lead to relayout, which compares the list's generation
// with the one packed in headerFlags, rebuilds the buttons if needed and hands the geometry to the
// shared cell code. The horizontal offset and the spacing are cached and use kUnsetSize to mean
// not yet known. A button's place among the children is its column index, and both the sort
// indicator and arrow-key moves rely on that order.
constexpr QZID kSortArrowClass = jx::hashId("sort-arrow");
constexpr QZID kUpClass = jx::hashId("up");
constexpr QZID kDownClass = jx::hashId("down");
constexpr QZID kHeaderButtonId = jx::hashId("HeaderButton");
constexpr uint32_t kButtonGravity = GravityBits::Left | GravityBits::Top | GravityBits::Bottom;
constexpr int32_t kTextAlignLeft = 1;
constexpr uint32_t kDisabledState = 1;

// Null is accepted and gives false. Hidden and disabled buttons fail the test, so arrow keys pass
// over them.
bool isFocusableButton(const QZWidget* w) {
    return w && typedCast<const QZColumnButton>(w) && (w->getFlags() & WidgetFlags::Focusable) &&
           w->getVisibility() == 0 && !(w->state & kDisabledState);
}

} // namespace list_header

using namespace list_header;

// --- QZColumnButton.

QZColumnButton::QZColumnButton() {
    // The icon is a member, linked in as a child once and then only shown or hidden.
    sortIcon.addCssClass(kSortArrowClass);
    addChildRelative(&sortIcon, ChildRelation::Before, nullptr, 0);
    sortIcon.setVisibility(2);
}

QZColumnButton::~QZColumnButton() {
    // Members are destroyed before the base class, so the icon is unlinked first; otherwise the
    // child list would still point to it.
    if (QZWidget* p = sortIcon.getParent()) p->removeChild(&sortIcon, 0);
}

// Order 1 shows the arrow with the "down" class and 2 with "up"; any other value hides it. The
// opposite class is removed first, so going from 1 to 2 never leaves both on the icon.
void QZColumnButton::setSortOrder(int32_t order) {
    if (order == sortOrder) return;
    sortOrder = order;
    if (order == 1) {
        sortIcon.removeClass(kUpClass);
        sortIcon.addCssClass(kDownClass);
        sortIcon.setVisibility(0);
    } else if (order == 2) {
        sortIcon.removeClass(kDownClass);
        sortIcon.addCssClass(kUpClass);
        sortIcon.setVisibility(0);
    } else {
        sortIcon.setVisibility(2);
    }
}

// --- QZListHeader.

QZListHeader::QZListHeader(QZListBoxBase* owner) : list(owner) {}

QZListHeader::~QZListHeader() = default;

// Returns the button without a parent, text or gravity; rebuildButtons adds those.
QZWidget* QZListHeader::createColumnButton(const ListColumn& column, int32_t index) {
    (void)column;
    auto* button = new QZColumnButton();
    button->setSqueezable(true);
    button->setId(kHeaderButtonId);
    button->columnIndex = index;
    button->setTextAlign(kTextAlignLeft);
    // The first button is left out of this change. moveFocus tests Focusable and not this bit, so
    // arrow keys can still reach the later buttons.
    if (index != 0) button->changeFlags2(WidgetFlags2::NoKeyFocus, 0);
    return button;
}

void QZListHeader::setSortIndicator(int32_t column, int32_t order) {
    // Every way of saying "no sort" becomes column -1 with order 1. A call with (3, 0) is stored
    // as (-1, 1), and repeating it stops at the comparison below.
    if (order == 0 || column < 0) {
        column = -1;
        order = 1;
    }
    if (column == sortColumn && order == sortOrder) return;
    const int32_t count = getChildCount();
    if (sortColumn >= 0 && sortColumn < count && sortColumn != column) {
        QZColumnButton* old = typedCast<QZColumnButton>(getChildAt(sortColumn));
        if (old && old->getSortOrder() != 0) old->setSortOrder(0);
    }
    if (column >= 0 && column < count) {
        if (QZColumnButton* button = typedCast<QZColumnButton>(getChildAt(column)))
            button->setSortOrder(order);
    }
    // Stored even when the column has no button yet; rebuildButtons applies it when that button is
    // created.
    sortColumn = column;
    sortOrder = order;
}

// While held, onResized only notes that buttons need placing. Releasing the hold does not place
// them by itself.
void QZListHeader::setLayoutHeld(bool held) {
    if (held) {
        headerFlags |= HeaderFlagBits::LayoutHeld;
    } else {
        headerFlags &= ~HeaderFlagBits::LayoutHeld;
    }
}

// Matches children to columns by position and reuses what exists. Going from 3 to 5 columns keeps
// three buttons and creates two; going from 5 to 3 destroys the last two. With an equal count and
// no text refresh requested it returns at once.
void QZListHeader::rebuildButtons() {
    if (!list) return;
    const std::vector<ListColumn>& columns = list->getColumns();
    const int32_t n = int32_t(columns.size());
    if (!(headerFlags & HeaderFlagBits::RefreshTexts) && getChildCount() == n) return;
    const bool refresh = (headerFlags & HeaderFlagBits::RefreshTexts) != 0;
    QZWidget* child = firstChild();
    for (int32_t i = 0; i < n; ++i) {
        // Once the existing buttons run out, child stays null, so all the remaining columns get
        // new ones.
        if (!child) {
            QZWidget* button = createColumnButton(columns[size_t(i)], i);
            button->setText(columns[size_t(i)].name);
            insertChildRelative(button, ChildRelation::Before, nullptr, 0);
            button->setGravity(kButtonGravity);
            // A sort indicator set before its button existed shows on the new button.
            if (i == sortColumn)
                if (auto* columnButton = typedCast<QZColumnButton>(button))
                    columnButton->setSortOrder(sortOrder);
            continue;
        }
        if (refresh) child->setText(columns[size_t(i)].name);
        child->setGravity(kButtonGravity);
        child = child->nextInList();
    }
    while (child) {
        // Read before the removal, since the child is unlinked and destroyed next.
        QZWidget* next = child->nextInList();
        removeChild(child, 0);
        QZWidget::die(child);
        child = next;
    }
    headerFlags &= ~HeaderFlagBits::RefreshTexts;
}

// Adds up the x positions of the header and of the content as far as the list, and returns the
// difference less the content's inner x. A header at 10 and content at 4 with inner x 2 give 4.
// Sums are 64-bit and clamped so the result fits the return type.
int32_t QZListHeader::computeXOffset() const {
    QZWidget* content = list ? list->getContentWidget() : nullptr;
    if (!content) return 0;
    int64_t x = 0;
    for (const QZWidget* w = this; w && w != list; w = w->getParent())
        x += w->rect.x;
    for (const QZWidget* w = content; w && w != list; w = w->getParent())
        x -= w->rect.x;
    x -= content->getPaddingRect().x;
    return int32_t(std::clamp<int64_t>(x, -1000000000, 1000000000));
}

int32_t QZListHeader::computeSpacing() const {
    const int32_t gap = getCssColumnGap();
    int64_t v = gap;
    if (gap == kUnsetSize) {
        // Used only when no CSS gap is set: the style value times the scale, rounded, so 2 at 1.25
        // gives 2.5 and then 3. The clamp comes before the cast, because converting an
        // out-of-range double to an integer is undefined.
        const double scaled =
            std::round(double(getComputedTextStyle().reserved[0]) * double(getScaleFactor()));
        v = static_cast<int64_t>(std::clamp(scaled, -1.0e9, 1.0e9));
    }
    return static_cast<int32_t>(std::clamp<int64_t>(v, -kMaxListSpacing, kMaxListSpacing));
}

int32_t QZListHeader::getSpacing() {
    // Computed on first use; later changes come in through refreshSpacing.
    if (spacing == kUnsetSize) spacing = computeSpacing();
    return spacing;
}

void QZListHeader::refreshSpacing() {
    const int32_t v = computeSpacing();
    // An unchanged value stops here, so repeated style and padding notices do not invalidate the
    // layout.
    if (v == spacing) return;
    spacing = v;
    invalidate(3, true);
}

void QZListHeader::relayout() {
    if (!list) return;
    // Shifted into its place in headerFlags, so it can be compared with the stored bits and merged
    // without unpacking.
    const uint32_t generation = uint32_t(list->getLayoutGeneration()) << HeaderFlagBits::GenerationShift;
    if (generation == (headerFlags & HeaderFlagBits::GenerationMask) &&
        !(headerFlags & HeaderFlagBits::PlaceButtons))
        return;
    // Updated before the work begins, so a PlaceButtons request raised while buttons are being
    // rebuilt stays set for the next pass.
    headerFlags =
        (headerFlags & ~(HeaderFlagBits::GenerationMask | HeaderFlagBits::PlaceButtons)) | generation;
    rebuildButtons();
    const jx::RectT<int32_t> R = getPaddingRect();
    CellPadding pad{padding[0], padding[1], padding[2], padding[3]};
    if (QZWidget* content = list->getContentWidget()) {
        // Takes the content's own padding off the header's: 8 in the header and 5 in the content
        // leave 3.
        pad.left -= content->padding[0];
        pad.right -= content->padding[2];
    }
    const int32_t e = getSpacing();
    const int32_t f = list->getColumnSpacing();
    if (xOffset == kUnsetSize) xOffset = computeXOffset();
    // Splits the difference between the list's gap and the header's over the two sides of a
    // button. With f 7 and e 2, the left gets 2 and the right 3; taking the right side as the
    // remainder keeps the sum exact for odd and negative differences.
    const int32_t leftExtra = (f - e) / 2;
    const int32_t rightExtra = f - e - leftExtra;
    const int32_t crossSize =
        int32_t((headerFlags & HeaderFlagBits::CrossSizeMask) >> HeaderFlagBits::CrossSizeShift);
    const int32_t crossAlign =
        int32_t((headerFlags & HeaderFlagBits::CrossAlignMask) >> HeaderFlagBits::CrossAlignShift);
    placeCells(this, list, {std::clamp(R.w, 0, kUnrestrictedSize), std::clamp(R.h, 0, kUnrestrictedSize)},
               pad, xOffset, crossSize, crossAlign, leftExtra, rightExtra);
}

// --- QZWidget.

PreferredSize QZListHeader::getPreferredContentSize(uint32_t available) {
    // Without a parent or a list there are no columns to measure against, so the base class
    // answers.
    if (!getParent() || !list) return QZWidget::getPreferredContentSize(available);
    // The buttons must match the columns before they are measured as cells.
    rebuildButtons();
    if (xOffset == kUnsetSize) xOffset = computeXOffset();
    PreferredSize result;
    measureCells(result, this, list, available, {padding[0], padding[1], padding[2], padding[3]}, xOffset);
    return result;
}

void QZListHeader::onLayout(const LayoutArea& area, bool force, bool transformed) {
    (void)force, (void)transformed;
    if (!getParent() || !list) return;
    // The actual layout position replaces any earlier estimate from computeXOffset.
    xOffset = area.rootX - list->getListContentOrigin().x;
    relayout();
}

void QZListHeader::onResized(int32_t oldWidth, int32_t oldHeight) {
    if (!getParent()) {
        QZWidget::onResized(oldWidth, oldHeight);
        return;
    }
    // Set before the hold is checked, so a resize during a hold is remembered and placed by a
    // later relayout.
    headerFlags |= HeaderFlagBits::PlaceButtons;
    if (!(headerFlags & HeaderFlagBits::LayoutHeld)) relayout();
}

int32_t QZListHeader::invalidateLayoutLevel(int32_t level) {
    // Without this mark, relayout would return early while the list's generation stays the same.
    if (level > 1) headerFlags |= HeaderFlagBits::PlaceButtons;
    return QZWidget::invalidateLayoutLevel(level);
}

void QZListHeader::onPaddingRectChanged(const jx::RectT<int32_t>&) {
    refreshSpacing();
}

bool QZListHeader::takeStyleSettings(const css::ComputedStyle*) {
    refreshSpacing();
    return false;
}

void QZListHeader::onChildAdded(QZWidget* child, uint32_t info) {
    // Prepares the child's cell placement before the base class reacts to the new child.
    initCellPlacement(child);
    QZWidget::onChildAdded(child, info);
}

void QZListHeader::onChildRemoved(QZWidget* child, uint32_t info) {
    clearCellPlacement(child);
    QZWidget::onChildRemoved(child, info);
}

void QZListHeader::onPaint(DrawList* painter, const PaintProps& props, const jx::RectT<int32_t>& clip) {
    (void)props, (void)clip;
    if (!list) return;
    const int32_t e = getSpacing();
    const int32_t f = list->getColumnSpacing();
    // Painting can come before any offset is known; it then counts as 0 and the cache stays unset.
    const int32_t xo = xOffset == kUnsetSize ? 0 : xOffset;
    // Moves from header to column coordinates and back by half the gap difference: offset 10, f 8
    // and e 2 give -10 - 3 = -13.
    paintColumnSeparators(painter, this, list, e, getGapRule(this, 0), -xo - (f - e) / 2);
}

bool QZListHeader::moveFocus(bool forward) {
    QZWidget* current = nullptr;
    // Climbs from the focused widget to the nearest column button, so focus on something inside a
    // button counts as that button. A button belonging to another parent leaves current null.
    for (QZWidget* w = getFocusedWidget(); w; w = w->getParent()) {
        if (typedCast<QZColumnButton>(w)) {
            if (w->getParent() == this) current = w;
            break;
        }
    }
    QZWidget* firstFocusable = nullptr;
    for (QZWidget* c = firstChild(); c && !firstFocusable; c = c->nextInList())
        if (isFocusableButton(c)) firstFocusable = c;
    QZWidget* target = nullptr;
    if (current) {
        for (QZWidget* c = forward ? current->nextInList() : current->prevInList(); c;
             c = forward ? c->nextInList() : c->prevInList()) {
            if (isFocusableButton(c)) {
                target = c;
                break;
            }
        }
    }
    // The fallback is the first usable button in both directions. With three usable buttons, Right
    // on the last wraps to the first, while Left on the first finds itself and nothing moves. With
    // no current button, either key goes to the first.
    if (!target) target = firstFocusable;
    if (target && target != current) {
        setFocus(target, static_cast<FocusReason>(kHeaderFocusReason), false);
        setShowFocus(true);
    }
    // The key counts as handled even when focus stays put.
    return true;
}

bool QZListHeader::onEvent(const WidgetEvent& event) {
    switch (event.type) {
    case EventType::Wheel:
        return false;
    case EventType::MouseDown:
    case EventType::MouseUp:
    case EventType::MouseMove:
        // Mouse events are consumed only while the header itself holds the pointer capture;
        // otherwise they are reported as unhandled.
        if (isPointerCapturedBy(this, event)) return true;
        break;
    case EventType::KeyDown:
        if (event.specialKey == KeyCode::Right) return moveFocus(true);
        if (event.specialKey == KeyCode::Left) return moveFocus(false);
        break;
    default:
        break;
    }
    return false;
}

} // namespace qz
