// The style attach of widgets on small styled trees: what the style pass writes into a widget, scale
// changes, font resolution, and the style branches of state changes and preferred sizes.
#include "StyleTestSupport.h"

#include "qz/css/StyleTable.h"
#include "qz/css/ValueHandles.h"

namespace qz::testing {
namespace {

// A widget that counts the virtual operations the style pass may call.
class CountingWidget : public QZWidget {
public:
    // Counts and then forwards to the base, so the pass still sees the real class ID while the
    // test learns that it asked.
    QZID getClassID() const override {
        ++calls;
        return QZWidget::getClassID();
    }
    // Records the value without forwarding it to QZWidget, so a test reads exactly what the pass
    // handed over.
    void setLetterSpacing(float value) override {
        ++calls;
        letterSpacing = value;
    }
    void setWordSpacing(float) override { ++calls; }
    void setLineHeight(float value) override {
        ++calls;
        lineHeight = value;
    }
    // Keeps the second argument, a handle that css::lookupValueHandle turns back into the feature
    // list and its length.
    void setTextTransform(int32_t, uint16_t handle) override {
        ++calls;
        featureHandle = handle;
    }
    void onStyleRootAttached() override { ++calls; }
    bool takeStyleSettings(const css::ComputedStyle*) override {
        ++calls;
        return false;
    }
    // The base version still runs, so counting does not switch off the widget's own reaction to
    // new padding.
    void onPaddingRectChanged(const jx::RectT<int32_t>& old) override {
        ++calls;
        QZWidget::onPaddingRectChanged(old);
    }
    // Mutable because getClassID is const and has to count as well.
    mutable int calls = 0;
    // The spacing fields start at -1, which no sheet here sets, so a positive reading proves that
    // the setter was called.
    float letterSpacing = -1.0f;
    float lineHeight = -1.0f;
    // Starts at a value other than 0 because 0 is an expected result: a widget without font
    // features must be told so, and a skipped call would leave 0xFFFF.
    uint16_t featureHandle = 0xFFFF;
};

class StyleAttach : public StyledTreeFixture {};

TEST_F(StyleAttach, AnUpToDateWidgetAnswersFalseWithoutAnyVirtualCall) {
    addSheet(".t{letter-spacing:2px;padding-left:3px}");
    makeRoot();
    auto* counted = new CountingWidget;
    counted->setCssClass(jx::ImmutableString("t"));
    root->insertChildRelative(counted, ChildRelation::Before, nullptr, 0);
    EXPECT_TRUE(restyle());
    EXPECT_GT(counted->calls, 0);
    EXPECT_EQ(counted->letterSpacing, 2.0f);
    EXPECT_EQ(counted->padding[0], 3);
    root->clearPaintMarks();
    // Insertion and the first pass have already raised the counter. From here on a single virtual
    // call, from the direct resolve or from the pass over the whole tree, fails the test.
    counted->calls = 0;
    EXPECT_FALSE(counted->resolveStyle(nullptr, {}, 0, 0, 0, 0));
    EXPECT_FALSE(restyle());
    EXPECT_EQ(counted->calls, 0);
}

// The root supplies line height 1.5 and letter spacing 1. The child without a class takes both;
// the other replaces the spacing with 4 and still inherits 1.5, so inheritance works per value and
// not per rule.
TEST_F(StyleAttach, InheritedTextValuesFlowToChildrenUnlessTheirEntrySetsThem) {
    addSheet(
        ".r{line-height:1.5;letter-spacing:1px} .own{letter-spacing:4px;font-feature-settings:\"liga\" 0}");
    makeRoot();
    root->setCssClass(jx::ImmutableString("r"));
    auto* inheriting = new CountingWidget;
    auto* own = new CountingWidget;
    own->setCssClass(jx::ImmutableString("own"));
    root->insertChildRelative(inheriting, ChildRelation::Before, nullptr, 0);
    root->insertChildRelative(own, ChildRelation::Before, nullptr, 0);
    restyle();
    EXPECT_EQ(inheriting->letterSpacing, 1.0f);
    EXPECT_EQ(inheriting->lineHeight, 1.5f);
    EXPECT_EQ(own->letterSpacing, 4.0f);
    EXPECT_EQ(own->lineHeight, 1.5f);
    EXPECT_EQ(inheriting->styleKey.textStyle, root->styleKey.textStyle) << "shares its parent's record";
    // A differing letter spacing needs a record of its own, and that record holds the merged
    // result: its own 4 next to the inherited 1.5. Writing into the shared record instead would
    // change the parent's text too.
    EXPECT_NE(own->styleKey.textStyle, root->styleKey.textStyle);
    const css::TextStyle& text = style.textStyle(own->styleKey.textStyle);
    EXPECT_EQ(text.letterSpacing, 4.0f);
    EXPECT_EQ(text.lineHeight, 1.5f);
    // No font features are set on this widget or its parent, yet the setter must have run, since
    // the field began as 0xFFFF.
    EXPECT_EQ(inheriting->featureHandle, 0);
    // Filled in by the lookup through a reference. The sheet names one feature, "liga", so one is
    // expected even though its value is 0.
    uint8_t count = 0;
    EXPECT_NE(css::lookupValueHandle(own->featureHandle, count), nullptr);
    EXPECT_EQ(count, 1);
}

TEST_F(StyleAttach, PaddingChangeAtScaleMovesTheChildrenByGravity) {
    addSheet(".p4{padding:4px} .p6{padding:6px}");
    makeRoot();
    // Assigning the field reaches this widget alone, which is why the child gets the same scale by
    // hand below.
    root->scale = 1.5f;
    root->setCssClass(jx::ImmutableString("p4"));
    QZWidget* child = addChild(root.get(), nullptr);
    child->scale = 1.5f;
    settleTree();
    ASSERT_EQ(root->padding[0], 6);
    // Placed after settling, at the corner of the old padding of 4 × 1.5 = 6. The new padding is 6
    // × 1.5 = 9, so a child that follows it ends at 9 on both axes.
    child->setRect({6, 6, 20, 20});
    root->setCssClass(jx::ImmutableString("p6"));
    restyle();
    EXPECT_EQ(root->padding[0], 9);
    EXPECT_EQ(root->padding[1], 9);
    EXPECT_EQ(child->rect.x, 9) << "moved by 9 - 6";
    EXPECT_EQ(child->rect.y, 9);
    EXPECT_EQ(root->getLayoutLevel(), 3);
}

TEST_F(StyleAttach, AnUnchangedEntryReportsNoLayoutChange) {
    addSheet(".a{padding:2px} .b{padding:2px}");
    makeRoot();
    root->setCssClass(jx::ImmutableString("a"));
    QZWidget* child = addChild(root.get(), "a");
    // Brings both layout levels to 0, so a higher level at the end could come only from the class
    // switch and the pass after it.
    settleTree();
    child->setCssClass(jx::ImmutableString("b")); // another rule, an equal entry
    restyle();
    EXPECT_EQ(child->getLayoutLevel(), 0);
    EXPECT_EQ(root->getLayoutLevel(), 0);
}

TEST_F(StyleAttach, SetScaleFactorChangesNothingUnforcedAndReappliesWhenForced) {
    addSheet(".p{padding-left:4px}");
    makeRoot();
    root->setCssClass(jx::ImmutableString("p"));
    QZWidget* child = addChild(root.get(), "p");
    // Only the root is given the factor, but the child's padding becomes 4 × 1.5 = 6 as well: the
    // factor travels down the tree.
    root->setScaleFactor(1.5f, false);
    settleTree();
    ASSERT_EQ(child->padding[0], 6);
    ASSERT_TRUE(child->getFlags() & WidgetFlags::FontResolved) << "settled";
    child->padding[0] = 1; // a stale value the forced pass must overwrite

    // The factor is already 1.5, so the unforced call must return before touching the subtree. The
    // planted 1 survives, no paint is requested and the resolved font stays valid.
    EXPECT_FALSE(root->setScaleFactor(1.5f, false));
    EXPECT_EQ(child->padding[0], 1);
    EXPECT_FALSE(root->getFlags() & WidgetFlags::NeedsPaint);
    EXPECT_TRUE(child->getFlags() & WidgetFlags::FontResolved);

    EXPECT_TRUE(root->setScaleFactor(1.5f, true));
    EXPECT_EQ(child->padding[0], 6);
    EXPECT_EQ(root->padding[0], 6);
    // A forced pass drops the resolved font, so it has to be resolved again before its size can be
    // relied on.
    EXPECT_FALSE(child->getFlags() & WidgetFlags::FontResolved);
    EXPECT_EQ(child->getLayoutLevel(), 3);
}

TEST_F(StyleAttach, ExplicitFontsScaleAndInheritUnlessSwitchedOff) {
    const float defaultSize = toolkit->fonts.defaultDescription().sizePixels();
    // Without this guard the case that switches inheritance off could pass by accident, because
    // the default and the parent's 20 px would look the same.
    ASSERT_NE(defaultSize, 20.0f);
    struct Case {
        const char* name;
        float childExplicitPx; // 0: none
        float scale;
        bool inherits;
        float expectedPx; // negative: the registry default size
    };
    // Sizes are multiplied by the scale when they are resolved: 12 × 2 = 24, and an inherited 20 ×
    // 2 = 40. The last case would give 18000 and is held at 16383.75 instead.
    const Case cases[] = {
        {"explicit 12 px at scale 2", 12.0f, 2.0f, true, 24.0f},
        {"inherits the parent's explicit font", 0.0f, 1.0f, true, 20.0f},
        {"inherits it scaled", 0.0f, 2.0f, true, 40.0f},
        {"inherit-font false ignores it", 0.0f, 1.0f, false, -1.0f},
        {"a huge size stays within the 16-bit field", 9000.0f, 2.0f, true, 16383.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case keeps the fonts and the inheritance flag of the previous case
        // out of this one.
        makeRoot();
        root->scale = c.scale;
        FontDescription parentFont;
        parentFont.setSizePx(20.0f);
        QZWidget* child = addChild(root.get(), nullptr);
        child->scale = c.scale;
        // The flag is phrased as "off", so it is set for the case that does not inherit.
        if (!c.inherits) child->changeFlags2(WidgetFlags2::InheritFontOff, 0);
        root->setFont(parentFont);
        // With 0 the child never receives a font of its own, which leaves inheritance or the
        // registry default to decide its size.
        if (c.childExplicitPx > 0) {
            FontDescription own;
            own.setSizePx(c.childExplicitPx);
            child->setFont(own);
        }
        // The root starts from an empty description, so the 20 px a child inherits can come only
        // from the font set on the root above.
        root->resolveFontFrom(FontDescription{}, true);
        const float expected = c.expectedPx < 0 ? defaultSize : c.expectedPx;
        EXPECT_EQ(child->resolvedFont.sizePixels(), expected);
        // Masks out the size field and the low eleven bits and expects the rest to be zero. An
        // oversized value that was shifted in without a limit would leave bits behind here.
        EXPECT_EQ(child->resolvedFont.word & ~(FontDescription::kSizeMask << FontDescription::kSizeShift) &
                      ~0x7FFu,
                  0u)
            << "nothing spills above the size field";
        EXPECT_TRUE(child->getFlags() & WidgetFlags::FontResolved);
    }
}

TEST_F(StyleAttach, CssFontCompletesFromTheParentAndResolvesAtScale) {
    addSheet(".big{font-size:18px}");
    makeRoot();
    root->scale = 2.0f;
    QZWidget* child = addChild(root.get(), "big");
    child->scale = 2.0f;
    restyle();
    // The CSS font keeps the sheet's unscaled 18 px. The scale comes in when the font is resolved,
    // 18 × 2 = 36, so scaling here as well would apply it twice.
    EXPECT_EQ(child->cssFont.sizePixels(), 18.0f);
    EXPECT_EQ(FontSpec::weight(child->cssFont.word), FontSpec::kDefaultWeight)
        << "completed with the defaults";
    EXPECT_EQ(FontSpec::stretch(child->cssFont.word), FontSpec::kDefaultStretch);
    // The style pass stores the CSS font but does not resolve it; the explicit call below does
    // that for the subtree.
    EXPECT_FALSE(child->getFlags() & WidgetFlags::FontResolved);
    root->resolveFontFrom(root->getCssFontDescription(), true);
    EXPECT_EQ(child->resolvedFont.sizePixels(), 36.0f);
}

TEST_F(StyleAttach, LeavingAbsolutePositionMarksTheParentForMeasuring) {
    addSheet(".abs{position:absolute} .rel{position:relative}");
    makeRoot();
    // A level between root and child, so the test can tell that the mark lands on the direct
    // parent.
    QZWidget* middle = addChild(root.get(), nullptr);
    QZWidget* child = addChild(middle, "abs");
    settleTree();
    EXPECT_TRUE(child->getFlags3() & WidgetFlags3::AbsolutelyPositioned);
    // An absolutely positioned child reports zero size to its parent even with 100 × 100
    // available.
    const PreferredSize zero = child->getSizeConstraints(packAvailable(100, 100));
    EXPECT_EQ(zero.prefWidth, 0);
    EXPECT_EQ(zero.maxWidth, 0);
    // Settles the layout first, so that the level 3 expected below is owed to the change of
    // position.
    root->layoutNow();
    ASSERT_EQ(middle->getLayoutLevel(), 0);

    child->setCssClass(jx::ImmutableString("rel"));
    restyle();
    EXPECT_FALSE(child->getFlags3() & WidgetFlags3::AbsolutelyPositioned);
    EXPECT_TRUE(child->getFlags3() & WidgetFlags3::RelativelyPositioned);
    EXPECT_EQ(middle->getLayoutLevel(), 3);
}

TEST_F(StyleAttach, BordersAndMarginsBecomeSkinMargins) {
    // The margin shorthand runs top, right, bottom, left: the -1 belongs to the right side and the
    // 1 to the left.
    addSheet(".b{border:2px solid red;margin:3px -1px 0 1px}");
    makeRoot();
    QZWidget* child = addChild(root.get(), "b");
    child->scale = 1.5f;
    restyle();
    EXPECT_TRUE(child->getFlags3() & WidgetFlags3::HasBorder);
    EXPECT_TRUE(child->getFlags3() & WidgetFlags3::HasMargin);
    const SkinMargins m = child->getSkinMargins();
    // Borders 2 × 1.5 = 3 on every side; margins top 3 × 1.5 = 4.5 → 5, right -1 adds nothing, left 1.5 → 2.
    EXPECT_EQ(m.left, 5);
    EXPECT_EQ(m.top, 8);
    EXPECT_EQ(m.right, 3);
    EXPECT_EQ(m.bottom, 3);
}

TEST_F(StyleAttach, FindVariantReadsTheKeptStateBits) {
    addSheet(".v:hover{padding-left:1px} .v:focus{padding-left:2px} .v:hover:focus{padding-left:3px}");
    makeRoot();
    QZWidget* child = addChild(root.get(), "v");
    restyle();
    const css::StyleTable* table = child->styleKey.styleNode;
    ASSERT_NE(table, nullptr);
    struct Case {
        uint32_t state;
        float padding; // -1: the default entry
    };
    const Case cases[] = {
        {0, 0.0f},
        {StateBits::Hovered, 1.0f},
        {StateBits::Focused, 2.0f},
        {StateBits::Hovered | StateBits::Focused, 3.0f},
        {StateBits::Pressed, 0.0f},
        {StateBits::ChildHovered, 1.0f}, // counts as hovered in the state key
    };
    for (const Case& c : cases) {
        const css::ComputedStyle* entry = QZWidget::findVariant(table, QZWidget::styleStateKey(c.state));
        // A null result means that no entry exists for this state, and the default entry applies.
        // Pressed takes this way, since no rule here mentions it.
        if (!entry) entry = table->variant(0);
        EXPECT_EQ(entry->padding[0], c.padding) << std::hex << c.state;
    }
    EXPECT_TRUE(child->styleDependsOnHover());
}

TEST_F(StyleAttach, DisabledRewritesThePaddingUnlessAPaddingTransitionRuns) {
    struct Case {
        const char* sheet;
        int16_t expectedLeft;
    };
    const Case cases[] = {
        {".w{padding-left:2px} .w:disabled{padding-left:8px}", 8},
        {".w{padding-left:2px;transition:padding-left 1s} .w:disabled{padding-left:8px}", 2},
        {".w{padding-left:2px;transition:color 1s} .w:disabled{padding-left:8px}", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        replaceSheets(c.sheet);
        makeRoot();
        QZWidget* child = addChild(root.get(), "w");
        settleTree();
        ASSERT_EQ(child->padding[0], 2);
        ASSERT_EQ(root->getLayoutLevel(), 0);
        // No style pass follows: the state change itself must write the new padding. With a
        // transition on the padding the old 2 stays for the animation to start from, yet layout is
        // still marked in all three cases.
        child->setState(StateBits::Disabled);
        EXPECT_EQ(child->padding[0], c.expectedLeft);
        EXPECT_EQ(child->getLayoutLevel(), 3);
        EXPECT_EQ(root->getLayoutLevel(), 3) << "relaid out";
    }
}

TEST_F(StyleAttach, CssSizesEnterThePreferredSize) {
    struct Case {
        const char* sheet;
        int32_t minWidth, prefWidth, maxWidth;
    };
    // With border-box the 80 includes the 2 px border on each side, leaving 76. Otherwise padding
    // is added on top: 80 + 8 = 88, and the open maximum of 10000 grows to 10008. A minimum of 100
    // beats a maximum of 50, and a percentage has nothing to refer to when the available size is
    // unrestricted.
    const Case cases[] = {
        {".s{box-sizing:border-box;width:80px;border:2px solid red}", 76, 76, 10000},
        {".s{width:80px;padding:0 4px}", 88, 88, 10008},
        {".s{min-width:100px;max-width:50px}", 100, 100, 100},
        {".s{max-width:50px}", 0, 0, 50},
        {".s{width:50%}", 0, 0, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        replaceSheets(c.sheet);
        makeRoot();
        QZWidget* child = addChild(root.get(), "s");
        restyle();
        const PreferredSize p = child->getPreferredSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
        EXPECT_EQ(p.minWidth, c.minWidth);
        EXPECT_EQ(p.prefWidth, c.prefWidth);
        EXPECT_EQ(p.maxWidth, c.maxWidth);
    }
}

TEST_F(StyleAttach, ANewContextRestylesTheSubtree) {
    addSheet(".p{padding-left:3px}");
    makeRoot();
    QZWidget* child = addChild(root.get(), "p");
    restyle();
    ASSERT_EQ(child->padding[0], 3);
    // A local that the fixture's tree outlives, so the child must be back on the fixture's context
    // before the test ends.
    css::StyleContext other;
    auto sheet = std::make_unique<css::StyleStore>();
    css::parseStyleSheet(".p{padding-left:7px}", *sheet, &other);
    other.addStyleSheet(sheet.release(), css::Origin::App, true);
    child->setStyleContext(&other);
    // Switching drops the old table at once and marks the widget, but the padding changes only
    // with the next resolve.
    EXPECT_EQ(child->styleKey.styleNode, nullptr);
    EXPECT_TRUE(child->getFlags() & WidgetFlags::StyleDirty);
    child->resolveStyle(nullptr, {}, 0, 0, 0, 0);
    EXPECT_EQ(child->padding[0], 7);
    child->setStyleContext(&style);
    child->resolveStyle(nullptr, {}, 0, 0, 0, 0);
    EXPECT_EQ(child->padding[0], 3);
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

// A sheet added after the last style pass rebuilds the context; a measure before the next pass resolves
// the stale style first and so measures what that pass would give.
TEST_F(StyleAttach, AMeasureAfterAContextRebuildSeesTheNewStyle) {
    struct Case {
        const char* name;
        bool measureParent;
    };
    const Case cases[] = {{"the styled widget itself", false}, {"its parent", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replaceSheets(".box{padding:2px;width:30px;height:10px}");
        makeRoot();
        QZWidget* middle = addChild(root.get(), nullptr);
        QZWidget* child = addChild(middle, "box");
        settleTree();
        QZWidget* measured = c.measureParent ? middle : child;
        const PreferredSize before = measured->getSizeConstraints(packAvailable(200, 200));

        addSheet(".box{padding:5px;width:50px;height:20px}");
        // Nothing on the widget itself shows that its style is out of date, so the measure has to
        // find out from the context.
        ASSERT_FALSE(child->getFlags() & WidgetFlags::StyleDirty) << "a rebuild marks no widget";
        measured->invalidate(2, false);
        const PreferredSize measuredEarly = measured->getSizeConstraints(packAvailable(200, 200));
        settleTree();
        measured->invalidate(2, false);
        const PreferredSize afterPass = measured->getSizeConstraints(packAvailable(200, 200));
        // Guards the comparison below, which would also hold if the new sheet had no effect. The
        // box grows from 30 + 4 = 34 to 50 + 10 = 60 in width.
        EXPECT_NE(afterPass, before);
        EXPECT_EQ(measuredEarly, afterPass);
    }
}

} // namespace
} // namespace qz::testing
