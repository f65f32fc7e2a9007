// The log view's selection across records. Rows are recycled while the selection stands, so each end is
// also held by a proxy that names the record's item: an end whose row goes away moves onto its proxy, and
// a row that comes to show an end, or a record between the ends, takes its part of the selection again.
// The copied text is cut from the records themselves.
#include "qz/widgets/listviews/QZLogWidget.h"

#include "qz/widgets/QZTextArea.h"
#include "qz/widgets/listviews/LogSelectedText.h"

#include <algorithm>

namespace qz {

// Keeps two ends, an anchor and a focus, each as an item index plus text offsets, next to the live
// text source the base class works with. setAnchor and setSelectionFocus record an end in its
// proxy before passing it on. When rows change, syncSelectionRows first detaches ends whose row
// shows another record, then walks the rows to attach ends again, and lets rebuildSourceOrder put
// detached proxies back among the live sources. Code that only moves an end between its proxy and
// a row calls the TextSelectArea setters directly, so the recorded item and offsets stay as they
// are.
QZVirtualListRow* QZLogWidget::rowOfWidget(QZWidget* widget) const {
    for (QZWidget* w = widget; w && w != this; w = w->getParent())
        if (w->getParent() == &container) return typedCast<QZVirtualListRow>(w);
    return nullptr;
}

// A null source empties the proxy, while the proxy itself as source leaves it untouched, since it
// already names the right item. A source outside the rows has no item of its own, so it borrows
// the other end's item when both ends share that source, and otherwise the item is released.
void QZLogWidget::bindProxy(TextSelectSourceItemIndex& proxy, TextSelectSource* s,
                            const TextSelectSourceItemIndex& other, TextSelectSource* otherSource) {
    if (!s) {
        proxy.item.release();
        proxy.target = nullptr;
    } else if (s != &proxy) {
        proxy.target = s;
        if (QZVirtualListRow* row = rowOfWidget(s->getWidget()))
            proxy.item.assign(row->item);
        else if (s == otherSource)
            proxy.item = other.item.copy();
        else
            proxy.item.release();
    }
}

void QZLogWidget::setAnchor(int32_t index, TextSelectSource* s, int32_t from, int32_t to) {
    anchorStart = from;
    anchorEnd = to;
    bindProxy(anchorProxy, s, focusProxy, getFocusSource());
    TextSelectArea::setAnchor(index, s, from, to);
}

void QZLogWidget::setSelectionFocus(int32_t index, TextSelectSource* s, int32_t offset) {
    focusOffset = offset;
    bindProxy(focusProxy, s, anchorProxy, getAnchorSource());
    TextSelectArea::setSelectionFocus(index, s, offset);
    followSelectionStart();
}

// Hands the search the start of the selection, whichever way it was dragged. Within one record the
// smaller offset counts, so anchor 12 and focus 4 give 4. Negative offsets are raised to 0, and
// nothing happens until both ends name a valid item.
void QZLogWidget::followSelectionStart() {
    const ItemIndex anchor = anchorProxy.item.index(), focus = focusProxy.item.index();
    if (!anchor.isValid() || !focus.isValid()) return;
    LogMatch start;
    if (anchor == focus) {
        start = {anchor.row, std::max(0, std::min(anchorStart, focusOffset))};
    } else {
        start = std::min(LogMatch{anchor.row, std::max(0, anchorStart)},
                         LogMatch{focus.row, std::max(0, focusOffset)});
    }
    search.followSelection(start);
}

// The parameter hides the member of the same name, hence this->anchorEnd below. Without a valid
// item there is nothing to come back to, so the end becomes null instead of the proxy.
void QZLogWidget::detachEnd(TextSelectSourceItemIndex& proxy, bool anchorEnd) {
    proxy.target = nullptr;
    TextSelectSource* end = proxy.item.isValid() ? &proxy : nullptr;
    if (anchorEnd)
        TextSelectArea::setAnchor(-1, end, anchorStart, this->anchorEnd);
    else
        TextSelectArea::setSelectionFocus(-1, end, focusOffset);
}

void QZLogWidget::onSourceRemoved(TextSelectSource* s) {
    if (s == getAnchorSource())
        detachEnd(anchorProxy, true);
    else if (anchorProxy.target == s)
        anchorProxy.target = nullptr;
    // Not an else of the anchor's test: both ends can lie in the same source, and then both must
    // let go of it.
    if (s == getFocusSource())
        detachEnd(focusProxy, false);
    else if (focusProxy.target == s)
        focusProxy.target = nullptr;
}

void QZLogWidget::syncSelectionRows() {
    bool moved = false;
    for (TextSelectSourceItemIndex* proxy : {&anchorProxy, &focusProxy}) {
        if (!proxy->target) continue;
        const QZVirtualListRow* row = rowOfWidget(proxy->target->getWidget());
        // A target that still shows its item needs nothing. One that has left the rows, or whose
        // row now shows another record, must be dropped before the rows are walked below.
        if (row && row->item == proxy->item.index()) continue;
        const bool isAnchor = proxy == &anchorProxy;
        if (proxy->target == (isAnchor ? getAnchorSource() : getFocusSource()))
            detachEnd(*proxy, isAnchor);
        else
            proxy->target = nullptr;
        moved = true;
    }
    // Taken after the detaching above, which moved already covers, so a difference here means a
    // row took an end back.
    const TextSelectSource* anchorBefore = getAnchorSource();
    const TextSelectSource* focusBefore = getFocusSource();
    for (QZWidget* child = container.firstChild(); child; child = child->nextInList()) {
        auto* row = typedCast<QZVirtualListRow>(child);
        if (QZTextArea* area = row ? typedCast<QZTextArea>(row->firstChild()) : nullptr)
            applySelectionToRow(row, area);
    }
    if (moved || anchorBefore != getAnchorSource() || focusBefore != getFocusSource()) rebuildSourceOrder();
}

void QZLogWidget::applySelectionToRow(QZVirtualListRow* row, QZTextArea* area) {
    const ItemIndex anchor = anchorProxy.item.index(), focus = focusProxy.item.index();
    if (!anchor.isValid() || !focus.isValid() || !row->item.isValid()) return;
    // Rows are only touched while at least one end sits on its proxy.
    if (getAnchorSource() != &anchorProxy && getFocusSource() != &focusProxy) return;
    if (area == getAnchorSource() || area == getFocusSource()) return;
    const bool forwards = anchor.row <= focus.row;
    const ItemIndex& item = row->item;
    // With both ends in one record the range covers the anchor's whole span and the focus: anchor
    // 4 to 7 with focus 2 selects 2 to 7, and with focus 9 selects 4 to 9. A negative focus
    // reaches to the end of the text.
    if (item == anchor && item == focus) {
        anchorProxy.target = focusProxy.target = area;
        TextSelectArea::setAnchor(-1, area, anchorStart, anchorEnd);
        TextSelectArea::setSelectionFocus(-1, area, focusOffset);
        if (focusOffset < 0)
            area->selectFrom(anchorStart);
        else
            area->selectRange(std::min(anchorStart, focusOffset), std::max(anchorEnd, focusOffset));
    } else if (item == anchor) {
        // The first record of the selection is selected from its offset on, the last one up to its
        // offset. Going backwards the anchor is the last, so its range ends at anchorEnd and keeps
        // the anchor's span selected.
        anchorProxy.target = area;
        TextSelectArea::setAnchor(-1, area, anchorStart, anchorEnd);
        if (anchorStart < 0)
            area->selectAll();
        else if (forwards)
            area->selectFrom(anchorStart);
        else
            area->selectRange(0, anchorEnd);
    } else if (item == focus) {
        // The mirror of the anchor's case: with the anchor in record 5 and the focus at offset 12
        // of record 9, row 9 selects 0 to 12 and rows 6 to 8 are selected whole.
        focusProxy.target = area;
        TextSelectArea::setSelectionFocus(-1, area, focusOffset);
        if (focusOffset < 0)
            area->selectAll();
        else if (forwards)
            area->selectRange(0, focusOffset);
        else
            area->selectFrom(focusOffset);
    } else if (item.row > std::min(anchor.row, focus.row) && item.row < std::max(anchor.row, focus.row)) {
        area->selectAll();
    }
}

void QZLogWidget::rebuildSourceOrder() {
    TextSelectArea::rebuildSourceOrder();
    std::vector<Entry>& ordered = orderedEntries();
    // Entries outside the rows count as -1 and so sort before every record.
    const auto rowNumberOf = [this](const Entry& e) {
        const QZVirtualListRow* row = rowOfWidget(e.widget.get());
        return row ? row->item.row : -1;
    };
    int32_t anchorIndex = getAnchorIndex(), focusIndex = getFocusIndex();
    const auto insertProxy = [&](TextSelectSourceItemIndex& proxy, int32_t& own, int32_t& other) {
        // A proxy with a live target is already represented by that target and must not be listed
        // as well.
        if (!proxy.item.isValid() || proxy.target) return;
        for (const Entry& e : ordered)
            if (e.source == &proxy) return;
        const int32_t record = proxy.item.index().row;
        size_t at = 0;
        // Relies on the entries being in rising record order and stops at the first one past the
        // proxy's record.
        while (at < ordered.size() && rowNumberOf(ordered[at]) <= record)
            ++at;
        Entry entry;
        entry.source = &proxy;
        ordered.insert(ordered.begin() + ptrdiff_t(at), std::move(entry));
        own = int32_t(at);
        // The insertion pushes later entries back by one. With rows for records 10, 11 and 12 and
        // the focus at index 2, an anchor proxy for record 4 goes in at 0 and the focus index
        // becomes 3.
        if (other >= own) ++other;
    };
    if (getAnchorSource() == &anchorProxy) insertProxy(anchorProxy, anchorIndex, focusIndex);
    if (getFocusSource() == &focusProxy && getFocusSource() != getAnchorSource())
        insertProxy(focusProxy, focusIndex, anchorIndex);
    setEndIndices(anchorIndex, focusIndex);
}

void QZLogWidget::selectAll() {
    const int32_t n = getRecordCount();
    if (n == 0) {
        clearSelection();
        return;
    }
    TextSelectArea::selectAll();
    // Set after the base call, so these ends replace whatever it chose. The first and last records
    // are named even when no row shows them, and the focus offset of -1 stands for the end of the
    // last text.
    anchorProxy.item.assign(source.child(0, {}));
    focusProxy.item.assign(source.child(n - 1, {}));
    anchorStart = anchorEnd = 0;
    focusOffset = -1;
    QZTextArea* first = textAreaOfRecord(0);
    QZTextArea* last = textAreaOfRecord(n - 1);
    anchorProxy.target = first;
    focusProxy.target = last;
    // An end whose record has no text area at the moment rests on its proxy.
    TextSelectArea::setAnchor(-1, first ? static_cast<TextSelectSource*>(first) : &anchorProxy, 0, 0);
    TextSelectArea::setSelectionFocus(-1, last ? static_cast<TextSelectSource*>(last) : &focusProxy, -1);
    for (QZWidget* child = container.firstChild(); child; child = child->nextInList()) {
        auto* row = typedCast<QZVirtualListRow>(child);
        if (QZTextArea* area = row ? typedCast<QZTextArea>(row->firstChild()) : nullptr) area->selectAll();
    }
    rebuildSourceOrder();
}

jx::ImmutableString QZLogWidget::getSelectedText() {
    // The ends go over as anchor and focus, not sorted by position, and a negative focus offset is
    // passed on unchanged.
    LogSelectionEnds ends;
    ends.anchorItem = anchorProxy.item.index();
    ends.anchorStart = anchorStart;
    ends.anchorEnd = anchorEnd;
    ends.focusItem = focusProxy.item.index();
    ends.focus = focusOffset;
    const std::string text = logSelectedText(ends);
    return jx::ImmutableString(text.data(), text.size());
}

} // namespace qz
