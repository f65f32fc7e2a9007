// The arithmetic behind the tree's positioning passes and its sticky rows, apart from the widgets: where the
// view scrolls to show a row or an item, how tall the band of pinned ancestors above an item would be, and
// the walk that pins the expanded ancestors of the rows at the viewport top. The row engine feeds them from
// its rows; tests feed them plain geometry.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qz {

namespace treegeometry {

// Half away from zero, saturating far outside 64 bits.
inline int64_t roundPixels(double v) {
    if (v != v) return 0;
    if (v < -9.0e18) return INT64_MIN / 2;
    if (v > 9.0e18) return INT64_MAX / 2;
    return int64_t(std::llround(v));
}

} // namespace treegeometry

// What a scroll target depends on besides the row or item.
struct TreeScrollFrame {
    int64_t position = 0;  // the clamped scroll position
    int64_t maximum = 0;   // the scroll maximum
    int32_t viewport = 0;  // the viewport height
    int32_t stickyNow = 0; // the height of the pinned band as it is now
    int32_t padding = 0;   // the margin to keep around the target
};

inline int64_t clampScrollTarget(int64_t target, int64_t maximum) {
    return std::clamp<int64_t>(target, 0, std::max<int64_t>(maximum, 0));
}

// The band the nearest ancestors would take above a row: their header heights, nearest first, at most
// `maxRows` of them and while the sum stays within half the viewport. `headerOf(i)` answers the i-th
// ancestor's header height, nearest first, or a negative value past the last ancestor.
template <class HeaderOf>
int32_t ancestorBandHeight(HeaderOf headerOf, int32_t maxRows, int32_t viewport) {
    const int64_t half = viewport / 2;
    int64_t sum = 0;
    for (int32_t i = 0; i < maxRows; ++i) {
        const int32_t e = headerOf(i);
        if (e < 0 || sum + e > half) break;
        sum += e;
    }
    return int32_t(sum);
}

// The scroll position at which a row whose top lies at `rowTop` in viewport coordinates, `lineHeight` tall
// (cells and row spacing), shows below the band `stickyAbove` of its ancestors.
inline int64_t scrollTargetForRowTop(const TreeScrollFrame& f, int64_t rowTop, int32_t lineHeight,
                                     int32_t stickyAbove) {
    const int64_t P = f.position, V = f.viewport, half = f.viewport / 2;
    const int64_t p = f.padding;
    const int64_t top = P + rowTop;
    const int64_t bottom = top + lineHeight;
    const int64_t low = top - std::min<int64_t>(std::max<int64_t>(int64_t(stickyAbove) + p, 0), half);
    const int64_t high = bottom - (V - std::min<int64_t>(std::max<int64_t>(p, 0), half));
    const bool topShown = top >= P + std::min<int64_t>(f.stickyNow, half);
    const bool bottomShown = bottom <= P + V;
    int64_t target;
    if (topShown && bottomShown)
        target = P;
    else if (bottomShown)
        target = std::max(low, high);
    else
        target = std::min(low, high);
    return clampScrollTarget(target, f.maximum);
}

// The same from the estimate, for an item without a usable row: `flat` is its shown flat row.
inline int64_t scrollTargetForFlatRow(const TreeScrollFrame& f, double estimatedRowHeight, int64_t flat,
                                      int32_t topPadding, int32_t stickyAbove) {
    const int64_t P = f.position, V = f.viewport, half = f.viewport / 2;
    if (!(estimatedRowHeight > 0.0)) return P;
    const double h = std::max(estimatedRowHeight, 1.0);
    const int64_t top = treegeometry::roundPixels(double(flat) * h) + topPadding;
    const int64_t bottom = treegeometry::roundPixels(double(flat + 1) * h) + topPadding;
    const int64_t p = f.padding;
    const int64_t sticky = std::max<int64_t>(std::min<int64_t>(int64_t(stickyAbove) + p, half), 0);
    const int64_t q = std::min<int64_t>(std::max<int64_t>(p, 0), half);
    const int64_t low = top - sticky;
    const int64_t high = bottom - (V - q);
    int64_t target;
    if (top < P + std::min<int64_t>(f.stickyNow, half))
        target = bottom > P + V ? std::min(high, low) : std::max(high, low);
    else if (bottom <= P + V)
        target = P;
    else
        target = std::min(high, low);
    return clampScrollTarget(target, f.maximum);
}

// The band of `ancestors` pinned lines estimated at the row height (20 while not measured).
inline int32_t estimatedBandHeight(int32_t ancestors, int32_t maxRows, double estimatedRowHeight,
                                   int32_t viewport) {
    const int32_t count = std::clamp(ancestors, 0, std::max(maxRows, 0));
    const double h = estimatedRowHeight > 0.0 ? estimatedRowHeight : 20.0;
    return int32_t(std::min<int64_t>(treegeometry::roundPixels(double(count) * h), viewport / 2));
}

// One row as the sticky walk sees it, in its container's coordinates.
struct StickyRowShape {
    int32_t top = 0;
    int32_t height = 0;      // with its children
    int32_t header = 0;      // cells and row spacing
    int32_t lead = 0;        // the leading extra widget above the cells; 0 for a spine row
    bool expanded = false;   // or its child container animates
    bool spine = false;      // only its children show
    int32_t childY = 0;      // its child container's y inside it
    int32_t childOffset = 0; // that container's scroll-in offset
};

struct StickyPin {
    int32_t offset = 0; // where the row draws its cells inside itself
    int32_t pinY = 0;   // where the pinned cells sit below the viewport top
};

// The sticky walk. `Level` answers, for a container handle and a y in its coordinates, the row covering
// it: `bool rowAt(Container, int32_t t, StickyRowShape&, Row&)` and `Container childOf(Row)`; `emit(Row,
// StickyPin)` receives the pinned rows top-down. Answers the height of the pinned band.
template <class Level, class Container, class Emit>
int32_t walkStickyRows(Level& level, Container root, int32_t rootOffset, int32_t viewport, int32_t maxRows,
                       bool atScrollStart, Emit emit) {
    using Row = typename Level::Row;
    Container c = root;
    int32_t offset = rootOffset;
    int64_t y = 0;
    int64_t S = 0;
    int32_t count = 0;
    maxRows = std::max(maxRows, 1);
    for (;;) {
        const int64_t t = y - offset;
        StickyRowShape r;
        Row row{};
        if (!level.rowAt(c, t, r, row)) break;
        if (!r.expanded) break;
        const int64_t e = r.header;
        const int64_t g = r.spine ? 0 : r.lead;
        int64_t h = t - r.top;
        if (h < g) break;
        const int64_t d = int64_t(r.height) - e;
        const int64_t l = S - std::max<int64_t>(0, h - d);
        const int64_t m = l + e;
        if (m <= 0 || m > viewport / 2) break;
        h = std::min(h, d);
        const bool atLine = h == g && !r.spine;
        if (atLine && count == 0 && atScrollStart) break;
        emit(row, StickyPin{int32_t(h), int32_t(l)});
        ++count;
        if (l < S || atLine || count >= maxRows) {
            S = m;
            break;
        }
        c = level.childOf(row);
        offset = r.childOffset;
        y = t + e - r.childY - r.top;
        S = m;
    }
    return int32_t(S);
}

} // namespace qz
