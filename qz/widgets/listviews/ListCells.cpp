// The cell routines shared by list rows and the column header: the placement word, measuring cells into
// the columns, placing cells over them, and the column gap rule.
#include "qz/widgets/listviews/ListCells.h"

#include "qz/core/QZWidget.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/listviews/QZListBoxBase.h"

#include <algorithm>
#include <climits>

namespace qz {

namespace list_cells {

// Fits the children of a row or header to columns the whole list shares. measureCells walks the
// children with a running column index and raises the columns' limits from their sizes; placeCells
// repeats the walk and sets the children's rectangles from the columns' x and width. Both walks
// take their steps from the spans kept in the children's placement words, and placeCells writes
// the column and the invisible flag back. paintColumnSeparators reads the same columns to draw in
// the gaps.
int32_t sat32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int32_t clampAvailable(int64_t v) {
    if (v >= kUnrestrictedSize) return kUnrestrictedSize;
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, kUnrestrictedSize));
}

constexpr uint32_t kTopBottom = GravityBits::Top | GravityBits::Bottom;

} // namespace list_cells

using namespace list_cells;

uint64_t CellPlacement::pack() const noexcept {
    // The mask keeps a negative column from spilling its sign into the flag bits: column -1 with
    // span 1 packs to 0x13FFFFFFF.
    uint64_t word = uint64_t(uint32_t(column)) & kColumnMask;
    if (invisible) word |= kInvisibleBit;
    if (excluded) word |= kExcludedBit;
    word |= uint64_t(uint32_t(span)) << 32;
    return word;
}

CellPlacement CellPlacement::unpack(uint64_t word) noexcept {
    CellPlacement p;
    // Bits 0-29 hold a signed 30-bit number.
    const uint32_t raw = uint32_t(word & kColumnMask);
    // Bit 29 is the sign; filling bits 30 and 31 extends it, so 0x3FFFFFFF becomes 0xFFFFFFFF,
    // which is -1.
    p.column = (raw & 0x20000000u) ? int32_t(raw | 0xC0000000u) : int32_t(raw);
    p.invisible = (word & kInvisibleBit) != 0;
    p.excluded = (word & kExcludedBit) != 0;
    p.span = int32_t(uint32_t(word >> 32));
    return p;
}

CellPlacement readCellPlacement(const QZWidget* child, bool* isWord) {
    const bool word = child && child->attachedValue.type() == Value::kInt64;
    if (isWord) *isWord = word;
    if (!word) return CellPlacement{};
    return CellPlacement::unpack(child->attachedValue.getInt64());
}

void writeCellPlacement(QZWidget* child, const CellPlacement& placement) {
    child->attachedValue.setInt64(placement.pack());
}

void initCellPlacement(QZWidget* child) {
    writeCellPlacement(child, CellPlacement{});
}

void clearCellPlacement(QZWidget* child) {
    child->attachedValue.setNull();
}

void measureCells(PreferredSize& result, QZWidget* widget, QZListBoxBase* list, uint32_t available,
                  const CellPadding& padding, int32_t xOffset) {
    const int32_t aw = availableWidth(available);
    const int32_t ah = availableHeight(available);
    // Unrestricted room is passed on as it is, since taking padding off would turn it into an
    // ordinary limit.
    const int32_t cw = aw >= kUnrestrictedSize ? kUnrestrictedSize
                                               : clampAvailable(int64_t(aw) - padding.left - padding.right);
    const int32_t ch = ah >= kUnrestrictedSize ? kUnrestrictedSize
                                               : clampAvailable(int64_t(ah) - padding.top - padding.bottom);
    const uint32_t childAvailable = packAvailable(cw, ch);
    const int64_t xo = xOffset == kUnsetSize ? 0 : xOffset;
    const int64_t S = list->getColumnSpacing();

    QZWidget* first = nullptr;
    QZWidget* last = nullptr;
    for (QZWidget* c = widget->firstChild(); c; c = c->nextInList()) {
        if (c->isGone()) continue;
        if (!first) first = c;
        last = c;
    }

    int64_t minW = 0, prefW = 0, maxW = 0;
    int32_t minH = 0, prefH = 0, maxH = 0;
    uint32_t dependency = 0;
    int64_t k = 0;
    for (QZWidget* c = widget->firstChild(); c; c = c->nextInList()) {
        const CellPlacement pw = readCellPlacement(c);
        // A gone cell adds no size but still uses up its columns, so the cells after it keep
        // theirs. An excluded one uses none, and a span of 0 or less ends the walk.
        if (c->isGone()) {
            if (pw.excluded) continue;
            if (pw.span <= 0) break;
            k += pw.span;
            continue;
        }
        const PreferredSize pc = c->getSizeConstraints(childAvailable);
        minW += int64_t(pc.minWidth) + S;
        prefW += int64_t(pc.prefWidth) + S;
        maxW += int64_t(pc.maxWidth) + S;
        minH = std::max(minH, pc.minHeight);
        prefH = std::max(prefH, pc.prefHeight);
        maxH = std::max(maxH, pc.maxHeight);
        dependency |= pc.dependency;
        if (pw.excluded) continue;
        if (pw.span <= 0) break;
        // Only a cell of one column raises that column's limits; a wider cell counts in the row
        // totals alone, as its width belongs to no single column. With padding.left 8 and no
        // offset, a first cell 50 wide asks for 58.
        if (pw.span == 1) {
            const int64_t extra =
                (c == first ? int64_t(padding.left) + xo : 0) + (c == last ? padding.right : 0);
            list->updateColumnFromCell(k, sat32(pc.minWidth + extra), sat32(pc.prefWidth + extra),
                                       sat32(pc.maxWidth + extra), c->getGravity());
        }
        k += pw.span;
    }
    prefH = std::max(prefH, minH);
    maxH = std::max(maxH, prefH);
    prefW = std::max(prefW, minW);
    maxW = std::max<int64_t>(maxW, kColumnMaxWidth);
    // Each measured cell brought one S along, one more than there are gaps: cells of 50 and 30
    // with S 4 sum to 88 and give 84.
    if (k > 0) {
        minW -= S;
        prefW -= S;
        maxW -= S;
    }
    result.minWidth = sat32(minW);
    result.prefWidth = sat32(prefW);
    result.maxWidth = sat32(maxW);
    result.minHeight = minH;
    result.prefHeight = prefH;
    result.maxHeight = maxH;
    result.dependency = dependency;
}

void placeCells(QZWidget* widget, QZListBoxBase* list, jx::Vec2T<int32_t> size, const CellPadding& padding,
                int32_t xOffset, int32_t crossAxisSize, int32_t crossAxisAlign, int32_t leftExtra,
                int32_t rightExtra) {
    const std::vector<ListColumn>& columns = list->getColumns();
    const int64_t n = int64_t(columns.size());
    const int64_t last = n - 1;
    const int64_t xo = xOffset == kUnsetSize ? 0 : xOffset;
    const int32_t ry = padding.top;
    const int32_t rh = size.y;
    const uint32_t available = packAvailable(size.x, size.y);
    const int64_t firstVisible = list->getFirstVisibleColumn();
    const int64_t lastVisible = list->getLastVisibleColumn();

    int64_t k = 0;
    for (QZWidget* c = widget->firstChild(); c && k < n; c = c->nextInList()) {
        CellPlacement pw = readCellPlacement(c);
        if (pw.excluded) continue;
        pw.column = int32_t(k);
        // Noted only while the cell is not gone: a cell that a hidden column has put at visibility
        // 2 keeps its earlier flag for the column's return.
        if (!c->isGone()) pw.invisible = c->getVisibility() == 1;
        writeCellPlacement(c, pw);
        // A span of 0 or less, or one reaching past the last column, ends at n: with 5 columns,
        // span 4 at column 3 gives 5.
        const int64_t end = (pw.span > 0 && k + int64_t(pw.span) - 1 < last) ? k + pw.span : n;
        if (columns[size_t(k)].flags & ColumnFlags::Hidden) {
            c->setVisibility(2);
            k = end;
            continue;
        }
        // Hidden columns keep an old x and width, so the right edge comes from the last visible
        // column of the span.
        int64_t j = end - 1;
        while (j > k && (columns[size_t(j)].flags & ColumnFlags::Hidden))
            --j;

        const PreferredSize pc = c->getSizeConstraints(available);
        const uint32_t vertical = c->getGravity() & kTopBottom;
        int32_t h = 0;
        switch (crossAxisSize) {
        case 0:
            h = vertical == kTopBottom ? pc.maxHeight : pc.prefHeight;
            break;
        case 1:
            h = pc.prefHeight;
            break;
        default:
            h = pc.maxHeight;
            break;
        }
        h = std::min(h, rh);
        int32_t align = crossAxisAlign;
        // 3 takes the alignment from the gravity: bottom alone gives 2, both edges 0, anything
        // else 1. With rh 30, h 20 and padding.top 4, y is 14 for 2, 9 for 0 and 4 for 1.
        if (align == 3) align = vertical == GravityBits::Bottom ? 2 : vertical == kTopBottom ? 0 : 1;
        int64_t y = ry;
        if (align == 0) {
            y = ry + (int64_t(rh) - h) / 2;
        } else if (align == 2) {
            y = int64_t(ry) + rh - h;
        }

        const ListColumn& ck = columns[size_t(k)];
        const ListColumn& cj = columns[size_t(j)];
        int64_t x = int64_t(ck.x) - xo;
        int64_t width = j > k ? int64_t(cj.x) + cj.width - ck.x : int64_t(ck.width);
        // The padding comes out of the outer visible columns. At inner edges the extras apply, and
        // x moves left by what width gains, so the right edge stays put.
        if (k == firstVisible) {
            x += padding.left;
            width -= padding.left;
        } else {
            x -= leftExtra;
            width += leftExtra;
        }
        if (j >= lastVisible) {
            width -= padding.right;
        } else {
            width += rightExtra;
        }
        width = std::max<int64_t>(width, 0);
        c->setOuterRect({sat32(x), sat32(y), sat32(width), h});
        // Also undoes the 2 left by a column hidden earlier.
        c->setVisibility(pw.invisible ? 1 : 0);
        k = end;
    }
}

void paintColumnSeparators(DrawList* painter, const QZWidget* widget, const QZListBoxBase* list, int32_t gap,
                           uint64_t gapRule, int32_t xBase) {
    const int32_t ruleWidth = int32_t(gapRule & 0xFFFFFFFFu);
    const uint32_t color = uint32_t(gapRule >> 32);
    if (ruleWidth <= 0 || (color >> 24) == 0 || gap <= 0) return;
    const int32_t first = list->getFirstVisibleColumn();
    const int32_t last = list->getLastVisibleColumn();
    if (first < 0) return;
    const int32_t w = std::min(ruleWidth, gap);
    const std::vector<ListColumn>& columns = list->getColumns();
    // The gap lies to the left of its column, so the first visible one has none. With gap 5, w 1
    // and xBase 0, a column at x 105 gets its rule at 102.
    for (int32_t i = first + 1; i <= last && i < int32_t(columns.size()); ++i) {
        if (!columns[size_t(i)].visible) continue;
        const int64_t x = int64_t(xBase) + (gap - w) / 2 + columns[size_t(i)].x - gap;
        painter->fillRectI({sat32(x), 0, w, widget->rect.h}, color);
    }
}

} // namespace qz
