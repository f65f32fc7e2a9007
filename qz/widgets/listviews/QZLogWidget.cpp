// The log view: construction, settings, events, font zoom, layout, scrolling to matches and the search's
// highlights in the rows on screen.
#include "qz/widgets/listviews/QZLogWidget.h"

#include "jx/Hash.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/QZEditField.h"
#include "qz/widgets/QZTextArea.h"
#include "qz/widgets/QZToggleContainer.h"
#include "qz/widgets/TextContextMenu.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

constexpr uint32_t kGravityAll =
    GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom;
constexpr uint32_t kGravityTopSpan = GravityBits::Left | GravityBits::Right;
// Sizes are handed over in quarter pixels: 16383.75 * 4 = 65535, the largest value that fits in 16
// bits.
constexpr float kMaxFontPixels = 16383.75f;
constexpr int32_t kTextCursor = 10;

// Expects the text area to be the row's first child. Callers must check the result, since a null
// row gives null.
QZTextArea* textAreaOf(QZVirtualListRow* row) {
    return row ? typedCast<QZTextArea>(row->firstChild()) : nullptr;
}

} // namespace

QZLogWidget::QZLogWidget() {
    setGravity(kGravityAll);
    setOverflowFadeout(true);
    // The list is given a pointer to a member of this object, which is why the destructor has to
    // take it back.
    setItemSource(&source, {}, nullptr);
    changeFlags(WidgetFlags::Focusable, 0);
    changeFlags2(WidgetFlags2::InheritMouseCursor, 0);
    container.changeFlags2(WidgetFlags2::InheritMouseCursor, 0);
    setRowSpacing(0);
    setColumnDistribution(LayoutDistribution::Available);
    setLayoutFromBottom(true);
    setStickToBottom(true);
    // Passes on the field's default directly, because setColorize() returns early when the value
    // is unchanged.
    source.setColorize(colorize);

    searchBox = new QZLogWidgetSearchBox(this);
    searchBox->setGravity(kGravityTopSpan);
    addChildRelative(searchBox, ChildRelation::Before, nullptr, 0);
    if (QZEditField* field = searchBox->getFindField()) field->setText({});
    // The bar starts hidden: searchBoxShown() asks for visibility 0, which the find shortcut sets.
    searchBox->setVisibility(2);

    setScrollAxisY(ScrollAxisOptions{});
    ScrollAxisOptions x;
    x.scrollbar = ScrollbarMode::Auto;
    x.adaptContent = AdaptContent::All;
    x.adaptToContent = AdaptToContent::Pref;
    setScrollAxisX(x);
}

// The order matters. The proxies drop their item references and the selection lets go of its
// sources while the rows still exist. The source is a member and is destroyed before the base
// class destructor runs, so the list must be detached from it here.
QZLogWidget::~QZLogWidget() {
    dying = true;
    anchorProxy.item.release();
    focusProxy.item.release();
    clearSelection();
    releaseAllSources();
    setItemSource(nullptr, {}, nullptr);
}

// ---- Settings ----

void QZLogWidget::setWordWrap(bool on) {
    if (on == wordWrap) return;
    wordWrap = on;
    // Reaches only the rows that exist now; rows bound later take the setting in onRowBound().
    for (QZWidget* child = container.firstChild(); child; child = child->nextInList())
        if (QZTextArea* area = textAreaOf(typedCast<QZVirtualListRow>(child))) {
            area->setWrap(on);
            area->setSqueezable(on);
        }
    container.invalidate(3, true);
    invalidate(3, true);
}

void QZLogWidget::setColorize(bool on) {
    if (on == colorize) return;
    colorize = on;
    source.setColorize(on);
    if (LogSinkMemory* sink = source.getMemorySink()) sink->setColored(on);
    container.changes.reset = true;
    invalidate(3, true);
}

// Matches name records by index, so those found in the previous sink mean nothing in the new one.
void QZLogWidget::setMemorySink(LogSinkMemory* sink) {
    source.setMemorySink(sink);
    clearSearch();
}

// A recycled row still carries the state of its last record, so wrapping, highlights and selection
// are all set again on each binding.
void QZLogWidget::onRowBound(QZVirtualListRow* row) {
    row->changeFlags2(WidgetFlags2::InheritMouseCursor, 0);
    QZTextArea* area = textAreaOf(row);
    if (!area) return;
    area->setWrap(wordWrap);
    area->setSqueezable(wordWrap);
    // The search paints its own matches into the rows; the list's highlight query must not replace them.
    area->setContextHighlight(false);
    // A row's highlights belong to the record it showed before.
    area->clearHighlights();
    // Forces a mismatch in refreshHighlights(): with generation 7 the cache becomes 6, so the
    // highlights just cleared are put back after this layout even if the query and the visible
    // range stay the same.
    cachedGeneration = search.getGeneration() - 1;
    applySelectionToRow(row, area);
}

// ---- Search ----

void QZLogWidget::setSearch(std::string_view text, bool matchCase) {
    search.setQuery(text, matchCase);
}

void QZLogWidget::clearSearch() {
    search.clear();
}

bool QZLogWidget::findNext() {
    if (search.getMatchCount() == 0) return false;
    search.next(true);
    return true;
}

bool QZLogWidget::findPrevious() {
    if (search.getMatchCount() == 0) return false;
    search.previous(true);
    return true;
}

int32_t QZLogWidget::getCurrentMatchRecord() const {
    const int32_t current = search.getCurrent();
    return current >= 0 ? search.getMatches()[size_t(current)].record : -1;
}

// The height test excludes a bar that is visible but not laid out yet. Callers use that height as
// the covered strip at the top of the view.
bool QZLogWidget::searchBoxShown() const {
    return searchBox && searchBox->getVisibility() == 0 && searchBox->getRect().h > 0;
}

void QZLogWidget::repaintActiveSearchBar() {
    const QZEditField* field = searchBox ? searchBox->getFindField() : nullptr;
    if (searchBoxShown() && field && field->getValue() != 0) searchBox->invalidatePaint();
}

// Only records that currently have a row are found, so null is a normal answer for a record
// scrolled out of view.
QZTextArea* QZLogWidget::textAreaOfRecord(int32_t record) const {
    const VirtualRowSlot* slot = container.engine.slotForRow(record);
    return slot ? textAreaOf(static_cast<QZVirtualListRow*>(slot->widget)) : nullptr;
}

// Works in two stages. If the row exists, the line is revealed at once. Otherwise the record is
// scrolled into view so that its row gets built, and onLayoutDone() retries with pendingMatch. A
// newer request replaces one still waiting.
void QZLogWidget::scrollToMatch(LogMatch match) {
    ++scrollRequests;
    scrollPending = false;
    if (revealMatchLine(match)) return;
    const ItemIndex item = source.child(match.record, {});
    const int32_t margin = searchBoxShown() ? searchBox->getRect().h : 0;
    if (item.isValid()) scrollItemIntoView(item, margin, 0);
    scrollPending = true;
    scrollRetries = 0;
    pendingMatch = match;
    invalidatePaint();
}

// True means nothing is left to do, not that a scroll took place; false asks the caller to try
// again after a later layout.
bool QZLogWidget::revealMatchLine(LogMatch match) {
    // Until pending changes are applied, the rows may not yet correspond to the source's records.
    if (container.hasPendingStructuralChanges()) return false;
    // The record is gone, so waiting for its row would be pointless; true ends the retries.
    if (!source.child(match.record, {}).isValid()) return true;
    QZTextArea* area = textAreaOfRecord(match.record);
    if (!area) return false;
    const int32_t line = area->rowOfOffset(match.offset);
    const int32_t lineHeight = area->lineHeight();
    if (line < 0 || lineHeight <= 0) return false;
    const jx::RectT<int32_t> areaRect = area->getRectInAncestor(this, false);
    const int32_t top = areaRect.y + area->getPaddingRect().y + line * lineHeight - area->getScrollOffset().y;
    const jx::RectT<int32_t> view = getPaddingRect();
    const int32_t visibleTop = view.y + (searchBoxShown() ? searchBox->getRect().h : 0);
    const int32_t visibleBottom = view.y + view.h;
    // The smallest move that shows the line, 0 if it is already in view. With the visible strip
    // from 30 to 400 and a line height of 16, a top of 10 gives -20 and a top of 390 gives 390 +
    // 16 - 400 = 6.
    int64_t delta = 0;
    if (top < visibleTop)
        delta = int64_t(top) - visibleTop;
    else if (top + lineHeight > visibleBottom)
        delta = int64_t(top) + lineHeight - visibleBottom;
    if (delta != 0) setScrollPosition(scrollInfo.x, scrollInfo.y + delta, false);
    return true;
}

void QZLogWidget::refreshHighlights() {
    const int32_t first = container.engine.firstRow, last = container.engine.lastRow;
    const int32_t generation = search.getGeneration();
    // With an empty query a changed row range does not matter, as there is nothing to paint. A
    // changed generation must still get through, so that the highlights of a query just cleared
    // are removed.
    if (generation == cachedGeneration &&
        (search.getQuery().view().empty() || (first == cachedFirstRow && last == cachedLastRow)))
        return;
    cachedGeneration = generation;
    cachedFirstRow = first;
    cachedLastRow = last;
    if (first < 0) return;
    const std::vector<LogMatch>& matches = search.getMatches();
    const int32_t queryLength = int32_t(search.getQuery().size());
    int32_t i = search.lowerBound({first, 0}, false);
    // No match at or after the first row: starting at the end leaves the loop below to clear
    // highlights only.
    if (i < 0) i = int32_t(matches.size());
    // The current match is set apart only after the user has navigated; until then all matches get
    // style 0.
    const int32_t current = search.isNavigated() ? search.getCurrent() : -1;
    // One index runs through rows and matches together, which relies on the matches being ordered
    // by record. With matches in records 5, 5 and 7, row 5 takes two, row 6 none and row 7 one.
    for (int32_t record = first; record <= last; ++record) {
        QZTextArea* area = textAreaOfRecord(record);
        if (!area) continue;
        area->clearHighlights();
        for (; i < int32_t(matches.size()) && matches[size_t(i)].record == record; ++i)
            area->addHighlight(matches[size_t(i)].offset, matches[size_t(i)].offset + queryLength,
                               i == current ? 1 : 0);
    }
}

// ---- Events ----

bool QZLogWidget::onEvent(const WidgetEvent& event) {
    // The order sets the priority: root events come first, then the find bar's shortcuts, zoom and
    // selection commands, and the list gets what remains.
    if (handleRootEvent(event)) return true;
    if (event.type == EventType::Shortcut) {
        // The shortcut is consumed only while the bar is open; otherwise it passes on to the
        // handlers below.
        if (event.id == jx::hashId("close") && searchBoxShown() && searchBox->getToggle() &&
            searchBox->getToggle()->getValue() != 0) {
            searchBox->close();
            return true;
        }
        if (event.id == jx::hashId("find") && searchBox) {
            searchBox->setVisibility(0);
            placeSearchBox();
            searchBox->show(true);
            return true;
        }
    }
    // The modifiers must equal Ctrl exactly, so ctrl+shift+wheel is left to the list.
    if (event.type == EventType::Wheel && wheelZoom && event.modifiers == KeyModifier::Ctrl)
        return zoomByWheel(event);
    if (handleCommand(event)) return true;
    if (event.type == EventType::ContextMenu) return showContextMenu(event);
    return QZListViewVirtual::onEvent(event);
}

bool QZLogWidget::handleCommand(const WidgetEvent& event) {
    // A choice in the context menu arrives as a click from the popup, with the command in the
    // event's id just as for a shortcut, so both share one path.
    const bool menuChoice = event.type == EventType::Click && event.getTargetID() == jx::hashId("popupmenu");
    if (!menuChoice && event.type != EventType::Shortcut) return false;
    return runSelectionCommand(event.id);
}

bool QZLogWidget::showContextMenu(const WidgetEvent& event) {
    // The text areas' shared menu (copy, a separator, select all), opened by the menus' hook.
    TextMenuState state;
    state.hasText = getRecordCount() > 0;
    state.hasSelection = hasSelection();
    showTextContextMenu(*this, TextMenuKind::TextArea, state, event.x, event.y);
    return true;
}

// ---- Font zoom ----

float QZLogWidget::fontPixels() const {
    return resolvedFont.sizePixels() / std::max(zoom, kMinZoom);
}

bool QZLogWidget::zoomByWheel(const WidgetEvent& event) {
    // The scale is exponential, so equal wheel steps multiply the zoom equally and opposite steps
    // cancel out: a deltaY of -24 gives 2^1 and doubles it, 24 halves it.
    const float factor = std::exp2(-event.deltaY * 5.0f / 120.0f);
    // A huge delta can overflow the factor to infinity, which ends at the largest zoom; NaN fails
    // the comparison and ends at the smallest.
    const float next = std::isfinite(factor) ? std::clamp(zoom * factor, kMinZoom, kMaxZoom)
                                             : (factor > 1.0f ? kMaxZoom : kMinZoom);
    // At a limit the event is still consumed, so the list does not start scrolling there.
    if (next == zoom) return true;
    zoom = next;
    if (std::max(1.0f, fontPixels() * zoom) != zoomedFontSize) invalidateFont();
    return true;
}

FontDescription QZLogWidget::getFontDescription(FontDescription parentFont,
                                                FontDescription explicitFontArg) const {
    FontDescription font = QZListViewVirtual::getFontDescription(parentFont, explicitFontArg);
    if (!wheelZoom || zoom == 1.0f) return font;
    // The zoom applies to the size the base class worked out. For example 12 px at zoom 1.25 gives
    // 15 px, stored as 60 quarter pixels.
    const float pixels = std::clamp(font.sizePixels() * zoom, 1.0f, kMaxFontPixels);
    font.setSizeQuarterPixels(uint32_t(std::lround(pixels * 4.0f)));
    return font;
}

void QZLogWidget::onFontChanged() {
    QZListViewVirtual::onFontChanged();
    zoomedFontSize = std::max(1.0f, resolvedFont.sizePixels());
    // The rows' own style would take precedence over an inherited size, so the zoomed font is handed to
    // them as their container's explicit font (unscaled; resolving scales it again).
    FontDescription rows{};
    // Without zoom the default description stays in place, which takes an earlier zoomed font off
    // the container again.
    if (wheelZoom && zoom != 1.0f) {
        rows = resolvedFont;
        // Takes the scale factor out again: 30 px at scale 2 is handed on as 15 px, or 60 quarter
        // pixels. The lower bound prevents a division by zero.
        const float scale = std::max(getScaleFactor(), 1e-3f);
        rows.setSizeQuarterPixels(
            uint32_t(std::lround(std::clamp(zoomedFontSize / scale, 0.0f, kMaxFontPixels) * 4.0f)));
    }
    // Sets the font only if it differs, sparing the rows a needless font change.
    if (!(rows == container.explicitFont)) container.setFont(rows);
    container.invalidate(3, true);
}

MouseCursor QZLogWidget::getMouseCursor() const {
    // A cursor chosen by the list takes precedence over the text cursor of a selection in
    // progress.
    const MouseCursor own = QZListViewVirtual::getMouseCursor();
    if (own.kind != 0) return own;
    if (isDragging() || TextSelectArea::clickMode == 2) return {kTextCursor, 0, 0};
    return {};
}

// ---- Layout ----

void QZLogWidget::placeSearchBox() {
    if (!searchBox) return;
    const jx::RectT<int32_t> inner = getPaddingRect();
    const jx::Vec2T<int32_t> size = searchBox->getLayoutSize();
    // The bar spans the inner width at the top and lies over the rows, so the scroll code has to
    // allow for its height.
    searchBox->setOuterRect({inner.x, inner.y, inner.w, size.y});
}

void QZLogWidget::onResized(int32_t oldWidth, int32_t oldHeight) {
    QZListViewVirtual::onResized(oldWidth, oldHeight);
    placeSearchBox();
}

void QZLogWidget::onLayout(const LayoutArea& area, bool force, bool transformed) {
    // Opens the selection area's layout bracket, which endLayout() closes in onLayoutDone(); the
    // two must stay paired.
    beginLayout(registerSelectArea);
    // The first rows of a log are built at its end: the newest record starts at the bottom, in view.
    pinnedBeforeRows = container.engine.rowCount() == 0 && container.engine.atBottom;
    QZListViewVirtual::onLayout(area, force, transformed);
    // The search scan advances with the layout passes, and the bar is repainted when a step
    // reports progress.
    if (search.continueScan()) repaintActiveSearchBar();
}

void QZLogWidget::onLayoutDone() {
    QZListViewVirtual::onLayoutDone();
    // Applies only to the pass in which the first rows appeared: if building them moved the view
    // off the end, it is brought back to the newest record.
    if (pinnedBeforeRows && container.engine.rowCount() > 0 && !container.engine.atBottom) {
        const ItemIndex last = source.child(getRecordCount() - 1, {});
        if (last.isValid()) scrollItemIntoView(last, 0, 0);
    }
    pinnedBeforeRows = false;
    if (scrollPending) {
        if (revealMatchLine(pendingMatch)) {
            // Sixty failed passes are tolerated; the 61st gives up, so a row that never appears
            // cannot keep requesting passes forever.
            scrollPending = false;
        } else if (++scrollRetries > kScrollRetryLimit) {
            scrollPending = false;
        } else {
            const ItemIndex item = source.child(pendingMatch.record, {});
            // Asks for the scroll again only if the row is still missing and no changes are
            // pending; an existing row just needs another pass.
            if (item.isValid() && !textAreaOfRecord(pendingMatch.record) &&
                !container.hasPendingStructuralChanges())
                scrollItemIntoView(item, searchBoxShown() ? searchBox->getRect().h : 0, 0);
            invalidatePaint();
        }
    }
    // Both steps work on the rows this layout left in place, so they come after the base class's
    // work and the scroll handling. Rows that took over other records get their selection and
    // highlights here.
    syncSelectionRows();
    refreshHighlights();
    endLayout();
}

} // namespace qz
