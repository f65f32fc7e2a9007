// A focused virtual list view whose rows show each state a row can take (selected, current, hovered,
// disabled, a separator item, plain), styled by the default sheet's colours, painted through the CPU
// reference renderer at 96 and 144 DPI and compared with its committed golden PNG byte for byte. Only
// scripts/regenerate-reference-goldens.sh rewrites the goldens (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"
#include "qz/models/StringItemSource.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/listviews/QZListViewVirtual.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"

#include <string>
#include <vector>

namespace qz::testing {
namespace {

constexpr uint16_t kVirtualGoldenWidth = 220;
constexpr uint16_t kVirtualGoldenHeight = 190;

// One label per row; a separator item gets no cell (the row ends at its first null cell).
class VirtualGoldenDelegate : public test::CellOnlyDelegate {
public:
    QZWidget* createItemWidget(ItemSource* source, const ItemIndex& index, int32_t, QZWidget* existing,
                               ItemSourceViewer*, int32_t* span) override {
        *span = 0;
        if (source->itemFlags(index) & ItemFlags::kSeparator) return nullptr;
        auto* label = existing ? typedCast<QZLabel>(existing) : nullptr;
        if (!label) label = new QZLabel();
        label->setText(ItemSource::itemText(index, 0));
        return label;
    }
};

class VirtualGoldenSource : public StringItemSource {
public:
    uint32_t itemFlags(const ItemIndex& index) const override {
        return index.isValid() && !isRootIndex(index) ? static_cast<StringItem*>(index.item)->flags : 0;
    }
};

using ListViewVirtualGolden = StyledTreeFixture;

TEST_F(ListViewVirtualGolden, RowStates) {
    struct Case {
        float scale;
        const char* file;
    };
    const Case cases[] = {{1.0f, "listviewvirtual-96dpi.png"}, {1.5f, "listviewvirtual-144dpi.png"}};
    addSheet(defaultStyleSheetText());
    // The rows are of their own class: the row rules in the default sheet's colours, for that class and
    // without transitions, so one frame shows the end state.
    addSheet(".golden { background-color: var(--window-bg); color: var(--text); }"
             "QZVirtualListRow { padding: 3px 6px; border-bottom: 1px solid var(--listrow-separator);"
             " transition: none; }"
             "QZVirtualListRow:hover { background-color: var(--listrow-hover); }"
             "QZVirtualListRow:selected { background-color: var(--listrow-selected);"
             " color: var(--listrow-selected-text); }"
             "QZVirtualListRow:focus { background-color: var(--listrow-selected-unfocused);"
             " border-bottom: 1px solid var(--accent); }"
             "QZVirtualListRow:disabled { color: var(--separator); }"
             "QZVirtualListRow.separator { padding: 2px 6px; background-color: var(--separator); }");
    struct Row {
        const char* text;
        uint32_t flags;
    };
    const Row rows[] = {{"Plain", 0},
                        {"Selected", 0},
                        {"Current", 0},
                        {"Hovered", 0},
                        {"Disabled", ItemFlags::kDisabled},
                        {"", ItemFlags::kSeparator},
                        {"After", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const uint16_t width = uint16_t(kVirtualGoldenWidth * c.scale),
                       height = uint16_t(kVirtualGoldenHeight * c.scale);
        QZWidget* r = makeRoot({0, 0, width, height});
        r->setCssClass(jx::ImmutableString("golden"));
        r->changeFlags2(WidgetFlags2::ParentBackground, 0);
        VirtualGoldenSource source;
        for (const Row& row : rows)
            source.appendItem(new StringItem(jx::ImmutableString(row.text), 0, row.flags), true);
        auto* view = new QZListViewVirtual();
        r->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setGravity(GravityBits::Default);
        view->setRect(
            {int32_t(8 * c.scale), int32_t(8 * c.scale), int32_t(204 * c.scale), int32_t(174 * c.scale)});
        VirtualGoldenDelegate delegate;
        view->setItemSource(&source, {}, &delegate);
        r->setScaleFactor(c.scale, true);
        for (int i = 0; i < 4; ++i)
            settleTree();

        // Row 1 selected, row 2 current in a focused view, row 3 under the pointer.
        const ItemIndex top = source.rootIndex();
        QZWidget::setFocus(view, FocusReason::Programmatic, true);
        ASSERT_TRUE(view->selectItemIfAllowed(source.child(1, top), SelectReasonUnknown));
        view->getSelection().setCurrentItem(source.child(2, top), SelectOpNone, SelectReasonUnknown, false);
        for (int i = 0; i < 2; ++i)
            settleTree();
        QZListViewVirtualContainer& container = view->getContainer();
        ASSERT_EQ(container.engine.rowCount(), int32_t(std::size(rows)));
        view->setHoverRow(container.rowAt(3), false);
        for (int i = 0; i < 2; ++i)
            settleTree();
        // The states the picture shows, so a wrong picture cannot come from a wrong setup.
        const uint32_t expected[] = {
            0, StateBits::Selected, StateBits::Focused, StateBits::Hovered, StateBits::Disabled, 0, 0};
        const uint32_t mask =
            StateBits::Selected | StateBits::Focused | StateBits::Hovered | StateBits::Disabled;
        for (int32_t i = 0; i < int32_t(std::size(rows)); ++i)
            EXPECT_EQ(container.rowAt(i)->state & mask, expected[i]) << "row " << i;

        const std::vector<uint8_t> pixels = referenceFrame(width, height);
        root.reset(); // the tree goes before the source it shows
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(matchesGolden(pixels, width, height, QZ_LISTVIEWS_GOLDENS, c.file));
    }
}

} // namespace
} // namespace qz::testing
