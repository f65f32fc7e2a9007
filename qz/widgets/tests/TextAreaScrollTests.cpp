// The scrolling text area with the fixed-metrics font (10 px a character, 20 px a row): the area stays put
// while the wrapper scrolls, the vertical range follows the wrapped text, the view at the end stays there,
// Ctrl + wheel zoom and its bounds, and keys and commands reaching the area.
#include "EditFieldFixture.h"

#include "jx/Hash.h"
#include "qz/widgets/QZTextAreaScroll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qz::testing {
namespace {

class TextAreaScrollFixture : public EditFieldFixture {
protected:
    // A 200 x 100 wrapper (no bars' room needed: the bars are overlays or hidden by the sheet) with `text`.
    QZTextAreaScroll* wrapper(const std::string& text, bool wrap = false) {
        QZTextAreaScroll* s = place(new QZTextAreaScroll, "scroll", {0, 0, 200, 100});
        s->setFont(mono);
        s->getArea().setFont(mono);
        s->getArea().setWrap(wrap);
        s->setText(jx::ImmutableString::fromView(text));
        settle();
        return s;
    }
    static std::string lines(int count, const char* line) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += std::string(line) + "\n";
        return out;
    }
    static void wheel(QZWidget* w, float deltaY, uint32_t modifiers) {
        WidgetEvent event(EventType::Wheel);
        event.deltaY = deltaY;
        event.modifiers = modifiers;
        dispatchEvent(w, event);
    }
    // The area's text height plus its padding, less its height: the range the wrapper must take.
    static int64_t expectedMaxY(QZTextAreaScroll* s) {
        QZTextArea& a = s->getArea();
        const int64_t frame = a.getRect().h - a.getPaddingRect().h;
        return std::max<int64_t>(0, int64_t(a.lineHeight()) * a.rowCount() + frame - a.getRect().h);
    }
};

TEST_F(TextAreaScrollFixture, ShortTextHasNoRangeAndLongTextScrollsTheAreaInPlace) {
    QZTextAreaScroll* shortOne = wrapper("one\ntwo");
    EXPECT_EQ(shortOne->getScrollInfo().maxY, 0);
    resetPanel();

    QZTextAreaScroll* s = wrapper(lines(1000, "line"));
    QZTextAreaRoot& area = s->getArea();
    EXPECT_EQ(area.getClassNameString().view(), "QZTextAreaRoot");
    EXPECT_TRUE(area.isSqueezable());
    ASSERT_EQ(s->getScrollInfo().maxY, expectedMaxY(s));
    ASSERT_GT(s->getScrollInfo().maxY, 10000);
    const jx::RectT<int32_t> placed = area.getRect();
    EXPECT_LE(placed.h, 100);
    s->setScrollPosition(0, 10000, true);
    settle();
    // The area does not move: it shows the text from the scroll offset on.
    EXPECT_EQ(area.getRect(), placed);
    EXPECT_EQ(area.getScrollOffset().y, 10000);
    EXPECT_EQ(area.getVisibleRect().y, 10000);
    // A point at the area's top hits the row at the offset.
    int32_t row = -1;
    area.hitTestOffset({area.getPaddingRect().x + 1, 10000 + area.getPaddingRect().y + 1}, &row);
    EXPECT_EQ(row, 10000 / 20);
    EXPECT_EQ(std::string(s->getText().view()).size(), 5u * 1000);
}

TEST_F(TextAreaScrollFixture, WrappedRowsSetTheRangeAndTheEndStaysInView) {
    // 2000 lines of three 8-letter words: wrapped in the narrow area, every line takes several rows.
    QZTextAreaScroll* s = wrapper(lines(2000, "aaaaaaaa bbbbbbbb cccccccc"), true);
    QZTextAreaRoot& area = s->getArea();
    EXPECT_EQ(s->getScrollInfo().maxY, expectedMaxY(s));
    // Only the rows around the view are wrapped.
    EXPECT_LT(area.textRows().rowCache().size(), 100u);

    s->setScrollPosition(0, 1 << 30, true);
    settle();
    ScrollInfo end = s->getScrollInfo();
    ASSERT_GT(end.maxY, 0);
    EXPECT_EQ(end.y, end.maxY);
    EXPECT_EQ(end.maxY, expectedMaxY(s));
    // Rows near the end gain rows inside the view: the view follows the end.
    const int32_t rowsBefore = area.rowCount();
    area.rowOfOffset(27 * 1990);
    area.invalidate(1, true);
    settle();
    end = s->getScrollInfo();
    EXPECT_GE(area.rowCount(), rowsBefore);
    EXPECT_EQ(end.maxY, expectedMaxY(s));
    EXPECT_EQ(end.y, end.maxY);
    EXPECT_EQ(area.getScrollOffset().y, end.y);
}

TEST_F(TextAreaScrollFixture, CtrlWheelZoomsWithinItsBounds) {
    struct Case {
        const char* name;
        float start;
        float delta;
        uint32_t modifiers;
        float zoom;   // expected
        bool scrolls; // the wheel scrolls instead (a zoom may move the position as the rows change)
    };
    const float up = std::exp2(1.0f / 12.0f);
    const Case cases[] = {
        {"-12 doubles", 1.0f, -12.0f, KeyModifier::Ctrl, 2.0f, false},
        {"+12 halves", 1.0f, 12.0f, KeyModifier::Ctrl, 0.5f, false},
        {"-1 a twelfth of an octave", 1.0f, -1.0f, KeyModifier::Ctrl, up, false},
        {"never above 8", 6.0f, -12.0f, KeyModifier::Ctrl, 8.0f, false},
        {"never below 0.125", 0.2f, 24.0f, KeyModifier::Ctrl, 0.125f, false},
        {"ctrl and shift scroll", 1.0f, 12.0f, KeyModifier::Ctrl | KeyModifier::Shift, 1.0f, true},
        {"plain wheel scrolls", 1.0f, 12.0f, 0, 1.0f, true},
    };
    QZTextAreaScroll* s = wrapper(lines(300, "some words here and some more words"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->setScrollPosition(500, 500, true);
        s->setFontZoom(c.start);
        settle();
        const ScrollInfo before = s->getScrollInfo();
        wheel(s, c.delta, c.modifiers);
        settle();
        EXPECT_FLOAT_EQ(s->getFontZoom(), c.zoom);
        if (c.scrolls) {
            EXPECT_TRUE(s->getScrollInfo().y != before.y || s->getScrollInfo().x != before.x);
        } else {
            // The area's font follows: 20 px times the zoom in whole quarter pixels.
            EXPECT_FLOAT_EQ(s->getArea().resolvedFont.sizePixels(),
                            std::max(1.0f, std::floor(20.0f * c.zoom * 4) / 4));
        }
    }
}

TEST_F(TextAreaScrollFixture, TheLowerZoomBoundGivesAOnePixelFont) {
    struct Case {
        float sizePx;
        float lowest;
    };
    // 4 / quarter pixels, but not below 0.125.
    const Case cases[] = {{4.0f, 0.25f}, {2.0f, 0.5f}, {20.0f, 0.125f}, {8.0f, 0.125f}, {1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizePx);
        QZTextAreaScroll* s = wrapper("text");
        FontDescription small = mono;
        small.setSizePx(c.sizePx);
        s->setFont(small);
        settle();
        s->setFontZoom(0.001f);
        settle();
        EXPECT_FLOAT_EQ(s->getFontZoom(), c.lowest);
        EXPECT_GE(s->getArea().resolvedFont.sizePixels(), 1.0f);
        resetPanel();
    }
}

TEST_F(TextAreaScrollFixture, KeysAndCommandsForTheWrapperReachTheArea) {
    QZTextAreaScroll* s = wrapper("alpha beta");
    WidgetEvent all(EventType::Shortcut);
    all.id = jx::hashId("selectall");
    EXPECT_TRUE(dispatchEvent(s, all));
    EXPECT_EQ(s->getArea().selectionStart(), 0);
    EXPECT_EQ(s->getArea().selectionEnd(), 10);
    s->getArea().setSelection(6, 10);
    WidgetEvent copy(EventType::Shortcut);
    copy.id = jx::hashId("copy");
    EXPECT_TRUE(dispatchEvent(s, copy));
    EXPECT_EQ(clipboard, "beta");
    // The wrapper's inflating mark is restored after the hand-over.
    EXPECT_EQ(s->getFlags() & WidgetFlags::EventsSuspended, 0u);
}

// A drag held below the wrapper scrolls it a step each frame and extends the selection into the rows that
// come into view; back inside, the scrolling stops.
TEST_F(TextAreaScrollFixture, DraggingBelowTheViewScrollsAndExtendsTheSelection) {
    QZTextAreaScroll* s = wrapper(lines(200, "line"));
    QZTextAreaRoot& area = s->getArea();
    run({down(5, 5), move(5, 150)});
    ASSERT_GE(area.selectionStart(), 0);
    int64_t last = s->getScrollInfo().y;
    EXPECT_EQ(last, 0);
    for (int frame = 0; frame < 5; ++frame) {
        run({wait(1.0 / 60.0)});
        settle();
        const int64_t now = s->getScrollInfo().y;
        EXPECT_GT(now, last) << frame;
        last = now;
    }
    // The selection runs from the press to the row under the view's bottom edge.
    EXPECT_EQ(area.selectionStart(), 0);
    const int32_t bottomRow = int32_t((last + area.getRect().h - area.getPaddingRect().y) / 20);
    EXPECT_GE(area.selectionEnd(), (bottomRow - 1) * 5);
    run({move(5, 50), wait(1.0 / 60.0)});
    settle();
    const int64_t inside = s->getScrollInfo().y;
    run({wait(1.0 / 60.0)});
    settle();
    EXPECT_EQ(s->getScrollInfo().y, inside);
    run({up(5, 50)});
}

} // namespace
} // namespace qz::testing
