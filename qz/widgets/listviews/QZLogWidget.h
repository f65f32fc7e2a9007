// qz::QZLogWidget: the records of a memory log as a virtual list, one text-area row per record with the
// newest at the bottom, and at once the text selection area over its rows, so one selection runs across
// records and survives their rows being recycled. It carries the find bar (qz::QZLogWidgetSearchBox) as its
// child, highlights the incremental search's matches (qz::LogSearch) in the rows on screen and zooms its
// font with ctrl+wheel. UI-context thread only.
#pragma once

#include "qz/models/ItemReference.h"
#include "qz/widgets/TextSelectArea.h"
#include "qz/widgets/listviews/LogSearch.h"
#include "qz/widgets/listviews/LogWidgetParts.h"
#include "qz/widgets/listviews/QZListViewVirtual.h"

#include <cstdint>
#include <string_view>

namespace qz {

class QZTextArea;

// Stands for one end of the selection while the row of its record may not exist: it remembers the item
// and forwards to the text area of the row showing it, when there is one.
class TextSelectSourceItemIndex : public TextSelectSource {
public:
    QZWidget* getWidget() override { return target ? target->getWidget() : nullptr; }
    void selectAll() override {
        if (target) target->selectAll();
    }
    void selectNone() override {
        if (target) target->selectNone();
    }
    int32_t hitTest(jx::Vec2T<int32_t> point) override { return target ? target->hitTest(point) : -1; }
    void selectFrom(int32_t offset) override {
        if (target) target->selectFrom(offset);
    }
    void selectRange(int32_t from, int32_t to) override {
        if (target) target->selectRange(from, to);
    }
    bool getSelection(int32_t& from, int32_t& to) override {
        if (target) return target->getSelection(from, to);
        from = to = -1;
        return false;
    }

    ItemReference item;
    TextSelectSource* target = nullptr;
};

class QZLogWidget : public QZListViewVirtual, public TextSelectArea {
    QZOBJECT(QZLogWidget, QZListViewVirtual)

public:
    static constexpr float kMinZoom = 0.125f;
    static constexpr float kMaxZoom = 8.0f;
    // Layout passes spent waiting for a match's row before the scroll to it is given up.
    static constexpr int32_t kScrollRetryLimit = 60;

    QZLogWidget();
    ~QZLogWidget() override;

    // --- Settings (the resource keys).
    // Rewraps the existing rows at once.
    void setWordWrap(bool on);
    bool getWordWrap() const { return wordWrap; }
    // Rebuilds every row with or without the levels' colour codes.
    void setColorize(bool on);
    bool getColorize() const { return colorize; }
    void setWheelZoom(bool on) { wheelZoom = on; }
    bool getWheelZoom() const { return wheelZoom; }
    float getFontZoom() const { return zoom; }
    // The list view's property list followed by the three settings.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;
    // A log has no value of its own, unlike the list's current row.
    int32_t getValueKind() const override { return 0; }

    // How a sink is shown is the owner's choice; the widget never attaches one itself.
    void setMemorySink(LogSinkMemory* sink);
    ItemSourceMemLogSink& getItemSource() { return source; }
    QZLogWidgetSearchBox* getSearchBox() const { return searchBox; }

    // --- Search: the find bar's face over the log search.
    void setSearch(std::string_view text, bool matchCase);
    void clearSearch();
    // Move to the next / previous match, wrapping around; false without matches.
    bool findNext();
    bool findPrevious();
    int32_t getMatchCount() const { return search.getMatchCount(); }
    // -1 without a current match.
    int32_t getCurrentMatchIndex() const { return search.getCurrent(); }
    // The record of the current match, -1 without one.
    int32_t getCurrentMatchRecord() const;
    LogSearch& getSearch() { return search; }
    // The records the search reads: the source's record window, none without a sink.
    int32_t getRecordCount() const { return source.getMemorySink() ? source.rowCount() : 0; }
    std::string_view getRecordText(int32_t record) const { return source.recordText(record); }
    // Brings the match's line into view; until its row exists the match waits in pendingMatch and is
    // retried after each layout pass.
    void scrollToMatch(LogMatch match);
    // Scrolls so the match's line shows below the find bar; false while that cannot be done yet.
    bool revealMatchLine(LogMatch match);
    LogMatch getPendingMatch() const { return pendingMatch; }
    bool isScrollPending() const { return scrollPending; }
    // How many scrolls to a match were asked for since construction.
    uint32_t getScrollRequests() const { return scrollRequests; }
    // The last record with a row, -1 without rows.
    int32_t getLastRowOnScreen() const { return container.engine.lastRow; }
    // Repaints the find bar while it is shown and its field holds a query.
    void repaintActiveSearchBar();
    // Puts the search's matches into the highlight lists of the rows on screen when something changed.
    void refreshHighlights();
    // The text area of the row showing a record; null without one.
    QZTextArea* textAreaOfRecord(int32_t record) const;

    // --- QZWidget.
    bool onEvent(const WidgetEvent& event) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onLayoutDone() override;
    void onFontChanged() override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    MouseCursor getMouseCursor() const override;
    FontDescription getFontDescription(FontDescription parentFont,
                                       FontDescription explicitFontArg) const override;
    void onRowBound(QZVirtualListRow* row) override;

    // --- TextSelectArea.
    jx::ImmutableString getSelectedText() override;
    void selectAll() override;
    QZWidget* getRootWidget() override { return getContentRoot(nullptr); }
    void setAnchor(int32_t index, TextSelectSource* s, int32_t from, int32_t to) override;
    void setSelectionFocus(int32_t index, TextSelectSource* s, int32_t offset) override;
    void onSourceRemoved(TextSelectSource* s) override;
    void rebuildSourceOrder() override;

    const TextSelectSourceItemIndex& getAnchorProxy() const { return anchorProxy; }
    const TextSelectSourceItemIndex& getFocusProxy() const { return focusProxy; }

private:
    bool handleCommand(const WidgetEvent& event);
    bool zoomByWheel(const WidgetEvent& event);
    bool showContextMenu(const WidgetEvent& event);
    void placeSearchBox();
    bool searchBoxShown() const;
    // The row of the list that holds the widget; null when no row of this list does.
    QZVirtualListRow* rowOfWidget(QZWidget* widget) const;
    // Points an end's stand-in at `s`: the record of the row showing it, the other end's record when `s` is
    // that end's source, or nothing.
    void bindProxy(TextSelectSourceItemIndex& proxy, TextSelectSource* s,
                   const TextSelectSourceItemIndex& other, TextSelectSource* otherSource);
    // Ends whose row went away or now shows another record move onto their proxies; rows showing an end,
    // or lying between the ends, get their part of the selection.
    void syncSelectionRows();
    void applySelectionToRow(QZVirtualListRow* row, QZTextArea* area);
    void detachEnd(TextSelectSourceItemIndex& proxy, bool anchorEnd);
    void followSelectionStart();
    float fontPixels() const;

    LogSearch search{this};
    ItemSourceMemLogSink source;
    TextSelectSourceItemIndex anchorProxy;
    TextSelectSourceItemIndex focusProxy;
    QZLogWidgetSearchBox* searchBox = nullptr;
    float zoom = 1.0f;
    float zoomedFontSize = 1.0f;
    int32_t cachedGeneration = 0;
    int32_t cachedFirstRow = 0;
    int32_t cachedLastRow = 0;
    LogMatch pendingMatch;
    uint32_t scrollRequests = 0;
    // The selection's offsets as the area last set them: the anchor range and the focus.
    int32_t anchorStart = -1;
    int32_t anchorEnd = -1;
    int32_t focusOffset = -1;
    uint8_t scrollRetries = 0;
    bool scrollPending = false;
    // No rows yet and at the bottom when this layout pass began.
    bool pinnedBeforeRows = false;
    bool registerSelectArea = true;
    bool wheelZoom = true;
    bool colorize = true;
    bool wordWrap = true;
};

} // namespace qz
