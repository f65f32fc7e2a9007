/*
 * Lays out child widgets in rows and columns. Each child carries its placement packed into one
 * 64-bit word in attachedValue, which the static getters and setters read and rewrite. A layout
 * pass unpacks these words into GridItems, sorts them by order, gives automatic ones free cells
 * through Occupancy, sizes the tracks of both axes, spreads the leftover space and sets each
 * item's outer rect. The pass runs only while the Dirty bit is set, so a change that affects
 * layout has to raise that bit first. The preferred size comes from a simpler placement that skips
 * the sort and Occupancy.
 */
#include "qz/widgets/QZGrid.h"

#include "qz/widgets/FlexLine.h"
#include "qz/widgets/GridTrackSizing.h"
#include "qz/widgets/LayoutPassArray.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qz {

namespace {

constexpr size_t kInlineGridItems = 16;
constexpr size_t kInlineTracks = 8;
// One word covers 64 columns of one row, so 16 words hold 16 rows of a grid up to 64 columns wide.
constexpr size_t kInlineOccupancyWords = 16;
using GridItems = LayoutPassArray<GridItem, kInlineGridItems>;
using GridTracks = LayoutPassArray<GridTrackState, kInlineTracks>;

// Layout of a child's word: four signed bytes for the lines in bits 0 … 31, then two 3-bit self
// alignments at bits 32 and 35. The layout order shares the same word through withLayoutOrder and
// getLayoutOrder, so a new field must avoid its bits too.
constexpr uint32_t kColumnStartShift = 0, kColumnEndShift = 8, kRowStartShift = 16, kRowEndShift = 24;
constexpr uint32_t kJustifySelfShift = 32, kAlignSelfShift = 35;

int32_t lineField(uint64_t word, uint32_t shift) {
    // The cast through int8_t restores the sign: a stored 0xFE comes back as -2, which resolveAxis
    // reads as a span.
    return int8_t(uint8_t(word >> shift));
}
uint64_t withLineField(uint64_t word, uint32_t shift, int32_t line) {
    // Lines beyond ±127 are clamped rather than wrapped, since a wrapped 200 would turn negative
    // and be read as a span.
    const uint64_t byte = uint8_t(int8_t(std::clamp(line, -127, 127)));
    return (word & ~(uint64_t(0xFF) << shift)) | (byte << shift);
}
uint64_t withSelfField(uint64_t word, uint32_t shift, uint32_t mode) {
    return (word & ~(uint64_t(0x7) << shift)) | (uint64_t(mode & 0x7) << shift);
}

// One axis of a placement word as a 0-based half-open range, or automatic (start -1) with a span.
struct AxisPlacement {
    int32_t start = -1;
    int32_t end = -1;
    int32_t span = 1;
};

// Turns a start and end field into a range. A positive value is a 1-based line, a negative one a
// span, and 0 is unset. Only when neither is positive does the axis stay automatic.
AxisPlacement resolveAxis(int32_t s, int32_t e) {
    if (s > 0) {
        const int32_t start = s - 1;
        // An end at or before the start gives one track: 2 and 5 make 1 … 4, while 3 and 2 make 2
        // … 3.
        if (e > 0) return {start, e > s ? e - 1 : start + 1, 0};
        // The 1-based start line equals the 0-based end of a single track, so s serves as the end
        // unchanged.
        if (e == 0) return {start, s, 0};
        return {start, start - e, 0};
    }
    if (e > 0) {
        if (s == 0) return {std::max(0, e - 2), e - 1, 0};
        // A span with a known end is counted backwards: -2 and 4 give 1 … 3. When the start is
        // held at 0 the span is kept, so the end moves instead: -3 and 2 give 0 … 3.
        const int32_t start = std::max(0, e - 1 + s);
        return {start, start - s, 0};
    }
    // The start's span wins over the end's: -2 and -3 give a span of 2. With both unset the span
    // is 1.
    return {-1, -1, s < 0 ? -s : e < 0 ? -e : 1};
}

// Fills both axes of the item. The spans are computed again from definite ranges, because
// resolveAxis leaves 0 there and takeCells and the searches rely on columnSpan and rowSpan.
void placeAxes(GridItem& item, uint64_t word) {
    const AxisPlacement columns =
        resolveAxis(lineField(word, kColumnStartShift), lineField(word, kColumnEndShift));
    const AxisPlacement rows = resolveAxis(lineField(word, kRowStartShift), lineField(word, kRowEndShift));
    item.columnStart = columns.start;
    item.columnEnd = columns.end;
    item.columnSpan = columns.start >= 0 ? columns.end - columns.start : columns.span;
    item.rowStart = rows.start;
    item.rowEnd = rows.end;
    item.rowSpan = rows.start >= 0 ? rows.end - rows.start : rows.span;
}

// Which cells are taken: one bit per cell, each row a run of 64-bit words.
class Occupancy {
public:
    Occupancy(int32_t columns, int32_t rows) { grow(columns, rows); }

    int32_t columns() const { return columns_; }
    int32_t rows() const { return rows_; }

    // Existing cells keep their state.
    void grow(int32_t columns, int32_t rows) {
        // Sizes only go up, so passing 0 for an axis leaves it as it is.
        columns = std::max(columns, columns_);
        rows = std::max(rows, rows_);
        const int32_t stride = (columns + 63) / 64;
        // The stride changes only when the columns need another word, as from 64 to 65; the rows
        // then have to move apart.
        if (stride != stride_) {
            words_.grow(size_t(stride) * size_t(rows_));
            // Runs from the last row and word to the first, as each word moves to an equal or
            // higher index: going from one word per row to two, row 2 moves from index 2 to 4.
            // Forward order would overwrite rows not yet moved.
            for (int32_t r = rows_; r-- > 0;) {
                for (int32_t w = stride; w-- > 0;)
                    words_[size_t(r) * size_t(stride) + size_t(w)] =
                        w < stride_ ? words_[size_t(r) * size_t(stride_) + size_t(w)] : 0;
            }
            stride_ = stride;
        }
        // New rows are added after the existing ones have been moved to the new stride.
        words_.grow(size_t(stride_) * size_t(rows));
        columns_ = columns;
        rows_ = rows;
    }
    // The range must already lie inside the grown size. Past the stride, word() would address the
    // next row's bits, so callers grow the axis they search first.
    bool isFree(int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
        for (int32_t r = r0; r < r1; ++r)
            for (int32_t c = c0; c < c1; ++c)
                if (word(c, r) & bit(c)) return false;
        return true;
    }
    void mark(int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
        // Grows by itself, so an item may be marked beyond the current size.
        grow(c1, r1);
        for (int32_t r = r0; r < r1; ++r)
            for (int32_t c = c0; c < c1; ++c)
                word(c, r) |= bit(c);
    }

private:
    uint64_t& word(int32_t c, int32_t r) { return words_[size_t(r) * size_t(stride_) + size_t(c / 64)]; }
    static uint64_t bit(int32_t c) { return uint64_t(1) << (c % 64); }

    LayoutPassArray<uint64_t, kInlineOccupancyWords> words_;
    int32_t columns_ = 0;
    int32_t rows_ = 0;
    int32_t stride_ = 0;
};

// Makes an automatic or half definite item definite and claims its cells, so later searches pass
// over them.
void takeCells(GridItem& item, Occupancy& cells, int32_t column, int32_t row) {
    item.columnStart = column;
    item.columnEnd = column + item.columnSpan;
    item.rowStart = row;
    item.rowEnd = row + item.rowSpan;
    cells.mark(item.columnStart, item.columnEnd, item.rowStart, item.rowEnd);
}

// Items with one definite axis, searched from track 0 on the other.
void placeHalfDefinite(GridItem& item, Occupancy& cells) {
    // The row is fixed, so the columns are searched. Only the columns need growing, as
    // performLayout has already counted every definite row end. The search ends at the latest past
    // the last taken column.
    if (item.rowStart >= 0) {
        for (int32_t c = 0;; ++c) {
            cells.grow(c + item.columnSpan, 0);
            if (cells.isFree(c, c + item.columnSpan, item.rowStart, item.rowEnd))
                return takeCells(item, cells, c, item.rowStart);
        }
    }
    for (int32_t r = 0;; ++r) {
        cells.grow(0, r + item.rowSpan);
        if (cells.isFree(item.columnStart, item.columnEnd, r, r + item.rowSpan))
            return takeCells(item, cells, item.columnStart, r);
    }
}

// Where the search for the next automatic item resumes. One cursor is shared by all automatic
// items of a pass, which keeps sparse flow from going back to fill earlier gaps.
struct Cursor {
    int32_t row = 0;
    int32_t column = 0;
};

void placeAutomaticInRows(GridItem& item, Occupancy& cells, Cursor& cursor) {
    const int32_t cs = item.columnSpan, rs = item.rowSpan;
    // Guarantees that the item fits in an empty row; otherwise the column loop would have no
    // candidate in any row and the search would not end.
    cells.grow(cs, 0);
    for (int32_t r = cursor.row;; ++r) {
        // Only the cursor's own row starts at the cursor's column; each later row starts at 0.
        for (int32_t c = r == cursor.row ? cursor.column : 0; c + cs <= cells.columns(); ++c) {
            cells.grow(0, r + rs);
            if (!cells.isFree(c, c + cs, r, r + rs)) continue;
            takeCells(item, cells, c, r);
            // The cursor moves just past the item, or to the start of the next row when the item
            // reaches the last column. With 3 columns, a span of 2 at column 0 leaves it at column
            // 2, and at column 1 it wraps.
            cursor.column = c + cs < cells.columns() ? c + cs : 0;
            cursor.row = r + (c + cs >= cells.columns() ? 1 : 0);
            return;
        }
    }
}

void placeAutomaticInColumns(GridItem& item, Occupancy& cells, Cursor& cursor) {
    const int32_t cs = item.columnSpan, rs = item.rowSpan;
    for (int32_t c = cursor.column;; ++c) {
        cells.grow(c + cs, 0);
        const int32_t first = c == cursor.column ? cursor.row : 0;
        for (int32_t r = first;; ++r) {
            if (r + rs > cells.rows()) {
                // Only the first row tried in a column may extend the rows; after that a full
                // column leads to the next one. Without this growth a grid that starts with no
                // rows would search without end.
                if (r != first) break;
                cells.grow(0, r + rs);
            }
            if (!cells.isFree(c, c + cs, r, r + rs)) continue;
            takeCells(item, cells, c, r);
            cursor.row = r + rs < cells.rows() ? r + rs : 0;
            cursor.column = c + (r + rs >= cells.rows() ? 1 : 0);
            return;
        }
    }
}

// Places items from the most to the least constrained, so that automatic ones flow around those
// with fixed lines. Items with both axes definite are only marked and may overlap one another.
void placeItems(std::span<GridItem> items, Occupancy& cells, uint32_t flow) {
    for (const GridItem& item : items)
        if (item.columnStart >= 0 && item.rowStart >= 0)
            cells.mark(item.columnStart, item.columnEnd, item.rowStart, item.rowEnd);
    for (GridItem& item : items)
        if ((item.columnStart >= 0) != (item.rowStart >= 0)) placeHalfDefinite(item, cells);
    Cursor cursor;
    for (GridItem& item : items) {
        if (item.columnStart >= 0 || item.rowStart >= 0) continue;
        // Dense flow searches from the first cell for each item, so small items can fill gaps left
        // by earlier, larger ones.
        if (flow & GridSettings::DenseFlow) cursor = {};
        if (flow & GridSettings::ColumnFlow)
            placeAutomaticInColumns(item, cells, cursor);
        else
            placeAutomaticInRows(item, cells, cursor);
    }
}

// Stable sort by order: items of equal order keep their child order, which decides who gets cells
// first. Nothing is moved when all orders are 0.
void sortItemsByOrder(std::span<GridItem> items) {
    if (std::none_of(items.begin(), items.end(), [](const GridItem& item) { return item.order != 0; }))
        return;
    constexpr size_t kInsertionSortLimit = 32;
    const auto insertion = [](std::span<GridItem> run) {
        for (size_t i = 1; i < run.size(); ++i) {
            // Only a strictly greater predecessor causes a move, which keeps equal items in
            // sequence.
            if (run[i - 1].order <= run[i].order) continue;
            GridItem moving = run[i];
            size_t j = i;
            for (; j > 0 && run[j - 1].order > moving.order; --j)
                run[j] = run[j - 1];
            run[j] = moving;
        }
    };
    if (items.size() <= kInsertionSortLimit) return insertion(items);
    // Sorted halves merged through scratch room for the left half.
    const size_t half = items.size() / 2;
    sortItemsByOrder(items.first(half));
    sortItemsByOrder(items.subspan(half));
    LayoutPassArray<GridItem, 1> scratch;
    const std::span<GridItem> left = scratch.reset(half);
    // The left half is copied out because the merge writes from the front of items, where that
    // half lies. On a tie std::merge takes from the left, so the sort stays stable.
    std::copy(items.begin(), items.begin() + ptrdiff_t(half), left.begin());
    std::merge(left.begin(), left.end(), items.begin() + ptrdiff_t(half), items.end(), items.begin(),
               [](const GridItem& a, const GridItem& b) { return a.order < b.order; });
}

// Positions of the tracks of one axis after the content distribution.
void distributeContent(std::span<GridTrackState> tracks, float available, float gap, GridAlignContent mode) {
    const size_t n = tracks.size();
    float used = n >= 2 ? gap * float(n - 1) : 0.0f;
    for (const GridTrackState& t : tracks)
        used += t.base;
    // When the tracks overflow nothing is free, so every mode then behaves like Start.
    const float free = std::max(0.0f, available - used);
    float offset = 0.0f, extra = 0.0f;
    switch (mode) {
    case GridAlignContent::Start:
        break;
    case GridAlignContent::Center:
        offset = free / 2.0f;
        break;
    case GridAlignContent::End:
        offset = free;
        break;
    case GridAlignContent::Stretch: {
        const auto isAuto = [](const GridTrackState& t) {
            return t.track.minimum.kind == GridTrackSizeKind::Auto ||
                   t.track.maximum.kind == GridTrackSizeKind::Auto;
        };
        // Free space is shared equally among tracks with an automatic minimum or maximum, by
        // growing their base. Without such tracks the result is that of Start.
        const auto k = std::count_if(tracks.begin(), tracks.end(), isAuto);
        if (k == 0) break;
        for (GridTrackState& t : tracks)
            if (isAuto(t)) t.base += free / float(k);
        break;
    }
    case GridAlignContent::SpaceBetween:
        if (n >= 2) extra = free / float(n - 1);
        break;
    case GridAlignContent::SpaceAround:
        extra = free / float(n);
        offset = extra / 2.0f;
        break;
    case GridAlignContent::SpaceEvenly:
        offset = extra = free / float(n + 1);
        break;
    }
    float position = offset;
    for (GridTrackState& t : tracks) {
        t.position = position;
        position += t.base + gap + extra;
    }
}

struct Span1D {
    float position;
    float length;
};

// The inner gaps belong to the area: three tracks of 20 with a gap of 5 give a length of 70, and a
// single track has no gap added.
Span1D areaOf(std::span<const GridTrackState> tracks, int32_t start, int32_t end, float gap) {
    Span1D area{start < int32_t(tracks.size()) ? tracks[size_t(start)].position : 0.0f, 0.0f};
    for (int32_t i = start; i < end && i < int32_t(tracks.size()); ++i)
        area.length += tracks[size_t(i)].base;
    area.length += gap * float(std::max(0, end - start - 1));
    return area;
}

// Where an item of `preferred` (at most `maximum` when stretched) goes in an area.
Span1D alignInArea(Span1D area, GridAlignItems mode, int32_t preferred, int32_t maximum) {
    switch (mode) {
    case GridAlignItems::Stretch:
        return {area.position, std::min(area.length, float(maximum))};
    case GridAlignItems::Start:
        return {area.position, float(preferred)};
    case GridAlignItems::Center:
        return {area.position + (area.length - float(preferred)) / 2.0f, float(preferred)};
    case GridAlignItems::End:
        return {area.position + area.length - float(preferred), float(preferred)};
    }
    return area;
}

// Truncated into the int32 range, NaN as 0.
int32_t truncated(float v) {
    if (!(v == v)) return 0;
    // Clamped as double, since a float can't represent the largest int32 exactly and the cast of
    // an out-of-range value would be undefined.
    return int32_t(std::clamp<double>(std::trunc(double(v)), std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max()));
}

// An item's own alignment overrides the grid's. Its values sit one above those of GridAlignItems,
// so 1 maps to 0 and 4 to 3; both enums must keep this offset.
GridAlignItems effective(GridAlignSelf self, GridAlignItems items) {
    return self == GridAlignSelf::Auto ? items : GridAlignItems((uint32_t(self) - 1) & 0x3);
}

} // namespace

QZGrid::QZGrid() {
    setGravity(GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom);
    flags2 = (flags2 & ~WidgetFlags2::LayoutModeMask) | (1u << WidgetFlags2::LayoutModeShift);
}

// Replaces one bit field of settings and leaves the rest, Dirty included, untouched. Setting the
// same value again causes no new layout.
void QZGrid::setField(uint32_t shift, uint32_t mask, uint32_t value) {
    const uint32_t next = (settings & ~mask) | ((value << shift) & mask);
    if (next == settings) return;
    settings = next;
    invalidate(3, true);
}

void QZGrid::setAutoFlow(GridAutoFlow flow) {
    setField(GridSettings::AutoFlowShift, GridSettings::AutoFlowMask, uint32_t(flow));
}
void QZGrid::setJustifyItems(GridAlignItems mode) {
    setField(GridSettings::JustifyItemsShift, GridSettings::JustifyItemsMask, uint32_t(mode));
}
void QZGrid::setAlignItems(GridAlignItems mode) {
    setField(GridSettings::AlignItemsShift, GridSettings::AlignItemsMask, uint32_t(mode));
}
void QZGrid::setJustifyContent(GridAlignContent mode) {
    setField(GridSettings::JustifyContentShift, GridSettings::JustifyContentMask, uint32_t(mode));
}
void QZGrid::setAlignContent(GridAlignContent mode) {
    setField(GridSettings::AlignContentShift, GridSettings::AlignContentMask, uint32_t(mode));
}

void QZGrid::setColumnGap(int32_t gap) {
    // Compared after narrowing to the 16 bits that are stored. The gap is kept unscaled; scaledGap
    // applies the scale factor at layout time.
    if (int16_t(gap) == columnGap) return;
    columnGap = int16_t(gap);
    invalidate(3, true);
}

void QZGrid::setRowGap(int32_t gap) {
    if (int16_t(gap) == rowGap) return;
    rowGap = int16_t(gap);
    invalidate(3, true);
}

bool QZGrid::setTemplate(std::vector<GridTrack>& tracks, const char* text) {
    std::vector<GridTrack> parsed;
    const bool ok = parseGridTrackList(text, parsed);
    // The parsed list replaces the old tracks whatever the parser answers, so a false result
    // doesn't mean the former template is still in place.
    tracks = std::move(parsed);
    invalidate(3, true);
    return ok;
}

bool QZGrid::setTemplateColumns(const char* text) {
    return setTemplate(templateColumns, text);
}

bool QZGrid::setTemplateRows(const char* text) {
    return setTemplate(templateRows, text);
}

void QZGrid::setAutoColumns(const GridTrack& track) {
    autoColumns = track;
    invalidate(3, true);
}

void QZGrid::setAutoRows(const GridTrack& track) {
    autoRows = track;
    invalidate(3, true);
}

void QZGrid::setTemplateAreas(std::vector<GridArea> areas) {
    templateAreas = std::move(areas);
    invalidate(3, true);
}

// The first area wins when names repeat. The pointer refers into templateAreas and is invalid
// after the next setTemplateAreas.
const GridArea* QZGrid::findArea(const jx::ImmutableString& name) const {
    for (const GridArea& area : templateAreas)
        if (area.name == name) return &area;
    return nullptr;
}

int32_t QZGrid::scaledGap(int32_t gap) const {
    return int32_t(std::lround(float(gap) * getScaleFactor()));
}

uint64_t QZGrid::getChildWord(const QZWidget* child) {
    // A child without a stored word reads as 0, which means automatic on both axes with a span of
    // 1.
    return child->attachedValue.type() == Value::kInt64 ? child->attachedValue.getInt64() : 0;
}
int32_t QZGrid::getColumnStart(const QZWidget* child) {
    return lineField(getChildWord(child), kColumnStartShift);
}
int32_t QZGrid::getColumnEnd(const QZWidget* child) {
    return lineField(getChildWord(child), kColumnEndShift);
}
int32_t QZGrid::getRowStart(const QZWidget* child) {
    return lineField(getChildWord(child), kRowStartShift);
}
int32_t QZGrid::getRowEnd(const QZWidget* child) {
    return lineField(getChildWord(child), kRowEndShift);
}
GridAlignSelf QZGrid::getJustifySelf(const QZWidget* child) {
    return GridAlignSelf((getChildWord(child) >> kJustifySelfShift) & 0x7);
}
GridAlignSelf QZGrid::getAlignSelf(const QZWidget* child) {
    return GridAlignSelf((getChildWord(child) >> kAlignSelfShift) & 0x7);
}
void QZGrid::setColumnStart(QZWidget* child, int32_t line) {
    // This and the setters below read the whole word, replace one field and store it back, so the
    // child's other placement fields survive.
    storeLayoutWord(child, withLineField(getChildWord(child), kColumnStartShift, line));
}
void QZGrid::setColumnEnd(QZWidget* child, int32_t line) {
    storeLayoutWord(child, withLineField(getChildWord(child), kColumnEndShift, line));
}
void QZGrid::setRowStart(QZWidget* child, int32_t line) {
    storeLayoutWord(child, withLineField(getChildWord(child), kRowStartShift, line));
}
void QZGrid::setRowEnd(QZWidget* child, int32_t line) {
    storeLayoutWord(child, withLineField(getChildWord(child), kRowEndShift, line));
}
void QZGrid::setJustifySelf(QZWidget* child, GridAlignSelf mode) {
    storeLayoutWord(child, withSelfField(getChildWord(child), kJustifySelfShift, uint32_t(mode)));
}
void QZGrid::setAlignSelf(QZWidget* child, GridAlignSelf mode) {
    storeLayoutWord(child, withSelfField(getChildWord(child), kAlignSelfShift, uint32_t(mode)));
}
void QZGrid::setOrder(QZWidget* child, int32_t order) {
    storeLayoutWord(child, withLayoutOrder(getChildWord(child), order));
}

void QZGrid::onChildAdded(QZWidget* child, uint32_t info) {
    QZWidget::onChildAdded(child, info);
    // Starts the child with an empty word, overwriting whatever it held. Lines, alignment and
    // order must therefore be set after the child is added.
    child->attachedValue.setInt64(0);
    invalidate(3, true);
}

void QZGrid::onChildRemoved(QZWidget* child, uint32_t info) {
    QZWidget::onChildRemoved(child, info);
    // Drops the word so that it isn't taken for layout data elsewhere.
    child->attachedValue = Value();
    invalidate(3, true);
}

void QZGrid::onResized(int32_t, int32_t) {
    settings |= GridSettings::Dirty;
}

int32_t QZGrid::invalidateLayoutLevel(int32_t level) {
    // Levels 0 and 1 leave the existing placement valid for performLayout; higher ones make it run
    // again.
    if (level > 1) settings |= GridSettings::Dirty;
    return QZWidget::invalidateLayoutLevel(level);
}

void QZGrid::onScaleFactorChanged(float) {
    settings |= GridSettings::Dirty;
}

void QZGrid::onLayout(const LayoutArea&, bool, bool) {
    // The arguments are ignored: the pass works from the widget's current rect, and returns at
    // once unless Dirty is set.
    layoutNow();
}

void QZGrid::layoutNow() {
    performLayout(packAvailable(clampLayoutLength(rect.w), clampLayoutLength(rect.h)));
}

void QZGrid::performLayout(uint32_t packedSize) {
    if (!(settings & GridSettings::Dirty)) return;
    // Cleared before any child is measured or moved, so an invalidation raised during the pass
    // sets it again and isn't lost at the end.
    settings &= ~GridSettings::Dirty;
    const jx::RectT<int32_t> content = getPaddingRect();
    const float columnGapPx = float(scaledGap(columnGap));
    const float rowGapPx = float(scaledGap(rowGap));

    GridItems itemArray;
    for (QZWidget* child = firstChild(); child; child = child->nextInList()) {
        // Gone children take no cell and leave no gap in the flow.
        if (child->isGone()) continue;
        const uint64_t word = getChildWord(child);
        GridItem& item = itemArray.push();
        item.widget = child;
        placeAxes(item, word);
        item.size = child->getSizeConstraints(packedSize);
        item.order = getLayoutOrder(word);
        item.justifySelf = GridAlignSelf((word >> kJustifySelfShift) & 0x7);
        item.alignSelf = GridAlignSelf((word >> kAlignSelfShift) & 0x7);
    }
    if (itemArray.empty()) return;
    // The view is taken once all items are pushed, and sorting happens before placement because
    // the order decides the flow.
    const std::span<GridItem> items = itemArray.view();
    sortItemsByOrder(items);

    // At least one column exists, while rows may start at 0, as placement adds them. Definite ends
    // count here so that fixed items lie inside the grid before any search.
    int32_t columns = std::max<int32_t>(int32_t(templateColumns.size()), 1);
    int32_t rows = int32_t(templateRows.size());
    for (const GridItem& item : items) {
        columns = std::max(columns, item.columnEnd);
        rows = std::max(rows, item.rowEnd);
    }
    Occupancy cells(columns, rows);
    placeItems(items, cells, settings);

    GridTracks columnArray, rowArray;
    // Track counts come from cells rather than from the templates, as placement may have added
    // implicit tracks.
    const std::span<GridTrackState> columnTracks = columnArray.reset(size_t(cells.columns()));
    const std::span<GridTrackState> rowTracks = rowArray.reset(size_t(cells.rows()));
    // Per axis the order matters: initial sizes, then items of one track, then spanning items,
    // then flexible growth. distributeContent comes last, since it shares out only what those
    // steps leave free.
    initGridTracks(columnTracks, templateColumns, autoColumns);
    addSingleSpanContributions(columnTracks, items, GridAxis::Columns);
    distributeSpanningItems(columnTracks, items, GridAxis::Columns, columnGapPx);
    expandFlexibleTracks(columnTracks, float(content.w), columnGapPx);
    initGridTracks(rowTracks, templateRows, autoRows);
    addSingleSpanContributions(rowTracks, items, GridAxis::Rows);
    distributeSpanningItems(rowTracks, items, GridAxis::Rows, rowGapPx);
    expandFlexibleTracks(rowTracks, float(content.h), rowGapPx);
    distributeContent(columnTracks, float(content.w), columnGapPx, getJustifyContent());
    distributeContent(rowTracks, float(content.h), rowGapPx, getAlignContent());

    for (const GridItem& item : items) {
        if (item.columnStart < 0 || item.rowStart < 0) continue;
        const Span1D x = alignInArea(areaOf(columnTracks, item.columnStart, item.columnEnd, columnGapPx),
                                     effective(item.justifySelf, getJustifyItems()), item.size.prefWidth,
                                     item.size.maxWidth);
        const Span1D y = alignInArea(areaOf(rowTracks, item.rowStart, item.rowEnd, rowGapPx),
                                     effective(item.alignSelf, getAlignItems()), item.size.prefHeight,
                                     item.size.maxHeight);
        // Positions are relative to the padding rect until its origin is added here. Position and
        // length are truncated separately.
        item.widget->setOuterRect({truncated(x.position) + content.x, truncated(y.position) + content.y,
                                   truncated(x.length), truncated(y.length)});
    }
}

// Measures the children without moving them or touching Dirty, so it can run independently of a
// layout pass.
PreferredSize QZGrid::getPreferredContentSize(uint32_t available) {
    const float columnGapPx = float(scaledGap(columnGap));
    const float rowGapPx = float(scaledGap(rowGap));
    int32_t columns = std::max<int32_t>(1, int32_t(templateColumns.size()));
    int32_t rows = std::max<int32_t>(1, int32_t(templateRows.size()));
    GridItems itemArray;
    for (QZWidget* child = firstChild(); child; child = child->nextInList()) {
        if (child->isGone()) continue;
        const int32_t k = int32_t(itemArray.size());
        GridItem& item = itemArray.push();
        item.widget = child;
        placeAxes(item, getChildWord(child));
        item.size = child->getSizeConstraints(available);
        // Automatic axes are filled by child index in row order, whatever the flow or order: with
        // 3 columns, the fifth visible child (k = 4) goes to column 1, row 1.
        if (item.columnStart < 0) {
            item.columnStart = k % columns;
            item.columnEnd = item.columnStart + item.columnSpan;
        }
        if (item.rowStart < 0) {
            item.rowStart = k / columns;
            item.rowEnd = item.rowStart + item.rowSpan;
        }
        // An item that reaches further widens the grid at once, so the children after it are
        // spread over the larger column count.
        columns = std::max(columns, item.columnEnd);
        rows = std::max(rows, item.rowEnd);
    }
    const std::span<const GridItem> items = itemArray.view();
    const auto preferredLength = [&](std::span<const GridTrack> templateTracks,
                                     const GridTrack& implicitTrack, int32_t count, GridAxis axis,
                                     float gap) {
        GridTracks trackArray;
        const std::span<GridTrackState> tracks = trackArray.reset(size_t(count));
        initGridTracks(tracks, templateTracks, implicitTrack);
        addSingleSpanContributions(tracks, items, axis);
        distributeSpanningItems(tracks, items, axis, gap);
        double length = gap * double(count - 1);
        for (const GridTrackState& t : tracks) {
            // A flexible maximum has no length of its own without available space, so it counts as
            // 10 per unit: a factor of 2 adds 20. Other tracks count their growth limit, or their
            // base when that limit is unbounded.
            if (t.track.maximum.kind == GridTrackSizeKind::Flex)
                length += 10.0 * t.track.maximum.value;
            else
                length += t.unbounded ? t.base : t.growth;
        }
        // Summed as double and clamped before the cast, so very large tracks end at the int32
        // maximum.
        return int32_t(
            std::clamp<double>(std::trunc(length), 0.0, double(std::numeric_limits<int32_t>::max())));
    };
    PreferredSize size;
    // The grid itself imposes no limits: it may shrink to 0 or grow without bound, and only the
    // preferred size reflects its children.
    size.minWidth = size.minHeight = 0;
    size.maxWidth = size.maxHeight = kUnboundedSize;
    size.prefWidth = preferredLength(templateColumns, autoColumns, columns, GridAxis::Columns, columnGapPx);
    size.prefHeight = preferredLength(templateRows, autoRows, rows, GridAxis::Rows, rowGapPx);
    return size;
}

} // namespace qz
