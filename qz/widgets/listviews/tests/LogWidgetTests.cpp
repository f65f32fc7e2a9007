// The log view on the headless backend: records at the bottom with the view following them, ctrl+wheel
// zoom and its limits, the settings rebuilding and reflowing rows, select-all and a fifty-record selection
// whose rows were recycled copied to the platform clipboard (the system's under Windows), the context
// menu, the find bar as a child, match highlights in the rows on screen and scrolling to a match.
#include "qz/widgets/listviews/QZLogWidget.h"

#include "jx/Hash.h"
#include "qz/core/Clipboard.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/models/MenuItemSource.h"
#include "qz/reflection/WidgetClasses.h"
#include "qz/widgets/QZTextArea.h"
#include "qz/widgets/QZToggleContainer.h"
#include "qz/widgets/menus/TextContextMenus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// A sink whose records wait until drainNow() is called. The posted drain message is dropped, so no
// rows arrive at a moment the test did not choose.
class FilledLogSink : public LogSinkMemory {
public:
    FilledLogSink() : LogSinkMemory(nullptr, LogLevel::Trace) {}
    void add(std::string_view text, int32_t level = LogLevel::Info) {
        LogRecord record;
        record.level = level;
        record.message = jx::ImmutableString::fromView(text);
        write(record);
    }
    void drainNow() { drain(); }

protected:
    void postDrainMessage() override {}
};

class LogWidgetTest : public ToolkitFixture {
protected:
    void SetUp() override {
        toolkitContext()->registerWidgetClasses = &registerBuiltinWidgetClasses;
        ToolkitFixture::SetUp();
        view = new QZLogWidget;
        mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        // The size is fixed because the tests rely on a few hundred records not fitting on screen.
        view->setRect({0, 0, 400, 300});
        view->setMemorySink(&sink);
    }
    void TearDown() override {
        // Retires the view and settles the toolkit before the base fixture goes, while the sink, a
        // member of this fixture, still exists.
        if (view) QZWidget::die(view);
        settle();
        ToolkitFixture::TearDown();
    }
    // Records "record <i> of the log" from the current count on.
    void addRecords(int n) {
        // Numbers come from texts.size(), so a record's number equals its row only while every
        // record given to the sink is also in texts.
        for (int i = 0; i < n; ++i) {
            texts.push_back("record " + std::to_string(texts.size()) + " of the log");
            sink.add(texts.back());
        }
        sink.drainNow();
    }
    void layout() {
        view->invalidate(3, true);
        settle(16);
    }
    // A failed assertion here leaves only this helper, not the calling test, which goes on with
    // its own checks. The layout afterwards gives the record its row.
    void scrollTo(int32_t record) {
        ASSERT_TRUE(view->scrollItemIntoView(view->getItemSource().child(record, {}), 0, 0));
        layout();
    }
    void shortcut(const char* id) {
        WidgetEvent e(EventType::Shortcut);
        e.id = jx::hashId(id);
        e.target = view;
        dispatchEvent(view, e);
    }
    bool wheel(float deltaY, uint32_t modifiers) {
        WidgetEvent e(EventType::Wheel);
        e.deltaY = deltaY;
        e.modifiers = modifiers;
        e.source = 1;
        e.target = view;
        return dispatchEvent(view, e);
    }
    // Both ends are included, and lines are joined with no newline after the last, the form in
    // which the view copies whole records.
    std::string joined(size_t first, size_t last) const {
        std::string out;
        for (size_t i = first; i <= last; ++i)
            out += (i == first ? "" : "\n") + texts[i];
        return out;
    }
    // Tells three states apart: "no row" when the record has no text area at present, "-" when its
    // row has no selection, and otherwise the range, such as "3-21".
    std::string selectionOf(int32_t record) {
        QZTextArea* area = view->textAreaOfRecord(record);
        if (!area) return "no row";
        int32_t from = -1, to = -1;
        if (!area->getSelection(from, to)) return "-";
        return std::to_string(from) + "-" + std::to_string(to);
    }

    FilledLogSink sink;
    // Mirrors the records of the sink by row and serves as the expected text.
    std::vector<std::string> texts;
    QZLogWidget* view = nullptr;
};

TEST_F(LogWidgetTest, RecordsAppearAtTheBottomAndTheViewFollowsThem) {
    addRecords(200);
    layout();
    EXPECT_EQ(view->getLastRowOnScreen(), 199);
    QZTextArea* last = view->textAreaOfRecord(199);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->getText().view(), texts[199]);
    // The last row must end within the view and start in its lower half, which shows that the
    // records sit at the bottom and not merely somewhere on screen.
    const jx::RectT<int32_t> box = last->getRectInAncestor(view, false);
    EXPECT_LE(box.y + box.h, view->getPaddingRect().y + view->getPaddingRect().h);
    EXPECT_GT(box.y, view->getPaddingRect().h / 2);

    // The view was at the end, so 25 more records move the last row on screen from 199 to 224
    // without any scroll request.
    addRecords(25);
    layout();
    EXPECT_EQ(view->getLastRowOnScreen(), 224);
    ASSERT_NE(view->textAreaOfRecord(224), nullptr);
    EXPECT_EQ(view->textAreaOfRecord(224)->getText().view(), texts[224]);
}

TEST_F(LogWidgetTest, CtrlWheelZoomsWithinItsLimits) {
    addRecords(20);
    layout();
    ASSERT_NE(view->textAreaOfRecord(19), nullptr);
    // Font size at zoom 1, the base for the comparison after zooming.
    const float pixelsBefore = view->textAreaOfRecord(19)->resolvedFont.sizePixels();
    ASSERT_GT(pixelsBefore, 0.0f);
    // One notch of 24 units halves or doubles the zoom.
    struct Case {
        const char* name;
        float delta;
        float zoom;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The zoom is multiplied by 2 to the power of -delta/24 and held between 0.125 and 8. A delta
    // of -24 takes 1 to 2, and -2400 would go far beyond 8 and stops there. Each case starts from
    // the zoom the previous one left, so the order matters; a delta that is not a number leaves
    // 0.125 as it was.
    const Case cases[] = {
        {"double", -24.0f, 2.0f},        {"to the top", -2400.0f, 8.0f}, {"stays at the top", -24.0f, 8.0f},
        {"to the bottom", 1e9f, 0.125f}, {"infinite up", -inf, 8.0f},    {"infinite down", inf, 0.125f},
        {"not a number", nan, 0.125f},   {"halve from 1", 24.0f, 0.5f},
    };
    for (const Case& c : cases) {
        if (std::string_view(c.name) == "halve from 1") {
            // Goes from 0.125 back to 1: log2(0.125) is -3, so the delta is -72, three doublings.
            wheel(24.0f * std::log2(0.125f), KeyModifier::Ctrl);
            ASSERT_FLOAT_EQ(view->getFontZoom(), 1.0f);
        }
        // The wheel event counts as handled even when the zoom is already at its limit.
        EXPECT_TRUE(wheel(c.delta, KeyModifier::Ctrl)) << c.name;
        EXPECT_FLOAT_EQ(view->getFontZoom(), c.zoom) << c.name;
    }
    // Zoomed rows are laid out with the larger font.
    wheel(-48.0f, KeyModifier::Ctrl);
    ASSERT_FLOAT_EQ(view->getFontZoom(), 2.0f);
    layout();
    ASSERT_NE(view->textAreaOfRecord(19), nullptr);
    EXPECT_NEAR(view->textAreaOfRecord(19)->resolvedFont.sizePixels(), 2.0f * pixelsBefore, 0.25f);

    // Without "wheel-zoom", or with another modifier, the wheel leaves the zoom alone.
    wheel(-24.0f, KeyModifier::Ctrl | KeyModifier::Shift);
    EXPECT_FLOAT_EQ(view->getFontZoom(), 2.0f);
    view->setWheelZoom(false);
    wheel(-24.0f, KeyModifier::Ctrl);
    EXPECT_FLOAT_EQ(view->getFontZoom(), 2.0f);
}

TEST_F(LogWidgetTest, SettingsRebuildAndReflowTheExistingRows) {
    sink.add("plain");
    sink.add("broken", LogLevel::Error);
    const std::string long_(300, 'w');
    // Two words of 300 letters each are far wider than the 400 pixel view, so the record needs
    // more than one line while wrapping is on.
    sink.add(long_ + " " + long_);
    sink.drainNow();
    layout();
    QZTextArea* error = view->textAreaOfRecord(1);
    QZTextArea* wide = view->textAreaOfRecord(2);
    ASSERT_NE(error, nullptr);
    ASSERT_NE(wide, nullptr);
    // getText() keeps the escape codes around an error, here bold red and a reset at the end.
    EXPECT_EQ(error->getText().view(), "\x1b[31;1mbroken\x1b[0m");
    EXPECT_EQ(error->getTextFormat(), TextFormatType::Ansi);
    EXPECT_TRUE(wide->isWrap());
    EXPECT_GT(wide->rowCount(), 1);

    // Switched on first, so that the false read below can only come from the view passing its
    // setting on.
    sink.setColored(true);
    view->setColorize(false);
    EXPECT_FALSE(sink.colored()) << "the attached sink follows the setting";
    layout();
    // The text areas are looked up again after each change, as rows may be rebuilt and earlier
    // pointers must not be used.
    ASSERT_NE(view->textAreaOfRecord(1), nullptr);
    EXPECT_EQ(view->textAreaOfRecord(1)->getText().view(), "broken");
    EXPECT_EQ(view->textAreaOfRecord(1)->getTextFormat(), TextFormatType::None);

    view->setColorize(true);
    EXPECT_TRUE(sink.colored());
    view->setColorize(false);
    layout();

    view->setWordWrap(false);
    // The wrap flags change at once, before any layout; the line count is checked only after the
    // next layout.
    wide = view->textAreaOfRecord(2);
    ASSERT_NE(wide, nullptr);
    EXPECT_FALSE(wide->isWrap());
    EXPECT_FALSE(wide->isSqueezable());
    layout();
    EXPECT_EQ(view->textAreaOfRecord(2)->rowCount(), 1);
}

TEST_F(LogWidgetTest, SelectAllCopiesEveryRecordToTheClipboard) {
    addRecords(300);
    layout();
    platform::setClipboardText(jx::ImmutableString::fromLiteral("before"));
    shortcut("selectall");
    // Only rows on screen can show the selection, and the last record shows it over its full
    // length. The copy below must still include the records that have no row.
    EXPECT_EQ(selectionOf(299), "0-" + std::to_string(texts[299].size()));
    shortcut("copy");
    EXPECT_EQ(platform::clipboardText().view(), joined(0, 299));

    // No records: nothing is selected and the clipboard keeps what it had.
    FilledLogSink empty;
    view->setMemorySink(&empty);
    layout();
    platform::setClipboardText(jx::ImmutableString::fromLiteral("kept"));
    shortcut("selectall");
    shortcut("copy");
    EXPECT_EQ(platform::clipboardText().view(), "kept");
    view->setMemorySink(&sink);
}

TEST_F(LogWidgetTest, AFiftyRecordSelectionWhoseRowsWereRecycledCopiesTheExactSpan) {
    addRecords(1000);
    layout();
    struct Case {
        const char* name;
        int32_t anchorRecord, anchorOffset, focusRecord, focusOffset;
    };
    // The first two cases mark the same span from opposite ends. In the third, offset 1000 lies
    // past the 21 bytes of "record 450 of the log" and must be cut to its end.
    const Case cases[] = {
        {"forwards", 400, 3, 450, 5},
        {"backwards", 450, 5, 400, 3},
        {"to the end of the last", 400, 0, 450, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the selection of the previous case before a new anchor is set.
        view->clearSelection();
        scrollTo(c.anchorRecord);
        QZTextArea* anchor = view->textAreaOfRecord(c.anchorRecord);
        ASSERT_NE(anchor, nullptr);
        view->setAnchor(-1, anchor, c.anchorOffset, c.anchorOffset);
        scrollTo(c.focusRecord);
        QZTextArea* focus = view->textAreaOfRecord(c.focusRecord);
        ASSERT_NE(focus, nullptr);
        // Makes sure that the anchor's row is really gone by the time the focus is set, as
        // otherwise the case would not test a recycled end.
        ASSERT_EQ(view->textAreaOfRecord(c.anchorRecord), nullptr) << "the anchor's row is still there";
        view->setSelectionFocus(-1, focus, c.focusOffset);
        // Far away: both ends' rows are recycled for other records.
        scrollTo(10);
        EXPECT_EQ(view->textAreaOfRecord(c.anchorRecord), nullptr);
        EXPECT_EQ(view->textAreaOfRecord(c.focusRecord), nullptr);
        // With both rows recycled, the ends are held by the view's own proxies, and the row now
        // showing record 10 must not inherit a selection.
        EXPECT_EQ(view->getAnchorSource(), &view->getAnchorProxy());
        EXPECT_EQ(view->getFocusSource(), &view->getFocusProxy());
        EXPECT_EQ(selectionOf(10), "-");

        // Puts the two ends in log order. For the backwards case record 400 is first, with offset
        // 3 from the focus, and record 450 is last, with offset 5 from the anchor.
        const bool forwards = c.anchorRecord < c.focusRecord;
        const int32_t first = forwards ? c.anchorRecord : c.focusRecord;
        const int32_t last = forwards ? c.focusRecord : c.anchorRecord;
        const size_t from = size_t(forwards ? c.anchorOffset : c.focusOffset);
        const size_t to =
            std::min(size_t(forwards ? c.focusOffset : c.anchorOffset), texts[size_t(last)].size());
        // The tail of the first record, the 49 whole records between, and the head of the last,
        // joined by newlines.
        const std::string expected = texts[size_t(first)].substr(from) + "\n" +
                                     joined(size_t(first) + 1, size_t(last) - 1) + "\n" +
                                     texts[size_t(last)].substr(0, to);
        shortcut("copy");
        EXPECT_EQ(platform::clipboardText().view(), expected);

        // Coming back, the rows take their parts again: the first from its offset, the ones between whole.
        scrollTo(first);
        EXPECT_EQ(selectionOf(first),
                  std::to_string(from) + "-" + std::to_string(texts[size_t(first)].size()));
        EXPECT_EQ(selectionOf(first + 1), "0-" + std::to_string(texts[size_t(first) + 1].size()));
        EXPECT_EQ(selectionOf(first - 1), "-");
    }
}

TEST_F(LogWidgetTest, TheContextMenuOffersCopyASeparatorAndSelectAll) {
    // Installed before the ContextMenu event is sent, since the checks below read the shared menu
    // for text areas.
    installTextContextMenus();
    addRecords(3);
    layout();
    WidgetEvent e(EventType::ContextMenu);
    e.target = view;
    e.x = 20;
    e.y = 20;
    EXPECT_TRUE(dispatchEvent(view, e));
    MenuItemSource& menu = textContextMenuSource(*ui, TextMenuKind::TextArea);
    const ItemIndex root = menu.rootIndex();
    ASSERT_EQ(menu.childCount(root), 3);
    EXPECT_EQ(menu.findChildById(jx::hashId("copy")).row, 0);
    EXPECT_EQ(ItemSource::itemText(menu.child(1, root), 0).view(), "-");
    EXPECT_EQ(menu.findChildById(jx::hashId("selectall")).row, 2);

    // Choosing an item of the menu runs it on the view: the Click comes from the menu, "popupmenu".
    QZWidget menuWindow;
    menuWindow.id = jx::hashId("popupmenu");
    WidgetEvent choice(EventType::Click);
    choice.target = &menuWindow;
    choice.id = jx::hashId("selectall");
    // Select all must run before copy, as copy takes whatever is selected at that moment.
    EXPECT_TRUE(view->onEvent(choice));
    choice.id = jx::hashId("copy");
    EXPECT_TRUE(view->onEvent(choice));
    EXPECT_EQ(platform::clipboardText().view(), joined(0, 2));
}

TEST_F(LogWidgetTest, FindOpensTheBarAtTheTopAndCloseShutsIt) {
    addRecords(50);
    layout();
    QZLogWidgetSearchBox* bar = view->getSearchBox();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getParent(), view);
    // The bar exists from the start but is not shown: its visibility reads 2 while closed and 0
    // once opened.
    EXPECT_EQ(bar->getVisibility(), 2u);
    shortcut("find");
    layout();
    EXPECT_EQ(bar->getVisibility(), 0u);
    ASSERT_NE(bar->getToggle(), nullptr);
    EXPECT_EQ(bar->getToggle()->getValue(), 1);
    // Once open, the bar starts at the top left of the padding rectangle and takes its full width.
    const jx::RectT<int32_t> inner = view->getPaddingRect();
    EXPECT_EQ(bar->getRect().x, inner.x);
    EXPECT_EQ(bar->getRect().y, inner.y);
    EXPECT_EQ(bar->getRect().w, inner.w);
    EXPECT_GT(bar->getRect().h, 0);
    shortcut("close");
    EXPECT_EQ(bar->getToggle()->getValue(), 0);
}

TEST_F(LogWidgetTest, MatchesAreHighlightedInTheRowsOnScreen) {
    for (const char* text : {"ab ab", "none", "xab", "ab"}) {
        texts.push_back(text);
        sink.add(text);
    }
    sink.drainNow();
    layout();
    view->setSearch("ab", true);
    layout();
    // {record, spans as "start-end/style"}: the first match is current and in the second style.
    const auto spansOf = [this](int32_t record) {
        std::string out;
        QZTextArea* area = view->textAreaOfRecord(record);
        if (!area) return std::string("no row");
        for (const HighlightSpan& s : area->getContextHighlight().getSpans())
            out += (out.empty() ? "" : " ") + std::to_string(s.start) + "-" + std::to_string(s.end) + "/" +
                   std::to_string(s.style);
        return out;
    };
    struct Step {
        const char* name;
        std::vector<std::string> spans;
    };
    // Style 1 marks the current match and 0 the others. The matches run in reading order, so the
    // first "next" stays in record 0 and moves from 0-2 to 3-5, and the second skips record 1,
    // which has none, to 1-3 in "xab".
    const Step steps[] = {
        {"query", {"0-2/1 3-5/0", "", "1-3/0", "0-2/0"}},
        {"next", {"0-2/0 3-5/1", "", "1-3/0", "0-2/0"}},
        {"next", {"0-2/0 3-5/0", "", "1-3/1", "0-2/0"}},
    };
    for (const Step& s : steps) {
        // The first step checks the state straight after the search; only the later ones move on.
        if (std::string_view(s.name) == "next") view->findNext();
        layout();
        for (int32_t r = 0; r < 4; ++r)
            EXPECT_EQ(spansOf(r), s.spans[size_t(r)]) << s.name << " record " << r;
    }
    view->clearSearch();
    layout();
    for (int32_t r = 0; r < 4; ++r)
        EXPECT_EQ(spansOf(r), "") << r;
}

// The match is record 1000, with 500 records after it. The view follows the end of the log, so the
// match has no row until the search scrolls to it.
TEST_F(LogWidgetTest, ASearchScrollsTheFirstMatchIntoViewBelowTheBar) {
    addRecords(1000);
    sink.add("the needle");
    sink.drainNow();
    // Keeps texts in step with the sink, so that the next records are numbered from 1001, their
    // true rows.
    texts.push_back("the needle");
    addRecords(500);
    layout();
    ASSERT_EQ(view->textAreaOfRecord(1000), nullptr);
    shortcut("find");
    layout();
    view->setSearch("needle", true);
    // The scroll may need several layouts to settle; the limit of eight keeps a scroll that never
    // ends from hanging the test.
    for (int i = 0; i < 8 && view->isScrollPending(); ++i)
        layout();
    EXPECT_FALSE(view->isScrollPending());
    QZTextArea* area = view->textAreaOfRecord(1000);
    ASSERT_NE(area, nullptr);
    const jx::RectT<int32_t> box = area->getRectInAncestor(view, false);
    const jx::RectT<int32_t> inner = view->getPaddingRect();
    // The bar covers the top of the view, so the match must start below it, and its first line
    // must lie fully on screen.
    EXPECT_GE(box.y, inner.y + view->getSearchBox()->getRect().h);
    EXPECT_LE(box.y + area->lineHeight(), inner.y + inner.h);
    EXPECT_TRUE(view->revealMatchLine({1000, 4}));
    // A record that does not exist has nothing to reveal.
    EXPECT_TRUE(view->revealMatchLine({5000, 0}));
}

TEST_F(LogWidgetTest, AOneMebibyteRecordAndAClearedLogEndQuietly) {
    addRecords(10);
    const std::string huge(1 << 20, 'm');
    sink.add(huge);
    sink.drainNow();
    texts.push_back(huge);
    layout();
    view->setSearch("mm", true);
    layout();
    // Matches do not overlap: 1,048,576 letters give 524,288 pairs.
    EXPECT_EQ(view->getMatchCount(), int32_t(huge.size() / 2));
    // Leaves a selection over records that the clear then takes away; the copy below runs with
    // nothing left to read.
    shortcut("selectall");
    sink.clear();
    layout();
    EXPECT_EQ(view->getRecordCount(), 0);
    EXPECT_EQ(view->getMatchCount(), 0);
    shortcut("copy");
    // With no records there is no last row, reported as -1.
    EXPECT_EQ(view->getLastRowOnScreen(), -1);
}

} // namespace
} // namespace qz::testing
