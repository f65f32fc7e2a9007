// The tree view's paint read back from the recorded command stream: a scrolled tree with expanded items at
// two depths, whose cells fill themselves in a colour made from their item's id. The fills must come in
// display order at the places the row pass gave the rows (scrolled once, not twice; indented by depth, also
// for rows recycled from another depth). The rows paint under the view's highlight text.
#include "qz/core/PaintProps.h"
#include "qz/core/UIContext.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/models/ProxySourceFilterSort.h"
#include "qz/models/StringItemSource.h"
#include "qz/widgets/listengine/tests/EngineTestTree.h"
#include "qz/widgets/listviews/QZTreeView.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"
#include "qz/widgets/tests/BoxLayoutTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using qz::test::EngineTestTree;

uint32_t treeTraceColor(int32_t id) {
    return 0xFF000000u | uint32_t(id + 1);
}

class TreeTraceCell : public QZWidget {
public:
    explicit TreeTraceCell(int32_t id) : id(id) {}
    PreferredSize getPreferredContentSize(uint32_t) override {
        return {10, 40, kUnboundedSize, 20, 20, 20, 0};
    }
    void onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) override {
        list->fillRect(0, 0, float(rect.w), float(rect.h), treeTraceColor(id));
    }
    int32_t id;
};

class TreeTraceDelegate : public test::CellOnlyDelegate {
public:
    QZWidget* createItemWidget(ItemSource*, const ItemIndex& index, int32_t, QZWidget* existing,
                               ItemSourceViewer*, int32_t* span) override {
        *span = 0;
        const int32_t id = EngineTestTree::idOf(index);
        if (auto* cell = static_cast<TreeTraceCell*>(existing)) {
            cell->id = id;
            return cell;
        }
        return new TreeTraceCell(id);
    }
};

// The cells' fills of a printed command stream, each at its place in the root ("Translate" lines add up).
std::vector<std::string> traceFills(const std::string& text) {
    std::vector<std::string> fills;
    double x = 0, y = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        double dx, dy;
        float w, h;
        unsigned color;
        if (std::sscanf(line.c_str(), "Translate %lf %lf", &dx, &dy) == 2) {
            x += dx;
            y += dy;
        } else if (std::sscanf(line.c_str(), "FillRect 0 0 %f %f 0x%X", &w, &h, &color) == 3) {
            char out[96];
            std::snprintf(out, sizeof out, "fill %g %g %g 0x%08X", x, y, double(w), color);
            fills.emplace_back(out);
        }
    }
    return fills;
}

std::string treeTraceFill(int32_t x, int64_t y, int32_t w, int32_t id) {
    char color[16];
    std::snprintf(color, sizeof color, "0x%08X", treeTraceColor(id));
    return "fill " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + color;
}

using TreeViewPaint = PaintedTreeFixture;

TEST_F(TreeViewPaint, ScrolledTreeWithExpanders) {
    EngineTestTree tree;
    for (int32_t i = 0; i < 40; ++i)
        tree.add(-1);
    for (int32_t i = 0; i < 6; ++i)
        tree.add(2);
    for (int32_t i = 0; i < 3; ++i)
        tree.add(42);
    TreeTraceDelegate delegate;
    QZWidget* r = makeRoot({0, 0, 300, 300});
    auto* view = new QZTreeView();
    r->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
    view->setGravity(GravityBits::Default);
    view->setRect({0, 0, 200, 200});
    view->setItemSource(&tree, &delegate);
    for (int i = 0; i < 3; ++i)
        settleTree();
    view->setItemExpanded(tree.indexOf(2), true);
    view->setItemExpanded(tree.indexOf(42), true);
    for (int i = 0; i < 3; ++i)
        settleTree();
    // Scrolled by two rows: the first item's row lies above the viewport, the deepest rows in the middle.
    view->setScrollPosition(0, 50, true);
    for (int i = 0; i < 3; ++i)
        settleTree();
    list.clear();
    r->paint(&list, PaintProps{}, {0, 0, 300, 300}, nullptr);
    const std::vector<std::string> fills = traceFills(printed());

    // Every row the pass keeps paints its cell once, in display order, where the layout put it: indented by
    // depth, at its top in the viewport (the view sits at the root's origin).
    std::vector<std::string> expected;
    ItemIndex item;
    bool coversTop = false, coversBottom = false;
    for (auto* row = static_cast<QZVirtualTreeRow*>(view->container.firstChild()); row;
         row = row->nextRow(false)) {
        if (item.isValid()) {
            EXPECT_EQ(row->index, view->engine.nextDisplayItem(item)) << "display order";
        }
        item = row->index;
        const int64_t top = view->engine.rowTop(row);
        const int32_t indent = row->contentIndent();
        coversTop = coversTop || (top <= 0 && top + 20 > 0);
        coversBottom = coversBottom || (top < 200 && top + 25 >= 200);
        expected.push_back(
            treeTraceFill(indent, top, row->getRect().w - indent, EngineTestTree::idOf(row->index)));
        EXPECT_EQ(row->expander.getVisibility(), tree.hasChildren(row->index) ? 0u : 1u);
    }
    EXPECT_TRUE(coversTop && coversBottom) << "the rows cover the viewport";
    // Item 2's line lies exactly at the top of the scrolled viewport: it is pinned, and the band paints its
    // cells once more at the pin position, after the rows.
    ASSERT_EQ(view->stickyRows.size(), 1u);
    auto* pinned = static_cast<QZVirtualTreeRow*>(view->stickyRows[0].row.get());
    ASSERT_NE(pinned, nullptr);
    EXPECT_EQ(EngineTestTree::idOf(pinned->index), 2);
    expected.push_back(treeTraceFill(pinned->contentIndent(), view->stickyRows[0].pinY,
                                     pinned->getRect().w - pinned->contentIndent(), 2));
    EXPECT_EQ(fills, expected);
    root.reset();
}

// Notes the highlight text on top of the list-item context stack each time it paints.
class TreeHighlightCell : public QZWidget {
public:
    explicit TreeHighlightCell(std::vector<std::string>& seen) : seen(seen) {}
    PreferredSize getPreferredContentSize(uint32_t) override {
        return {10, 40, kUnboundedSize, 20, 20, 20, 0};
    }
    void onPaint(DrawList*, const PaintProps&, const jx::RectT<int32_t>&) override {
        const auto& stack = currentListItemContextStack();
        seen.push_back(stack.empty() ? std::string("-") : std::string(stack.back().text.view()));
    }
    std::vector<std::string>& seen;
};

class TreeHighlightDelegate : public test::CellOnlyDelegate {
public:
    QZWidget* createItemWidget(ItemSource*, const ItemIndex&, int32_t, QZWidget* existing, ItemSourceViewer*,
                               int32_t* span) override {
        *span = 0;
        return existing ? existing : new TreeHighlightCell(seen);
    }
    std::vector<std::string> seen;
};

TEST_F(TreeViewPaint, RowsPaintUnderTheHighlightText) {
    EngineTestTree tree; // items 0..2 at the top, 3 and 4 under item 1
    for (int32_t i = 0; i < 3; ++i)
        tree.add(-1);
    tree.add(1);
    tree.add(1);
    StringItemSource strings;
    for (const char* text : {"kit", "snare", "hit", "tom"})
        strings.appendItem(new StringItem(jx::ImmutableString(text)), true);
    ProxySourceFilterSort proxy;
    proxy.setInput(&strings);
    struct Case {
        const char* name;
        const char* explicitText;
        const char* filter; // of the proxy over the strings; null: the tree itself
        const char* seen;   // by every row; "-" nothing pushed
        size_t rows;
    };
    const Case cases[] = {
        {"no text pushes nothing", "", nullptr, "-", 5},
        {"the explicit text, nested rows included", "needle", nullptr, "needle", 5},
        {"the proxy's filter text", "", "it", "it", 2},
        {"the explicit text before the filter", "needle", "it", "needle", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeHighlightDelegate delegate;
        QZWidget* r = makeRoot({0, 0, 300, 300});
        auto* view = new QZTreeView();
        r->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setGravity(GravityBits::Default);
        view->setRect({0, 0, 200, 200});
        std::vector<std::string> seenAfter;
        auto* after = new TreeHighlightCell(seenAfter);
        r->insertChildRelative(after, ChildRelation::Before, nullptr, 0);
        after->setRect({200, 0, 50, 20});
        proxy.setFilterText(jx::ImmutableString(c.filter ? c.filter : ""));
        view->setItemSource(c.filter ? static_cast<ItemSource*>(&proxy) : &tree, &delegate);
        view->setHighlightText(jx::ImmutableString(c.explicitText));
        if (!c.filter) view->setItemExpanded(tree.indexOf(1), true);
        for (int i = 0; i < 4; ++i)
            settleTree();

        delegate.seen.clear();
        list.clear();
        r->paint(&list, PaintProps{}, {0, 0, 300, 300}, nullptr);
        EXPECT_EQ(delegate.seen, std::vector<std::string>(c.rows, c.seen));
        EXPECT_EQ(seenAfter, std::vector<std::string>{"-"}) << "popped after the rows";
        EXPECT_TRUE(currentListItemContextStack().empty());
        root.reset();
    }
}

} // namespace
} // namespace qz::testing
