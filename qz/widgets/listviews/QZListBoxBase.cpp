// QZListBoxBase: spacing from the style, the column records and their arrangement, boundary dragging with
// its hit test and cursor, and the layout pass that arranges the columns after the rows fed them.
#include "qz/widgets/listviews/QZListBoxBase.h"

#include "qz/base/Logger.h"
#include "qz/base/ThreadState.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetServices.h"
#include "qz/css/StyleContext.h"
#include "qz/models/ItemSource.h"
#include "qz/widgets/listviews/ItemSourceWidgets.h"
#include "qz/widgets/listviews/ListColumnLayout.h"
#include "qz/widgets/listviews/ListInputKinds.h"
#include "qz/widgets/listviews/QZListBoxLayout.h"
#include "qz/widgets/listviews/QZListRow.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace list_box_base {

// Keeps the columns that a list's rows and header share, from the limits cells report to final
// positions and user resizing. Cells raise limits through updateColumnFromCell, which marks the
// columns dirty; the next layout runs the scroll container's pass first and then layoutColumns,
// which places the columns and advances the layout generation. A column drag rewrites weights and
// marks the columns dirty again, so new widths come out of that same path. Row and column spacing
// follow the style until an explicit value is set.
int32_t clampSpacing(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -kMaxListSpacing, kMaxListSpacing));
}

// A CSS gap wins and is used unscaled; otherwise the base is scaled and rounded, so base 5 at
// scale 1.5 gives 8. The clamp on the double comes before the cast because converting an
// out-of-range double is undefined.
int32_t spacingFromStyle(int32_t cssGap, int32_t base, float scale) {
    if (cssGap != kUnsetSize) return clampSpacing(cssGap);
    const double scaled = std::round(double(base) * double(scale));
    return clampSpacing(static_cast<int64_t>(std::clamp(scaled, -1.0e9, 1.0e9)));
}

// Relies on the touch event types being numbered without foreign types between TouchDown and
// TouchCancel; everything outside that range counts as mouse.
int32_t pointerKindOf(const WidgetEvent& event) {
    return event.type >= EventType::TouchDown && event.type <= EventType::TouchCancel ? 1 : 0;
}

bool isPress(uint32_t type) {
    return type == EventType::MouseDown || type == EventType::TouchDown;
}
bool isRelease(uint32_t type) {
    return type == EventType::MouseUp || type == EventType::TouchUp;
}
bool isMove(uint32_t type) {
    return type == EventType::MouseMove || type == EventType::TouchMove;
}

int32_t roundWeight(double w) {
    // NaN is the one value unequal to itself; it becomes 0 here because std::clamp would let it
    // through to the cast.
    if (!(w == w)) return 0;
    return static_cast<int32_t>(std::clamp(std::round(w), -2.0e9, 2.0e9));
}

} // namespace list_box_base

using namespace list_box_base;

QZListBoxBase::QZListBoxBase() : header(this) {
    // The sources a view shows build their rows and editors with this library's widgets.
    registerItemWidgetBuilders();
    header.setGravity(GravityBits::Left | GravityBits::Right);
    const jx::RectT<int32_t> pr = getPaddingRect();
    header.setRect({pr.x, pr.y, pr.w, 1});
    // Matches showHeader starting as false; setShowHeader switches between 0 and this value.
    header.setVisibility(2);
    headerRoot.insertChildRelative(&header, ChildRelation::Before, nullptr, 0);
    setGravity(GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom);
    setScrollAxisX({ScrollbarMode::Off, AlignContent::Start, AdaptContent::All, AdaptToContent::All});
    setScrollAxisY({ScrollbarMode::Auto, AlignContent::Start, AdaptContent::All, AdaptToContent::All});
    setOverflowFadeout(false);
    flags &= ~WidgetFlags::Focusable;
    columns.push_back(makeDefaultColumn());
    // Written straight to the fields, so neither spacing counts as explicit and later style
    // refreshes can still replace them.
    rowSpacing = computeRowSpacing();
    columnSpacing = computeColumnSpacing();
}

QZListBoxBase::~QZListBoxBase() {
    // Each detach has to take the layout off the head of this chain, or the loop would not end.
    while (attachedLayouts)
        attachedLayouts->attachToList(nullptr);
    // The header is a member, so its parent must let go of it before it is destroyed.
    if (QZWidget* p = header.getParent()) p->removeChild(&header, 0);
}

void QZListBoxBase::setPaintRowSpaces(bool on) {
    paintRowSpaces = on;
}

void QZListBoxBase::onRowSpacingChanged(int32_t) {}

// --- Spacing.

int32_t QZListBoxBase::getRowSpacing() {
    // kUnsetSize doubles as "not computed yet", so the first reader resolves the value from the
    // style.
    if (rowSpacing == kUnsetSize) rowSpacing = computeRowSpacing();
    return rowSpacing;
}

int32_t QZListBoxBase::getColumnSpacing() {
    if (columnSpacing == kUnsetSize) columnSpacing = computeColumnSpacing();
    return columnSpacing;
}

int32_t QZListBoxBase::computeRowSpacing() const {
    return spacingFromStyle(getCssRowGap(), getComputedTextStyle().reserved[0], getScaleFactor());
}

int32_t QZListBoxBase::computeColumnSpacing() const {
    return spacingFromStyle(getCssColumnGap(), getComputedTextStyle().reserved[1], getScaleFactor());
}

void QZListBoxBase::setRowSpacing(int32_t value) {
    if (value != kUnsetSize) {
        // Set before the equality test, so passing the value already in use still pins it against
        // style refreshes.
        rowSpacingExplicit = true;
        const int32_t v = clampSpacing(value);
        if (v == rowSpacing) return;
        rowSpacing = v;
        onRowSpacingChanged(v);
        return;
    }
    // Back under style control: the style's value arrives with the next refresh.
    rowSpacingExplicit = false;
    if (rowSpacing == kUnsetSize) rowSpacing = computeRowSpacing();
}

void QZListBoxBase::setColumnSpacing(int32_t value) {
    // Read through the getter, so an unset spacing is resolved first and the comparison at the end
    // is between two real values.
    const int32_t previous = getColumnSpacing();
    if (value != kUnsetSize) {
        columnSpacingExplicit = true;
        columnSpacing = clampSpacing(value);
    } else {
        if (!columnSpacingExplicit) return;
        columnSpacingExplicit = false;
        // Unlike row spacing, the style's value is taken at once here.
        columnSpacing = computeColumnSpacing();
    }
    if (columnSpacing != previous) invalidateColumns();
}

// Each spacing is skipped while explicit and reported when its value really changed. A column
// change invalidates the columns, whereas a row change goes to the onRowSpacingChanged hook; the
// flag decides which of these happens first.
void QZListBoxBase::refreshSpacingFromStyle(bool columnFirst) {
    auto refreshColumn = [this] {
        if (columnSpacingExplicit) return;
        const int32_t v = computeColumnSpacing();
        if (v == columnSpacing) return;
        columnSpacing = v;
        invalidateColumns();
    };
    auto refreshRow = [this] {
        if (rowSpacingExplicit) return;
        const int32_t v = computeRowSpacing();
        if (v == rowSpacing) return;
        rowSpacing = v;
        onRowSpacingChanged(v);
    };
    if (columnFirst) {
        refreshColumn();
        refreshRow();
    } else {
        refreshRow();
        refreshColumn();
    }
}

// --- Settings.

void QZListBoxBase::setColumnSizing(ColumnSizing sizing) {
    if (sizing == columnSizing) return;
    const int32_t oldClass = columnSizingClass(columnSizing);
    columnSizing = sizing;
    const int32_t newClass = columnSizingClass(sizing);
    // Sizings of the same class read weights the same way, so widths the user dragged survive such
    // a switch.
    if (newClass == oldClass) return;
    // A weight is a pixel width under Fixed sizing but a relative share under Adaptive, so old
    // values cannot carry over. Adaptive columns restart with equal shares of 1.
    const double weight = newClass == ColumnSizingClass::Adaptive ? 1.0 : 0.0;
    for (ListColumn& c : columns)
        c.weight = weight;
    invalidateColumns();
}

void QZListBoxBase::setColumnDistribution(LayoutDistribution distribution) {
    if (distribution == columnDistribution) return;
    columnDistribution = distribution;
    invalidateColumns();
}

void QZListBoxBase::setShowHeader(bool on) {
    showHeader = on;
    header.setVisibility(on ? 0 : 2);
    if (QZWidget* content = getContentWidget()) content->invalidate(3, true);
}

void QZListBoxBase::setPaintColumnSpaces(bool on) {
    if (on == paintColumnSpaces) return;
    paintColumnSpaces = on;
    // Repainting is enough, since this setting does not enter the column arrangement.
    if (QZWidget* content = getContentWidget()) content->invalidatePaint();
}

// --- Columns.

ListColumn QZListBoxBase::makeDefaultColumn() const {
    ListColumn c;
    c.weight = columnSizingClass(columnSizing) == ColumnSizingClass::Adaptive ? 1.0 : 0.0;
    return c;
}

void QZListBoxBase::setColumns(std::span<const ColumnInfo> infos) {
    bool renamed = false;
    // Runs before the array grows, so it compares just the columns that already existed.
    for (size_t i = 0; i < infos.size() && i < columns.size(); ++i)
        renamed = renamed || columns[i].name.view() != infos[i].name.view();
    // The array grows but does not shrink: three infos on a list with five columns leave the last
    // two as they were.
    while (columns.size() < infos.size())
        columns.push_back(makeDefaultColumn());
    for (size_t i = 0; i < infos.size(); ++i) {
        columns[i].name = infos[i].name;
        columns[i].flags = infos[i].flags;
    }
    // Buttons that already exist show the new names too.
    if (renamed) header.markForRebuild();
    invalidateColumns();
}

void QZListBoxBase::clearColumns() {
    columns.clear();
    // Skipped when the header is already marked and empty, so repeated clears do not invalidate it
    // again.
    if (!(header.isMarkedForRebuild() && header.getChildCount() == 0)) {
        header.markForRebuild();
        header.deleteAllChildren();
        header.invalidate(3, true);
    }
    columnsDirty = true;
    columnSizesDirty = true;
}

void QZListBoxBase::resetColumnSizes() {
    // Cells can raise limits but not lower them, so a reset is needed before columns can follow
    // narrower content. Names and flags stay.
    for (ListColumn& c : columns) {
        c.min = 0;
        c.preferred = 0;
        c.max = kColumnMaxWidth;
        c.gravity = 0;
        c.weight = 0.0;
    }
    invalidateColumns();
}

void QZListBoxBase::updateColumnFromCell(int64_t index, int32_t min, int32_t preferred, int32_t max,
                                         uint32_t gravity) {
    // Limits merge by maximum, so cells with minimums 40 and 60 leave the column at 60, whatever
    // their order. A report that raises nothing leaves the columns clean, which lets repeated
    // layout passes settle.
    if (index < 0) return;
    bool changed = false;
    // The limit below applies when the array would have to grow; columns that setColumns created
    // beyond it still take updates.
    if (index >= int64_t(columns.size())) {
        // A resource's span or a long row must not make the array huge: cells grow it only so far.
        if (index >= kMaxColumnsFromCells) {
            if (!warnedColumnLimit) {
                warnedColumnLimit = true;
                currentLogger()->logFormat(
                    LogLevel::Warning, LogPosition{},
                    "QZListBoxBase: cells ask for column %lld; lists grow to at most %d columns",
                    static_cast<long long>(index), kMaxColumnsFromCells);
            }
            return;
        }
        // Skipped indices get default columns as well: index 5 on a list of two adds columns 2 to
        // 5.
        columns.resize(size_t(index) + 1, makeDefaultColumn());
        changed = true;
    }
    // Taken after the resize, which may move the array and would leave an earlier reference
    // dangling.
    ListColumn& c = columns[size_t(index)];
    if (min > c.min) c.min = min, changed = true;
    if (preferred > c.preferred) c.preferred = preferred, changed = true;
    if (max > c.max) c.max = max, changed = true;
    if ((c.gravity | gravity) != c.gravity) c.gravity |= gravity, changed = true;
    if (changed) invalidateColumns();
}

void QZListBoxBase::invalidateColumns() {
    // With both flags set there is nothing to add, so a run of cell updates invalidates the
    // widgets at most once until a measure or layout clears a flag.
    if (columnsDirty && columnSizesDirty) return;
    columnsDirty = true;
    columnSizesDirty = true;
    if (QZWidget* content = getContentWidget()) content->invalidate(3, true);
    header.invalidate(3, true);
}

void QZListBoxBase::arrangeColumns(int32_t available, bool measureOnly) {
    ColumnArrangeParams p;
    p.distribution = columnDistribution;
    p.sizingClass = columnSizingClass(columnSizing);
    p.spacing = getColumnSpacing();
    p.available = available;
    p.useCellGravity = useCellGravity;
    // The totals are stored in either mode; the last argument decides whether the column records
    // are placed too.
    const ColumnTotals t = arrangeColumnRecords(columns, p, !measureOnly);
    columnsMin = t.min;
    columnsPreferred = t.preferred;
    columnsMax = t.max;
}

namespace list_box_base {
int32_t availableWidthOf(QZWidget* content) {
    if (!content) return 0;
    return std::clamp(content->getPaddingRect().w, 0, kUnrestrictedSize);
}
} // namespace list_box_base

void QZListBoxBase::measureColumns() {
    // Clears the size flag alone. columnsDirty stays set, so a later layoutColumns still places
    // the columns.
    if (!columnSizesDirty) return;
    arrangeColumns(availableWidthOf(getContentWidget()), true);
    columnSizesDirty = false;
}

ColumnsSize QZListBoxBase::getColumnsSize() {
    measureColumns();
    return {columnsMin, columnsPreferred, columnsMax};
}

void QZListBoxBase::layoutColumns() {
    const int32_t W = availableWidthOf(getContentWidget());
    // A new content width forces a fresh arrangement even when no column changed.
    if (!columnsDirty && W == lastAvailableWidth) return;
    // A 16-bit counter that wraps from 65535 to 0, so compare generations for equality, not order.
    ++layoutGeneration;
    columnsDirty = false;
    columnSizesDirty = false;
    lastAvailableWidth = W;
    arrangeColumns(W, false);
    // With no visible column both indices stay -1 and the width 0, so callers must check before
    // indexing.
    firstVisibleColumn = -1;
    lastVisibleColumn = -1;
    visibleColumnsWidth = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        ListColumn& c = columns[i];
        c.visible = !(c.flags & ColumnFlags::Hidden);
        if (!c.visible) continue;
        if (firstVisibleColumn < 0) firstVisibleColumn = int32_t(i);
        lastVisibleColumn = int32_t(i);
    }
    if (firstVisibleColumn >= 0) {
        const ListColumn& first = columns[size_t(firstVisibleColumn)];
        const ListColumn& last = columns[size_t(lastVisibleColumn)];
        // Measured from the first visible column's left edge to the last one's right edge: x 0 and
        // a last column at 110 that is 50 wide give 160. The sum is 64-bit so that it cannot
        // overflow before the clamp.
        visibleColumnsWidth =
            int32_t(std::clamp<int64_t>(int64_t(last.x) + last.width - first.x, INT32_MIN, INT32_MAX));
    }
}

// --- Boundaries.

bool QZListBoxBase::isOwnContent(QZWidget* deepest) const {
    if (QZListBoxLayout* layout = typedCast<QZListBoxLayout>(deepest)) return layout->getList() == this;
    // The nearest enclosing row decides. Inside a list nested in a cell that row belongs to the
    // inner list, so the outer one does not claim the point.
    for (QZWidget* w = deepest; w; w = w->getParent()) {
        if (QZListRow* row = typedCast<QZListRow>(w)) return row->getList() == this;
    }
    return false;
}

int32_t QZListBoxBase::hitTestColumnBoundary(jx::Vec2T<int32_t> point, int32_t pointerKind) {
    if (columnSizingClass(columnSizing) == ColumnSizingClass::Off) return -1;
    if (columnSizingInHeaderOnly(columnSizing)) {
        if (!showHeader) return -1;
        // Header-only sizing tests the height alone here; the horizontal position is checked
        // against the columns below.
        const jx::Vec2T<int32_t> h = convertToWidget(this, point, &header);
        if (h.y < 0 || h.y >= header.rect.h) return -1;
    }
    const UIDefaultsPair grab = currentDefaults().columnGrabWidth;
    int32_t T = pointerKind == 0 ? grab.first : grab.second;
    const DpiRatio ratio = getDpiRatio();
    // The grab width follows the display scale: 8 at a ratio of 144 to 96 becomes 12.
    if (ratio.to != ratio.from && ratio.from != 0)
        T = int32_t(std::lround(double(T) * double(ratio.to) / double(ratio.from)));
    const int32_t S = getColumnSpacing();
    QZWidget* content = getContentWidget();
    if (!content) return -1;
    const jx::Vec2T<int32_t> cp = convertToWidget(this, point, content);
    // A point over no child at all still counts, so boundaries can be grabbed in the empty area
    // below the rows.
    if (QZWidget* deepest = content->findChildAt(cp, true, nullptr)) {
        if (!isOwnContent(deepest)) return -1;
    }
    // Made relative to the padding rectangle, the coordinates in which ListColumn::x is kept.
    const int64_t x = int64_t(cp.x) - content->getPaddingRect().x;
    // Widens the gap on both sides until it reaches the grab width. With T = 8, S = 2 and a right
    // edge at 100, half is 3 and x from 97 to 105 hits. A gap wider than T is grabbed as it is.
    const int64_t half = std::max(0, T - S) / 2;
    // The last column is left out, as there is no column after it to share a boundary with. Where
    // zones overlap, the leftmost wins.
    for (size_t i = 0; i + 1 < columns.size(); ++i) {
        const int64_t right = int64_t(columns[i].x) + columns[i].width;
        if (right - half <= x && x <= right + S + half) return int32_t(i);
    }
    return -1;
}

bool QZListBoxBase::onColumnDrag(const WidgetEvent& event) {
    const jx::Vec2T<int32_t> point{event.x, event.y};
    QZWidget* content = getContentWidget();
    auto contentX = [&] {
        return content ? convertToWidget(this, point, content).x - content->getPaddingRect().x : point.x;
    };
    const int32_t sizing = columnSizingClass(columnSizing);
    const int32_t count = getColumnCount();
    auto cancel = [this] {
        resizing = false;
        resizeColumn = -1;
    };
    // A press on a boundary starts the drag, moves adjust it and a release ends it. True means the
    // event is used up; false lets onEvent pass it to the scroll container.
    if (isPress(event.type)) {
        const int32_t i = hitTestColumnBoundary(point, pointerKindOf(event));
        if (i < 0) return false;
        if (i < count && columns[size_t(i)].visible && !(columns[size_t(i)].flags & ColumnFlags::Hidden) &&
            sizing != ColumnSizingClass::Off) {
            resizeColumn = i;
            // Remembers how far from the edge the press landed. With the edge at 150 and a press
            // at 153 the offset is 3, so a move to 173 puts the edge at 170 and it does not jump
            // to the pointer.
            resizeGrabOffset = contentX() - columns[size_t(i)].x - columns[size_t(i)].width;
            resizing = true;
        } else {
            cancel();
        }
        return true;
    }
    if (!resizing) return false;
    if (isRelease(event.type)) {
        cancel();
        return true;
    }
    if (!isMove(event.type)) return false;
    const int32_t i = resizeColumn;
    int32_t j = -1;
    if (i >= 0 && i < count) {
        // Hidden columns are skipped, so the partner is the next column not flagged Hidden.
        for (int32_t k = i + 1; k < count; ++k) {
            if (!(columns[size_t(k)].flags & ColumnFlags::Hidden)) {
                j = k;
                break;
            }
        }
    }
    // Checked on every move, because columns may be cleared or hidden, or the sizing changed,
    // while the drag is under way.
    if (i < 0 || i >= count || (columns[size_t(i)].flags & ColumnFlags::Hidden) ||
        sizing == ColumnSizingClass::Off || j < 0) {
        cancel();
        return true;
    }
    ListColumn& ci = columns[size_t(i)];
    ListColumn& cj = columns[size_t(j)];
    int64_t r = int64_t(contentX()) - resizeGrabOffset;
    // Both limits are at least 1, so a drag cannot shrink a column to nothing. The maximum is
    // applied after the minimum and wins if they conflict.
    const int64_t lo = std::max(1, ci.min);
    const int64_t hi = std::max(1, ci.max);
    if (sizing == ColumnSizingClass::Fixed) {
        const int64_t w = std::min(std::max(r - ci.x, lo), hi);
        // Under Fixed sizing the weight is the width itself, so the neighbour's weight is
        // untouched and a move within the same pixel causes no new layout.
        if (w != roundWeight(ci.weight)) {
            ci.weight = double(w);
            invalidateColumns();
        }
        return true;
    }
    const int64_t S = getColumnSpacing();
    // The new weights are ratios of the old ones, so zero or negative values would divide by zero
    // or flip signs. The move is used up without effect.
    if (!(ci.weight > 0.0 && cj.weight > 0.0 && ci.width + S > 0 && cj.width + S > 0)) return true;
    // Stops the edge where the right column would fall below its minimum.
    r = std::min<int64_t>(r, int64_t(cj.x) + cj.width - S - cj.min);
    int64_t w = std::min(std::max(r - ci.x, lo), hi);
    // B is the width both columns share without the spacing. Columns of 100 at x 0 and 110 with
    // spacing 10 give 200, so the left one can take at most 199.
    const int64_t B = int64_t(cj.x) + cj.width - S - ci.x;
    w = std::min<int64_t>(w, std::max<int64_t>(1, B - 1));
    if (w == ci.width) return true;
    const int64_t d = w - ci.width;
    const double wi = double(ci.width + S);
    const double wj = double(cj.width + S);
    // Weight moves from one column to the other in proportion to width plus spacing. With weights
    // 1 and 1, widths 100 and 100 and spacing 10, dragging to 155 gives 165/110 = 1.5 and 55/110 =
    // 0.5. The sum stays 2, so the other columns keep their shares.
    ci.weight = ci.weight * double(w + S) / wi;
    cj.weight = cj.weight * (wj - double(d)) / wj;
    invalidateColumns();
    return true;
}

bool QZListBoxBase::onEvent(const WidgetEvent& event) {
    // The drag sees pointer events first, but just while this list holds the capture.
    if (isPointerCapturedBy(this, event) && onColumnDrag(event)) return true;
    return QZScrollContainer::onEvent(event);
}

bool QZListBoxBase::routeKeyEvent(const WidgetEvent& event, bool& consumed) {
    using namespace list_input;
    if (isKeyEvent(event.type) && isAncestorOf(&headerRoot, event.target)) {
        const uint32_t k = event.specialKey;
        const bool arrow = k >= KeyCode::Up && k <= KeyCode::Right;
        const bool pad = k >= kGamepadUp && k <= kGamepadRight;
        if (event.type == EventType::KeyDown && (arrow || pad)) {
            setShowFocus(false);
            setFocus(this, arrow ? FocusReason::Arrow : FocusReason::Gamepad, false);
            consumed = true;
        } else {
            // The qualified call bypasses subclass overrides, so an override that routes its keys
            // through here is not entered again.
            consumed = QZListBoxBase::onEvent(event);
        }
        return true;
    }
    if (!isKeyEvent(event.type) && event.type != EventType::Shortcut) return false;
    if (event.target != this) {
        WidgetEvent copy(event);
        // With the target changed to this view, the dispatched copy takes the branch below instead
        // of being sent round again.
        copy.target = this;
        dispatchEvent(this, copy);
        consumed = true;
        return true;
    }
    // The handler may destroy this view, so the pointer is tested before any member is used again.
    WidgetSafePtrT<QZListBoxBase> alive(this);
    consumed = handleViewKey(event);
    if (consumed && alive && getFocusedWidget() != this && !keepsFocusAfterKey())
        setFocus(this, FocusReason(4), false);
    return true;
}

MouseCursor QZListBoxBase::getMouseCursor() const {
    // Keeps the resize cursor for the whole drag, even when the pointer runs ahead of the
    // boundary.
    if (resizing) return {kColumnResizeCursor, 0, 0};
    UIContext* context = currentUIContext();
    QZWidget* hovered = getHoveredWidget();
    if (context && !getCapturedWidget() && hovered && isSelfOrAncestor(this, hovered)) {
        const jx::Vec2T<int32_t> p = convertFromRoot(context->pointerRootPosition);
        // The cast is needed because the hit test may resolve the column spacing on first use.
        if (const_cast<QZListBoxBase*>(this)->hitTestColumnBoundary(p, 0) >= 0)
            return {kColumnResizeCursor, 0, 0};
    }
    return QZScrollContainer::getMouseCursor();
}

int32_t QZListBoxBase::hitTest(jx::Vec2T<int32_t> point, bool flag) {
    const int32_t base = QZScrollContainer::hitTest(point, flag);
    // A boundary claims the point for the list itself, ahead of the cell beneath it. The mouse
    // grab width is used because the pointer kind is not known here, and a miss stays a miss.
    if (base != HitCode::Miss && hitTestColumnBoundary(point, 0) >= 0) return HitCode::WidgetOnly;
    return base;
}

QZWidget* QZListBoxBase::getContentRoot(QZWidget*) {
    // The child is ignored: every child goes to the same content widget.
    return getContentWidget();
}

bool QZListBoxBase::takeStyleSettings(const css::ComputedStyle*) {
    refreshSpacingFromStyle(true);
    return false;
}

void QZListBoxBase::onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) {
    QZScrollContainer::onPaddingRectChanged(oldPaddingRect);
    refreshSpacingFromStyle(false);
}

// --- Layout pass.

void QZListBoxBase::onLayout(const LayoutArea& area, bool force, bool transformed) {
    if (QZWidget* content = getContentWidget()) {
        jx::Vec2T<int32_t> origin{area.rootX, area.rootY};
        // Sums the offsets of the content and its ancestors below this list. Content at (0, 30) in
        // a root at (5, 5), with the area at (100, 100), gives (105, 135) before padding. This
        // precedes the base layout so that widgets can read the origin during the pass.
        for (const QZWidget* w = content; w && w != this; w = w->getParent()) {
            origin.x += w->rect.x;
            origin.y += w->rect.y;
        }
        const jx::RectT<int32_t> pr = content->getPaddingRect();
        listContentOrigin = {origin.x + pr.x, origin.y + pr.y};
    }
    setInLayoutPass(true);
    // The order matters: rows report their cell limits during the base layout, and layoutColumns
    // then places columns from complete limits.
    QZScrollContainer::onLayout(area, force, transformed);
    layoutColumns();
    setInLayoutPass(false);
}

void QZListBoxBase::onResized(int32_t oldWidth, int32_t oldHeight) {
    setInLayoutPass(true);
    QZScrollContainer::onResized(oldWidth, oldHeight);
    // A resize can change the content width, which is enough for layoutColumns to arrange again.
    layoutColumns();
    setInLayoutPass(false);
}

void QZListBoxBase::setUpEngineContent(QZWidget& content) {
    setUseCellGravity(false);
    const ScrollAxisOptions axis{
        ScrollbarMode::Auto, AlignContent::Start, AdaptContent::Grow, AdaptToContent::None, false, false};
    setScrollAxis(axis);
    setOverflowFadeout(true);
    setScrollPredominantAxis(true);
    content.setGravity(GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom);
    // Without this a view scrolled past its first screen would be shifted twice and culled unpainted.
    root.fixedY = 1;
    content.setRect(root.getPaddingRect());
    content.changeFlags2(WidgetFlags2::NoKeyFocusChildren, 0);
    // Undoes the constructor, which cleared Focusable for plain lists.
    flags |= WidgetFlags::Focusable | WidgetFlags::KeyClick;
    flags2 |= WidgetFlags2::NoDefaultFocus;
}

void QZListBoxBase::placeEngineContent(QZWidget& content, const jx::RectT<int32_t>& r) {
    const jx::RectT<int32_t> viewport = root.getPaddingRect();
    // The y and height in r are dropped; rows are moved inside a widget that stays the size of the
    // viewport.
    content.setOuterRect({r.x, viewport.y, r.w, viewport.h});
}

void QZListBoxBase::updateHorizontalScrollRange(jx::Vec2T<int32_t> extent) {
    // The base call recomputes both axes, so the vertical values are saved first and put back
    // afterwards; otherwise the row engine would lose its scroll position.
    const int64_t minY = scrollInfo.minY, maxY = scrollInfo.maxY, y = scrollInfo.y;
    QZScrollContainer::updateScrollRange(extent);
    scrollInfo.minY = minY;
    scrollInfo.maxY = maxY;
    scrollInfo.y = y;
}

} // namespace qz
