// The tree row engine's scroll estimate: the rows that exist are measured over the viewport and the fill
// band, the estimated row height moves towards their average (a third of the way at a time, so that a range
// that jumps around does not shake the scroll bar; the view keeps laying out until it has settled), and the
// scroll range and position are derived so that the rows that do exist scroll exactly.
#include "qz/widgets/listviews/QZTreeView.h"
#include "qz/widgets/listviews/TreeRowEngine.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

constexpr double kEstimateStep = 0.35;
constexpr double kEstimateSettled = 0.001;

// Rounds to whole pixels, saturating far outside 64 bits.
int64_t roundPixels(double v) {
    if (!(v > -9.0e18)) return v != v ? 0 : INT64_MIN / 2;
    if (v > 9.0e18) return INT64_MAX / 2;
    return int64_t(std::llround(v));
}

double fractionOf(int64_t part, int32_t whole) {
    return std::clamp(double(part) / double(std::max(whole, 1)), 0.0, 1.0);
}

} // namespace

int32_t TreeRowEngine::shownLineHeight(const QZVirtualTreeRow* row) {
    if (row->getVisibility() == 2 || row->ownLineHidden) return 0;
    int32_t h = row->getRect().h;
    if (row->showsChildren()) h -= row->childContainer->getRect().h;
    return std::max(h, 0);
}

QZVirtualTreeRow* TreeRowEngine::nextShownRow(const QZVirtualTreeRow* row) const {
    QZVirtualTreeRow* next =
        row ? row->nextRow(false) : static_cast<QZVirtualTreeRow*>(view.container.firstChild());
    while (next && (next->ownLineHidden || next->getVisibility() == 2))
        next = next->nextRow(false);
    return next;
}

ItemIndex TreeRowEngine::lastShownItem() const {
    const int32_t total = view.visibleRowCount();
    return total > 0 ? itemAtFlatRow(total - 1) : ItemIndex{};
}

TreeRowMeasure TreeRowEngine::measureRows(const ItemIndex& known, int32_t knownFlat) const {
    TreeRowMeasure m;
    const int64_t viewport = std::max(view.container.getRect().h, 0);
    const int64_t extent = std::max(view.scaledMinCacheExtent, 0);
    int64_t bandTop = -extent, bandBottom = viewport + extent;
    QZVirtualTreeRow* firstRow = nullptr;
    QZVirtualTreeRow* lastRow = nullptr;
    RowTopCursor cursor;
    // The rows whose lines show are numbered along the walk. Nothing animating and no hidden item's row or
    // hidden line among them, they are consecutive items: one flat row gives every other.
    bool consecutive = view.expandAnims.empty() && view.rowAnims.empty();
    int32_t count = 0, knownAt = -1;
    int32_t firstInBandAt = -1, lastInBandAt = -1, firstVisibleAt = -1, lastVisibleAt = -1;
    auto* raw = static_cast<QZVirtualTreeRow*>(view.container.firstChild());
    for (QZVirtualTreeRow* row = raw; row; row = row->nextRow(false)) {
        if (row->ownLineHidden || row->getVisibility() == 2) {
            consecutive = consecutive && !firstRow;
            continue;
        }
        if (!firstRow) firstRow = row;
        lastRow = row;
        const int64_t top = rowTop(row, cursor);
        const int64_t bottom = top + shownLineHeight(row);
        if (bottom > bandTop && top < bandBottom) {
            if (!m.firstInBand) {
                m.firstInBand = row;
                firstInBandAt = count;
            }
            m.lastInBand = row;
            lastInBandAt = count;
        }
        // A row in the viewport is in the band too, so it lies between the band's first and last rows.
        if (bottom > 0 && top < viewport) {
            if (!m.firstVisible) {
                m.firstVisible = row;
                firstVisibleAt = count;
            }
            m.lastVisible = row;
            lastVisibleAt = count;
        }
        if (knownAt < 0 && known.isValid() && row->index == known) knownAt = count;
        ++count;
    }
    m.firstShown = firstRow;
    m.lastShown = lastRow;
    if (!m.firstInBand) {
        m.firstInBand = firstRow;
        m.lastInBand = lastRow;
        firstInBandAt = 0;
        lastInBandAt = count - 1;
    }
    if (!m.firstInBand) return m;
    QZVirtualTreeRow* first = m.firstInBand;
    QZVirtualTreeRow* last = m.lastInBand;
    if (consecutive) {
        const int32_t base = knownAt >= 0 ? knownFlat - knownAt : flatRowOf(first->index) - firstInBandAt;
        m.firstFlat = base + firstInBandAt;
        m.lastFlat = base + lastInBandAt;
        m.firstShownFlat = base;
        m.lastShownFlat = base + count - 1;
        if (firstVisibleAt >= 0) {
            m.firstVisibleFlat = base + firstVisibleAt;
            m.lastVisibleFlat = base + lastVisibleAt;
        }
        m.startReached = m.firstFlat == 0;
        m.endReached = m.lastFlat == view.visibleRowCount() - 1;
    } else {
        m.firstFlat = flatRowOf(first->index);
        m.lastFlat = flatRowOf(last->index);
        m.startReached = m.firstFlat == 0;
        m.endReached = last->index == lastShownItem();
    }
    const int64_t firstTop = rowTop(first);
    const int64_t lastBottom = rowTop(last) + shownLineHeight(last);
    // The ends of the tree within the band: the band moves so that no empty part counts.
    if (m.startReached && firstTop > bandTop) {
        bandBottom += firstTop - bandTop;
        bandTop = firstTop;
    } else if (m.endReached && lastBottom < bandBottom) {
        bandTop -= bandBottom - lastBottom;
        bandBottom = lastBottom;
    }
    if (first == last) {
        m.rows = 1.0;
        m.averageHeight = double(shownLineHeight(first));
    } else {
        const double n = animatedRowsBetween(m.firstFlat, m.lastFlat);
        const double above = fractionOf(bandTop - firstTop, shownLineHeight(first));
        const double below = fractionOf(lastBottom - bandBottom, shownLineHeight(last));
        m.rows = n - above - below;
        const double covered = double(std::min(lastBottom, bandBottom) - std::max(firstTop, bandTop));
        m.averageHeight = m.rows > 0.0 ? std::max(covered, 0.0) / m.rows : 0.0;
    }
    if (!m.firstVisible) {
        m.firstVisible = m.lastVisible = first;
        if (consecutive) m.firstVisibleFlat = m.lastVisibleFlat = m.firstFlat;
    }
    return m;
}

void TreeRowEngine::updateScrollRange(TreeRowMeasure* measured, bool onlyScrolled) {
    ScrollInfo& s = view.scrollInfo;
    const int64_t viewport = std::max(view.container.getRect().h, 0);
    const int64_t padTop = std::max<int64_t>(view.padding[1], 0);
    const int64_t padBottom = std::max<int64_t>(view.padding[3], 0);
    // Rows that only scrolled keep their items' flat rows: the last measure's first row still has its own.
    const TreeRowMeasure m = onlyScrolled ? measureRows(measuredFirstItem, measuredFirstFlat) : measureRows();
    if (measured) *measured = m;
    measuredFirstItem = m.empty() ? ItemIndex{} : m.firstInBand->index;
    if (m.empty()) {
        view.contentHeight = 0;
        view.estimatedRowHeight = 0.0;
        animationIntervalsStale = 1;
        applyScrollRange(0, 0, 0, 0);
        return;
    }
    const int64_t rangeEnd = std::max(s.minY, s.maxY);
    const int64_t overscroll = s.y < s.minY ? s.y - s.minY : (s.y > rangeEnd ? s.y - rangeEnd : 0);
    const bool steady = steadyScroll != 0;
    steadyScroll = 0;

    // The measured range moved when it shares no row with the previous one.
    const bool moved = m.lastFlat < measuredFirstFlat || m.firstFlat > measuredLastFlat;
    measuredFirstFlat = m.firstFlat;
    measuredLastFlat = m.lastFlat;

    // The estimate moves a part of the way towards the measured average and keeps the layout coming until it
    // is within a thousandth of it.
    double& h = view.estimatedRowHeight;
    const double a = m.averageHeight;
    const bool applied = changesApplied != 0;
    changesApplied = 0;
    // Rows hidden by a running reveal would read as short rows: the estimate waits for the animations to end.
    // Growing and shrinking rows are whole pixels of fractional shares: it waits for them too, unless the
    // rows changed or the measured range moved.
    const bool revealing = view.runningExpandAnimations() > 0 && h > 0.0;
    const bool resizing = !view.rowAnims.empty() && h > 0.0 && !applied && !moved;
    if (a != h && !revealing && !resizing) {
        h = (h > 0.0 && a > 0.0 && !moved) ? h + kEstimateStep * (a - h) : a;
        if (std::fabs(h - a) > kEstimateSettled) {
            relayoutOnly = 1;
            view.invalidate(1, true);
        } else {
            h = a;
        }
        animationIntervalsStale = 1;
    }

    // Rows as shown: running animations hide some of the model's rows and show ghosts of removed ones.
    const double total = animatedTotalRows();
    int64_t content = roundPixels(total * h) + padTop + padBottom;
    // The whole tree materialised: the range is exact.
    QZVirtualTreeRow* firstRow = m.firstShown;
    QZVirtualTreeRow* lastRow = m.lastShown;
    const int64_t firstTop = rowTop(firstRow);
    const int64_t lastBottom = rowTop(lastRow) + shownLineHeight(lastRow);
    bool exact = false;
    // The measure's ends are usually these rows: their flat rows and end tests are not asked twice.
    const bool startsTree = m.firstShownFlat >= 0       ? m.firstShownFlat == 0
                            : firstRow == m.firstInBand ? m.startReached
                                                        : flatRowOf(firstRow->index) == 0;
    const auto endsTree = [&] {
        if (m.lastShownFlat >= 0) return m.lastShownFlat == view.visibleRowCount() - 1;
        return lastRow == m.lastInBand ? m.endReached : lastRow->index == lastShownItem();
    };
    if (startsTree && endsTree()) {
        const int64_t whole = lastBottom - firstTop + padTop + padBottom;
        if (whole <= viewport + std::max(view.scaledMinCacheExtent, 0)) {
            content = whole;
            exact = true;
        }
    }
    view.contentHeight = content;
    if (content <= viewport) {
        applyScrollRange(0, 0, 0, 0);
        return;
    }

    QZVirtualTreeRow* f = m.firstVisible;
    QZVirtualTreeRow* l = m.lastVisible;
    const int64_t fTop = rowTop(f), lTop = rowTop(l);
    const int32_t fHeight = shownLineHeight(f), lHeight = shownLineHeight(l);
    const int64_t lBottom = lTop + lHeight;
    const bool topVisible = m.startReached && f == m.firstInBand && fTop >= 0;
    const bool bottomVisible = m.endReached && l == m.lastInBand && lBottom <= viewport;
    const double hiddenAbove = fractionOf(-fTop, fHeight);
    const double hiddenBelow = fractionOf(lBottom - viewport, lHeight);
    const int32_t fFlat = m.firstVisibleFlat >= 0 ? m.firstVisibleFlat
                          : f == m.firstInBand    ? m.firstFlat
                                                  : flatRowOf(f->index);
    const int32_t lFlat = m.lastVisibleFlat >= 0 ? m.lastVisibleFlat
                          : l == m.lastInBand    ? m.lastFlat
                                                 : flatRowOf(l->index);
    const double shownRows = animatedRowsBetween(fFlat, lFlat) - hiddenAbove - hiddenBelow;
    int64_t maximum = std::max<int64_t>(content - (exact ? viewport : roundPixels(shownRows * h)), 0);
    const bool expanding = !view.expandAnims.empty();
    const bool animating = expanding || !view.rowAnims.empty();
    const int64_t current = s.y - overscroll;
    int64_t position;
    if (expanding) {
        // A subtree opens or closes: the position follows the item that stays still on screen.
        if (QZVirtualTreeRow* anchorRow = anchorItemRow()) {
            position = topVisible ? padTop - fTop
                                  : roundPixels(animatedFlatRow(double(flatRowOf(anchorRow->index))) * h) +
                                        padTop - rowTop(anchorRow);
            maximum = std::max(maximum, position);
        } else {
            position = std::min(current, maximum);
        }
    } else if (exact) {
        position = padTop - firstTop;
    } else if (topVisible) {
        position = padTop - fTop;
    } else if (bottomVisible) {
        position = maximum - (lBottom - viewport) - padBottom;
    } else if (steady && !view.rowAnims.empty()) {
        // Scrolled while rows grow or shrink: the estimate would move under the pointer.
        position = current;
    } else {
        position = roundPixels((animatedFlatRow(double(fFlat)) + hiddenAbove) * h) + padTop;
    }
    if (steady && position > 0) maximum = std::max(maximum, bottomVisible ? position : position + 1);
    if (!bottomVisible && !animating) {
        // What the estimate still has to show below the measured rows.
        const int64_t lastMeasuredBottom = rowTop(m.lastInBand) + shownLineHeight(m.lastInBand);
        const int64_t below = std::clamp<int64_t>(lastMeasuredBottom - viewport, 0, viewport);
        const int64_t rest = roundPixels((total - animatedFlatRow(double(m.lastFlat) + 1.0)) * h);
        maximum = std::max(maximum, position + padBottom + below + rest);
    }
    position = std::clamp<int64_t>(position, 0, maximum);
    applyScrollRange(0, maximum, position + overscroll, overscroll);
}

void TreeRowEngine::applyScrollRange(int64_t minimum, int64_t maximum, int64_t position, int64_t overscroll) {
    ScrollInfo& s = view.scrollInfo;
    const bool changed = s.minY != minimum || s.maxY != maximum || s.y != position;
    s.minY = minimum;
    s.maxY = maximum;
    s.y = position;
    view.layoutScrollY = position - overscroll;
    if (changed) view.updateScrollBars();
}

ItemIndex TreeRowEngine::jumpTarget(bool topAnchored, int64_t& edge, int64_t& excess) const {
    const int64_t total = view.visibleRowCount();
    edge = excess = 0;
    if (total <= 0) return {};
    const int64_t viewport = std::max(view.container.getRect().h, 0);
    const int64_t padTop = std::max<int64_t>(view.padding[1], 0);
    const int64_t padBottom = std::max<int64_t>(view.padding[3], 0);
    const ScrollInfo& s = view.scrollInfo;
    double h = view.estimatedRowHeight;
    int64_t o;
    if (h > 0.0) {
        o = std::clamp<int64_t>(s.y, 0, std::max<int64_t>(s.maxY, 0));
    } else {
        // Nothing measured yet: 20-pixel rows stand in; laid out from the bottom the end shows first.
        h = 20.0;
        o = topAnchored ? 0 : std::max<int64_t>(0, total * 20 + padTop + padBottom - viewport);
    }
    o -= padTop;
    const double hh = std::max(h, 1.0);
    // The scroll position counts rows as shown; running animations map it back to the model's rows.
    const double shownTotal = std::max(animatedTotalRows(), 1.0);
    const int64_t limit = std::max<int64_t>(roundPixels(hh * shownTotal) - viewport, 0);
    if (o > limit) {
        excess = o - limit;
        o = limit;
    }
    o = std::max<int64_t>(o, 0);
    if (topAnchored) {
        const double t = modelFlatRow(std::clamp(double(o) / hh, 0.0, shownTotal - 1.0), int32_t(total));
        const int64_t whole = int64_t(std::floor(t));
        edge = -roundPixels(hh * (t - double(whole)));
        return itemAtFlatRow(whole);
    }
    // The row that reaches the viewport's bottom, with its bottom below it by the part of it not shown.
    const double t =
        modelFlatRow(std::clamp((double(o) + double(viewport)) / hh, 1.0, shownTotal) - 1.0, int32_t(total)) +
        1.0;
    const int64_t whole = std::clamp<int64_t>(int64_t(std::ceil(t)) - 1, 0, total - 1);
    edge = viewport + roundPixels(hh * (double(whole + 1) - t));
    return itemAtFlatRow(whole);
}

} // namespace qz
