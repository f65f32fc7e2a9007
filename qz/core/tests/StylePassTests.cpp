// The widget style pass: widgets take their style tables from their context with the parent's base style,
// and restyling frees the tables it replaces.
#include "StyleTestSupport.h"
#include "ToolkitFixture.h"

#include "jx/Hash.h"
#include "qz/core/QZWidget.h"
#include "qz/css/CSSParser.h"
#include "qz/css/StyleContext.h"

#include <functional>
#include <memory>
#include <vector>

namespace qz::testing {
namespace {

// The tests on this fixture build their own context and root by hand, unlike those on
// StyledTreeFixture.
class StylePass : public ToolkitFixture {};

TEST_F(StylePass, WidgetsTakeTablesFromTheirContextAndRestylingFreesTheOldOnes) {
    css::StyleContext style;
    auto sheet = std::make_unique<css::StyleStore>();
    // In the padding array index 0 is left, 1 is top and 2 is right. The child's three values come
    // from three places: its class rule, the descendant rule and, through inherit, the root's 5.
    css::parseStyleSheet(".a{padding-left:3px;padding-right:inherit} .r .a{padding-top:2px}"
                         ".r{padding-right:5px}",
                         *sheet, &style);
    style.addStyleSheet(sheet.release(), css::Origin::App, true);

    auto* root = new QZWidget;
    root->styleKey.context = &style;
    // The context was stored straight into the key, so the reference that the key holds has to be
    // added by hand.
    style.addRef();
    // Writing a class hash into the key marks nothing for restyling; the flags set on the root
    // further down make up for that.
    root->styleKey.classes[0] = jx::hashId("r");
    auto* child = new QZWidget;
    child->styleKey.classes[0] = jx::hashId("a");
    root->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    // Matches no rule: its default table is its own and never cached, so only the key's node generation
    // tells the context that restyling may free it.
    auto* plain = new QZWidget;
    root->insertChildRelative(plain, ChildRelation::Before, nullptr, 0);
    root->changeFlags(WidgetFlags::StyleDirty | WidgetFlags::DescendantStyleDirty, 0);

    root->resolveStyle(nullptr, {}, 0, 0, 0, 0);
    ASSERT_NE(child->styleKey.styleNode, nullptr);
    // Refers into a table that the rounds below replace and free, so it must not be read after
    // them.
    const css::ComputedStyle& base = *child->styleKey.styleNode->variant(0);
    EXPECT_EQ(base.padding[0], 3.0f);
    EXPECT_EQ(base.padding[1], 2.0f);
    EXPECT_EQ(base.padding[2], 5.0f) << "inherit reads the parent's base style";
    // The top padding comes from ".r .a", which needs an ancestor of class r and so must not match
    // the root itself.
    EXPECT_EQ(root->styleKey.styleNode->variant(0)->padding[1], 0.0f);
    ASSERT_NE(plain->styleKey.styleNode, nullptr);
    ASSERT_FALSE(plain->styleKey.styleNode->isCached());

    // Taken after the first pass, when each widget has its table. If a round failed to free even
    // one replaced table, the count would end five higher.
    const size_t tables = style.liveTableCount();
    for (int round = 0; round < 5; ++round) {
        root->invalidateStyle();
        child->invalidateStyle();
        plain->invalidateStyle();
        root->resolveStyle(nullptr, {}, 0, 0, 0, 0);
    }
    EXPECT_EQ(style.liveTableCount(), tables);
    // Must happen before the local context goes out of scope, because the widgets' keys still
    // point to it.
    delete root;
}

// The pass resolves a container's one marked child alone while every mark came through it; marks through
// several children, or from insertion, send it over all of them. Each case marks leaves in its own way and
// every leaf must end with the look of its classes.
class StyleMarks : public StyledTreeFixture {
protected:
    // Builds three boxes of four leaves and styles them once, so each case starts with no marks
    // but its own.
    void SetUp() override {
        StyledTreeFixture::SetUp();
        addSheet(".leaf{padding-left:1px}.leaf.on{padding-left:7px}");
        makeRoot();
        for (QZWidget*& box : boxes) {
            box = addChild(root.get(), "box");
            for (int i = 0; i < 4; ++i)
                leaves.push_back(addChild(box, "leaf"));
        }
        restyle();
    }
    // Leaves are stored box by box: box 2, index 3 is entry 2 × 4 + 3 = 11. This holds for the
    // twelve original leaves while none has been erased.
    QZWidget* leaf(int box, int index) const { return leaves[size_t(box * 4 + index)]; }
    // A leaf without a style entry reads as -1, which matches neither expected look and so fails
    // the check.
    static float paddingLeft(const QZWidget* w) {
        return w->defaultStyleEntry() ? w->defaultStyleEntry()->padding[0] : -1.0f;
    }

    QZWidget* boxes[3] = {};
    std::vector<QZWidget*> leaves;
};

TEST_F(StyleMarks, EveryMarkedChildIsResolvedWhateverWayItWasMarked) {
    const jx::ImmutableString on("leaf on");
    auto turnOn = [&](int box, int index) { leaf(box, index)->setCssClass(on); };
    struct Case {
        const char* name;
        std::function<void()> mark;
    };
    // The cases share one tree and run in order, so leaves switched on earlier stay on. The check
    // therefore goes by each leaf's present classes and not by the case.
    const Case cases[] = {
        {"one leaf", [&] { turnOn(0, 1); }},
        {"two leaves of one box", [&] { turnOn(1, 0), turnOn(1, 3); }},
        {"leaves of two boxes", [&] { turnOn(0, 2), turnOn(2, 2); }},
        {"one leaf twice", [&] { turnOn(2, 0), leaf(2, 0)->invalidateStyle(); }},
        {"a leaf, then an inserted leaf in another box",
         [&] {
             turnOn(1, 1);
             QZWidget* added = new QZWidget;
             // The class is set before insertion, so the insertion is what has to bring the new
             // leaf to the pass.
             added->setCssClass(on);
             boxes[2]->insertChildRelative(added, ChildRelation::Before, nullptr, 0);
             // Appended as entry 12, which leaves the positions of the original leaves unchanged
             // for the next case.
             leaves.push_back(added);
         }},
        {"a leaf, then another leaf of its box removed",
         [&] {
             turnOn(2, 1);
             QZWidget* removed = leaf(2, 3);
             boxes[2]->removeChild(removed, 0);
             delete removed;
             // Entry 11 is the leaf just deleted. It has to leave the list before the loop below
             // reads every pointer in it.
             leaves.erase(leaves.begin() + 11);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.mark();
        restyle();
        for (size_t i = 0; i < leaves.size(); ++i) {
            const bool isOn = leaves[i]->styleKey.hasClass(jx::hashId("on"));
            EXPECT_EQ(paddingLeft(leaves[i]), isOn ? 7.0f : 1.0f) << "leaf " << i;
        }
        // A mark left on the root would mean that the pass did not finish the work it was sent to
        // do.
        EXPECT_FALSE(root->getFlags() & WidgetFlags::DescendantStyleDirty);
    }
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

TEST_F(StylePass, AttributeSelectorsReadTheWidgetsAttributes) {
    css::StyleContext style;
    auto sheet = std::make_unique<css::StyleStore>();
    // Both widgets with the attribute match the first rule, and the second overrides it for the
    // value "big", giving 1 and 4.
    css::parseStyleSheet("[mode]{padding-left:1px} [mode=\"big\"]{padding-left:4px} :root{padding-top:3px}",
                         *sheet, &style);
    style.addStyleSheet(sheet.release(), css::Origin::App, true);
    auto* root = new QZWidget;
    root->styleKey.context = &style;
    style.addRef();
    auto* small = new QZWidget;
    auto* big = new QZWidget;
    auto* inner = new QZWidget;
    root->insertChildRelative(small, ChildRelation::Before, nullptr, 0);
    root->insertChildRelative(big, ChildRelation::Before, nullptr, 0);
    root->insertChildRelative(inner, ChildRelation::Before, nullptr, 0);
    small->setAttribute(jx::hashId("mode"), jx::ImmutableString("small"));
    big->setAttribute(jx::hashId("mode"), jx::ImmutableString("big"));
    // Lets a widget inside the tree match :root as well. Its sibling without the flag keeps a top
    // padding of 0.
    inner->changeFlags2(WidgetFlags2::OwnStyleRoot, 0);
    root->changeFlags(WidgetFlags::StyleDirty | WidgetFlags::DescendantStyleDirty, 0);
    root->resolveStyle(nullptr, {}, 0, 0, 0, 0);
    EXPECT_EQ(small->styleKey.styleNode->variant(0)->padding[0], 1.0f);
    EXPECT_EQ(big->styleKey.styleNode->variant(0)->padding[0], 4.0f);
    EXPECT_EQ(root->styleKey.styleNode->variant(0)->padding[1], 3.0f);
    EXPECT_EQ(inner->styleKey.styleNode->variant(0)->padding[1], 3.0f) << "an own style root is a :root";
    EXPECT_EQ(small->styleKey.styleNode->variant(0)->padding[1], 0.0f);
    inner->changeFlags2(0, WidgetFlags2::OwnStyleRoot);
    delete root;
}

} // namespace
} // namespace qz::testing
