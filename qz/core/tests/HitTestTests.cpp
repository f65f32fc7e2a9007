// Hit testing (hit codes, edges, overlap, clamping, transforms), point conversions without transforms,
// and the tree walks: child lookup, tree order under filters, lookups by id and group, paint order.
#include "ToolkitFixture.h"
#include "qz/core/QZWidget.h"
#include "qz/core/QZWidgetArrayBased.h"
#include "qz/core/RenderTransform.h"

#include <functional>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using Point = jx::Vec2T<int32_t>;

// Builds small trees of named widgets and checks which widget a point reaches, how points convert
// between frames, and in which order the tree walks visit widgets. Results are mostly compared by
// name, so a failure prints a readable path. One fixture owns the root and appends children; two
// others derive from it, one nesting three rectangles for hit tests, the other preparing a subtree
// for each walk filter.
class NamedWidget : public QZWidget {
    // Supplies the staticTypeID that the lookup by id and type needs.
    QZOBJECT(NamedWidget, QZWidget)

public:
    explicit NamedWidget(std::string name) : name(std::move(name)) {}
    // Lets a test turn a single widget into a boundary that filter bit 1 skips.
    bool isFloating() const override { return boundary; }
    std::string name;
    bool boundary = false;
};

class TreeTest : public ToolkitFixture {
protected:
    void TearDown() override {
        // Only the root is deleted, so a widget made by add without a parent is freed here only if
        // it is stored as root.
        delete root;
        ToolkitFixture::TearDown();
    }
    // Appends, so the order of calls is the order of siblings, and a later one lies on top.
    // Without a parent the widget stays loose and the caller owns it.
    NamedWidget* add(QZWidget* parent, const char* name, jx::RectT<int32_t> rect = {0, 0, 10, 10}) {
        auto* w = new NamedWidget(name);
        w->rect = rect;
        if (parent) parent->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        return w;
    }
    // The cast is unchecked, so pass only widgets created as NamedWidget; null becomes "-".
    static std::string nameOf(const QZWidget* w) {
        return w ? static_cast<const NamedWidget*>(w)->name : "-";
    }
    NamedWidget* root = nullptr;
};

// root (100 x 100) > panel at (10, 10) 50 x 50 > button at (5, 5) 20 x 20.
class HitTest : public TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        build();
    }
    // Replaces the three pointers without freeing the old tree, so a caller that rebuilds must
    // delete root first.
    void build() {
        root = add(nullptr, "root", {0, 0, 100, 100});
        panel = add(root, "panel", {10, 10, 50, 50});
        button = add(panel, "button", {5, 5, 20, 20});
    }
    NamedWidget* panel = nullptr;
    NamedWidget* button = nullptr;
};

// Each row changes the panel, its parent or the button, then compares the panel's own hit code
// with what a search from the root finds. Root point (20, 20) is (10, 10) in the panel and (5, 5)
// in the button, so the button wins unless something on the way refuses the hit.
TEST_F(HitTest, HitCodesAndWhatFindChildAtAnswers) {
    struct Case {
        const char* name;
        std::function<void(QZWidget* panel, QZWidget* button)> prepare;
        int32_t panelCode;
        const char* found; // recursive findChildAt from the root at (20, 20), inside the button
    };
    const Case cases[] = {
        {"plain", [](QZWidget*, QZWidget*) {}, HitCode::WidgetAndChildren, "button"},
        {"ignore input", [](QZWidget* p, QZWidget*) { p->changeFlags(WidgetFlags::IgnoreInput, 0); },
         HitCode::Miss, "-"},
        {"ignore direct input",
         [](QZWidget* p, QZWidget*) { p->changeFlags(WidgetFlags::IgnoreDirectInput, 0); },
         HitCode::ChildrenOnly, "button"},
        {"ignore direct input and no child input",
         [](QZWidget* p, QZWidget*) {
             // Each flag alone still leaves something to hit, the children or the panel itself;
             // together they leave nothing.
             p->changeFlags(WidgetFlags::IgnoreDirectInput | WidgetFlags::NoChildInput, 0);
         },
         HitCode::Miss, "-"},
        {"no child input", [](QZWidget* p, QZWidget*) { p->changeFlags(WidgetFlags::NoChildInput, 0); },
         HitCode::WidgetOnly, "panel"},
        {"dying ancestor", [](QZWidget* p, QZWidget*) { p->getParent()->changeFlags(WidgetFlags::Dying, 0); },
         HitCode::Miss, "-"},
        {"invisible", [](QZWidget* p, QZWidget*) { p->changeFlags(1u << WidgetFlags::VisibilityShift, 0); },
         HitCode::Miss, "-"},
        {"opacity 0", [](QZWidget* p, QZWidget*) { p->opacity = 0.0f; }, HitCode::Miss, "-"},
        {"disabled", [](QZWidget* p, QZWidget*) { p->state |= 1; }, HitCode::Miss, "-"},
        {"button ignores input", [](QZWidget*, QZWidget* b) { b->changeFlags(WidgetFlags::IgnoreInput, 0); },
         HitCode::WidgetAndChildren, "panel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Flags set by one row would carry into the next, so each row starts from a fresh tree.
        delete root;
        build();
        c.prepare(panel, button);
        EXPECT_EQ(panel->hitTest({1, 1}, false), c.panelCode);
        EXPECT_EQ(nameOf(root->findChildAt({20, 20}, true, nullptr)), c.found);
    }
}

// Points are in the widget's own frame and the right and bottom edges are exclusive: a 20 x 20
// button is hit at (19, 19) but not at x 20 or y 20.
TEST_F(HitTest, EdgesOverlapAndExclusion) {
    const struct {
        Point point;
        int32_t code;
    } edges[] = {{{0, 0}, 1}, {{19, 19}, 1}, {{20, 5}, 0}, {{5, 20}, 0}, {{-1, 5}, 0}};
    for (const auto& e : edges)
        EXPECT_EQ(button->hitTest(e.point, false), e.code) << e.point.x << "," << e.point.y;

    // Covers 10..29 of the panel on both axes while the button covers 5..24, so (12, 12) lies in
    // both. The later sibling wins until it is passed as the excluded widget.
    NamedWidget* later = add(panel, "later", {10, 10, 20, 20});
    EXPECT_EQ(nameOf(panel->findChildAt({12, 12}, false, nullptr)), "later");
    EXPECT_EQ(nameOf(panel->findChildAt({12, 12}, false, later)), "button");
    EXPECT_EQ(nameOf(panel->findChildAt({12, 12}, true, later)), "button");
}

// The flags sit on the panel and affect the point tested against its children. The button covers
// 5..24 on both axes, so with ClampHitX the x of (40, 10) is pulled inside and y 10 already fits.
// (10, 40) still misses until y is clamped as well.
TEST_F(HitTest, ClampFlagsPullThePointIntoTheChild) {
    EXPECT_EQ(panel->findChildAt({40, 10}, false, nullptr), nullptr);
    panel->changeFlags(WidgetFlags::ClampHitX, 0);
    EXPECT_EQ(panel->findChildAt({40, 10}, false, nullptr), button);
    EXPECT_EQ(panel->findChildAt({10, 40}, false, nullptr), nullptr);
    panel->changeFlags(WidgetFlags::ClampHitY, 0);
    EXPECT_EQ(panel->findChildAt({-30, 40}, false, nullptr), button);
}

TEST_F(HitTest, RotatedChildIsHitWhereItIsDrawn) {
    // A 40 x 10 bar turned a quarter about its centre covers x 15..25, y -15..25 of its own frame.
    button->rect = {5, 20, 40, 10};
    RenderTransform turn;
    turn.rotation = 90.0f;
    // The centre is a fraction of the size: half of 40 x 10 is (20, 5).
    turn.relativeCenter = {0.5f, 0.5f};
    ASSERT_TRUE(button->setRenderTransform(turn));
    // In the button's frame this is (20, -10): outside the 40 x 10 layout rectangle, but within
    // the turned bar.
    EXPECT_EQ(panel->findChildAt({5 + 20, 20 - 10}, false, nullptr), button) << "above the layout rectangle";
    // This is (2, 5) in the button's frame: inside the layout rectangle, but left of x 15, where
    // the turned bar begins.
    EXPECT_EQ(panel->findChildAt({5 + 2, 20 + 5}, false, nullptr), nullptr) << "left end no longer drawn";
    // The conversions agree with the hit: a drawn point maps back into the layout rectangle.
    const Point local = button->convertFromAncestor({25, 10}, panel);
    // The point lies 15 above the centre, so turning it back puts it 15 along the bar from x 20.
    // That is 5 or 35 depending on the sense of the turn, and both are in range.
    EXPECT_GE(local.x, 0);
    EXPECT_LT(local.x, 40);
    EXPECT_EQ(button->convertToAncestor(local, panel), (Point{25, 10}));
}

TEST_F(HitTest, ConversionsWithoutTransformsRoundTrip) {
    NamedWidget* deep = add(button, "deep", {3, 4, 5, 5});
    for (Point p : {Point{0, 0}, Point{-7, 13}, Point{1000, -1000}}) {
        const Point inRoot = deep->convertToRoot(p);
        // The offsets add up along the way: 3 + 5 + 10 = 18 and 4 + 5 + 10 = 19.
        EXPECT_EQ(inRoot, (Point{p.x + 18, p.y + 19}));
        EXPECT_EQ(deep->convertFromRoot(inRoot), p);
        EXPECT_EQ(deep->convertFromAncestor(deep->convertToAncestor(p, panel), panel), p);
    }
    // A null ancestor means no conversion here, so the point comes back unchanged.
    EXPECT_EQ(deep->convertToAncestor({1, 1}, nullptr), (Point{1, 1}));
    NamedWidget stranger("stranger");
    // With an unrelated widget the two directions differ: converting from it leaves the point
    // alone, converting to it goes all the way to the root.
    EXPECT_EQ(deep->convertFromAncestor({1, 1}, &stranger), (Point{1, 1}));
    EXPECT_EQ(deep->convertToAncestor({1, 1}, &stranger), deep->convertToRoot({1, 1}));
}

// root > a (> a1, a2 > a21), b (hidden), c (boundary > c1), d (no-key-focus-children > d1)
class TreeWalks : public TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        root = add(nullptr, "root");
        NamedWidget* a = add(root, "a");
        add(a, "a1");
        add(add(a, "a2"), "a21");
        // add returns b1, so getParent reaches b and only b is hidden. Skipping b1 thus requires a
        // filter to drop the whole subtree.
        add(add(root, "b"), "b1")->getParent()->changeFlags(1u << WidgetFlags::VisibilityShift, 0);
        NamedWidget* c = add(root, "c");
        c->boundary = true;
        add(c, "c1");
        NamedWidget* d = add(root, "d");
        d->changeFlags2(WidgetFlags2::NoKeyFocusChildren, 0);
        add(d, "d1");
    }
    // Starts from the root but does not list it, since the first call already moves on to a child.
    std::string forward(uint32_t filter) {
        std::string out;
        for (QZWidget* w = QZWidget::nextInTreeOrder(root, root, filter); w;
             w = QZWidget::nextInTreeOrder(w, root, filter))
            out += nameOf(w) + " ";
        return out;
    }
    std::string backward(uint32_t filter) {
        // previousInTreeOrder takes no scope and climbs to the root, so the loop itself has to
        // stop there.
        std::string out;
        for (QZWidget* w = QZWidget::lastInTreeOrder(root, filter); w && w != root;
             w = QZWidget::previousInTreeOrder(w, filter))
            out += nameOf(w) + " ";
        return out;
    }
};

// Bit 1 drops the boundary c with its subtree, bit 2 the hidden b with its subtree, and bit 8
// keeps d but drops its children. 11 is all three together. Under each filter the backward walk
// must be the exact reverse of the forward one.
TEST_F(TreeWalks, TreeOrderUnderFilters) {
    struct Case {
        uint32_t filter;
        const char* forward;
        const char* backward;
        const char* last;
    };
    const Case cases[] = {
        {0, "a a1 a2 a21 b b1 c c1 d d1 ", "d1 d c1 c b1 b a21 a2 a1 a ", "d1"},
        {1, "a a1 a2 a21 b b1 d d1 ", "d1 d b1 b a21 a2 a1 a ", "d1"},
        {2, "a a1 a2 a21 c c1 d d1 ", "d1 d c1 c a21 a2 a1 a ", "d1"},
        {8, "a a1 a2 a21 b b1 c c1 d ", "d c1 c b1 b a21 a2 a1 a ", "d"},
        {11, "a a1 a2 a21 d ", "d a21 a2 a1 a ", "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(forward(c.filter), c.forward);
        EXPECT_EQ(backward(c.filter), c.backward);
        EXPECT_EQ(nameOf(QZWidget::lastInTreeOrder(root, c.filter)), c.last);
    }
    // a1 has no children, so there is no last widget below it.
    EXPECT_EQ(QZWidget::lastInTreeOrder(root->getChildAt(0)->getChildAt(0), 0), nullptr);
}

TEST_F(TreeWalks, ChildLookupAndFindByID) {
    const char* names[] = {"a", "b", "c", "d"};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(nameOf(root->getChildAt(i)), names[i]);
        EXPECT_EQ(root->indexOfChild(root->getChildAt(i)), i);
    }
    for (int32_t bad : {-1, 4, 1000})
        EXPECT_EQ(root->getChildAt(bad), nullptr) << bad;
    EXPECT_EQ(root->indexOfChild(root), -1);

    root->getChildAt(2)->getChildAt(0)->id = 77;
    EXPECT_EQ(nameOf(root->findByID(77, nullptr)), "c1");
    // The search includes the widget it starts from, so the root itself is the first match.
    EXPECT_EQ(nameOf(root->findByID(0, NamedWidget::staticTypeID())), "root");
    // Id and type must both match: c1 has the id but is not a QZWidgetArrayBased.
    EXPECT_EQ(root->findByID(77, QZWidgetArrayBased::staticTypeID()), nullptr);
    EXPECT_EQ(root->findByID(78, nullptr), nullptr);
}

// The same lookup must work for a container with its own child storage. Pointers are compared
// because box is not a NamedWidget and nameOf must not see it.
TEST_F(TreeWalks, ChildLookupThroughTheArray) {
    auto* box = new QZWidgetArrayBased;
    root->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
    NamedWidget* x = add(box, "x");
    NamedWidget* y = add(box, "y");
    EXPECT_EQ(box->getChildAt(0), x);
    EXPECT_EQ(box->getChildAt(1), y);
    EXPECT_EQ(box->getChildAt(2), nullptr);
}

TEST_F(TreeWalks, GroupWalksWrapWithinTheirScope) {
    QZWidget* a = root->getChildAt(0);
    QZWidget* a1 = a->getChildAt(0);
    QZWidget* a21 = a->getChildAt(1)->getChildAt(0);
    QZWidget* b1 = root->getChildAt(1)->getChildAt(0);
    // Makes a the scope of the walks, so b1 shares the group id but is out of reach from below a.
    a->changeFlags(WidgetFlags::IsGroupRoot, 0);
    for (QZWidget* w : {a, a1, a21, b1})
        w->groupId = 5;

    // a2 lies between them without the id and is passed over.
    EXPECT_EQ(a1->findNextInGroup(false, nullptr), a21);
    EXPECT_EQ(a21->findNextInGroup(false, nullptr), nullptr) << "b1 is outside a's scope";
    EXPECT_EQ(a21->findNextInGroup(true, nullptr), a) << "wrap starts at the scope";
    EXPECT_EQ(a21->findPreviousInGroup(false), a1);
    // a comes before a1 and carries the id too, yet the backward walk does not return it and wraps
    // to a21.
    EXPECT_EQ(a1->findPreviousInGroup(true), a21) << "wrap gives the far end";
    EXPECT_TRUE(a1->isSameGroup(a21));
    EXPECT_FALSE(a1->isSameGroup(b1));
    EXPECT_FALSE(a1->isSameGroup(nullptr));
    EXPECT_EQ(root->findNextInGroup(true, nullptr), nullptr) << "group id 0";
}

TEST_F(TreeWalks, CommonAncestorAndPaintOrder) {
    QZWidget* a = root->getChildAt(0);
    QZWidget* a1 = a->getChildAt(0);
    QZWidget* a21 = a->getChildAt(1)->getChildAt(0);
    QZWidget* d1 = root->getChildAt(3)->getChildAt(0);
    // commonAncestor takes its arguments by reference and rewrites them, so it gets copies.
    QZWidget* x = a21;
    QZWidget* y = d1;
    EXPECT_EQ(QZWidget::commonAncestor(x, y), root);
    // Each argument ends as the child of the common ancestor on its own side: a21 climbs to a, and
    // d1 to d.
    EXPECT_EQ(x, a);
    EXPECT_EQ(y, root->getChildAt(3));

    struct Case {
        QZWidget* a;
        QZWidget* b;
        bool above;
    };
    // A widget is not above itself, a descendant is above its ancestors, and otherwise the later
    // branch wins, as d1 does over a21.
    const Case cases[] = {{a21, a21, false}, {a21, a, true},   {a, a21, false},
                          {a21, a1, true},   {a1, a21, false}, {d1, a21, true}};
    for (const Case& c : cases)
        EXPECT_EQ(QZWidget::isAbove(c.a, c.b), c.above) << nameOf(c.a) << " over " << nameOf(c.b);

    // Lives on the stack and belongs to no tree, so it shares no ancestor with a1.
    NamedWidget other("other");
    QZWidget* p = &other;
    QZWidget* q = a1;
    EXPECT_EQ(QZWidget::commonAncestor(p, q), nullptr);
    EXPECT_FALSE(QZWidget::isAbove(a1, &other)) << "neither tree is shown by a viewport";
}

} // namespace
} // namespace qz::testing
