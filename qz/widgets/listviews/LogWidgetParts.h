// The log view's parts: qz::ItemSourceMemLogSink, the flat item source over a LogSinkMemory's records whose
// rows are text areas (ANSI-coloured by level when colorising), and qz::QZLogWidgetSearchBox, the find bar
// that drives the view's search. UI-context thread only.
#pragma once

#include "jx/Signal.h"
#include "qz/base/LogSinkMemory.h"
#include "qz/core/QZWidget.h"
#include "qz/models/ItemSource.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qz {

class QZBoxLayout;
class QZEditField;
class QZLabel;
class QZLogWidget;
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
    QZWidget* createItemWidget(const ItemIndex& index, int32_t column, QZWidget* existing,
                               ItemSourceViewer* viewer, int32_t* span) override;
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
