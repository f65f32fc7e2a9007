// The widget style pass: widgets take their style tables from their context with the parent's base style,
// and restyling frees the tables it replaces.
#include "ToolkitFixture.h"

#include "jx/Hash.h"
#include "qz/core/QZWidget.h"
#include "qz/css/CSSParser.h"
#include "qz/css/StyleContext.h"

#include <memory>

namespace qz::testing {
namespace {

class StylePass : public ToolkitFixture {};

TEST_F(StylePass, WidgetsTakeTablesFromTheirContextAndRestylingFreesTheOldOnes) {
    css::StyleContext style;
    auto sheet = std::make_unique<css::StyleStore>();
    css::parseStyleSheet(".a{padding-left:3px;padding-right:inherit} .r .a{padding-top:2px}"
                         ".r{padding-right:5px}",
                         *sheet, &style);
    style.addStyleSheet(sheet.release(), css::Origin::App, true);

    auto* root = new QZWidget;
    root->styleKey.context = &style;
    style.addRef();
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
    const css::ComputedStyle& base = *child->styleKey.styleNode->variant(0);
    EXPECT_EQ(base.padding[0], 3.0f);
    EXPECT_EQ(base.padding[1], 2.0f);
    EXPECT_EQ(base.padding[2], 5.0f) << "inherit reads the parent's base style";
    EXPECT_EQ(root->styleKey.styleNode->variant(0)->padding[1], 0.0f);
    ASSERT_NE(plain->styleKey.styleNode, nullptr);
    ASSERT_FALSE(plain->styleKey.styleNode->isCached());

    const size_t tables = style.liveTableCount();
    for (int round = 0; round < 5; ++round) {
        root->invalidateStyle();
        child->invalidateStyle();
        plain->invalidateStyle();
        root->resolveStyle(nullptr, {}, 0, 0, 0, 0);
    }
    EXPECT_EQ(style.liveTableCount(), tables);
    delete root;
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

TEST_F(StylePass, AttributeSelectorsReadTheWidgetsAttributes) {
    css::StyleContext style;
    auto sheet = std::make_unique<css::StyleStore>();
    css::parseStyleSheet("[mode]{padding-left:1px} [mode=\"big\"]{padding-left:4px} :root{padding-top:3px}", *sheet,
                         &style);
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
