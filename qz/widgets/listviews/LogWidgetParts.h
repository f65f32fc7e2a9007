// The log view's parts: qz::ItemSourceMemLogSink, the flat item source over a LogSinkMemory's records whose
// rows are text areas (ANSI-coloured by level when colorising), the log view's search operations and its
// settings, and qz::QZLogWidgetSearchBox, the find bar that drives the search. UI-context thread only.
#pragma once

#include "jx/Signal.h"
#include "qz/core/QZWidget.h"
#include "qz/core/base/LogSinkMemory.h"
#include "qz/models/ItemSource.h"
#include "qz/widgets/listviews/LogSearch.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qz {

class QZBoxLayout;
class QZEditField;
class QZLabel;
class QZToggleContainer;

class ItemSourceMemLogSink : public ItemSource {
    QZOBJECT(ItemSourceMemLogSink, ItemSource)

public:
    ItemSourceMemLogSink();
    // Announces a reset when connected, disconnects and forgets the sink.
    ~ItemSourceMemLogSink() override;

    // Shows the sink's records (null shows nothing), announced as a reset.
    void setMemorySink(LogSinkMemory* sink);
    LogSinkMemory* getMemorySink() const { return sink; }
    // Rows use the "ansi" format with a colour per level.
    void setColorize(bool on) { colorize = on; }
    bool getColorize() const { return colorize; }
    int32_t rowCount() const { return end - first; }
    // The message of the record shown in `row` (below rowCount()); empty outside.
    std::string_view recordText(int32_t row) const;
    // The ANSI text of a record: the level's escape, the text and a reset; the plain text for Info.
    static jx::ImmutableString colorizedText(const LogRecord& record);

    Value value(const ItemIndex& index, int32_t column) const override;
    bool columnInfo(int32_t column, ColumnInfo& out) const override;
    QZWidget* createItemWidget(const ItemIndex& index, int32_t column, QZWidget* existing, ItemSourceViewer* viewer,
                               int32_t* span) override;
    ItemIndex child(int32_t row, const ItemIndex& parent) const override;
    ItemIndex nextSibling(const ItemIndex& index) const override;
    ItemIndex previousSibling(const ItemIndex& index) const override;
    ItemIndex parent(const ItemIndex& index) const override;
    ItemIndex firstChild(const ItemIndex& parent) const override;
    ItemIndex lastChild(const ItemIndex& parent) const override;
    int32_t childCount(const ItemIndex& parent) const override;
    bool hasChildren(const ItemIndex& parent) const override;

private:
    void onSinkUpdate(LogSinkMemory::Update kind, int index);
    bool isRoot(const ItemIndex& index) const;
    bool isRow(const ItemIndex& index) const;

    jx::Slot<LogSinkMemory::Update, int> updates;
    LogSinkMemory* sink = nullptr;
    int32_t first = 0;
    int32_t end = 0;
    bool colorize = false;
};

// The log view: the memory log's records, searched incrementally (qz::LogSearch) for the find bar. The
// find bar drives the search through setSearch, findNext, findPrevious and clearSearch.
class QZLogWidget : public QZWidget {
    QZOBJECT(QZLogWidget, QZWidget)

public:
    QZLogWidget();
    ~QZLogWidget() override;

    // The settings of the resource keys; a change refreshes the rows.
    void setWordWrap(bool on);
    bool getWordWrap() const { return wordWrap; }
    void setColorize(bool on);
    bool getColorize() const { return source.getColorize(); }
    void setWheelZoom(bool on) { wheelZoom = on; }
    bool getWheelZoom() const { return wheelZoom; }
    // The virtual list view's list followed by the three settings.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

    void setMemorySink(LogSinkMemory* sink);
    ItemSourceMemLogSink& getItemSource() { return source; }
    // Searches the records for the text (ASCII letters folded unless matchCase); the first match at or
    // after the remembered position becomes current once found.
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
    // Brings the match's line into view; until the row exists the match waits in pendingMatch.
    void scrollToMatch(LogMatch match);
    LogMatch getPendingMatch() const { return pendingMatch; }
    bool isScrollPending() const { return scrollPending; }
    // How many scrolls to a match were asked for since construction.
    uint32_t getScrollRequests() const { return scrollRequests; }
    // The last record with a row on screen, -1 without rows.
    int32_t getLastRowOnScreen() const { return -1; }
    // Repaints the find bar while it is shown and its field holds a query.
    void repaintActiveSearchBar();

    // Continues the search's scan on every layout pass.
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;

private:
    LogSearch search{this};
    ItemSourceMemLogSink source;
    LogMatch pendingMatch;
    uint32_t scrollRequests = 0;
    uint8_t scrollRetries = 0;
    bool scrollPending = false;
    bool wordWrap = false;
    bool wheelZoom = false;
};

// The find bar over the log view: a drawer with the query field, the "%d of %d" badge, the match-case
// toggle and the previous, next and close buttons, built from the shared find-bar resource text.
class QZLogWidgetSearchBox : public QZWidget {
    QZOBJECT(QZLogWidgetSearchBox, QZWidget)

public:
    explicit QZLogWidgetSearchBox(QZLogWidget* logView);

    // On: searches, opens the drawer and focuses the field with its text selected. Off: closes the drawer,
    // clears the search and gives the log view the focus.
    void show(bool on);
    // The field's text and the match case to the log view's search, then the badge.
    void search();
    void next();
    void previous();
    void close();
    // The preferred size of the "layout" box, which the log view places the bar by.
    jx::Vec2T<int32_t> getLayoutSize();
    // "%d of %d" with at least one match, else "None".
    void updateCount();

    bool onEvent(const WidgetEvent& event) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;

    QZToggleContainer* getToggle() const { return toggle; }
    QZEditField* getFindField() const { return findField; }
    QZLabel* getCountLabel() const { return countLabel; }
    bool getMatchCase() const { return matchCase; }

private:
    QZToggleContainer* toggle = nullptr;
    QZLogWidget* logView = nullptr;
    QZEditField* findField = nullptr;
    QZLabel* countLabel = nullptr;
    QZBoxLayout* layout = nullptr;
    int32_t shownCount = 0;
    int32_t shownIndex = -1;
    bool matchCase = false;
};

} // namespace qz
