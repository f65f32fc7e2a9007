// The virtual list's layout: which rows exist for the scroll position, where they sit, and the extent and
// position estimated from the average pitch of the rows that exist.
#include "qz/widgets/listengine/VirtualRowEngine.h"

#include "qz/models/ItemSource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace qz {

namespace {

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
int64_t roundHalfAway(double value) {
    return int64_t(std::llround(value));
}

} // namespace

// An invalid root is allowed and makes rootIndex fall back to the root of the source.
void VirtualRowEngine::setSource(ItemSource* newSource, const ItemIndex& newRoot) noexcept {
    source = newSource;
    root = newRoot;
}

// A height of at least 1 keeps H - 1 from going negative where scroll margins are scaled down. The
// spacing is not clamped and may be negative, which is why measureAndPlace puts a floor under the
// pitch.
void VirtualRowEngine::setGeometry(int32_t viewportHeight, int32_t padTop, int32_t padBottom,
                                   int32_t rowSpacing) noexcept {
    H = std::max(viewportHeight, 1);
    pt = std::max(padTop, 0);
    pb = std::max(padBottom, 0);
    spacing = rowSpacing;
}

void VirtualRowEngine::setScaledCacheExtent(int32_t extent) noexcept {
    scaledCacheExtent = std::clamp(extent, 0, kMaxScaledCacheExtent);
}

ItemIndex VirtualRowEngine::rootIndex() const noexcept {
    if (!source) return {};
    if (root.isValid()) return root;
    return rootIndexOf(source);
}

int32_t VirtualRowEngine::childCount() const {
    ItemIndex r = rootIndex();
    return source && r.isValid() ? source->childCount(r) : 0;
}

// The index arithmetic relies on the slots holding consecutive rows and on firstRow matching them,
// so after slots are added or removed it holds again once updateRowRange has run.
const VirtualRowSlot* VirtualRowEngine::slotForRow(int32_t row) const noexcept {
    if (rows.empty() || row < firstRow || row > lastRow) return nullptr;
    return &rows[size_t(row - firstRow)];
}

// --- Slots.

VirtualRowSlot VirtualRowEngine::makeSlot(const ItemIndex& item) {
    // The slot is not yet part of rows and has no measured size; insertSlot and then
    // measureAndPlace have to follow.
    VirtualRowSlot s;
    s.widget = host.acquireRow(item);
    s.item = item;
    return s;
}

// The host gets the same position as the vector, which keeps the order of its rows equal to the
// order of the slots.
void VirtualRowEngine::insertSlot(size_t position, VirtualRowSlot s) {
    host.insertRow(s.widget, int32_t(position));
    rows.insert(rows.begin() + ptrdiff_t(position), s);
}

void VirtualRowEngine::recycleSlot(size_t position) {
    host.recycleRow(rows[position].widget);
    rows.erase(rows.begin() + ptrdiff_t(position));
}

// Takes the half-open range from begin to end, and an empty range changes nothing. The widgets go
// back to the host while their slots still exist.
void VirtualRowEngine::recycleRange(size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i)
        host.recycleRow(rows[i].widget);
    rows.erase(rows.begin() + ptrdiff_t(begin), rows.begin() + ptrdiff_t(end));
}

void VirtualRowEngine::recycleAllRows() {
    rowOrigin = 0;
    recycleRange(0, rows.size());
}

// y is relative to rowOrigin, and a row's place in the viewport is rowOrigin + y. Scrolling can
// therefore move all rows by changing rowOrigin alone.
void VirtualRowEngine::placeSlot(VirtualRowSlot& s, int32_t y) {
    s.y = y;
    host.placeRow(s.widget, y, s.height);
}

void VirtualRowEngine::measureAndPlace(VirtualRowSlot& s, int32_t y) {
    int32_t h = host.measureRow(s.widget);
    // A gone row takes no room, not even the spacing. For other rows the pitch is the distance to
    // the next row's top and stays at or above kMinPitch even with negative spacing.
    if (h == VirtualRowHost::kRowGone) {
        s.height = 0;
        s.pitch = 0;
    } else {
        s.height = h;
        s.pitch = std::max(h + spacing, kMinPitch);
    }
    placeSlot(s, y);
}

void VirtualRowEngine::rebindSlot(VirtualRowSlot& s, const ItemIndex& item) {
    if (s.item == item) return;
    // The same item under a new row number only needs its index corrected.
    bool sameItem = s.item.item == item.item && s.item.source == item.source && s.item.extra == item.extra;
    s.item = item;
    if (sameItem)
        host.renumberRow(s.widget, item);
    else
        host.rebindRow(s.widget, item);
}

// Binds the slots to consecutive siblings and returns the item that follows the last one bound. If
// the items run out first, the result is invalid and the remaining slots keep their old items.
ItemIndex VirtualRowEngine::rebindFrom(size_t begin, size_t end, ItemIndex item) {
    for (size_t i = begin; i < end && item.isValid(); ++i) {
        rebindSlot(rows[i], item);
        item = source->nextSibling(item);
    }
    return item;
}

void VirtualRowEngine::updateRowRange() noexcept {
    if (rows.empty()) {
        rowOrigin = 0;
        firstRow = lastRow = -1;
        averagePitch = 0.0;
        return;
    }
    firstRow = rows.front().item.row;
    lastRow = rows.back().item.row;
}

// Ends at the bottom of the last row, without the spacing after it.
int32_t VirtualRowEngine::rowsSpan() const noexcept {
    if (rows.empty()) return 0;
    return rows.back().y + rows.back().height - rows.front().y;
}

bool VirtualRowEngine::lastIsFinalChild() const {
    return !rows.empty() && !source->nextSibling(rows.back().item).isValid();
}

// When both edges are stuck, as can happen with content shorter than the viewport,
// layoutFromBottom decides for the bottom; otherwise the top wins.
StickMode VirtualRowEngine::stickMode() const noexcept {
    bool top = atTop && stickToTop;
    bool bottom = atBottom && stickToBottom;
    if (top && !(bottom && layoutFromBottom)) return StickMode::Top;
    if (bottom) return StickMode::Bottom;
    return StickMode::None;
}

// --- layoutRows.

void VirtualRowEngine::applyPendingScrollDelta() {
    int32_t d = pendingScrollDelta;
    if (d == 0) return;
    // Cleared before the check for the bottom edge, so a delta that is dropped there does not come
    // back in a later layout.
    pendingScrollDelta = 0;
    if (layoutFromBottom && atBottom) return;
    // Position and last position move together, so layoutRows sees no scrolling from this, and
    // rowOrigin takes the shift directly. A delta of 40 turns 100 and 100 into 140 and 140 and
    // moves the rows up by 40.
    scroll.position += d;
    lastScrollPosition += d;
    rowOrigin -= d;
    if (!remeasure) host.invalidateRows();
}

void VirtualRowEngine::layoutRows() {
    ItemIndex r = rootIndex();
    if (!source || !r.isValid() || !source->firstChild(r).isValid()) {
        recycleAllRows();
        averagePitch = 0.0;
        firstRow = lastRow = -1;
        contentExtent = 0;
        atTop = atBottom = 1;
        scroll = {};
        return;
    }
    applyPendingScrollDelta();
    // Compares clamped positions, so movement in the overscroll range alone does not shift rows.
    int64_t delta = scroll.clamped() - lastScrollPosition;
    if (!rows.empty()) {
        if (delta == 0 && !remeasure) return;
        StickMode mode = stickMode();
        // Keeps the bottom edge in place when the viewport is resized: growing from 400 to 500
        // moves the rows down by 100.
        if (H != lastViewportHeight &&
            (mode == StickMode::Bottom || (mode == StickMode::None && layoutFromBottom)))
            rowOrigin += H - lastViewportHeight;
        host.syncFontAndScale();
        // After a jump longer than the span of the existing rows there is nothing useful to scroll
        // from, so the rows are placed anew from the estimated pitch. Shorter moves keep the rows
        // and their measured places.
        if (int64_t(rowsSpan()) < std::llabs(delta)) {
            layoutAtScrollPosition();
        } else {
            if (remeasure) delta += remeasureRows();
            rowOrigin = int32_t(rowOrigin - delta);
        }
    } else {
        host.syncFontAndScale();
        layoutAtScrollPosition();
    }
    fillRows(delta < 0);
    // Has to come before updateScrollExtent, which uses firstRow to estimate the position.
    updateRowRange();
    updateScrollExtent();
    // Read again because updateScrollExtent has just rewritten the scroll values. Positions within
    // the padding count as being at the edge.
    int64_t p = scroll.clamped();
    atTop = p <= pt;
    atBottom = p >= scroll.maximum - pb;
    remeasure = 0;
    lastViewportHeight = H;
}

// --- fillRows.

void VirtualRowEngine::pinEdges(bool bottom, bool top) {
    if (rows.empty()) return;
    if (bottom && lastIsFinalChild()) {
        const VirtualRowSlot& last = rows.back();
        if (int64_t(rowOrigin) + last.y + last.height + pb < H) rowOrigin = H - (last.y + last.height) - pb;
    }
    // Done after the bottom so that the top wins for short content. With H = 500, no padding and
    // 200 of rows, the first step sets the origin to 300 and this one brings it back to 0.
    if (top && rows.front().item.row == 0 && rowOrigin + rows.front().y > pt) rowOrigin = pt - rows.front().y;
}

// Grows the rows in both directions until they cover the viewport plus the cache on each side, or
// the items run out. It starts from the existing first and last row, so at least one row must
// already be there.
void VirtualRowEngine::fillRows(bool forwardFirst) {
    if (rows.empty()) {
        rowOrigin = 0;
        return;
    }
    const int64_t C = bandCache();
    pinEdges(true, true);
    auto backward = [&] {
        for (;;) {
            if (int64_t(rowOrigin) + rows.front().y <= -C) break;
            ItemIndex prev = source->previousSibling(rows.front().item);
            if (!prev.isValid()) break;
            insertSlot(0, makeSlot(prev));
            VirtualRowSlot& s = rows.front();
            measureAndPlace(s, 0);
            // The pitch has to be measured before the row can sit right above its neighbour.
            // rowOrigin is left alone, so y may go negative.
            placeSlot(s, rows[1].y - s.pitch);
        }
        pinEdges(false, true);
    };
    auto forward = [&] {
        for (;;) {
            const VirtualRowSlot& last = rows.back();
            if (int64_t(rowOrigin) + last.y + last.pitch >= H + C) break;
            ItemIndex next = source->nextSibling(last.item);
            if (!next.isValid()) break;
            // Computed before the insertion, because insertSlot can reallocate the vector and
            // leave the reference last dangling.
            int32_t y = last.y + last.pitch;
            insertSlot(rows.size(), makeSlot(next));
            measureAndPlace(rows.back(), y);
        }
        pinEdges(true, true);
    };
    if (forwardFirst) {
        forward();
        backward();
    } else {
        backward();
        forward();
    }
    // Trim what left the band.
    int64_t g = std::min<int64_t>(int64_t(rowOrigin) + rows.back().y + rows.back().height - H, 0);
    while (rows.size() > 1 && int64_t(rowOrigin) + rows.front().y + rows.front().pitch < g - C)
        recycleSlot(0);
    int64_t f = std::max<int64_t>(int64_t(rowOrigin) + rows.front().y, 0);
    while (rows.size() > 1 && int64_t(rowOrigin) + rows.back().y > H + C + f)
        recycleSlot(rows.size() - 1);
}

// --- layoutAtScrollPosition.

void VirtualRowEngine::layoutAtScrollPosition() {
    const int64_t P = scroll.clamped();
    // y and Y are measured from the top of the first row, without the top padding. Below, A is the
    // position clamped to the rows and L what falls into the padding: with pt = 10 and position 4,
    // y is -6, so A = 0 and L = -6, and the first row lands at 6.
    const int64_t y = P - pt;
    const int64_t Y = scroll.maximum - pt - pb;
    const int64_t C = bandCache();
    const int32_t n = childCount();
    const double q = std::max(averagePitch, 1.0);
    const ItemIndex r = rootIndex();

    int64_t A = 0, L = 0;
    bool atEnd = false;
    if (y < 1) {
        L = y;
    } else if (y < Y) {
        A = y;
    } else {
        A = Y;
        L = y - Y;
        atEnd = true;
    }
    // T and B are the top and bottom of the band to fill, cache included, and E is the estimated
    // end of all rows. A band that reaches E is cut there.
    int64_t T = A - C;
    int64_t B = A + H + C;
    const int64_t E = H + Y;
    const bool reachesEnd = B >= E;
    if (reachesEnd) {
        T = std::max<int64_t>(std::min(T, Y - C), 0);
        B = E;
    }

    // Places rows downward from first, reusing a slot when its item is next in line and recycling
    // those passed over. fraction is zero or negative and says how much of the first row lies
    // above T.
    auto forwardPlacement = [&](int64_t first, double fraction, int64_t cover) {
        size_t existing = 0;
        while (existing < rows.size() && rows[existing].item.row < first)
            ++existing;
        recycleRange(0, existing);
        existing = 0;
        ItemIndex item = source->child(int32_t(first), r);
        int64_t sum = 0;
        int64_t o = 0;
        size_t placed = 0;
        while (item.isValid()) {
            if (existing < rows.size() && rows[existing].item == item) {
                measureAndPlace(rows[existing], int32_t(sum));
            } else {
                insertSlot(existing, makeSlot(item));
                measureAndPlace(rows[existing], int32_t(sum));
            }
            sum += rows[existing].pitch;
            // The fraction is applied to the measured pitch, not the average. With T = 250 and an
            // average of 100, the start is row 2 with fraction -0.5; if that row measures 80, it
            // begins 40 above T.
            if (placed++ == 0) o = roundHalfAway(rows[existing].pitch * fraction);
            ++existing;
            if (sum >= cover - o) break;
            item = source->nextSibling(item);
        }
        recycleRange(existing, rows.size());
        rowOrigin = placed ? int32_t(o + T - A - L) : 0;
    };

    // A band that starts at the top needs no estimate: row 0 is placed exactly, and the cover is
    // at least the viewport plus one cache, limited by the end of the rows.
    if (T < 1) {
        T = 0;
        forwardPlacement(0, 0.0, std::min(std::max(B, C + H), E));
        return;
    }
    if (!reachesEnd && !atEnd && !layoutFromBottom) {
        int64_t F = int64_t(std::floor(double(T) / q));
        double D = (double(F) * q - double(T)) / q;
        forwardPlacement(std::min<int64_t>(F, std::max(n - 1, 0)), D, B - T);
        return;
    }

    // Backward placement from the last item of the band.
    int64_t last = n - 1;
    // Ef tells how far the band's bottom reaches into the last row. A reach of 750 with an average
    // of 100 picks row 7 and Ef = 0.5. At the real end the whole last row is used instead.
    double Ef = 0.0;
    if (!reachesEnd) {
        double reach = double(T + H + 2 * C);
        int64_t whole = int64_t(std::floor(reach / q));
        last = std::min<int64_t>(whole, n - 1);
        Ef = (reach - double(whole) * q) / q;
    }
    size_t keep = rows.size();
    while (keep > 0 && rows[keep - 1].item.row > last)
        --keep;
    recycleRange(keep, rows.size());
    size_t existing = rows.size(); // one past the existing row to compare
    ItemIndex item = source->child(int32_t(last), r);
    // y counts down from the band's height, as each row's pitch is known only after it is
    // measured. The later rowOrigin corrects for how much of the last row belongs to the band.
    int64_t yy = B - T;
    int64_t k = 0;
    int32_t lastPitch = 0;
    bool first = true;
    while (item.isValid()) {
        size_t at;
        if (existing > 0 && rows[existing - 1].item == item) {
            at = existing - 1;
        } else {
            at = existing; // after the previous existing row (first child when none is left)
            insertSlot(at, makeSlot(item));
        }
        measureAndPlace(rows[at], 0);
        yy -= rows[at].pitch;
        placeSlot(rows[at], int32_t(yy));
        if (first) {
            first = false;
            lastPitch = rows[at].pitch;
            k = reachesEnd ? rows[at].height : roundHalfAway(rows[at].pitch * Ef);
        }
        existing = at;
        // With the rowOrigin set at the end, this y is the top of the band, so the rows now cover
        // it.
        if (yy <= k - lastPitch) break;
        item = source->previousSibling(item);
    }
    recycleRange(0, existing);
    rowOrigin = rows.empty() ? 0 : int32_t((T - A - k - L) + lastPitch);
}

// --- Measuring and estimating.

int64_t VirtualRowEngine::remeasureRows() {
    if (rows.empty()) return 0;
    int64_t before = scroll.clamped();
    // Span and shift use pitches, and the first row keeps its y, so changes in size push the later
    // rows down. At the bottom edge the growth is added to the shift: a span going from 500 to 540
    // moves the rows up by 40 and the last one stays in place.
    int32_t oldSpan = rows.back().y + rows.back().pitch - rows.front().y;
    int32_t y = rows.front().y;
    for (VirtualRowSlot& s : rows) {
        measureAndPlace(s, y); // a gone row answers without measuring
        y += s.pitch;
    }
    int64_t shift = scroll.clamped() - before;
    if (layoutFromBottom && atBottom)
        shift += int64_t(rows.back().y + rows.back().pitch - rows.front().y) - oldSpan;
    return shift;
}

// Tells how much of the cache above the viewport is filled. With a cache of 100, a first row at
// -70 gives 70 and one at -130 gives 100.
int32_t VirtualRowEngine::coveredCacheAbove() const noexcept {
    if (rows.empty()) return 0;
    int64_t above = -(int64_t(rowOrigin) + rows.front().y);
    return int32_t(std::min<int64_t>(std::max<int64_t>(above, 0), bandCache()));
}

RowEdgeMetrics VirtualRowEngine::rowEdgeMetrics() const noexcept {
    RowEdgeMetrics m;
    if (rows.empty()) return m;
    const VirtualRowSlot& first = rows.front();
    const VirtualRowSlot& last = rows.back();
    m.firstTop = first.y;
    m.firstPitch = first.pitch;
    m.firstHeight = first.height;
    m.lastTop = last.y;
    m.lastPitch = last.pitch;
    m.lastHeight = last.height;
    bool lastIsFinal = lastIsFinalChild();
    // Zero while the first row starts inside the cache, negative by the part above it, positive
    // for a gap at the viewport's top. With a cache of 100, tops of -70, -130 and 12 give 0, -30
    // and 12.
    m.topSlack = int64_t(coveredCacheAbove()) + rowOrigin + first.y;
    m.bottomOvershoot =
        int64_t(rowOrigin) + last.y + (lastIsFinal ? last.height : last.pitch) - bandCache() - H;
    m.atStart = m.topSlack >= 0 && first.item.row == 0;
    m.atEnd = m.bottomOvershoot <= 0 && lastIsFinal;
    return m;
}

// Averages the pitch over the part of the rows inside the band, so a row cut by its edge counts by
// the fraction inside. Ten rows spanning 440, the first with pitch 80 and 20 of it cut off, give
// 420 / 9.75, about 43.1.
void VirtualRowEngine::estimateRowPitch() {
    if (rows.empty()) {
        averagePitch = 0.0;
        return;
    }
    const VirtualRowSlot& first = rows.front();
    const VirtualRowSlot& last = rows.back();
    const double C = bandCache();
    const double m = double(rows.size());
    const double span = double(last.y + last.pitch - first.y);
    double t = double(rowOrigin) + coveredCacheAbove() + first.y;
    double b = double(rowOrigin) - C - H + last.y + last.pitch;
    // A gap at the viewport's edge is first put down to padding, up to its size, and both edges
    // are shifted together.
    if (t >= 1) {
        double d = std::min(double(pt), t);
        t -= d;
        b -= d;
    } else if (b < -C) {
        double d = std::min(double(pb), -(C + b));
        t += d;
        b += d;
    }
    double w = m, v = span;
    if (first.pitch > 0 && t < 0) {
        w += t / first.pitch;
        v += t;
    }
    if (last.pitch > 0 && b > 0) {
        w -= b / last.pitch;
        v -= b;
    }
    averagePitch = (w > 0.00001 && v > 0) ? v / w : span / m;
}

void VirtualRowEngine::updateScrollExtent() {
    if (rows.empty()) {
        contentExtent = 0;
        lastScrollPosition = 0;
        rowOrigin = 0;
        averagePitch = 0.0;
        scroll = {};
        return;
    }
    // Read before the scroll values are rewritten below, since the overscroll is added back to the
    // new position.
    const int64_t over = overscroll();
    const RowEdgeMetrics m = rowEdgeMetrics();
    estimateRowPitch();
    const int32_t n = childCount();
    // Each pitch includes the spacing after its row, so the last one is taken off again. 100 rows
    // with an average of 44, spacing 4 and padding 8 on each side give 16 + 4400 - 4 = 4412.
    contentExtent = roundHalfAway(double(pt) + pb + double(n) * averagePitch - spacing);
    scroll.minimum = 0;
    scroll.maximum = contentExtent - H;
    if (scroll.maximum < 1) {
        scroll.maximum = 0;
        scroll.position = 0;
        lastScrollPosition = 0;
        return;
    }
    const VirtualRowSlot& first = rows.front();
    const VirtualRowSlot& last = rows.back();
    const int64_t lastBottom = int64_t(rowOrigin) + last.y + last.height;
    int64_t S;
    // With the first or last row in reach, the position follows from where that row really sits.
    // In between it comes from the row number and the average, so it can change slightly as the
    // average does.
    if (m.atStart && !(m.atEnd && lastBottom <= H)) {
        S = pt - (int64_t(rowOrigin) + first.y);
    } else if (m.atEnd) {
        S = scroll.maximum - (lastBottom - H) - pb;
    } else {
        // The slack is zero or negative for a first row reaching above the cache. For row 20 with
        // slack -20 and pitch 40 the band starts at row 20.5, which the average turns into an
        // offset.
        double fraction = first.pitch < 1 ? 0.0 : double(m.topSlack) / first.pitch;
        S = roundHalfAway((firstRow - fraction) * averagePitch) + coveredCacheAbove() + pt;
    }
    S = std::clamp<int64_t>(S, 0, scroll.maximum);
    scroll.position = S + over;
    // Stored without the overscroll, to match the clamped position that the next layoutRows
    // compares it with.
    lastScrollPosition = S;
}

// --- Scroll targets.

int64_t VirtualRowEngine::computeScrollTarget(const ItemIndex& index, int32_t marginTop,
                                              int32_t marginBottom) const {
    const int64_t P = scroll.clamped();
    if (!index.isValid()) return P;
    int64_t mt = marginTop, mb = marginBottom;
    // Margins that would fill the viewport are scaled down in proportion so that some room
    // remains: with H = 100, margins of 80 and 120 become 39 and 59.
    if (mt + mb >= H) {
        int64_t sum = mt + mb;
        mt = mt * (H - 1) / sum;
        mb = mb * (H - 1) / sum;
    }
    // An existing row is moved just as far as needed and by its real place; one already between
    // the margins leaves the position unchanged. The top edge is checked first.
    if (const VirtualRowSlot* s = slotForRow(index.row)) {
        int64_t top = int64_t(rowOrigin) + s->y;
        if (top < mt) return P + top - mt;
        if (top + s->height > H - mb) return P + s->height + top + mb - H;
        return P;
    }
    // Rows without a slot are placed by the average pitch: one above the range goes to the top
    // margin, one below it to the bottom margin. Row 99 with an average of 40, pt = 8, H = 500 and
    // no margin gives 8 - 500 + 4000 = 3508.
    int64_t target = P;
    if (index.row < firstRow)
        target = pt - mt + roundHalfAway(index.row * averagePitch);
    else if (index.row > lastRow)
        target = pt - (H - mb) + roundHalfAway((int64_t(index.row) + 1) * averagePitch);
    return std::clamp<int64_t>(target, 0, std::max<int64_t>(contentExtent - H, 0));
}

} // namespace qz
