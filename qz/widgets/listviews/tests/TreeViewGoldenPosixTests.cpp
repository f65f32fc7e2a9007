// A scrolled tree view with expanded items at two depths, collapsed items with expanders and leaves, a
// selected and a hovered row, styled by the default sheet's colours and painted through the CPU reference
// renderer at 96 and 144 DPI, compared with its committed golden PNG byte for byte. Only
// scripts/regenerate-reference-goldens.sh rewrites the goldens (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"
#include "qz/models/StringItemSource.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/listviews/QZTreeView.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"

#include <string>
#include <vector>

namespace qz::testing {
namespace {

constexpr uint16_t kTreeGoldenWidth = 220;
constexpr uint16_t kTreeGoldenHeight = 190;

jx::ImmutableString treeGoldenText(const std::string& text) { return jx::ImmutableString(text.data(), text.size()); }

class TreeGoldenDelegate : public test::CellOnlyDelegate {
public:
    QZWidget* createItemWidget(ItemSource*, const ItemIndex& index, int32_t, QZWidget* existing, ItemSourceViewer*,
                               int32_t* span) override {
        *span = 0;
        auto* label = existing ? typedCast<QZLabel>(existing) : nullptr;
        if (!label)
            label = new QZLabel();
        label->setText(ItemSource::itemText(index, 0));
        return label;
    }
};

using TreeViewGolden = StyledTreeFixture;

TEST_F(TreeViewGolden, ScrolledTreeWithExpanders) {
    struct Case {
        float scale;
        const char* file;
    };
    const Case cases[] = {{1.0f, "treeview-96dpi.png"}, {1.5f, "treeview-144dpi.png"}};
    addSheet(defaultStyleSheetText());
    addSheet(".golden { background-color: var(--window-bg); color: var(--text); }"
             "QZVirtualTreeInnerRow { padding: 2px 6px; border-bottom: 1px solid var(--listrow-separator);"
             " transition: none; }"
             "QZVirtualTreeInnerRow:hover { background-color: var(--listrow-hover); }"
             "QZVirtualTreeInnerRow:selected { background-color: var(--listrow-selected);"
             " color: var(--listrow-selected-text); }"
             // The expander as a plain square (the reference renderer has no icon font): open items accent.
             "#expand-btn { all: unset; min-width: 10px; min-height: 10px; margin: 0 4px 0 0;"
             " background-color: var(--text); }"
             "#expand-btn:checked { background-color: var(--accent); }");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const uint16_t width = uint16_t(kTreeGoldenWidth * c.scale), height = uint16_t(kTreeGoldenHeight * c.scale);
        QZWidget* r = makeRoot({0, 0, width, height});
        r->setCssClass(jx::ImmutableString("golden"));
        r->changeFlags2(WidgetFlags2::ParentBackground, 0);
        // Folders 0..11 with three files each; folder 1 and its second file's subfolder are open.
        StringItemSource source;
        const ItemIndex top = source.rootIndex();
        for (int32_t f = 0; f < 12; ++f) {
            StringItem* folder = new StringItem(treeGoldenText("Folder " + std::to_string(f)));
            source.appendItem(folder, true);
            for (int32_t k = 0; k < 3; ++k) {
                StringItem* file = new StringItem(treeGoldenText("Item " + std::to_string(f) + "." + std::to_string(k)));
                source.appendChild(source.child(f, top), file, true);
            }
        }
        const ItemIndex folder1 = source.child(1, top);
        for (int32_t k = 0; k < 2; ++k)
            source.appendChild(source.child(1, folder1),
                               new StringItem(treeGoldenText("Deep " + std::to_string(k))), true);
        auto* view = new QZTreeView();
        r->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setGravity(GravityBits::Default);
        view->setRect({int32_t(8 * c.scale), int32_t(8 * c.scale), int32_t(204 * c.scale), int32_t(174 * c.scale)});
        TreeGoldenDelegate delegate;
        view->setItemSource(&source, &delegate);
        r->setScaleFactor(c.scale, true);
        for (int i = 0; i < 3; ++i)
            settleTree();
        view->setItemExpanded(folder1, true);
        view->setItemExpanded(source.child(1, folder1), true);
        for (int i = 0; i < 3; ++i)
            settleTree();
        // Scrolled by half a row: folder 0 shows its lower half.
        ASSERT_NE(view->rowForItem(source.child(0, top)), nullptr);
        const int32_t pitch = view->rowForItem(source.child(0, top))->getRect().h;
        view->setScrollPosition(0, pitch / 2, true);
        for (int i = 0; i < 3; ++i)
            settleTree();
        QZVirtualTreeRow* selected = view->rowForItem(source.child(0, folder1));
        QZVirtualTreeRow* hovered = view->rowForItem(source.child(2, top));
        ASSERT_NE(selected, nullptr);
        ASSERT_NE(hovered, nullptr);
        selected->innerRow.changeState(StateBits::Selected, true);
        hovered->innerRow.changeState(StateBits::Hovered, true);
        for (int i = 0; i < 2; ++i)
            settleTree();
        ASSERT_TRUE(view->rowForItem(source.child(1, folder1))->expanded) << "the picture shows a nested open item";
        EXPECT_EQ(view->engine.rowTop(view->rowForItem(source.child(0, top))), -(pitch / 2));

        const std::vector<uint8_t> pixels = referenceFrame(width, height);
        root.reset(); // the tree goes before the source it shows
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(matchesGolden(pixels, width, height, QZ_LISTVIEWS_GOLDENS, c.file));
    }
}

// A drawer reveal half-way (linear easing, 96 DPI): folder 1's six files slide out from under it, the last
// ones first, clipped to the revealed height, and the folders below follow.
TEST_F(TreeViewGolden, DrawerRevealAtHalfProgress) {
    addSheet(defaultStyleSheetText());
    addSheet(".golden { background-color: var(--window-bg); color: var(--text); }"
             "QZVirtualTreeInnerRow { padding: 2px 6px; border-bottom: 1px solid var(--listrow-separator);"
             " transition: none; }"
             "#expand-btn { all: unset; min-width: 10px; min-height: 10px; margin: 0 4px 0 0;"
             " background-color: var(--text); }"
             "#expand-btn:checked { background-color: var(--accent); }");
    QZWidget* r = makeRoot({0, 0, kTreeGoldenWidth, kTreeGoldenHeight});
    r->setCssClass(jx::ImmutableString("golden"));
    r->changeFlags2(WidgetFlags2::ParentBackground, 0);
    StringItemSource source;
    const ItemIndex top = source.rootIndex();
    for (int32_t f = 0; f < 6; ++f) {
        source.appendItem(new StringItem(treeGoldenText("Folder " + std::to_string(f))), true);
        for (int32_t k = 0; k < 6; ++k)
            source.appendChild(source.child(f, top),
                               new StringItem(treeGoldenText("Item " + std::to_string(f) + "." + std::to_string(k))),
                               true);
    }
    auto* view = new QZTreeView();
    r->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
    view->setGravity(GravityBits::Default);
    view->setRect({8, 8, 204, 174});
    TreeGoldenDelegate delegate;
    view->setItemSource(&source, &delegate);
    for (int i = 0; i < 3; ++i)
        settleTree();
    view->setExpandAnim(true);
    view->setExpandAnimDuration(0.4);
    view->setExpandAnimEasing(jx::Easing::Linear);
    ui->now = 3.0;
    const ItemIndex folder1 = source.child(1, top);
    view->setItemExpanded(folder1, true);
    TreeExpandAnim* anim = view->findExpandAnimation(folder1);
    ASSERT_NE(anim, nullptr);
    ui->animations.update(); // the first frame starts the clock
    settleTree();
    ui->now += anim->duration * 0.5;
    ui->animations.update();
    for (int i = 0; i < 2; ++i)
        settleTree();
    ASSERT_EQ(view->runningExpandAnimations(), 1);
    QZVirtualTreeRow* row = view->rowForItem(folder1);
    ASSERT_TRUE(row && row->childContainer && row->childContainer->animating);
    const std::vector<uint8_t> pixels = referenceFrame(kTreeGoldenWidth, kTreeGoldenHeight);
    root.reset();
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(matchesGolden(pixels, kTreeGoldenWidth, kTreeGoldenHeight, QZ_LISTVIEWS_GOLDENS,
                              "treeview-drawer-half-96dpi.png"));
}

} // namespace
} // namespace qz::testing
