// Edit-field scrolling: the scroll range, clamping and the bars' limits and pages, which bar shows for
// which options, the preferred sizes with adapt-to-content, wrap and tight wrap, and the auto-scroll of a
// selection drag past each edge.
#include "EditFieldFixture.h"

#include <string>

namespace qz::testing {
namespace {

using EditFieldScrolling = EditFieldFixture;

std::string tenRows() {
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += (i ? "\n" : "") + std::string("row") + std::to_string(i);
    return text;
}

TEST_F(EditFieldScrolling, PositionsClampIntoTheRangeAndTheBarFollows) {
    struct Case {
        const char* name;
        bool empty;
        int64_t asked;
        int64_t y, maxY;
    };
    // Ten rows of 20 px in a 60 px high field: 140 px of range.
    const Case cases[] = {
        {"inside", false, 50, 50, 140},
        {"beyond", false, 500, 140, 140},
        {"negative", false, -5, 0, 140},
        {"empty text", true, 30, 0, 0},
    };
    for (const Case& c : cases) {
        resetPanel();
        auto* f = field("f", {10, 10, 200, 60});
        f->setMultiline(true);
        f->setText(c.empty ? "" : tenRows().c_str());
        settle();
        f->setScrollPosition(0, c.asked, true);
        const ScrollInfo info = f->getScrollInfo();
        EXPECT_EQ(info.y, c.y) << c.name;
        EXPECT_EQ(info.maxY, c.maxY) << c.name;
        EXPECT_EQ(info.maxX, 0) << c.name;
        EXPECT_EQ(f->getEngine().scrollY, c.y) << c.name;
        EXPECT_EQ(f->getVerticalBar().getValue(), c.y) << c.name;
    }
}

TEST_F(EditFieldScrolling, WhichBarShows) {
    struct Case {
        bool multiline, hideScrollbar, adapt;
        bool vertical;
    };
    const Case cases[] = {
        {false, false, false, false},
        {true, false, false, true},
        {true, true, false, false},
        {true, false, true, false},
    };
    for (const Case& c : cases) {
        resetPanel();
        auto* f = field("f", {10, 10, 200, 60});
        f->setMultiline(c.multiline);
        f->setHideScrollbar(c.hideScrollbar);
        f->setAdaptToContent(c.adapt);
        settle();
        EXPECT_EQ(!f->getVerticalBar().isGone(), c.vertical) << c.multiline << c.hideScrollbar << c.adapt;
        EXPECT_TRUE(f->getHorizontalBar().isGone());
        const int32_t barWidth = c.vertical ? f->getVerticalBar().getRect().w : 0;
        EXPECT_EQ(f->getInnerLayout().getRect().w, f->getPaddingRect().w - barWidth)
            << c.multiline << c.hideScrollbar << c.adapt;
    }
}

TEST_F(EditFieldScrolling, AdaptToContentWithWrapAndTightWrap) {
    struct Case {
        bool tight;
        int32_t available;
        int32_t minWidth, maxWidth; // bounds of the preferred width
        int32_t height;
    };
    // "aaaaaa bbbbbb cccccc": 200 px on one line, two rows at 150 px.
    const Case cases[] = {
        {false, 150, 150, 150, 40}, // more than one row: as wide as the parent allows
        {true, 150, 130, 140, 40},  // tight: only as wide as the widest row
        {false, 300, 200, 200, 20}, // one row: as wide as the text
    };
    for (const Case& c : cases) {
        resetPanel();
        auto* f = field("f", {10, 10, 100, 20});
        f->setMultiline(true);
        f->setWrap(true);
        f->setAdaptToContent(true);
        f->setTightWrap(c.tight);
        f->setText("aaaaaa bbbbbb cccccc");
        const PreferredSize s = f->getScrollRoot().getSizeConstraints(packAvailable(c.available, 30000));
        EXPECT_GE(s.prefWidth, c.minWidth) << c.tight << " " << c.available;
        EXPECT_LE(s.prefWidth, c.maxWidth) << c.tight << " " << c.available;
        EXPECT_EQ(s.prefHeight, c.height) << c.tight << " " << c.available;
        EXPECT_EQ(s.minHeight, c.height);
    }
}

TEST_F(EditFieldScrolling, FixedSizesWithoutAdaptToContent) {
    struct Case {
        bool multiline;
        int32_t prefWidth, prefHeight, maxHeight;
    };
    const Case cases[] = {
        {false, 0, 20, 20},      // one row high at most
        {true, 200, 100, 10000}, // ten rows wide, five high
    };
    for (const Case& c : cases) {
        resetPanel();
        auto* f = field("f", {10, 10, 100, 20});
        f->setMultiline(c.multiline);
        const PreferredSize s = f->getScrollRoot().getSizeConstraints(packAvailable(30000, 30000));
        EXPECT_EQ(s.prefWidth, c.prefWidth) << c.multiline;
        EXPECT_EQ(s.prefHeight, c.prefHeight) << c.multiline;
        EXPECT_EQ(s.maxHeight, c.maxHeight) << c.multiline;
        EXPECT_EQ(s.minHeight, 20) << c.multiline;
    }
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

TEST_F(EditFieldScrolling, DraggingPastEachEdgeScrollsThatWay) {
    struct Case {
        const char* name;
        jx::Vec2T<int32_t> pointer; // root coordinates, outside the field at {100, 100, 100, 60}
        int dx, dy;                 // the sign each position moves by
    };
    const Case cases[] = {
        {"left", {60, 130}, -1, 0},
        {"right", {250, 130}, 1, 0},
        {"top", {150, 60}, 0, -1},
        {"bottom", {150, 210}, 0, 1},
    };
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += (i ? "\n" : "") + std::string(40, char('a' + i));
    for (const Case& c : cases) {
        resetPanel();
        auto* f = field("f", {100, 100, 100, 60});
        f->setMultiline(true);
        f->setHideScrollbar(true);
        f->setText(text.c_str());
        settle();
        f->applyScrollPosition({150, 150}, true, false);
        settle();
        const ScrollInfo before = f->getScrollInfo();
        run({wait(2.0), down(150, 130), move(155, 132), move(c.pointer.x, c.pointer.y)});
        for (int i = 0; i < 5; ++i)
            run({wait(0.05)});
        const ScrollInfo after = f->getScrollInfo();
        run({up(c.pointer.x, c.pointer.y)});
        auto sign = [](int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
        EXPECT_EQ(sign(after.x - before.x), c.dx) << c.name << " " << before.x << "->" << after.x;
        EXPECT_EQ(sign(after.y - before.y), c.dy) << c.name << " " << before.y << "->" << after.y;
        EXPECT_TRUE(f->getEngine().hasSelection()) << c.name << ": the drag selected as it scrolled";
    }
}

} // namespace
} // namespace qz::testing
