// The CSS root widget: a style scope of its own that survives moving under another parent, its flags, and
// the root values it hands to its context once per context version.
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/css/CSSParser.h"
#include "qz/css/StyleContext.h"
#include "qz/widgets/QZCSSRootWidget.h"

#include <memory>

namespace qz {
namespace {

// Parses the text into a new store and adds it to the context with app origin. The context
// receives the raw pointer, so the store is released from the unique_ptr instead of being
// destroyed on return.
css::StyleStore* addRootScopeSheet(css::StyleContext& context, const char* text) {
    auto store = std::make_unique<css::StyleStore>();
    css::parseStyleSheet(text, *store, &context);
    context.addStyleSheet(store.get(), css::Origin::App, true);
    return store.release();
}

class CSSRootWidgetFixture : public testing::ToolkitFixture {
protected:
    // Starts a style resolution at top that also reaches its descendants, which is how the tests
    // resolve a root widget through its parent.
    void resolveFrom(QZWidget* top) { top->resolveStyle(nullptr, {}, 0, 0, 0, 0); }
};

TEST_F(CSSRootWidgetFixture, IsAStyleRootThatFillsItsBackground) {
    QZCSSRootWidget root;
    EXPECT_TRUE(root.getFlags2() & WidgetFlags2::OwnStyleRoot);
    EXPECT_TRUE(root.getFlags2() & WidgetFlags2::ParentBackground);
    EXPECT_STREQ(root.getClassName(), "QZCSSRootWidget");
    // Construction makes no context. The generation of -1 says that no version of root values has
    // been read yet.
    EXPECT_EQ(root.styleScope.context, nullptr);
    EXPECT_EQ(root.styleScope.rootValuesGenerationSeen, -1);
}

TEST_F(CSSRootWidgetFixture, WithTheSwitchSetStyleResolutionGivesItAPrivateContextUnderTheParents) {
    QZWidget parent;
    // The pointer is assigned directly, so the reference the widget holds has to be added by hand.
    parent.styleKey.context = ui->styleContext;
    ui->styleContext->addRef();
    auto* root = new QZCSSRootWidget;
    parent.insertChildRelative(root, ChildRelation::Before, nullptr, 0);

    // Set before the resolution, which is the step that creates the private context and links it
    // to the parent's.
    root->styleScope.inheritParentSheets = 1;
    resolveFrom(&parent);
    css::StyleContext* own = root->styleScope.context;
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, ui->styleContext);
    EXPECT_EQ(own->parentContext(), ui->styleContext);
    // The parent lives on the stack; the root is taken out before it is deleted, so the parent
    // keeps no pointer to it.
    parent.removeChild(root, 0);
    delete root;
}

TEST_F(CSSRootWidgetFixture, KeepsItsOwnContextWhenMovedUnderAnotherParent) {
    css::StyleContext* other = toolkit->createStyleContext();
    QZWidget firstParent, secondParent;
    firstParent.styleKey.context = ui->styleContext;
    ui->styleContext->addRef();
    secondParent.styleKey.context = other;
    other->addRef();

    auto* root = new QZCSSRootWidget;
    // Creates the context before the widget has a parent. Both resolutions must then keep it, for
    // the root and for its child, although each parent brings a different one.
    root->styleScope.ensureOwnContext(root);
    css::StyleContext* own = root->styleScope.context;
    ASSERT_NE(own, nullptr);
    auto* child = new QZWidget;
    root->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    firstParent.insertChildRelative(root, ChildRelation::Before, nullptr, 0);
    resolveFrom(&firstParent);
    EXPECT_EQ(root->styleKey.context, own);
    EXPECT_EQ(child->styleKey.context, own);

    firstParent.removeChild(root, 0);
    secondParent.insertChildRelative(root, ChildRelation::Before, nullptr, 0);
    resolveFrom(&secondParent);
    EXPECT_EQ(root->styleKey.context, own);
    EXPECT_EQ(child->styleKey.context, own);
    secondParent.removeChild(root, 0);
    delete root;
}

TEST_F(CSSRootWidgetFixture, RootValuesFollowTheContextOncePerVersion) {
    auto* root = new QZCSSRootWidget;
    root->styleScope.ensureOwnContext(root);
    css::StyleContext* own = root->styleScope.context;
    ASSERT_NE(own, nullptr);
    addRootScopeSheet(*own, ":root { --focus-border: #00ff00; --disabled-opacity: 0.5; } "
                            "QZCSSRootWidget { color: #010203; }");
    resolveFrom(root);
    // Colours are packed with red in the lowest byte: #010203 becomes 0xff030201.
    EXPECT_EQ(own->rootStyle.focusRingColor, 0xff00ff00u);
    EXPECT_FLOAT_EQ(own->rootStyle.disabledOpacity, 0.5f);
    EXPECT_EQ(own->rootStyle.textColor, 0xff030201u);
    EXPECT_EQ(root->styleScope.rootValuesGenerationSeen, int32_t(own->generation));

    // The same version again: the values are not read a second time.
    own->rootStyle.focusRingColor = 0xff123456;
    // Without this the resolution could skip the widget, and the surviving marker colour would
    // prove nothing.
    root->invalidateStyle();
    resolveFrom(root);
    EXPECT_EQ(own->rootStyle.focusRingColor, 0xff123456u);

    // A changed custom property makes a new version: the next resolution takes it.
    addRootScopeSheet(*own, ":root { --focus-border: #0000ff; }");
    // Blue, #0000ff, is 0xffff0000 in the packed form; it replaces both the first sheet's green
    // and the marker.
    resolveFrom(root);
    EXPECT_EQ(own->rootStyle.focusRingColor, 0xffff0000u);
    delete root;
}

} // namespace
} // namespace qz
