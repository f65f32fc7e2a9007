// The memory log sink's item source (rows appended and reset as the sink drains and clears, colourised
// rows by level) and the log view's search (match count, current match wrapping both ways, match case).
#include "qz/widgets/listviews/QZLogWidget.h"

#include "jx/Hash.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/models/tests/ModelTestSupport.h"
#include "qz/reflection/WidgetClasses.h"
#include "qz/widgets/QZEditField.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZTextArea.h"
#include "qz/widgets/QZToggleContainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// A memory sink drained by hand.
class HandDrainedLogSink : public LogSinkMemory {
public:
    HandDrainedLogSink() : LogSinkMemory(nullptr, LogLevel::Trace) {}
    // Only queues the record; rows appear at the next drain(), which lets a test add several
    // records and see them arrive as one insertion.
    void add(int32_t level, const char* text) {
        LogRecord record;
        record.level = level;
        record.message = jx::ImmutableString::fromView(text);
        write(record);
    }

protected:
    void postDrainMessage() override {}
};

class LogWidgetParts : public ToolkitFixture {
protected:
    // Walks from the first child by nextSibling() until an index is not valid, so it checks the
    // sibling chain independently of childCount(). Texts are joined by commas, and no rows give an
    // empty string.
    std::string rowTexts(ItemSourceMemLogSink& source) {
        std::string out;
        for (ItemIndex at = source.firstChild({}); at.isValid(); at = source.nextSibling(at))
            out += (out.empty() ? "" : ",") + std::string(ItemSource::itemText(at, 0).view());
        return out;
    }
    // Returns the recorded events joined by spaces and empties the trace, so each check sees just
    // what happened since the last one.
    std::string takeTrace() {
        std::string out;
        for (const std::string& t : trace)
            out += (out.empty() ? "" : " ") + t;
        trace.clear();
        return out;
    }
    // Written by the RecordingViewer through the pointer it is given.
    std::vector<std::string> trace;
};

TEST_F(LogWidgetParts, AppendedRowsAndResetsReachTheViewer) {
    HandDrainedLogSink sink;
    ItemSourceMemLogSink source;
    EXPECT_EQ(source.childCount({}), 0);
    EXPECT_FALSE(source.firstChild({}).isValid());
    RecordingViewer viewer("v", &trace);
    viewer.setSource(&source);
    // Drops whatever attaching the source to the viewer recorded, so the next trace starts from
    // the sink.
    trace.clear();
    // This record is drained before the sink is attached, so it must arrive with the reset and not
    // as an insertion.
    sink.add(LogLevel::Info, "one");
    sink.drain();
    source.setMemorySink(&sink);
    EXPECT_EQ(takeTrace(), "v:ResetBegin v:ResetEnd");
    EXPECT_EQ(rowTexts(source), "one");
    struct Step {
        std::vector<const char*> added;
        bool clear;
        const char* trace;
        const char* rows;
    };
    // In the trace, root[1:2] means two rows inserted from row 1 on. Records drained together make
    // one insertion, a clear makes a reset, and the first record after the clear is row 0 again.
    // The steps build on each other, so their order matters.
    const Step steps[] = {
        {{"two", "three"}, false, "v:InsertBegin(root[1:2]) v:InsertEnd(root[1:2])", "one,two,three"},
        {{"four"}, false, "v:InsertBegin(root[3:1]) v:InsertEnd(root[3:1])", "one,two,three,four"},
        {{}, true, "v:ResetBegin v:ResetEnd", ""},
        {{"again"}, false, "v:InsertBegin(root[0:1]) v:InsertEnd(root[0:1])", "again"},
    };
    for (const Step& s : steps) {
        for (const char* text : s.added)
            sink.add(LogLevel::Info, text);
        if (s.clear) sink.clear();
        sink.drain();
        EXPECT_EQ(takeTrace(), s.trace);
        EXPECT_EQ(rowTexts(source), s.rows);
        EXPECT_EQ(source.rowCount(), source.childCount({}));
    }
    // Only "again" is left, so row 1 does not exist, and the one row has no value in column 1.
    EXPECT_FALSE(source.child(1, {}).isValid());
    EXPECT_TRUE(source.value(source.child(0, {}), 1).isNull());
    // Without a sink the source has no rows, although the sink still holds its record.
    source.setMemorySink(nullptr);
    EXPECT_EQ(source.childCount({}), 0);
    viewer.setSource(nullptr);
}

TEST_F(LogWidgetParts, ColorizedRowsShowTheLevelsColours) {
    HandDrainedLogSink sink;
    struct Case {
        int32_t level;
        bool colour;
        uint32_t rgba;
        bool bold;
    };
    // One case per level, in row order. Colours keep alpha in the top byte and red in the lowest,
    // so 0xff0000aa is an opaque dark red for errors. Info has no colour of its own, and only
    // errors are bold.
    const Case cases[] = {{LogLevel::Trace, true, 0xff555555u, false},
                          {LogLevel::Debug, true, 0xffaaaaaau, false},
                          {LogLevel::Info, false, 0, false},
                          {LogLevel::Warning, true, 0xff00aaaau, false},
                          {LogLevel::Error, true, 0xff0000aau, true}};
    for (const Case& c : cases)
        sink.add(c.level, "message");
    sink.drain();
    ItemSourceMemLogSink source;
    source.setMemorySink(&sink);
    // The same rows are built with colours off and then on; widgets are created anew each time,
    // after the setting has changed.
    for (bool colorize : {false, true}) {
        source.setColorize(colorize);
        for (int32_t row = 0; row < 5; ++row) {
            const Case& c = cases[row];
            // The widget is created without a parent, so the test owns it and deletes it at the
            // end of each round.
            std::unique_ptr<QZWidget> w(
                source.createItemWidget(source.child(row, {}), 0, nullptr, nullptr, nullptr));
            auto* area = typedCast<QZTextArea>(w.get());
            ASSERT_NE(area, nullptr);
            EXPECT_TRUE(area->isWrap());
            EXPECT_TRUE(area->isSqueezable());
            EXPECT_FALSE(area->getFlags() & WidgetFlags::Focusable);
            // The text reads the same in both modes: with colours on, the escape codes turn into
            // style runs and do not show up here.
            EXPECT_EQ(std::string(area->text()), "message") << row;
            if (!colorize) {
                EXPECT_EQ(area->getTextFormat(), TextFormatType::None);
                continue;
            }
            EXPECT_EQ(area->getTextFormat(), TextFormatType::Ansi);
            ASSERT_FALSE(area->styleRuns().empty()) << row;
            const StyleRun& run = area->styleRuns().front();
            EXPECT_EQ(run.hasColour != 0, c.colour) << row;
            if (c.colour) {
                // The colour value is compared only where the level sets one; for Info the run
                // just has to say that it has none.
                EXPECT_EQ(run.colour, c.rgba) << row;
            }
            EXPECT_EQ(run.bold != 0, c.bold) << row;
        }
    }
    // A row past the last record gets no widget.
    EXPECT_EQ(source.createItemWidget(source.child(9, {}), 0, nullptr, nullptr, nullptr), nullptr);
}

// Records 0, 2 and 3 contain "error" in some case, and only record 2 has it in lower case. The
// current match can be read as an index among the matches or as a record number, and both are used
// here.
TEST_F(LogWidgetParts, SearchCountsMatchesAndWrapsBothWays) {
    HandDrainedLogSink sink;
    for (const char* text : {"Error one", "fine", "error two", "ERROR three", "done"})
        sink.add(LogLevel::Info, text);
    sink.drain();
    QZLogWidget view;
    view.setMemorySink(&sink);
    view.setSearch("nothing", false);
    // No match leaves the index at -1, and stepping then reports failure.
    EXPECT_EQ(view.getMatchCount(), 0);
    EXPECT_EQ(view.getCurrentMatchIndex(), -1);
    EXPECT_FALSE(view.findNext());
    view.setSearch("error", false);
    EXPECT_EQ(view.getMatchCount(), 3);
    EXPECT_EQ(view.getCurrentMatchRecord(), 0);
    // The new search already stands on record 0, so stepping goes to 2, then 3, wraps to 0 and
    // ends on 2.
    const int32_t forward[] = {2, 3, 0, 2};
    for (int32_t record : forward) {
        EXPECT_TRUE(view.findNext());
        EXPECT_EQ(view.getCurrentMatchRecord(), record);
    }
    // Starts from record 2, where the forward steps ended: back to 0, wrapped to the last match in
    // 3, then 2 and 0.
    const int32_t backward[] = {0, 3, 2, 0};
    for (int32_t record : backward) {
        EXPECT_TRUE(view.findPrevious());
        EXPECT_EQ(view.getCurrentMatchRecord(), record);
    }
    view.setSearch("error", true);
    EXPECT_EQ(view.getMatchCount(), 1);
    EXPECT_EQ(view.getCurrentMatchRecord(), 2);
    view.clearSearch();
    EXPECT_EQ(view.getMatchCount(), 0);
    EXPECT_EQ(view.getCurrentMatchIndex(), -1);
}

// The find bar over a log view of five records, built from the shared resource text through the reader.
class LogSearchBar : public ToolkitFixture {
protected:
    void SetUp() override {
        // Set before the base SetUp() runs, and before the search box looks up widget classes to
        // build its children.
        toolkitContext()->registerWidgetClasses = &registerBuiltinWidgetClasses;
        ToolkitFixture::SetUp();
        for (const char* text : {"Error one", "fine", "error two", "ERROR three", "done"})
            sink.add(LogLevel::Info, text);
        sink.drain();
        view = new QZLogWidget;
        mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setRect({0, 0, 500, 300});
        view->setMemorySink(&sink);
        // The box is given the view it searches and is then inserted as that view's child, which
        // is why TearDown() deletes the view alone.
        bar = new QZLogWidgetSearchBox(view);
        view->insertChildRelative(bar, ChildRelation::Before, nullptr, 0);
        bar->setRect({0, 0, 500, 40});
    }
    void TearDown() override {
        delete view;
        ToolkitFixture::TearDown();
    }
    QZWidget* child(const char* id) { return bar->findByID(jx::hashId(id), nullptr); }
    std::string badge() const { return std::string(bar->getCountLabel()->getText().view()); }
    // Puts the text in the field first and then sends the Changed event by hand, because the event
    // carries no text and the bar has to read it from the field.
    void query(const char* text) {
        bar->getFindField()->setText(jx::ImmutableString::fromView(text));
        WidgetEvent changed(EventType::Changed);
        dispatchEvent(bar->getFindField(), changed);
    }
    void clickOn(const char* id) {
        WidgetEvent click(EventType::Click);
        dispatchEvent(child(id), click);
    }
    // Sends Enter to the find field as a key press. No modifier steps forward, Shift steps back,
    // and Ctrl must leave the match where it is.
    void enter(uint32_t modifiers) {
        WidgetEvent key(EventType::KeyDown);
        key.specialKey = KeyCode::Enter;
        key.modifiers = modifiers;
        dispatchEvent(bar->getFindField(), key);
    }

    HandDrainedLogSink sink;
    QZLogWidget* view = nullptr;
    QZLogWidgetSearchBox* bar = nullptr;
};

TEST_F(LogSearchBar, BuildsItsChildrenFromTheSharedResourceText) {
    ASSERT_NE(bar->getToggle(), nullptr);
    ASSERT_NE(bar->getFindField(), nullptr);
    ASSERT_NE(bar->getCountLabel(), nullptr);
    for (const char* id : {"layout", "match_case", "prev", "next", "close"})
        EXPECT_NE(child(id), nullptr) << id;
    // Before any query the badge reads "No Results"; a query that finds nothing reads "None"
    // instead.
    EXPECT_EQ(badge(), "No Results");
    EXPECT_TRUE(bar->getFlags() & WidgetFlags::IgnoreDirectInput);
    EXPECT_EQ(std::string(bar->getFindField()->getPlaceholder().view()), "Find");
    // The badge sits in a box inside the field's inner layout.
    EXPECT_EQ(bar->getCountLabel()->getParent()->getParent(), &bar->getFindField()->getInnerLayout());
    const jx::Vec2T<int32_t> size = bar->getLayoutSize();
    EXPECT_GT(size.x, 0);
    EXPECT_GT(size.y, 0);
}

TEST_F(LogSearchBar, StepsThroughMatchesWithButtonsAndEnter) {
    struct Step {
        const char* name;
        std::function<void()> act;
        const char* badge;
        int32_t record; // the view's current record
    };
    // Each step starts from the state the previous one left. The badge counts matches from 1 while
    // the record is the row in the log, so "3 of 3" goes with record 3 and "2 of 3" with record 2,
    // record 1 having no match.
    const Step steps[] = {
        {"nothing matches", [&] { query("nothing"); }, "None", -1},
        {"first match", [&] { query("error"); }, "1 of 3", 0},
        {"enter", [&] { enter(0); }, "2 of 3", 2},
        {"next button", [&] { clickOn("next"); }, "3 of 3", 3},
        {"enter wraps to the first", [&] { enter(0); }, "1 of 3", 0},
        {"shift enter wraps to the last", [&] { enter(KeyModifier::Shift); }, "3 of 3", 3},
        {"previous button", [&] { clickOn("prev"); }, "2 of 3", 2},
        {"ctrl enter does nothing", [&] { enter(KeyModifier::Ctrl); }, "2 of 3", 2},
        {"match case on",
         [&] {
             // The value is changed first and the event sent after it, as the bar compares the
             // button's value with the state it stored. Only "error two" then matches, which gives
             // "1 of 1" at record 2.
             bar->findByID(jx::hashId("match_case"), nullptr)->setValue(1);
             WidgetEvent changed(EventType::Changed);
             dispatchEvent(child("match_case"), changed);
         },
         "1 of 1", 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(badge(), s.badge);
        EXPECT_EQ(view->getCurrentMatchRecord(), s.record);
    }
    EXPECT_TRUE(bar->getMatchCase());
}

TEST_F(LogSearchBar, MatchCaseToTheSameStateDoesNotSearchAgain) {
    query("error");
    // Moves off the first match on purpose: a repeated search would jump back to "1 of 3" and show
    // itself.
    clickOn("next");
    ASSERT_EQ(badge(), "2 of 3");
    // The button still reads off, as the bar stored: no new search, the current match stays.
    WidgetEvent changed(EventType::Changed);
    dispatchEvent(child("match_case"), changed);
    EXPECT_EQ(badge(), "2 of 3");
    EXPECT_EQ(view->getCurrentMatchIndex(), 1);
    EXPECT_FALSE(bar->getMatchCase());
}

TEST_F(LogSearchBar, ShowCloseAndTheBadgeFollowingTheView) {
    query("error");
    // Hiding drops the matches but the query stays in the field, so showing the bar again finds
    // the three matches without new input and starts at the first.
    bar->show(false);
    EXPECT_EQ(bar->getToggle()->getValue(), 0);
    EXPECT_EQ(view->getMatchCount(), 0);
    bar->show(true);
    EXPECT_EQ(bar->getToggle()->getValue(), 1);
    EXPECT_EQ(view->getMatchCount(), 3);
    EXPECT_EQ(badge(), "1 of 3");
    // A change of the view's search shows at the bar's next layout.
    view->findNext();
    // The view has moved on but the badge still shows the old position, as nothing has laid out
    // the bar yet.
    EXPECT_EQ(badge(), "1 of 3");
    bar->onLayout({0, 0, 500, 40, 0, 0}, false, false);
    EXPECT_EQ(badge(), "2 of 3");
    // The close shortcut and the close button both close and clear.
    for (int i = 0; i < 2; ++i) {
        bar->show(true);
        if (i == 0) {
            WidgetEvent shortcut(EventType::Shortcut);
            shortcut.id = jx::hashId("close");
            EXPECT_TRUE(dispatchEvent(bar, shortcut));
        } else {
            clickOn("close");
        }
        EXPECT_EQ(bar->getToggle()->getValue(), 0);
        EXPECT_EQ(view->getMatchCount(), 0);
    }
}

} // namespace
} // namespace qz::testing
