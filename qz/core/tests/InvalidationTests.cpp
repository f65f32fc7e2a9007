// Invalidation marks: which widgets of root > child > grandchild (and a sibling) get which marks, and
// where the walks stop.
#include "ToolkitFixture.h"
#include "qz/core/QZWidget.h"
#include "qz/css/StyleContext.h"

#include <functional>

namespace qz::testing {
namespace {

// Works on a tree of its own, not attached to the viewport's root, so the walks end at a root
// whose marks the test controls.
class Invalidation : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        buildTree();
    }
    void TearDown() override {
        // The widgets go before the toolkit they were created under is torn down.
        delete root;
        ToolkitFixture::TearDown();
    }
    // A fresh tree with every mark cleared, for each case of a table.
    void rebuild() {
        // Deleting the root takes the other widgets with it, so the old pointers are dead until
        // buildTree() replaces them.
        delete root;
        buildTree();
    }
    void buildTree() {
        root = new QZWidget;
        child = new QZWidget;
        grandchild = new QZWidget;
        sibling = new QZWidget;
        root->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
        root->insertChildRelative(sibling, ChildRelation::Before, nullptr, 0);
        child->insertChildRelative(grandchild, ChildRelation::Before, nullptr, 0);
        // Runs after the insertions, so marks they may have set are gone. FontResolved and
        // SizeCacheValid are set instead, because the tests watch for them being dropped. The size
        // must not be zero, since the visibility cases depend on it.
        for (QZWidget* w : {root, child, grandchild, sibling}) {
            w->rect = {0, 0, 20, 20};
            w->changeFlags(0, WidgetFlags::PaintMarks | WidgetFlags::StyleDirty |
                                  WidgetFlags::DescendantStyleDirty | WidgetFlags::DescendantFontDirty |
                                  WidgetFlags::RestyleChildren);
            w->changeFlags(WidgetFlags::FontResolved | WidgetFlags::SizeCacheValid, 0);
            w->changeFlags2(0, WidgetFlags2::LayoutLevelMask);
        }
    }

public:
    // Hands the widgets to the prepare functions, which capture nothing and so cannot reach the
    // fixture's members.
    struct Tree {
        QZWidget* root;
        QZWidget* child;
        QZWidget* grandchild;
    };
    Tree tree() const { return {root, child, grandchild}; }

protected:
    QZWidget* root = nullptr;
    QZWidget* child = nullptr;
    QZWidget* grandchild = nullptr;
    QZWidget* sibling = nullptr;
};

// The expected flags of one case, one word for each level of the chain.
struct Marks {
    uint32_t root, child, grandchild;
};

constexpr uint32_t P = WidgetFlags::NeedsPaint;
constexpr uint32_t DP = WidgetFlags::DescendantNeedsPaint;

// The widget itself gets P and its ancestors DP, up to where the walk stops. With the child
// already marked DP the root stays at 0, since the walk takes that mark to mean the ancestors are
// done.
TEST_F(Invalidation, PaintMarksTable) {
    struct Case {
        const char* name;
        std::function<void(Invalidation::Tree)> prepare;
        Marks expected; // paint marks
    };
    const Case cases[] = {
        {"plain", [](Invalidation::Tree) {}, {DP, DP, P}},
        {"invisible with size marks nothing",
         [](Invalidation::Tree t) { t.grandchild->changeFlags(1u << WidgetFlags::VisibilityShift, 0); },
         {0, 0, 0}},
        {"invisible without width is marked",
         [](Invalidation::Tree t) {
             t.grandchild->changeFlags(1u << WidgetFlags::VisibilityShift, 0);
             // Takes the width from 20 to 0, the one difference from the case before it, and the
             // marks come back.
             t.grandchild->rect.w = 0;
         },
         {DP, DP, P}},
        {"invisible ancestor with size stops the walk",
         [](Invalidation::Tree t) { t.child->changeFlags(2u << WidgetFlags::VisibilityShift, 0); },
         {0, 0, P}},
        {"own barrier stops before the walk",
         [](Invalidation::Tree t) { t.grandchild->changeFlags2(WidgetFlags2::PassBarrier, 0); },
         {0, 0, P}},
        {"paint walks past an ancestor barrier",
         [](Invalidation::Tree t) { t.child->changeFlags2(WidgetFlags2::PassBarrier, 0); },
         {DP, DP, P}},
        {"stops at a marked ancestor", [](Invalidation::Tree t) { t.child->changeFlags(DP, 0); }, {0, DP, P}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tree must be fresh before prepare runs, or marks from the previous case would stop
        // the walk early.
        rebuild();
        c.prepare(tree());
        grandchild->invalidatePaint();
        EXPECT_EQ(root->getFlags() & WidgetFlags::PaintMarks, c.expected.root);
        EXPECT_EQ(child->getFlags() & WidgetFlags::PaintMarks, c.expected.child);
        EXPECT_EQ(grandchild->getFlags() & WidgetFlags::PaintMarks, c.expected.grandchild);
    }
}

TEST_F(Invalidation, LayoutLevelsTable) {
    struct Case {
        const char* name;
        int32_t level;
        bool paint;
        std::function<void(Invalidation::Tree)> prepare;
        // In each case the size cache is lost exactly where the level reaches 2 or more. Level 2
        // on the grandchild gives 1, 2, 2 from the root down, so the root keeps its cache and the
        // other two lose theirs.
        int32_t levels[3]; // root, child, grandchild
        bool cacheValid[3];
        uint32_t rootPaint;
    };
    const Case cases[] = {
        {"level 3", 3, false, [](Invalidation::Tree) {}, {3, 3, 3}, {false, false, false}, 0},
        {"level 2", 2, false, [](Invalidation::Tree) {}, {1, 2, 2}, {true, false, false}, 0},
        {"level 1 with paint", 1, true, [](Invalidation::Tree) {}, {1, 1, 1}, {true, true, true}, DP},
        {"gone widget",
         3,
         true,
         [](Invalidation::Tree t) { t.grandchild->changeFlags(2u << WidgetFlags::VisibilityShift, 0); },
         {0, 0, 3},
         {true, true, false},
         0},
        {"pass barrier on the child",
         3,
         false,
         [](Invalidation::Tree t) { t.child->changeFlags2(WidgetFlags2::PassBarrier, 0); },
         {0, 3, 3},
         {true, false, false},
         0},
        {"own pass barrier",
         2,
         false,
         [](Invalidation::Tree t) { t.grandchild->changeFlags2(WidgetFlags2::PassBarrier, 0); },
         {0, 0, 2},
         {true, true, false},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        c.prepare(tree());
        // Starts at the grandchild. A barrier on the child still lets the child be marked and
        // shields just the root, while a barrier on the grandchild itself shields both ancestors.
        grandchild->invalidate(c.level, c.paint);
        const QZWidget* chain[3] = {root, child, grandchild};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(chain[i]->getLayoutLevel(), c.levels[i]) << i;
            EXPECT_EQ((chain[i]->getFlags() & WidgetFlags::SizeCacheValid) != 0, c.cacheValid[i]) << i;
        }
        EXPECT_EQ(root->getFlags() & WidgetFlags::PaintMarks, c.rootPaint);
    }
}

// Style and font marks are tested together because they treat the same barrier differently: the
// style walk ends at the child, the font walk goes on to the root.
TEST_F(Invalidation, StyleAndFontMarks) {
    constexpr uint32_t SD = WidgetFlags::StyleDirty, DSD = WidgetFlags::DescendantStyleDirty;
    // Without a style context nothing is marked.
    grandchild->invalidateStyle();
    EXPECT_EQ(grandchild->getFlags() & SD, 0u);

    // Lives on the stack while the widgets live until TearDown(), so the pointers to it are taken
    // out again at the end of the test.
    css::StyleContext style;
    for (QZWidget* w : {root, child, grandchild})
        w->styleKey.context = &style;
    child->changeFlags2(WidgetFlags2::PassBarrier, 0);
    grandchild->invalidateStyle();
    EXPECT_EQ(grandchild->getFlags() & (SD | P), SD | P);
    EXPECT_EQ(child->getFlags() & (DSD | DP), DSD | DP);
    EXPECT_EQ(root->getFlags() & (DSD | DP), 0u) << "the walk stops after the barrier";

    // Fonts: every ancestor, barriers above notwithstanding; nothing when not resolved.
    grandchild->invalidateFont();
    EXPECT_FALSE(grandchild->getFlags() & WidgetFlags::FontResolved);
    EXPECT_TRUE(child->getFlags() & WidgetFlags::DescendantFontDirty);
    EXPECT_TRUE(root->getFlags() & WidgetFlags::DescendantFontDirty);
    // The first call left the font unresolved. With the root's mark cleared, a second call that
    // marked anything would show up here.
    root->changeFlags(0, WidgetFlags::DescendantFontDirty);
    grandchild->invalidateFont();
    EXPECT_FALSE(root->getFlags() & WidgetFlags::DescendantFontDirty);
    for (QZWidget* w : {root, child, grandchild})
        w->styleKey.context = nullptr;
}

// The first walk leaves DP on the child. The second, from a new sibling of the grandchild, must
// stop there and leave the cleared root alone.
TEST_F(Invalidation, SecondSiblingStopsAtTheCommonParent) {
    grandchild->invalidatePaint();
    root->changeFlags(0, DP); // shows whether the second walk reaches the root
    auto* other = new QZWidget;
    child->insertChildRelative(other, ChildRelation::Before, nullptr, 0);
    // Cleared again because the insertion may have marked the root, which would hide the result.
    root->changeFlags(0, DP);
    // The new widget must start unmarked, so that the P found on it afterwards comes from
    // invalidatePaint().
    other->changeFlags(0, P);
    other->invalidatePaint();
    EXPECT_TRUE(other->getFlags() & P);
    EXPECT_FALSE(root->getFlags() & DP);
}

} // namespace
} // namespace qz::testing
