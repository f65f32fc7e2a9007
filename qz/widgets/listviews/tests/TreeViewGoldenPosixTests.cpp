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

// Brings a styled tree view into a chosen state of expansion and scroll, renders one frame into a
// pixel buffer and hands the buffer to the golden check. The tests share an order of steps: style
// sheets, root, source, view, delegate, expansion and settling passes, then assertions on the
// state and finally the frame. Checking the state before the picture makes a wrong scroll or a
// missing row fail with its own message, and not merely as differing pixels. Source and delegate
// are locals of the test, so the root that shows them is reset while they still exist.
constexpr uint16_t kTreeGoldenWidth = 220;
constexpr uint16_t kTreeGoldenHeight = 190;

jx::ImmutableString treeGoldenText(const std::string& text) {
    return jx::ImmutableString(text.data(), text.size());
}

class TreeGoldenDelegate : public test::CellOnlyDelegate {
public:
    QZWidget* createItemWidget(ItemSource*, const ItemIndex& index, int32_t, QZWidget* existing,
                               ItemSourceViewer*, int32_t* span) override {
        *span = 0;
        // A missing cell, or one that is not a QZLabel, leads to a new label. A label handed back
        // for reuse stays and gets the text of the item it now shows, so the text must be set on
        // both paths.
        auto* label = existing ? typedCast<QZLabel>(existing) : nullptr;
        if (!label) label = new QZLabel();
        label->setText(ItemSource::itemText(index, 0));
        return label;
    }
};

class TreeViewGolden : public StyledTreeFixture {
protected:
    // The default sheet goes in first and the test's own rules follow. The variables these rules
    // read, such as --text and --accent, are not defined in them and have to come from elsewhere.
    // The "transition: none" lets hover and selection colours apply at once, so the picture does
    // not depend on when the frame is taken.
    void addTreeGoldenSheets() {
        addSheet(defaultStyleSheetText());
        addSheet(
            ".golden { background-color: var(--window-bg); color: var(--text); }"
            "QZVirtualTreeInnerRow { padding: 2px 6px; border-bottom: 1px solid var(--listrow-separator);"
            " transition: none; }"
            "QZVirtualTreeInnerRow:hover { background-color: var(--listrow-hover); }"
            "QZVirtualTreeInnerRow:selected { background-color: var(--listrow-selected);"
            " color: var(--listrow-selected-text); }"
            // The expander as a plain square (the reference renderer has no icon font): open items accent.
            "#expand-btn { all: unset; min-width: 10px; min-height: 10px; margin: 0 4px 0 0;"
            " background-color: var(--text); }"
            "#expand-btn:checked { background-color: var(--accent); }");
    }
};

// Folders 0..11 with three files each; folder 1's second file holds "Deep 0" and "Deep 1".
void fillTreeGoldenSource(StringItemSource& source) {
    // Expects an empty source: folder f is found again as child f of the root right after it was
    // appended. For f = 3 the fourth append has just happened, so child(3, top) is "Folder 3" and
    // the three files go below it.
    const ItemIndex top = source.rootIndex();
    for (int32_t f = 0; f < 12; ++f) {
        StringItem* folder = new StringItem(treeGoldenText("Folder " + std::to_string(f)));
        source.appendItem(folder, true);
        for (int32_t k = 0; k < 3; ++k) {
            StringItem* file =
                new StringItem(treeGoldenText("Item " + std::to_string(f) + "." + std::to_string(k)));
            source.appendChild(source.child(f, top), file, true);
        }
    }
    // Child 1 of folder 1 is "Item 1.1". It is the one file that gets children, which gives the
    // tree its third level.
    const ItemIndex folder1 = source.child(1, top);
    for (int32_t k = 0; k < 2; ++k)
        source.appendChild(source.child(1, folder1),
                           new StringItem(treeGoldenText("Deep " + std::to_string(k))), true);
}

// Both scales build their own root, source, view and delegate inside the loop, so the 144 DPI
// picture inherits no scroll position or expansion from the 96 DPI one.
TEST_F(TreeViewGolden, ScrolledTreeWithExpanders) {
    struct Case {
        float scale;
        const char* file;
    };
    const Case cases[] = {{1.0f, "treeview-96dpi.png"}, {1.5f, "treeview-144dpi.png"}};
    addTreeGoldenSheets();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The frame grows with the scale: 220 x 190 at 1.0 becomes 330 x 285 at 1.5. Both products
        // are whole numbers, so the conversion cuts nothing off.
        const uint16_t width = uint16_t(kTreeGoldenWidth * c.scale),
                       height = uint16_t(kTreeGoldenHeight * c.scale);
        QZWidget* r = makeRoot({0, 0, width, height});
        r->setCssClass(jx::ImmutableString("golden"));
        r->changeFlags2(WidgetFlags2::ParentBackground, 0);
        // Folders 0..11 with three files each; folder 1 and its second file's subfolder are open.
        StringItemSource source;
        const ItemIndex top = source.rootIndex();
        fillTreeGoldenSource(source);
        const ItemIndex folder1 = source.child(1, top);
        auto* view = new QZTreeView();
        r->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setGravity(GravityBits::Default);
        // Scaled by hand like the frame, which keeps an equal margin on all sides: 8 + 204 + 8 =
        // 220 and 8 + 174 + 8 = 190 at 1.0, and 12 + 306 + 12 = 330 at 1.5.
        view->setRect(
            {int32_t(8 * c.scale), int32_t(8 * c.scale), int32_t(204 * c.scale), int32_t(174 * c.scale)});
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
        // The row height is measured from a laid-out row because it follows from font, padding and
        // scale. The halving is an integer division, and the check on rowTop below uses the same
        // expression, so an odd height such as 25 gives 12 in both places.
        const int32_t pitch = view->rowForItem(source.child(0, top))->getRect().h;
        view->setScrollPosition(0, pitch / 2, true);
        for (int i = 0; i < 3; ++i)
            settleTree();
        QZVirtualTreeRow* selected = view->rowForItem(source.child(0, folder1));
        QZVirtualTreeRow* hovered = view->rowForItem(source.child(2, top));
        ASSERT_NE(selected, nullptr);
        ASSERT_NE(hovered, nullptr);
        // The states are set directly on the inner rows, which is where the :selected and :hover
        // rules match. Neither the selection nor a pointer event takes part, so the picture tests
        // the styling alone. The passes that follow let the new states reach the layout before the
        // frame is taken.
        selected->innerRow.changeState(StateBits::Selected, true);
        hovered->innerRow.changeState(StateBits::Hovered, true);
        for (int i = 0; i < 2; ++i)
            settleTree();
        ASSERT_TRUE(view->rowForItem(source.child(1, folder1))->expanded)
            << "the picture shows a nested open item";
        EXPECT_EQ(view->engine.rowTop(view->rowForItem(source.child(0, top))), -(pitch / 2));

        // The pixels are held by value, so the tree can be torn down before they are compared.
        const std::vector<uint8_t> pixels = referenceFrame(width, height);
        root.reset(); // the tree goes before the source it shows
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(matchesGolden(pixels, width, height, QZ_LISTVIEWS_GOLDENS, c.file));
    }
}

// Tree lines at 192 DPI with two rows pinned: folder 1 and its open "Item 1.1" stick above "Deep 0" and
// "Deep 1" as the view scrolls through them.
TEST_F(TreeViewGolden, TreeLinesAndTwoPinnedRowsAt192Dpi) {
    constexpr float kScale = 2.0f;
    addTreeGoldenSheets();
    addSheet("QZTreeView { color: var(--text); }");
    // At a scale of 2 the frame is 440 x 380 and the view below takes {16, 16, 408, 348}.
    const uint16_t width = uint16_t(kTreeGoldenWidth * kScale), height = uint16_t(kTreeGoldenHeight * kScale);
    QZWidget* r = makeRoot({0, 0, width, height});
    r->setCssClass(jx::ImmutableString("golden"));
    r->changeFlags2(WidgetFlags2::ParentBackground, 0);
    StringItemSource source;
    const ItemIndex top = source.rootIndex();
    fillTreeGoldenSource(source);
    const ItemIndex folder1 = source.child(1, top);
    const ItemIndex item11 = source.child(1, folder1);
    auto* view = new QZTreeView();
    r->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
    view->setGravity(GravityBits::Default);
    view->setRect({int32_t(8 * kScale), int32_t(8 * kScale), int32_t(204 * kScale), int32_t(174 * kScale)});
    view->setTreeLines(true);
    view->setStickyScroll(true);
    TreeGoldenDelegate delegate;
    view->setItemSource(&source, &delegate);
    r->setScaleFactor(kScale, true);
    view->setItemExpanded(folder1, true);
    view->setItemExpanded(item11, true);
    for (int i = 0; i < 3; ++i)
        settleTree();
    // Rows Folder 0, Folder 1, Item 1.0, Item 1.1, Deep 0 ...: the top line half way into "Deep 0".
    QZVirtualTreeRow* deep0 = view->rowForItem(source.child(0, item11));
    ASSERT_NE(deep0, nullptr);
    const int32_t pitch = deep0->getRect().h;
    // Four rows lie above "Deep 0", so its top is at four row heights. With a height of 24 the
    // position is 96 + 12 = 108. This relies on all rows above being as high as "Deep 0".
    view->setScrollPosition(0, int64_t(pitch) * 4 + pitch / 2, true);
    for (int i = 0; i < 3; ++i)
        settleTree();
    // The size is asserted, not just expected, because the next lines index both entries. The
    // outer ancestor comes first: folder 1, then "Item 1.1" below it.
    ASSERT_EQ(view->stickyRows.size(), 2u) << "two rows pinned";
    EXPECT_EQ(static_cast<QZVirtualTreeRow*>(view->stickyRows[0].row.get())->index, folder1);
    EXPECT_EQ(static_cast<QZVirtualTreeRow*>(view->stickyRows[1].row.get())->index, item11);

    const std::vector<uint8_t> pixels = referenceFrame(width, height);
    root.reset();
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(
        matchesGolden(pixels, width, height, QZ_LISTVIEWS_GOLDENS, "treeview-lines-pinned-192dpi.png"));
}

// A drawer reveal half-way (linear easing, 96 DPI): folder 1's six files slide out from under it, the last
// ones first, clipped to the revealed height, and the folders below follow.
TEST_F(TreeViewGolden, DrawerRevealAtHalfProgress) {
    // The rules for hovered and selected rows are left out here, since this picture has no row in
    // either state.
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
            source.appendChild(
                source.child(f, top),
                new StringItem(treeGoldenText("Item " + std::to_string(f) + "." + std::to_string(k))), true);
    }
    auto* view = new QZTreeView();
    r->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
    view->setGravity(GravityBits::Default);
    view->setRect({8, 8, 204, 174});
    TreeGoldenDelegate delegate;
    view->setItemSource(&source, &delegate);
    for (int i = 0; i < 3; ++i)
        settleTree();
    // The animation is switched on after the closed tree has settled, so the expansion of folder 1
    // is the first change it can apply to.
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
    // Half the duration is taken from the running animation itself, so the test follows a changed
    // duration. With 0.4 seconds the clock goes from 3.0 to 3.2, and the linear easing turns half
    // the time into half the height. The earlier update is needed because this step would
    // otherwise be the frame that starts the clock.
    ui->now += anim->duration * 0.5;
    ui->animations.update();
    for (int i = 0; i < 2; ++i)
        settleTree();
    // Shows that the reveal is still under way. A finished animation would yield a picture of a
    // plainly open folder.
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
