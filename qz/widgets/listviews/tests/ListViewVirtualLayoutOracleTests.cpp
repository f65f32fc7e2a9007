// The virtual list view against a plain list box that lays out every one of the same rows: with one height
// for every row the view's average pitch is exact, so at any scroll position, cache extent, padding,
// spacing, vertical align and scale each row the view keeps sits where the list box puts the row of that
// number, and both answer the same scroll range.
#include "ListBoxFixture.h"

#include "qz/models/StringItemSource.h"
#include "qz/widgets/listviews/QZListViewVirtual.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace qz::testing {
namespace {

// One fixed cell per row, the height the oracle chose.
class LayoutOracleDelegate : public test::CellOnlyDelegate {
public:
    QZWidget* createItemWidget(ItemSource*, const ItemIndex&, int32_t, QZWidget* existing, ItemSourceViewer*,
                               int32_t* span) override {
        *span = 0;
        if (existing && static_cast<FixedCell*>(existing)->sizes.prefHeight == height) return existing;
        return new FixedCell(cellSizes());
    }
    PreferredSize cellSizes() const { return {40, 80, kUnboundedSize, height, height, height}; }
    int32_t height = 20;
};

struct LayoutOracleSetup {
    int32_t items, viewportHeight, rowHeight, spacing, padTop, padBottom, cache;
    AlignContent align;
    float scale;
    std::string describe() const {
        return "items " + std::to_string(items) + " viewport " + std::to_string(viewportHeight) + " row " +
               std::to_string(rowHeight) + " spacing " + std::to_string(spacing) + " paddings " +
               std::to_string(padTop) + "/" + std::to_string(padBottom) + " cache " + std::to_string(cache) +
               " align " + std::to_string(int(align)) + " scale " + std::to_string(scale);
    }
};

class ListViewVirtualLayoutOracle : public ListBoxFixture {
protected:
    void build(const LayoutOracleSetup& s) {
        replaceSheets("");
        makeRoot({0, 0, 1000, 1000});
        source.clear();
        for (int32_t i = 0; i < s.items; ++i)
            source.appendItem(new StringItem(jx::ImmutableString("row"), QZID(1 + i)), true);
        delegate.height = s.rowHeight;

        view = new QZListViewVirtual();
        root->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        reference = makeList({500, 0, 300, s.viewportHeight}, 0, s.spacing);
        view->setGravity(GravityBits::Default);
        view->setRect({0, 0, 300, s.viewportHeight});
        view->setRowSpacing(s.spacing);
        view->setItemSource(&source, {}, &delegate);
        view->setCacheExtent(s.cache);
        const ColumnInfo column[] = {{jx::ImmutableString("Name"), ColumnInfo::kExpand}};
        reference->setColumns(column);
        for (int32_t i = 0; i < s.items; ++i)
            addRow(reference, {delegate.cellSizes()});
        for (QZListBoxBase* list :
             {static_cast<QZListBoxBase*>(view), static_cast<QZListBoxBase*>(reference)}) {
            list->setPadding(0, s.padTop, 0, s.padBottom);
            ScrollAxisOptions axis = list->getScrollAxisY();
            axis.align = s.align;
            axis.scrollbar = ScrollbarMode::On; // the same width for the rows of both
            list->setScrollAxisY(axis);
        }
        root->setScaleFactor(s.scale, true);
        // The list box's rows keep their own height, so that its align places a short list as the view does.
        ScrollAxisOptions axis = reference->getScrollAxisY();
        axis.adaptContent = AdaptContent::None;
        reference->setScrollAxisY(axis);
        layOut();
    }
    void scrollBoth(int64_t y) {
        view->setScrollPosition(0, y, true);
        reference->setScrollPosition(0, y, true);
        layOut();
    }
    // Every row the view keeps sits where the list box puts the row of that number.
    void expectRowsMatch(const std::string& where) {
        ASSERT_EQ(view->scrollInfo.maxY, reference->scrollInfo.maxY) << where;
        ASSERT_EQ(view->scrollInfo.y, reference->scrollInfo.y) << where;
        QZListViewVirtualContainer& c = view->getContainer();
        ASSERT_EQ(c.engine.rowCount() > 0, source.childCount(source.rootIndex()) > 0) << where;
        for (QZWidget* w = c.firstChild(); w; w = w->nextInList()) {
            const auto* row = static_cast<QZVirtualListRow*>(w);
            QZWidget* peer = reference->getRowLayout().getChildAt(row->item.row);
            ASSERT_NE(peer, nullptr) << where << " row " << row->item.row;
            const jx::RectT<int32_t> mine = row->getRectInAncestor(view, false);
            const jx::RectT<int32_t> theirs = peer->getRectInAncestor(reference, false);
            ASSERT_EQ(mine.y, theirs.y) << where << " row " << row->item.row;
            ASSERT_EQ(mine.h, theirs.h) << where << " row " << row->item.row;
        }
    }

    StringItemSource source;
    LayoutOracleDelegate delegate;
    QZListViewVirtual* view = nullptr;
    QZListBox* reference = nullptr;
};

TEST_F(ListViewVirtualLayoutOracle, UniformRowsSitWhereAFullListPutsThem) {
    std::mt19937 rng(20261215);
    auto pick = [&](int32_t lo, int32_t hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); };
    const AlignContent aligns[] = {AlignContent::Start, AlignContent::Center, AlignContent::End};
    for (int setup = 0; setup < 24; ++setup) {
        LayoutOracleSetup s;
        // Every fourth list is shorter than its viewport, where the align setting moves the rows.
        s.items = setup % 4 == 3 ? pick(0, 6) : pick(20, 240);
        s.viewportHeight = pick(80, 400);
        s.rowHeight = pick(8, 45);
        s.spacing = pick(-2, 6);
        s.padTop = pick(0, 24);
        s.padBottom = pick(0, 24);
        s.cache = setup % 3 == 0 ? 0 : pick(1, 300);
        s.align = aligns[setup % 3];
        s.scale = setup % 2 ? 2.0f : 1.0f;
        SCOPED_TRACE(s.describe());
        build(s);
        expectRowsMatch("first layout");
        if (HasFatalFailure()) return;
        for (int step = 0; step < 25; ++step) {
            const int64_t maximum = reference->scrollInfo.maxY;
            int64_t target;
            switch (rng() % 4) {
            case 0:
                target = view->scrollInfo.y + int64_t(rng() % 21) - 10;
                break;
            case 1:
                target = maximum > 0 ? int64_t(rng() % uint64_t(maximum + 1)) : 0;
                break;
            case 2:
                target = (rng() & 1) ? 0 : maximum;
                break;
            default:
                target = view->scrollInfo.y + int64_t(rng() % 1201) - 600;
                break;
            }
            target = std::clamp<int64_t>(target, 0, std::max<int64_t>(maximum, 0));
            scrollBoth(target);
            expectRowsMatch("step " + std::to_string(step) + " at " + std::to_string(target));
            if (HasFatalFailure()) return;
        }
    }
}

} // namespace
} // namespace qz::testing
