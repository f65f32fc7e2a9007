// Style-context binding of root widgets and popups on the headless toolkit: sharing, own contexts that
// inherit their parent's sheets, clearing, and the root values a root widget hands to its context.
#include "qz/core/QZWidget.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/css/CSSAnimations.h"
#include "qz/css/CSSParser.h"
#include "qz/css/CSSTransitions.h"
#include "qz/css/StyleContext.h"
#include "qz/css/StyleContextBinding.h"

#include "jx/Hash.h"

#include <memory>

namespace qz::css {
namespace {

// A root widget or popup as the backend builds them: a widget that holds a binding.
class BoundWidget : public QZWidget {
public:
    // With false the widget starts without the style-root flag, like a popup, and gets it only
    // when it is bound to a context.
    explicit BoundWidget(bool ownRoot = true) {
        if (ownRoot) flags2 |= WidgetFlags2::OwnStyleRoot;
    }
    // Clears while the widget is still whole, since clear needs it and the base class is destroyed
    // later. Some tests have already cleared by then, so a second clear must do no harm.
    ~BoundWidget() override { binding.clear(this); }
    StyleContextBinding binding;
};

// Hands the parsed store over to the context, so the release must come after addStyleSheet or the
// unique_ptr would delete it. The returned pointer serves to find the sheet again in sheets().
StyleStore* addSheet(StyleContext& context, const char* text, uint16_t origin) {
    auto store = std::make_unique<StyleStore>();
    parseStyleSheet(text, *store, &context);
    context.addStyleSheet(store.get(), origin, true);
    return store.release();
}

class StyleBinding : public qz::testing::ToolkitFixture {
protected:
    void SetUp() override {
        // Must come first, because the next line reads the ui that the base fixture sets up.
        ToolkitFixture::SetUp();
        uiContext = ui->styleContext;
        ASSERT_NE(uiContext, nullptr);
    }
    void resolve(QZWidget* root) { root->resolveStyle(nullptr, {}, 0, 0, 0, 0); }
    StyleContext* uiContext = nullptr;
};

TEST_F(StyleBinding, PopupsShareTheTargetsOwnContextButNotTheDefaultOne) {
    // Parentless widgets hold a reference to their context, which their destructor drops.
    QZWidget plainTarget;
    plainTarget.styleKey.context = defaultStyleContext();
    defaultStyleContext()->addRef();
    BoundWidget popup(false);
    // The target uses the default context, so there is nothing of its own to share and the popup
    // stays unbound.
    bindPopupToTarget(&popup, popup.binding, &plainTarget);
    EXPECT_EQ(popup.binding.context, nullptr);
    EXPECT_FALSE(popup.getFlags2() & WidgetFlags2::OwnStyleRoot);

    StyleContext* own = toolkit->createStyleContext();
    // This reference belongs to the target below, which drops it in its destructor.
    own->addRef();
    QZWidget target;
    target.styleKey.context = own;
    const int32_t before = own->refCount;
    bindPopupToTarget(&popup, popup.binding, &target);
    EXPECT_EQ(popup.binding.context, own);
    EXPECT_EQ(popup.styleKey.context, own);
    EXPECT_EQ(popup.binding.sharedFromOutside, 1);
    // Binding takes two references, one for binding.context and one for styleKey.context.
    // Unbinding must return both, which the last count in this test checks.
    EXPECT_EQ(own->refCount, before + 2);
    EXPECT_TRUE(popup.isStyleRoot());

    // Binding to the same context again changes nothing; a target of the default context unbinds.
    bindPopupToTarget(&popup, popup.binding, &target);
    EXPECT_EQ(own->refCount, before + 2);
    bindPopupToTarget(&popup, popup.binding, &plainTarget);
    EXPECT_EQ(popup.binding.context, nullptr);
    EXPECT_EQ(popup.styleKey.context, nullptr);
    EXPECT_EQ(own->refCount, before);
    EXPECT_FALSE(popup.getFlags2() & WidgetFlags2::OwnStyleRoot);
}

TEST_F(StyleBinding, OwnContextReinheritsTheParentsSheetsAfterTheyChange) {
    BoundWidget root;
    // Has to be set before the refresh, which decides from it whether the context gets a parent.
    root.binding.inheritParentSheets = 1;
    root.binding.refresh(&root);
    StyleContext* own = root.binding.context;
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own, uiContext);
    EXPECT_EQ(own->parentContext(), uiContext);
    EXPECT_EQ(root.styleKey.context, own);
    EXPECT_EQ(own->refCount, 2);
    StyleStore* mine = addSheet(*own, "QZWidget { opacity: 0.5; }", Origin::App);

    // Nothing moved: a second refresh changes nothing.
    const size_t sheets = own->sheets().size();
    root.binding.refresh(&root);
    EXPECT_EQ(own->sheets().size(), sheets);

    // Adding a sheet moves the generation of the parent context on. The refresh compares it with
    // the generation last seen and takes over the sheets again.
    StyleStore* added = addSheet(*uiContext, "QZWidget { opacity: 0.25; }", Origin::App);
    root.binding.refresh(&root);
    EXPECT_EQ(root.binding.parentGenerationSeen, uiContext->generation);
    // The parent's new sheet is inherited, before the own sheet of the same origin.
    int addedAt = -1, mineAt = -1;
    // Looks both sheets up by their store pointer, as their positions shift when sheets are
    // inherited again. The -1 of a sheet that was not found is caught before it is used as an
    // index.
    for (size_t i = 0; i < own->sheets().size(); ++i) {
        if (own->sheets()[i].store == added) addedAt = int(i);
        if (own->sheets()[i].store == mine) mineAt = int(i);
    }
    ASSERT_GE(addedAt, 0);
    EXPECT_TRUE(own->sheets()[size_t(addedAt)].inherited);
    EXPECT_LT(addedAt, mineAt);
    resolve(&root);
    ASSERT_NE(root.styleKey.styleNode, nullptr);
    // Both rules have the same selector and origin, so the order decides: the own 0.5 comes after
    // the inherited 0.25 and wins.
    EXPECT_FLOAT_EQ(root.styleKey.styleNode->variant(0)->opacity, 0.5f);

    // No longer inheriting: the context detaches from its parent and drops the inherited sheets.
    root.binding.inheritParentSheets = 0;
    root.binding.refresh(&root);
    EXPECT_EQ(own->parentContext(), nullptr);
    for (const StyleSheetEntry& e : own->sheets())
        EXPECT_FALSE(e.inherited);
    EXPECT_EQ(root.binding.parentGenerationSeen, 0u);
}

TEST_F(StyleBinding, OwnContextTakesTheMetricsOfTheContextThatStyledTheWidget) {
    // Unusual values, set before the own context is created, show that they were copied from here
    // and are not defaults.
    uiContext->setMetrics(15, 120, 0.6f, 0.4f);
    BoundWidget root;
    root.binding.ensureOwnContext(&root);
    StyleContext* own = root.binding.context;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->rootFont.size, 15.0f);
    EXPECT_EQ(own->dpi, 120);
    EXPECT_FLOAT_EQ(own->exRatio, 0.6f);
    EXPECT_FLOAT_EQ(own->chRatio, 0.4f);
    // A second call keeps the context.
    root.binding.ensureOwnContext(&root);
    EXPECT_EQ(root.binding.context, own);

    // Clearing drops both references: the registered context goes with the last one.
    const size_t registered = toolkit->styleContexts.size();
    root.binding.clear(&root);
    EXPECT_EQ(root.binding.context, nullptr);
    EXPECT_EQ(root.styleKey.context, nullptr);
    // -1 means that no root values have been applied yet, so a context bound later gets its values
    // again.
    EXPECT_EQ(root.binding.rootValuesGenerationSeen, -1);
    EXPECT_EQ(toolkit->styleContexts.size(), registered - 1);
}

TEST_F(StyleBinding, RootValuesOncePerGenerationAndColourOnlyWhenSet) {
    BoundWidget root;
    root.binding.ensureOwnContext(&root);
    StyleContext* own = root.binding.context;
    ASSERT_NE(own, nullptr);
    addSheet(*own, ":root { --disabled-opacity: 0.6; } QZWidget { color: #102030; font-size: 20px; }",
             Origin::App);
    // The root values are read from the resolved style, so this must come before
    // applyStyleRootValues.
    resolve(&root);
    applyStyleRootValues(&root, root.binding);
    // The red of #102030 lands in the lowest byte, which gives 0xff302010.
    EXPECT_EQ(own->rootStyle.textColor, 0xff302010u);
    EXPECT_EQ(own->rootStyle.font.sizePixels(), 20.0f);
    EXPECT_FLOAT_EQ(own->rootStyle.disabledOpacity, 0.6f);

    // The same generation again: nothing is applied, even over changed values.
    own->rootStyle.textColor = 0xff000001;
    applyStyleRootValues(&root, root.binding);
    EXPECT_EQ(own->rootStyle.textColor, 0xff000001u);

    // A style without colour leaves the colour but still sets the font.
    BoundWidget second;
    second.binding.ensureOwnContext(&second);
    StyleContext* other = second.binding.context;
    addSheet(*other, "QZWidget { font-size: 9px; }", Origin::App);
    // A marker that has to survive, because the sheet of this context sets a font size and no
    // colour.
    other->rootStyle.textColor = 0xff0a0b0c;
    resolve(&second);
    applyStyleRootValues(&second, second.binding);
    EXPECT_EQ(other->rootStyle.textColor, 0xff0a0b0cu);
    EXPECT_EQ(other->rootStyle.font.sizePixels(), 9.0f);

    // A shared context is not the widget's to set up.
    BoundWidget popup(false);
    popup.binding.setContext(&popup, other);
    other->rootStyle.textColor = 0xff000002;
    applyStyleRootValues(&popup, popup.binding);
    // Still -1: the call returned without marking the generation as done, and the marker colour
    // stays as it was.
    EXPECT_EQ(popup.binding.rootValuesGenerationSeen, -1);
    EXPECT_EQ(other->rootStyle.textColor, 0xff000002u);
    popup.binding.clear(&popup);
}

TEST_F(StyleBinding, MovingUnderAnotherContextStopsTheSubtreesAnimations) {
    StyleContext* other = toolkit->createStyleContext();
    QZWidget oldParent, newParent;
    oldParent.styleKey.context = uiContext;
    // The parents get their context by direct assignment, so the reference that their destructor
    // drops has to be added by hand.
    uiContext->addRef();
    newParent.styleKey.context = other;
    other->addRef();
    auto* root = new BoundWidget();
    root->binding.inheritParentSheets = 1;
    oldParent.insertChildRelative(root, 0, nullptr, 0);
    auto* child = new QZWidget();
    root->insertChildRelative(child, 0, nullptr, 0);
    root->binding.refresh(root);
    ASSERT_EQ(root->binding.context->parentContext(), uiContext);
    // Passing true creates the state if there is none. Both handles are then valid, so a later
    // 0xFFFF can only come from the refresh.
    ASSERT_NE(transitionsOf(child, true), nullptr);
    ASSERT_NE(animationsOf(root, true), nullptr);
    root->binding.refresh(root);
    EXPECT_NE(child->transitionHandle, 0xFFFF); // nothing moved: the state stays

    oldParent.removeChild(root, 0);
    newParent.insertChildRelative(root, 0, nullptr, 0);
    // Moving the widget does not stop anything by itself in this test; the refresh finds that the
    // parent context is now another one, and stops the animations of the root and its child.
    root->binding.refresh(root);
    EXPECT_EQ(child->transitionHandle, 0xFFFF);
    EXPECT_EQ(root->animationHandle, 0xFFFF);
    EXPECT_EQ(root->binding.context->parentContext(), other);
    // Takes the root out of its parent before deleting it, so that newParent is not left with a
    // pointer to a dead child.
    newParent.removeChild(root, 0);
    delete root;
}

TEST_F(StyleBinding, AnInstalledContextReachesTheSubtreeUpToNestedStyleRoots) {
    auto root = std::make_unique<BoundWidget>();
    auto* child = new QZWidget();
    auto* grandchild = new QZWidget();
    auto* nested = new BoundWidget();
    auto* nestedChild = new QZWidget();
    root->insertChildRelative(child, 0, nullptr, 0);
    child->insertChildRelative(grandchild, 0, nullptr, 0);
    root->insertChildRelative(nested, 0, nullptr, 0);
    nested->insertChildRelative(nestedChild, 0, nullptr, 0);
    // The nested root gets its context first. The outer root's context is installed afterwards and
    // must stop there instead of replacing it.
    nested->binding.ensureOwnContext(nested);
    StyleContext* nestedContext = nested->binding.context;
    ASSERT_NE(nestedContext, nullptr);
    EXPECT_EQ(nestedChild->styleKey.context, nestedContext);

    root->binding.ensureOwnContext(root.get());
    StyleContext* own = root->binding.context;
    ASSERT_NE(own, nullptr);
    resolve(root.get());
    struct Case {
        const char* name;
        const QZWidget* widget;
        StyleContext* context;
    };
    const Case cases[] = {
        {"root", root.get(), own},
        {"child", child, own},
        {"grandchild", grandchild, own},
        {"nested style root", nested, nestedContext},
        {"child of the nested root", nestedChild, nestedContext},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.widget->styleKey.context, c.context);
        EXPECT_NE(c.widget->styleKey.styleNode, nullptr) << "restyled under its context";
    }

    // Clearing reaches the same widgets as installing did. The grandchild loses context and style,
    // while the nested root's subtree keeps its own.
    root->binding.clear(root.get());
    EXPECT_EQ(grandchild->styleKey.context, nullptr);
    EXPECT_EQ(grandchild->styleKey.styleNode, nullptr) << "its style went back to the old context";
    EXPECT_EQ(nestedChild->styleKey.context, nestedContext);
}

} // namespace
} // namespace qz::css
