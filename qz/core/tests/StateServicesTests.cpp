// The state setter and the small widget services: explicit fonts, fade and paint-cache flags, the DPI
// ratio, gravity distances, inherited item references, ancestor extents, zoomable ancestors, kinetic
// scrollers and tooltips.
#include "InputFixture.h"
#include "qz/core/UIContext.h"

namespace qz::testing {
namespace {

using StateServices = InputFixture;

TEST_F(StateServices, SetStateKeepsTheLow22BitsAndRepaints) {
    RecordingWidget* w = add(root, "w", {0, 0, 10, 10});
    w->state = 0x40000000; // an engine bit above the state
    w->clearPaintMarks();
    // 0x800000 is bit 23, above the 22 state bits, so it is dropped, while bit 30, set directly
    // above, survives because setState replaces only the low part.
    w->setState(StateBits::Selected | 0x800000);
    EXPECT_EQ(w->state, 0x40000000u | StateBits::Selected) << "bits above 21 are ignored, others kept";
    EXPECT_TRUE(w->getFlags() & WidgetFlags::NeedsPaint);
    w->clearPaintMarks();
    // 0x400000 is bit 22, the first one outside the range. Masked, the value equals the current
    // state, so the call must return without marking a repaint.
    w->setState(StateBits::Selected | 0x400000);
    EXPECT_FALSE(w->getFlags() & WidgetFlags::NeedsPaint) << "the same bits again do nothing";
    // The computed state leaves out the engine bit and reports ParentSelected along with the
    // widget's own Selected.
    EXPECT_EQ(QZWidget::computeWidgetState(w), StateBits::Selected | StateBits::ParentSelected);
}

TEST_F(StateServices, FontFlagsFollowTheExplicitFont) {
    RecordingWidget* parent = add(root, "p", {0, 0, 10, 10});
    RecordingWidget* child = add(parent, "c", {0, 0, 10, 10});
    RecordingWidget* grandchild = add(child, "g", {0, 0, 10, 10});
    for (QZWidget* w :
         {static_cast<QZWidget*>(parent), static_cast<QZWidget*>(child), static_cast<QZWidget*>(grandchild)})
        w->changeFlags(WidgetFlags::FontResolved, 0);
    // All three widgets are marked resolved and the root's dirty flag is cleared, so whatever is
    // found changed below was done by setFont.
    root->changeFlags(0, WidgetFlags::DescendantFontDirty);
    FontDescription font;
    font.word = 5 | (48u << 11);
    EXPECT_TRUE(parent->setFont(font));
    EXPECT_EQ(parent->explicitFont, font);
    EXPECT_FALSE(parent->getFlags() & WidgetFlags::FontResolved);
    // The flag has to climb to the root, so that a walk from the top can tell there is a font to
    // resolve further down.
    EXPECT_TRUE(root->getFlags() & WidgetFlags::DescendantFontDirty);
    EXPECT_TRUE(child->getFlags2() & WidgetFlags2::AncestorHasFont);
    EXPECT_TRUE(grandchild->getFlags2() & WidgetFlags2::AncestorHasFont);
    // An empty description removes the explicit font. No other ancestor has one here, so the flag
    // must go from the grandchild as well as from the child.
    EXPECT_TRUE(parent->setFont(FontDescription{}));
    EXPECT_FALSE(child->getFlags2() & WidgetFlags2::AncestorHasFont);
    EXPECT_FALSE(grandchild->getFlags2() & WidgetFlags2::AncestorHasFont);
}

TEST_F(StateServices, FadeAndPaintCacheFlags) {
    RecordingWidget* w = add(root, "w", {0, 0, 10, 10});
    w->clearPaintMarks();
    w->setFadeFlag(true);
    EXPECT_TRUE(w->getFlags2() & WidgetFlags2::Fade);
    EXPECT_FALSE(w->getFlags() & WidgetFlags::NeedsPaint) << "opaque widgets need no repaint";
    // Below full opacity the fade flag affects what is drawn, so changing it now has to mark a
    // repaint, which it did not do while the widget was opaque.
    w->setOpacity(0.5f);
    w->clearPaintMarks();
    w->setFadeFlag(false);
    EXPECT_TRUE(w->getFlags() & WidgetFlags::NeedsPaint);
    w->setPaintCached(true);
    EXPECT_TRUE(w->getFlags2() & WidgetFlags2::PaintCached);
    w->setPaintCached(false);
    EXPECT_FALSE(w->getFlags2() & WidgetFlags2::PaintCached);
    EXPECT_EQ(w->retainedListHandle, 0xFFFF);
}

TEST_F(StateServices, DpiRatioRoundsTheScale) {
    struct Case {
        float scale;
        uint16_t to;
        int32_t ten;
    };
    // The target is 96 times the scale, rounded: 1.25 gives 120, and 10 becomes 12.5, which rounds
    // to 13. A scale of 0.001 gives 0.096 and rounds to 0; a ratio with a zero side leaves the
    // value at 10 instead of collapsing it to 0.
    const Case cases[] = {
        {1.0f, 96, 10}, {1.5f, 144, 15}, {1.25f, 120, 13}, {2.0f, 192, 20}, {0.001f, 0, 10}};
    RecordingWidget* w = add(root, "w", {0, 0, 10, 10});
    for (const Case& c : cases) {
        w->scale = c.scale;
        EXPECT_EQ(w->getDpiRatio().from, 96);
        EXPECT_EQ(w->getDpiRatio().to, c.to) << c.scale;
        EXPECT_EQ(w->getDpiRatio().scale(10), c.ten) << c.scale;
        // This value must pass through every ratio unchanged, or it would be taken for a real size
        // after scaling.
        EXPECT_EQ(w->getDpiRatio().scale(-5555), -5555);
    }
}

TEST_F(StateServices, MarginsByGravity) {
    struct Case {
        uint32_t gravity;
        int32_t expected[4];
    };
    // x 10, width 20 and y 5, height 30 in a parent 100 x 80.
    const Case cases[] = {
        {GravityBits::Right, {90, 5, 70, 35}},
        {GravityBits::Left | GravityBits::Right, {10, 5, 70, 35}},
        {GravityBits::Default, {10, 5, 30, 35}},
        {GravityBits::Bottom, {10, 75, 30, 45}},
        {GravityBits::Top | GravityBits::Bottom, {10, 5, 30, 45}},
    };
    // Out holds left, top, right, bottom. With Right set, the right entry is the gap to the
    // parent's far edge, 100 - 10 - 20 = 70; otherwise it is the widget's own far edge, 10 + 20 =
    // 30. With Right but not Left, the left entry is also measured from the far edge: 100 - 10 =
    // 90. Top and bottom follow the same rule with 80, giving 75 and 45 for Bottom alone.
    RecordingWidget* parent = add(root, "p", {0, 0, 100, 80});
    RecordingWidget* w = add(parent, "w", {10, 5, 20, 30});
    for (const Case& c : cases) {
        w->setGravity(c.gravity);
        int32_t out[4];
        QZWidget::getMarginsByGravity(w, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], c.expected[i]) << c.gravity << " side " << i;
    }
    auto* lone = new QZWidget;
    lone->rect = {3, 4, 10, 10};
    lone->setGravity(GravityBits::Right);
    int32_t out[4];
    QZWidget::getMarginsByGravity(lone, out);
    // The widget's own width of 10 takes the parent's place: 10 - 3 = 7.
    EXPECT_EQ(out[0], 7) << "without a parent the widget's own size stands in";
    delete lone;
}

// Stands in for an item row: it reports whatever index a test puts in, while the cells below it
// have none of their own.
class ItemWidget : public QZWidget {
    QZOBJECT(ItemWidget, QZWidget)

public:
    ItemIndex getItemReference() const override { return index; }
    ItemIndex index;
};

TEST_F(StateServices, ItemReferenceIsInheritedFromLogicalAncestors) {
    auto* row = new ItemWidget;
    root->insertChildRelative(row, ChildRelation::Before, nullptr, 0);
    RecordingWidget* cell = add(row, "cell", {0, 0, 10, 10});
    int marker = 0;
    EXPECT_EQ(QZWidget::findItemReference(cell).row, -1);
    // Only the address of marker matters; it serves as an item that is not null.
    row->index = {&marker, nullptr, 3, 0};
    EXPECT_EQ(QZWidget::findItemReference(cell).row, 3);
    row->index.row = -1;
    EXPECT_EQ(QZWidget::findItemReference(cell).row, -1) << "a negative row does not count";
    // A valid row without an item must be refused just like a negative row with one, so both parts
    // have to hold before an ancestor's index is used.
    row->index = {nullptr, nullptr, 4, 0};
    EXPECT_EQ(QZWidget::findItemReference(cell).item, nullptr) << "nor does a missing item";
}

TEST_F(StateServices, AncestorExtentScalesTheAmount) {
    RecordingWidget* outer = add(root, "outer", {0, 0, 300, 100});
    outer->padding[0] = outer->padding[2] = 10; // padding width 280
    RecordingWidget* inner = add(outer, "inner", {0, 0, 0, 50});
    RecordingWidget* w = add(inner, "w", {0, 0, 10, 10});
    // 0.5 x 280 = 140 and 0.25 x 100 = 25. An ancestor without width is skipped as a whole:
    // inner's height of 50 is not used for the other axis either. The fallback of 1000 is not
    // needed, since a usable ancestor was found.
    EXPECT_EQ(QZWidget::scaleByAncestorExtent({0.5, 0.25}, w, {1000, 1000}), (jx::Vec2T<int32_t>{140, 25}))
        << "inner has no width and is skipped; outer gives 280 x 100, the root 400 x 300 is larger";
    // The UI scale multiplies the result, so both numbers double. It is set back to 1 before the
    // last check.
    toolkit->settings.uiScale = 2.0f;
    EXPECT_EQ(QZWidget::scaleByAncestorExtent({0.5, 0.25}, w, {1000, 1000}), (jx::Vec2T<int32_t>{280, 50}));
    toolkit->settings.uiScale = 1.0f;
    // Without a widget the given extent is used. 0 and -3 each count as 1, and 0.5 and 0.75 both
    // round to 1.
    EXPECT_EQ(QZWidget::scaleByAncestorExtent({0.5, 0.75}, nullptr, {0, -3}), (jx::Vec2T<int32_t>{1, 1}))
        << "an extent that is not positive counts as 1";
}

class ZoomWidget : public QZWidget {
    QZOBJECT(ZoomWidget, QZWidget)

public:
    ZoomInfo getZoom() const override { return zoom; }
    ZoomInfo zoom;
};

TEST_F(StateServices, ZoomableAncestorAndKineticScroller) {
    auto* zoomable = new ZoomWidget;
    root->insertChildRelative(zoomable, ChildRelation::Before, nullptr, 0);
    RecordingWidget* w = add(zoomable, "w", {0, 0, 10, 10});
    struct Case {
        ZoomInfo zoom;
        bool found;
    };
    // An axis can zoom if its second number is above its first. With the flag off, one such axis
    // is enough; with it on, both are needed, which is why 1 to 2 on the first axis alone is found
    // in the second case but not in the third.
    const Case cases[] = {
        {{{1, 1, 1, 1, 1, 1}, false}, false}, {{{1, 2, 1, 1, 1, 1}, false}, true},
        {{{1, 2, 1, 1, 1, 1}, true}, false},  {{{1, 2, 1, 1, 2, 1}, true}, true},
        {{{1, 1, 1, 1, 2, 1}, false}, true},
    };
    for (const Case& c : cases) {
        zoomable->zoom = c.zoom;
        EXPECT_EQ(QZWidget::findZoomableAncestor(w), c.found ? zoomable : nullptr);
    }
    ASSERT_NE(ui->kineticScroll.acquire(w), nullptr);
    EXPECT_TRUE(w->getFlags2() & WidgetFlags2::HasKineticScroller);
    // Removal has to clear the widget's flag and free its place in the pool together; a flag left
    // behind would point to a scroller that is gone.
    QZWidget::removeKineticScroller(w);
    EXPECT_FALSE(w->getFlags2() & WidgetFlags2::HasKineticScroller);
    EXPECT_EQ(ui->kineticScroll.find(w), KineticScrollPool::kNone);
}

TEST_F(StateServices, TooltipEntryOnlyForMarkedWidgets) {
    RecordingWidget* w = add(root, "w", {0, 0, 10, 10});
    EXPECT_EQ(QZWidget::getTooltipEntry(w), nullptr);
    toolkit->setTooltip(w, jx::ImmutableString::fromLiteral("Ratio"));
    // The lookup answers only for widgets carrying this flag, so it is set here next to the stored
    // text.
    w->changeFlags2(WidgetFlags2::HasTooltip, 0);
    const jx::ImmutableString* text = QZWidget::getTooltipEntry(w);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->data(), text->size()), "Ratio");
    // A null widget is a valid question and gets the same answer as a widget without a tooltip.
    EXPECT_EQ(QZWidget::getTooltipEntry(nullptr), nullptr);
}

} // namespace
} // namespace qz::testing
