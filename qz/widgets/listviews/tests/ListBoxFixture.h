// Cells of fixed constraints and a fixture that builds list boxes with rows of them in a styled tree of a
// started UI context, laid out as a frame would.
#pragma once

#include "qz/core/tests/StyleTestSupport.h"
#include "qz/widgets/listviews/QZListBox.h"
#include "qz/widgets/listviews/QZListRow.h"

#include <initializer_list>
#include <vector>

namespace qz::testing {

// A cell answering fixed constraints.
class FixedCell : public QZWidget {
public:
    explicit FixedCell(PreferredSize sizes, uint32_t gravity = GravityBits::Default) : sizes(sizes) {
        setGravity(gravity);
    }
    PreferredSize getPreferredSize(uint32_t) override { return sizes; }
    PreferredSize sizes;
};

// min, preferred, max width; height 20 (max 20).
inline PreferredSize cellWidths(int32_t mn, int32_t pf, int32_t mx) {
    return {mn, pf, mx, 20, 20, 20};
}

class ListBoxFixture : public PaintedTreeFixture {
protected:
    // A list box of the given rectangle in a 1000 × 1000 root, with explicit spacings (column, row).
    QZListBox* makeList(jx::RectT<int32_t> r, int32_t columnSpacing = 0, int32_t rowSpacing = 0) {
        if (!root) makeRoot({0, 0, 1000, 1000});
        auto* list = new QZListBox();
        root->insertChildRelative(list, ChildRelation::Before, nullptr, 0);
        list->setGravity(GravityBits::Default);
        list->setRect(r);
        list->setColumnSpacing(columnSpacing);
        list->setRowSpacing(rowSpacing);
        return list;
    }
    // A row of cells added to the list (through its content root).
    static QZListRow* addRow(QZListBox* list, std::initializer_list<PreferredSize> cells) {
        auto* row = new QZListRow();
        list->addChildRelative(row, ChildRelation::Before, nullptr, 0);
        for (const PreferredSize& s : cells)
            row->insertChildRelative(new FixedCell(s), ChildRelation::Before, nullptr, 0);
        return row;
    }
    // Frames until the columns and the rows are at rest.
    void layOut() {
        for (int i = 0; i < 4; ++i)
            settleTree();
    }
    static std::vector<jx::RectT<int32_t>> cellRects(const QZWidget* row) {
        std::vector<jx::RectT<int32_t>> out;
        for (QZWidget* c = row->firstChild(); c; c = c->nextInList())
            out.push_back(c->rect);
        return out;
    }
    static std::vector<std::pair<int32_t, int32_t>> columnSpans(const QZListBoxBase* list) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const ListColumn& c : list->getColumns())
            out.emplace_back(c.x, c.width);
        return out;
    }
};

} // namespace qz::testing
