// Widget geometry: setRect's notifications and layout level, setOuterRect, visibility, opacity, z-order,
// rectangles in ancestors and visibility within an ancestor.
#include "ToolkitFixture.h"
#include "qz/core/QZWidget.h"
#include "qz/core/RenderTransform.h"

#include <limits>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using Rect = jx::RectT<int32_t>;
using Trace = std::vector<std::string>;

// Records the callbacks a widget fires while its geometry changes, and checks them together with
// the resulting rectangles, flags and layout levels. A root and its child write to one shared
// trace, so the order of entries across both widgets can be compared. The tests write fields such
// as rect directly to set a starting state, wipe the marks where they matter, then call the setter
// or query under test.
class GeometryWidget : public QZWidget {
public:
    explicit GeometryWidget(Trace* trace) : trace(trace) {}
    void onResized(int32_t w, int32_t h) override {
        trace->push_back("resized " + std::to_string(w) + "x" + std::to_string(h));
    }
    void onMoved(int32_t x, int32_t y) override {
        trace->push_back("moved " + std::to_string(x) + "," + std::to_string(y));
    }
    void onVisibilityChanged() override { trace->push_back("visibility " + std::to_string(getVisibility())); }
    void onChildVisibilityChanged(QZWidget*, uint32_t old) override {
        trace->push_back("child visibility from " + std::to_string(old));
    }
    SkinMargins getSkinMargins() const override { return margins; }
    jx::Vec2T<int32_t> getChildOffset() const override { return offset; }
    Trace* trace;
    // The overridden getters return margins and offset, so a test changes a widget's skin or
    // scroll position by assigning the field.
    SkinMargins margins{};
    jx::Vec2T<int32_t> offset{};
};

class Geometry : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        root = new GeometryWidget(&trace);
        child = new GeometryWidget(&trace);
        // Inserting before a null sibling appends, so later insertions end up later among the
        // children.
        root->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
        // Writing the field bypasses setRect, so these starting rectangles add nothing to the
        // trace.
        root->rect = {0, 0, 200, 100};
        child->rect = {10, 10, 50, 40};
    }
    void TearDown() override {
        // Only the root is deleted; the widgets inserted below it rely on going with their parent.
        delete root;
        ToolkitFixture::TearDown();
    }
    // Leaves both widgets at layout level 0 without paint marks and empties the trace. The second
    // argument of changeFlags names the bits to clear, the first the bits to set.
    void clearMarks() {
        for (QZWidget* w : {static_cast<QZWidget*>(root), static_cast<QZWidget*>(child)}) {
            w->changeFlags(0, WidgetFlags::PaintMarks);
            w->changeFlags2(0, WidgetFlags2::LayoutLevelMask);
        }
        trace.clear();
    }
    // The mask covers the whole level field, so the old level is cleared as the new one goes in.
    // Without it, setting level 2 over level 1 would leave 3.
    void setLevel(QZWidget* w, uint32_t level) {
        w->changeFlags2(level << WidgetFlags2::LayoutLevelShift, WidgetFlags2::LayoutLevelMask);
    }
    Trace trace;
    GeometryWidget* root = nullptr;
    GeometryWidget* child = nullptr;
};

// The callbacks receive the old size and the old position, so going from (10, 10) 50 x 40 to (12,
// 14) 60 x 40 logs "resized 50x40" and then "moved 10,10". A new size lowers the level to at most
// 1 (3 and 2 become 1, 0 stays 0), while a move alone leaves it at 3.
TEST_F(Geometry, SetRectNotifiesResizeBeforeMoveAndLowersTheLevel) {
    struct Case {
        const char* name;
        Rect rect;
        uint32_t levelBefore;
        int32_t levelAfter;
        Trace expected;
        bool painted;
    };
    const Case cases[] = {
        {"unchanged", {10, 10, 50, 40}, 3, 3, {}, false},
        {"moved and resized", {12, 14, 60, 40}, 3, 1, {"resized 50x40", "moved 10,10"}, true},
        {"resized at level 0", {10, 10, 50, 41}, 0, 0, {"resized 50x40"}, true},
        {"resized at level 2", {10, 10, 51, 40}, 2, 1, {"resized 50x40"}, true},
        {"moved keeps the level", {0, 0, 50, 40}, 3, 3, {"moved 10,10"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        child->rect = {10, 10, 50, 40};
        clearMarks();
        // The level has to be set after clearMarks, which resets it to 0.
        setLevel(child, c.levelBefore);
        child->setRect(c.rect);
        EXPECT_EQ(child->getRect(), c.rect);
        EXPECT_EQ(trace, c.expected);
        EXPECT_EQ(child->getLayoutLevel(), c.levelAfter);
        EXPECT_EQ((child->getFlags() & WidgetFlags::NeedsPaint) != 0, c.painted);
    }
}

// The margins apply as left, top, right, bottom: 100 - 3 - 5 gives width 92 and 50 - 4 - 6 gives
// height 40.
TEST_F(Geometry, OuterRectTakesTheSkinMarginsAndNeverGoesNegative) {
    child->margins = {3, 4, 5, 6};
    child->setOuterRect({0, 0, 100, 50});
    EXPECT_EQ(child->getRect(), (Rect{3, 4, 92, 40}));
    EXPECT_EQ(child->getOuterRect(), (Rect{0, 0, 100, 50}));
    // Here 6 - 8 and 7 - 10 would be negative, so both sizes stop at 0 while the position still
    // moves by the left and top margins.
    child->setOuterRect({0, 0, 6, 7});
    EXPECT_EQ(child->getRect(), (Rect{3, 4, 0, 0}));
}

// Value 1 hides the widget but keeps its place in the layout, value 2 takes it out. Only a change
// to or from 2 therefore raises the root to level 3. The widget hears of the change before its
// parent, and the parent is told the old value.
TEST_F(Geometry, VisibilityChanges) {
    struct Case {
        const char* name;
        uint32_t from, to;
        int32_t rootLevel; // after the change
        Trace expected;
    };
    const Case cases[] = {
        {"same value", 0, 0, 0, {}},
        {"gone raises the level up the tree", 0, 2, 3, {"visibility 2", "child visibility from 0"}},
        {"invisible only repaints", 0, 1, 0, {"visibility 1", "child visibility from 0"}},
        {"back from gone", 2, 0, 3, {"visibility 0", "child visibility from 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting visibility goes straight into the flags, so no callback fires for it.
        child->changeFlags(c.from << WidgetFlags::VisibilityShift, WidgetFlags::VisibilityMask);
        clearMarks();
        child->setVisibility(c.to);
        EXPECT_EQ(child->getVisibility(), c.to);
        EXPECT_EQ(trace, c.expected);
        EXPECT_EQ(root->getLayoutLevel(), c.rootLevel);
        EXPECT_EQ((child->getFlags() & WidgetFlags::NeedsPaint) != 0, c.from != c.to);
    }
}

// Values are clamped to 0..1 and NaN is stored as 0. Repainting depends on whether the stored
// value changes, so 0.25 over 0.25 leaves no mark.
TEST_F(Geometry, OpacityIsClampedAndRepaintsOnlyOnChange) {
    struct Case {
        float value, stored;
        bool painted;
    };
    const Case cases[] = {{0.25f, 0.25f, false},
                          {0.5f, 0.5f, true},
                          {7.0f, 1.0f, true},
                          {-2.0f, 0.0f, true},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0f, true}};
    for (const Case& c : cases) {
        child->opacity = 0.25f;
        clearMarks();
        child->setOpacity(c.value);
        EXPECT_EQ(child->opacity, c.stored) << c.value;
        EXPECT_EQ((child->getFlags() & WidgetFlags::NeedsPaint) != 0, c.painted) << c.value;
    }
}

// Z-order counts down from the top: 0 is the last child, 1 the one beneath it. With two siblings 1
// is already the bottom, and 5 is past the end and means the bottom too.
TEST_F(Geometry, ZOrderMovesWithinTheSiblings) {
    auto* second = new GeometryWidget(&trace);
    root->insertChildRelative(second, ChildRelation::Before, nullptr, 0);
    second->setZOrder(0); // already on top
    child->setZOrder(1);  // already at the bottom
    EXPECT_EQ(root->firstChild(), child);
    EXPECT_EQ(root->lastChild(), second);
    child->setZOrder(0);
    EXPECT_EQ(root->lastChild(), child);
    child->setZOrder(1);
    EXPECT_EQ(root->firstChild(), child);
    child->setZOrder(5);
    EXPECT_EQ(root->firstChild(), child);
}

TEST_F(Geometry, RectInAncestorWithClip) {
    auto* inner = new GeometryWidget(&trace);
    child->insertChildRelative(inner, ChildRelation::Before, nullptr, 0);
    inner->rect = {30, 30, 40, 40}; // reaches past the child's 50 x 40
    EXPECT_EQ(inner->getRectInAncestor(nullptr, false), (Rect{40, 40, 40, 40}));
    // The child is 50 x 40 and inner starts at (30, 30), so 50 - 30 = 20 and 40 - 30 = 10 remain.
    EXPECT_EQ(inner->getRectInAncestor(child, true), (Rect{30, 30, 20, 10}));
    EXPECT_EQ(inner->getRectInAncestor(nullptr, true), (Rect{40, 40, 20, 10}));
    EXPECT_EQ(inner->getRootRect(), (Rect{40, 40, 40, 40}));

    // Scrolled completely out of the child.
    child->offset = {0, -200};
    // The offset puts inner at y -170 to -130 of the child, wholly above it. An empty intersection
    // gives a rectangle of zeros, with no position left in it.
    EXPECT_EQ(inner->getRectInAncestor(nullptr, true), (Rect{0, 0, 0, 0}));
}

TEST_F(Geometry, VisibleWithin) {
    auto* inner = new GeometryWidget(&trace);
    child->insertChildRelative(inner, ChildRelation::Before, nullptr, 0);
    inner->rect = {5, 5, 10, 10};
    EXPECT_TRUE(inner->isVisibleWithin(root));
    // A null ancestor stands for the whole way up to the root.
    EXPECT_TRUE(inner->isVisibleWithin(nullptr));
    auto* stranger = new GeometryWidget(&trace);
    EXPECT_FALSE(inner->isVisibleWithin(stranger)) << "the walk never meets it";
    delete stranger;
    // The child is 50 wide and its right edge is exclusive, so a widget starting at x 50 shares no
    // pixel with it.
    inner->rect = {50, 0, 10, 10}; // touches the right edge only
    EXPECT_FALSE(inner->isVisibleWithin(root));
    inner->rect = {5, 5, 10, 10};
    // An ancestor without area hides everything below it, even though inner's own rectangle is
    // unchanged.
    child->rect.w = 0;
    EXPECT_FALSE(inner->isVisibleWithin(root));
}

} // namespace
} // namespace qz::testing
