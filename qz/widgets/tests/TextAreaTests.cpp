// The text area widget with the fixed-metrics font (10 px a character, 20 px a row): settings, preferred
// size, rows, hit tests, mouse selection and its word classes, commands, and markup through setText.
#include "EditFieldFixture.h"

#include "jx/Hash.h"
#include "qz/core/WidgetListener.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextMeasure.h"
#include "qz/widgets/QZScrollContainer.h"
#include "qz/widgets/QZTextArea.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qz::testing {
namespace {

// Counts the "selection" events dispatched to the area.
class TextAreaSelectionNotes : public WidgetListener {
public:
    bool onWidgetEvent(QZWidget* widget, const WidgetEvent& event) override {
        if (event.target == widget && event.type == EventType::Custom && event.id == jx::hashId("selection"))
            ++count;
        return false;
    }
    int count = 0;
};

class TextAreas : public EditFieldFixture {
protected:
    QZTextArea* area(const char* text, jx::RectT<int32_t> r = {0, 0, 300, 200}) {
        QZTextArea* a = place(new QZTextArea, "area", r);
        a->setFont(mono);
        a->setText(jx::ImmutableString::fromView(text));
        settle();
        return a;
    }
    // A press with a click count straight to the area, in its own coordinates.
    static void press(QZTextArea* a, int32_t x, int32_t y, int32_t count = 1, uint32_t modifiers = 0) {
        WidgetEvent event(EventType::MouseDown);
        event.x = x, event.y = y, event.count = count, event.button = 1, event.modifiers = modifiers;
        dispatchEvent(a, event);
        WidgetEvent up(EventType::MouseUp);
        up.x = x, up.y = y, up.button = 1;
        dispatchEvent(a, up);
    }
    static void commandTo(QZTextArea* a, const char* id) {
        WidgetEvent event(EventType::Shortcut);
        event.id = jx::hashId(id);
        dispatchEvent(a, event);
    }
    static std::string selectionText(QZTextArea* a) {
        if (a->selectionStart() < 0) return "-";
        return std::to_string(a->selectionStart()) + "-" + std::to_string(a->selectionEnd());
    }
    // The padding origin: offsets in the tests are measured from there.
    static jx::Vec2T<int32_t> origin(QZTextArea* a) { return {a->getPaddingRect().x, a->getPaddingRect().y}; }
};

TEST_F(TextAreas, SettingsClampAndKeepTheirDefaults) {
    QZTextArea* a = area("one\ntwo");
    EXPECT_TRUE(a->isMultiline());
    EXPECT_FALSE(a->isWrap());
    EXPECT_TRUE(a->isTextSelect());
    EXPECT_TRUE(a->isUseSelectArea());
    EXPECT_TRUE(a->isContextHighlight());
    EXPECT_EQ(a->getTextFormat(), TextFormatType::None);
    EXPECT_EQ(a->getValueKind(), 1);
    struct Case {
        float factor;
        float stored;
        int32_t rowHeight;
    };
    const Case cases[] = {{1.0f, 1.0f, 20}, {0.05f, 0.1f, 2}, {500.0f, 100.0f, 2000},
                          {1.5f, 1.5f, 30}, {0.01f, 0.1f, 2}, {0.12f, 0.12f, 2}};
    for (const Case& c : cases) {
        a->setLineHeightFactor(c.factor);
        EXPECT_FLOAT_EQ(a->getLineHeightFactor(), c.stored) << c.factor;
        EXPECT_EQ(a->lineHeight(), c.rowHeight) << c.factor;
    }
    a->setTabSpaces(300);
    EXPECT_EQ(a->getTabSpaces(), 255);
    a->setTabSpaces(-3);
    EXPECT_EQ(a->getTabSpaces(), 0);
}

TEST_F(TextAreas, RowsFollowLinesAndWrapping) {
    struct Case {
        const char* text;
        bool wrap;
        int32_t width;
        int32_t rows;
    };
    const Case cases[] = {
        {"a\nb\n", false, 300, 2},
        {"a\r\nb", false, 300, 2},
        {"a\rb", false, 300, 2},
        {"\n\nx", false, 300, 3},
        {"aaaa bbbb cccc dddd", true, 100, 2},
        {"aaaa bbbb cccc dddd", true, 60, 4},
        {"aaaa bbbb cccc dddd", false, 60, 1},
        {"x", true, 60, 1},
    };
    for (const Case& c : cases) {
        QZTextArea* a = area(c.text);
        // The widths are of the padding rect.
        a->setRect({0, 0, c.width + a->getRect().w - a->getPaddingRect().w, 200});
        a->setWrap(c.wrap);
        settle();
        EXPECT_EQ(a->rowCount(), c.rows)
            << ::testing::PrintToString(std::string(c.text)) << " width " << c.width;
        resetPanel();
    }
}

TEST_F(TextAreas, PreferredSizeOfTextRowsAndWrapping) {
    QZTextArea* a = area("abc\nabcd efgh");
    const jx::RectT<int32_t> r = a->getRect(), pad = a->getPaddingRect();
    const int32_t padW = r.w - pad.w;
    PreferredSize p = a->getPreferredContentSize(packAvailable(30000, 30000));
    // ceil(0.02 px a unit x 9 characters of 500 units + 0.25 x 9 glyphs).
    EXPECT_EQ(p.prefWidth, 93);
    EXPECT_EQ(p.minWidth, 93);
    EXPECT_EQ(p.prefHeight, 40);
    EXPECT_EQ(p.maxHeight, 40);
    EXPECT_EQ(p.dependency, 0u);
    a->setSqueezable(true);
    p = a->getPreferredContentSize(packAvailable(30000, 30000));
    EXPECT_EQ(p.minWidth, 0);
    a->setWrap(true);
    p = a->getPreferredContentSize(packAvailable(50 + padW, 30000));
    EXPECT_EQ(p.prefWidth, 50);
    EXPECT_EQ(p.dependency, 2u);
    EXPECT_EQ(p.prefHeight, 60); // "abcd " and "efgh" on two rows
    a->setText(jx::ImmutableString());
    p = a->getPreferredContentSize(packAvailable(300, 300));
    EXPECT_EQ(p.prefWidth, 0);
    EXPECT_EQ(p.prefHeight, 20);
}

// A text set as a copy of bytes is the area's own (the source may change at once) and shows, measures,
// wraps and hits as a set text does; with a markup format it is parsed.
TEST_F(TextAreas, CopiedTextsAreTheAreasOwnAndActAsSetTexts) {
    struct Case {
        const char* text;
        TextFormatType format;
        const char* shown;
        int32_t rows;
        int32_t width;     // ceil(0.02 px a unit x 500 units a character x widest + 0.25 x its glyphs)
        int32_t secondRow; // the offset that starts the second row
    };
    const Case cases[] = {
        {"one\ntwo\r\nthree", TextFormatType::None, "one\ntwo\r\nthree", 3, 52, 4},
        {"[b]bold[/b]\nx", TextFormatType::Bbcode, "bold\nx", 2, 41, 5},
        {"lone\rcr\n", TextFormatType::None, "lone\rcr\n", 2, 41, 5},
    };
    for (const Case& c : cases) {
        QZTextArea* a = area("an earlier text\nof two lines");
        a->setTextFormat(c.format);
        a->selectAll();
        std::string source = c.text;
        a->setTextCopy(source);
        source.assign(source.size(), '?');
        settle();
        EXPECT_EQ(std::string(a->getText().view()), c.text);
        EXPECT_EQ(std::string(a->text()), c.shown);
        EXPECT_EQ(a->rowCount(), c.rows) << c.text;
        EXPECT_EQ(selectionText(a), "-");
        EXPECT_EQ(a->getPreferredContentSize(packAvailable(30000, 30000)).prefWidth, c.width) << c.text;
        EXPECT_EQ(a->rowOfOffset(c.secondRow - 1), 0) << c.text;
        EXPECT_EQ(a->rowOfOffset(c.secondRow), 1) << c.text;
        const jx::Vec2T<int32_t> o = origin(a);
        EXPECT_EQ(a->hitTestOffset({o.x + 1, o.y + 25}), c.secondRow) << c.text;
        resetPanel();
    }
    // A copy of the area's own bytes (the text they lie in is replaced by them).
    QZTextArea* own = area("first\nsecond line");
    own->setTextCopy(own->text().substr(6));
    settle();
    EXPECT_EQ(std::string(own->text()), "second line");
    EXPECT_EQ(own->rowCount(), 1);
    resetPanel();
    // Wrapped, an empty copy afterwards clears the text.
    QZTextArea* a = area("");
    a->setRect({0, 0, 60 + a->getRect().w - a->getPaddingRect().w, 200});
    a->setWrap(true);
    a->setTextCopy("aaaa bbbb cccc dddd");
    settle();
    EXPECT_EQ(a->rowCount(), 4);
    a->setTextCopy({});
    settle();
    EXPECT_TRUE(a->getText().empty());
    EXPECT_EQ(a->rowCount(), 0);
}

TEST_F(TextAreas, HitTestsAndRowsOfOffsets) {
    QZTextArea* a = area("hello world\nx\xc3\xa9y");
    const jx::Vec2T<int32_t> o = origin(a);
    struct Case {
        int32_t x, y, offset;
    };
    const Case cases[] = {
        {-5, 5, 0},   {0, 5, 0},    {4, 5, 0},    {6, 5, 1},    {15, 5, 1},
        {16, 5, 2},   {109, 5, 11}, {500, 5, 11}, {0, 25, 12},  {11, 25, 13},
        {16, 25, 15}, {24, 25, 15}, {26, 25, 16}, {99, 90, 16}, {5, -30, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a->hitTestOffset({o.x + c.x, o.y + c.y}), c.offset) << c.x << "," << c.y;
    struct RowCase {
        int32_t offset, row;
    };
    const RowCase rows[] = {{0, 0}, {11, 0}, {12, 1}, {16, 1}, {99, 1}, {-1, 0}};
    for (const RowCase& c : rows)
        EXPECT_EQ(a->rowOfOffset(c.offset), c.row) << c.offset;
    a->setText(jx::ImmutableString());
    EXPECT_EQ(a->hitTestOffset({5, 5}), -1);
    EXPECT_EQ(a->rowOfOffset(0), -1);
}

// "line-height" and "tab-spaces" move what the user sees and hits, not only the stored values: rows 30 px
// apart at 1.5, and "b" after a tab stop 4 space cells from the text start (a tab glyph of its own at 0).
TEST_F(TextAreas, LineHeightAndTabSpacesMoveRowsAndTabStops) {
    struct Case {
        float factor;
        int32_t tabs;
        int32_t rowHeight;
        bool tabStop; // "b" starts at the fourth space cell
    };
    const Case cases[] = {
        {1.0f, 0, 20, false}, {1.5f, 0, 30, false}, {1.0f, 4, 20, true}, {1.5f, 4, 30, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "line height " << c.factor << ", tab spaces " << c.tabs);
        QZTextArea* a = area("a\tb\nc");
        a->setLineHeightFactor(c.factor);
        a->setTabSpaces(c.tabs);
        settle();
        const jx::Vec2T<int32_t> o = origin(a);
        // The second row starts one row height down: just above it is still the first row.
        EXPECT_EQ(a->hitTestOffset({o.x + 2, o.y + c.rowHeight - 1}), 0);
        EXPECT_EQ(a->hitTestOffset({o.x + 2, o.y + c.rowHeight + 1}), 4);
        EXPECT_EQ(a->getPreferredContentSize(packAvailable(30000, 30000)).prefHeight, 2 * c.rowHeight);

        TextDrawParams params(a->textFont(), 0xff000000u,
                              TextDrawParams::kAlignLeft | TextDrawParams::kBaseline);
        const float cell = measureText(params, " ");
        const float bStart = c.tabStop ? 4.0f * cell : measureText(params, "a\t");
        const float bEnd = bStart + measureText(params, "b");
        // Left of the middle of "b" places the caret before it, right of it after it.
        EXPECT_EQ(a->hitTestOffset({o.x + int32_t(std::floor(bStart)) + 2, o.y + 2}), 2);
        EXPECT_EQ(a->hitTestOffset({o.x + int32_t(std::ceil(bEnd)) - 2, o.y + 2}), 3);
        // The preferred width adds a quarter pixel a glyph (three here), as for any row.
        EXPECT_EQ(a->getPreferredContentSize(packAvailable(30000, 30000)).prefWidth,
                  int32_t(std::ceil(bEnd + 0.75f)));
        resetPanel();
    }
}

TEST_F(TextAreas, DoubleAndTripleClicksSelectWordsAndLines) {
    struct Case {
        const char* text;
        int32_t column; // character cell clicked on the first row
        int32_t count;
        const char* selection;
    };
    const Case cases[] = {
        {"ab\ncd", 0, 3, "0-3"},       {"ab\ncd", 1, 6, "0-3"},    {"50%off", 2, 2, "0-6"},
        {"a,b", 1, 2, "1-2"},          {"one   two", 4, 2, "3-6"}, {"one   two", 1, 2, "0-3"},
        {"x_y`z more", 2, 2, "0-5"},   {"(paren)", 0, 2, "0-1"},   {"tab\t\tend", 3, 5, "3-5"},
        {"caf\xc3\xa9!", 3, 2, "0-5"},
    };
    for (const Case& c : cases) {
        QZTextArea* a = area(c.text);
        const jx::Vec2T<int32_t> o = origin(a);
        press(a, o.x + c.column * 10 + 3, o.y + 5, c.count);
        EXPECT_EQ(selectionText(a), c.selection)
            << ::testing::PrintToString(std::string(c.text)) << " x" << c.count;
        resetPanel();
    }
}

TEST_F(TextAreas, ShiftClicksExtendFromTheFirstClick) {
    QZTextArea* a = area("0123456789 abc");
    const jx::Vec2T<int32_t> o = origin(a);
    press(a, o.x + 50, o.y + 5);
    EXPECT_EQ(selectionText(a), "5-5");
    press(a, o.x + 20, o.y + 5, 1, KeyModifier::Shift);
    EXPECT_EQ(selectionText(a), "2-5");
    press(a, o.x + 90, o.y + 5, 1, KeyModifier::Shift);
    EXPECT_EQ(selectionText(a), "5-9");
    a->setText(jx::ImmutableString::fromLiteral("other"));
    EXPECT_EQ(selectionText(a), "-");
}

TEST_F(TextAreas, CopyAndSelectAllWithAndWithoutText) {
    QZTextArea* a = area("[b]x[/b] and y");
    a->setTextFormat(TextFormatType::Bbcode);
    EXPECT_EQ(std::string(a->getText().view()), "[b]x[/b] and y");
    EXPECT_EQ(std::string(a->text()), "x and y");
    commandTo(a, "selectall");
    EXPECT_EQ(selectionText(a), "0-7");
    a->setSelection(0, 1);
    commandTo(a, "copy");
    EXPECT_EQ(clipboard, "x");
    // Text-select off: both commands do nothing (and are still consumed).
    a->setTextSelect(false);
    EXPECT_EQ(selectionText(a), "-");
    clipboard = "kept";
    commandTo(a, "selectall");
    commandTo(a, "copy");
    EXPECT_EQ(selectionText(a), "-");
    EXPECT_EQ(clipboard, "kept");
    a->setTextSelect(true);
    a->setText(jx::ImmutableString());
    a->selectAll();
    EXPECT_EQ(selectionText(a), "-");
    int32_t from = 0, to = 0;
    EXPECT_FALSE(a->getSelection(from, to));
    EXPECT_EQ(from, -1);
}

TEST_F(TextAreas, TheSameSelectionTwiceDispatchesOneEvent) {
    QZTextArea* a = area("some text");
    TextAreaSelectionNotes notes;
    a->addListener(&notes);
    a->setSelection(2, 5);
    a->setSelection(5, 2);
    EXPECT_EQ(notes.count, 1);
    a->selectNone();
    EXPECT_EQ(notes.count, 2);
    a->removeListener(&notes);
}

// 2000 lines of three 8-letter words wrapped at 100 px (3 rows each once wrapped), in a scroll container.
class TextAreaScrolling : public TextAreas {
protected:
    void SetUp() override {
        TextAreas::SetUp();
        for (int i = 0; i < 2000; ++i)
            longText += "aaaaaaaa bbbbbbbb cccccccc\n";
        scroller = place(new QZScrollContainer, "scroller", {0, 0, 300, 200});
        text = new QZTextArea;
        scroller->root.insertChildRelative(text, ChildRelation::Before, nullptr, 0);
        text->setFont(mono);
        text->setWrap(true);
        text->setText(jx::ImmutableString::fromView(longText));
        settle();
        // Narrow the content to a 100 px padding rect.
        const int32_t frame = text->getRect().w - text->getPaddingRect().w;
        scroller->setRect({0, 0, 100 + frame + 40, 200});
        settle();
    }
    // The line shown at the top of the view.
    int32_t firstShownLine() {
        const int32_t top = text->getVisibleRect().y - text->getPaddingRect().y;
        return text->textRows().lineOfRow(top / text->lineHeight());
    }
    std::string longText;
    QZScrollContainer* scroller = nullptr;
    QZTextArea* text = nullptr;
};

TEST_F(TextAreaScrolling, LinesAboveThatGainRowsKeepTheFirstVisibleLine) {
    scroller->setScrollPosition(0, 20000, true);
    settle();
    const int32_t line = firstShownLine();
    ASSERT_GT(line, 100);
    const int64_t before = scroller->getScrollInfo().y;
    const int32_t rowsAbove = text->textRows().rowsBefore(line);
    // Wrapping two lines far above adds four rows before the view (the window above it may add more).
    text->rowOfOffset(27 * 10);
    text->rowOfOffset(27 * 20);
    text->invalidate(1, true);
    settle();
    EXPECT_EQ(firstShownLine(), line);
    const int32_t gained = text->textRows().rowsBefore(line) - rowsAbove;
    EXPECT_GE(gained, 4);
    EXPECT_EQ(scroller->getScrollInfo().y, before + gained * 20);
}

// Wrap off shows the line of the first visible row at the top, keeping the part of a row hidden above the
// view; wrap on again keeps that line first.
TEST_F(TextAreaScrolling, SwitchingWrapKeepsTheFirstVisibleLine) {
    scroller->setScrollPosition(0, 20007, true);
    settle();
    const int32_t rh = text->lineHeight();
    const int32_t pad = text->getPaddingRect().y;
    const int32_t line = firstShownLine();
    ASSERT_GT(line, 100);
    const int32_t hidden = (text->getVisibleRect().y - pad) % rh;
    ASSERT_GT(hidden, 0);
    const struct {
        bool wrap;
        const char* name;
    } steps[] = {{false, "off"}, {true, "on"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const int64_t before = scroller->getScrollInfo().y;
        text->setWrap(step.wrap);
        settle();
        EXPECT_EQ(firstShownLine(), line);
        const int32_t top = text->getVisibleRect().y - pad;
        if (!step.wrap) {
            EXPECT_EQ(top, line * rh + hidden);
        }
        EXPECT_NE(scroller->getScrollInfo().y, before) << "the view moved with the line";
    }
}

// A taller row keeps the same row first, with the same share of it hidden above the view.
TEST_F(TextAreaScrolling, ARowHeightChangeKeepsTheFirstRow) {
    scroller->setScrollPosition(0, 20010, true);
    settle();
    const int32_t pad = text->getPaddingRect().y;
    const int32_t oldHeight = text->lineHeight();
    const int32_t inside = text->getVisibleRect().y - pad;
    const int32_t row = inside / oldHeight, hidden = inside % oldHeight;
    ASSERT_GT(hidden, 0);
    text->setLineHeightFactor(2.0f);
    settle();
    const int32_t newHeight = text->lineHeight();
    ASSERT_EQ(newHeight, 2 * oldHeight);
    const int32_t now = text->getVisibleRect().y - pad;
    EXPECT_EQ(now / newHeight, row);
    EXPECT_EQ(now % newHeight, hidden * 2);
}

TEST_F(TextAreaScrolling, AViewAtTheEndStaysAtTheEnd) {
    scroller->setScrollPosition(0, 1 << 30, true);
    settle();
    const ScrollInfo end = scroller->getScrollInfo();
    ASSERT_GT(end.maxY, 0);
    EXPECT_EQ(end.y, end.maxY);
    EXPECT_EQ(firstShownLine() + 12 > 1999, true) << firstShownLine();
    const int32_t rowsBefore = text->rowCount();
    text->rowOfOffset(27 * 1990); // a line near the end gains rows inside the view
    text->invalidate(1, true);
    settle();
    const ScrollInfo after = scroller->getScrollInfo();
    EXPECT_GE(text->rowCount(), rowsBefore);
    EXPECT_EQ(after.y, after.maxY);
}

// Once scratch storage has grown, a paint of the scrolled view and the layout pass after a one-row
// scroll take nothing from the heap.
TEST_F(TextAreaScrolling, SteadyPaintsAndOneRowScrollsAllocateNothing) {
    scroller->setScrollPosition(0, 20000, true);
    settle();
    DrawList list;
    const PaintProps props;
    const jx::RectT<int32_t> clip{0, 0, text->getRect().w, 200};
    auto paintView = [&] {
        list.clear();
        const int32_t y = text->getVisibleRect().y;
        text->onPaint(&list, props, {clip.x, y, clip.w, clip.h});
    };
    for (int i = 0; i < 3; ++i)
        paintView();
    EXPECT_EQ(test::allocationsDuring(paintView), 0u);
    // Scroll down and back so that the rows of both positions are wrapped and cached.
    for (int i = 0; i < 2; ++i) {
        scroller->setScrollPosition(0, 20020, true);
        settle();
        scroller->setScrollPosition(0, 20000, true);
        settle();
    }
    const uint64_t scrolled = test::allocationsDuring([&] {
        scroller->setScrollPosition(0, 20020, true);
        text->onLayout({0, 20020 - text->getRect().y, text->getRect().w, 200, 0, 0}, false, false);
    });
    EXPECT_EQ(scrolled, 0u);
}

} // namespace
} // namespace qz::testing
