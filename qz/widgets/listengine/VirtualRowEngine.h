// qz::VirtualRowEngine: the row engine of the virtual list view. It keeps rows only for the children of one
// parent that lie in the viewport and a cache band around it, estimates the list's extent and the scroll
// position from an average row pitch, and applies recorded source changes to the existing rows while the
// top edge, the bottom edge or the rows themselves stay in place. The widget work (binding, measuring,
// placing and recycling row widgets) is done by a VirtualRowHost, so the engine runs without widgets.
#pragma once

#include "qz/core/ItemIndex.h"
#include "qz/models/IndexRangeSet.h"

#include <cstdint>
#include <vector>

namespace qz {

struct ItemChangeRecord;

// The widget side of the engine: the view's row container.
class VirtualRowHost {
public:
    virtual ~VirtualRowHost() = default;
    // A row bound to `item` (from the pool or new), not yet in the container.
    virtual void* acquireRow(const ItemIndex& item) = 0;
    // Inserts an acquired row at a child position of the container.
    virtual void insertRow(void* row, int32_t position) = 0;
    // Takes the row out of the container into the pool (or the deferred deletions).
    virtual void recycleRow(void* row) = 0;
    // The row's height for the container's width; kRowGone when its visibility is gone.
    virtual int32_t measureRow(void* row) = 0;
    virtual void placeRow(void* row, int32_t y, int32_t height) = 0;
    // The row stays in place and shows another item (update flags 0x2).
    virtual void rebindRow(void* row, const ItemIndex& item) = 0;
    // The row keeps its item, which moved to another row number: the index the row answers must follow.
    virtual void renumberRow(void* row, const ItemIndex& item) = 0;
    // The item's content or flags changed; true when the row is gone now (hidden item).
    virtual bool updateRow(void* row, const ItemIndex& item) = 0;
    // Before rows are created: the container's font and scale become the thread's.
    virtual void syncFontAndScale() {}
    // The engine moved the scroll position or asks for another layout pass.
    virtual void invalidateRows() {}

    static constexpr int32_t kRowGone = -1;
};

// How the rows follow a change of the list: the top edge, the bottom edge or the rows themselves.
enum class StickMode : int32_t { Top = 0, Bottom = 1, None = 2 };

struct RowEdgeMetrics {
    int32_t firstTop = 0, firstPitch = 0, firstHeight = 0;
    int32_t lastTop = 0, lastPitch = 0, lastHeight = 0;
    int64_t topSlack = 0;        // covered cache above + rowOrigin + firstTop
    int64_t bottomOvershoot = 0; // how far the last row's end lies below the band's end (≤ 0: inside)
    uint8_t atStart = 0;         // the first item's top is at or below the band's top
    uint8_t atEnd = 0;           // the last item's end is inside the band
};

// One existing row: its widget, item and place in the container (y relative to rowOrigin).
struct VirtualRowSlot {
    void* widget = nullptr;
    ItemIndex item;
    int32_t y = 0;
    int32_t height = 0; // 0 for a gone row
    int32_t pitch = 0;  // height + spacing, at least -1000; 0 for a gone row
};

// The engine's copy of the view's vertical scroll axis; the view mirrors it into the scroll container.
struct VirtualScrollAxis {
    int64_t minimum = 0;
    int64_t maximum = 0;
    int64_t position = 0;

    int64_t clamped() const noexcept {
        return position < minimum ? minimum : position > maximum ? maximum : position;
    }
};

class VirtualRowEngine {
public:
    // Cache extents above this many device pixels are cut to it: the band arithmetic stays far from
    // overflow whatever the property holds.
    static constexpr int32_t kMaxScaledCacheExtent = 30000;
    static constexpr int32_t kMinPitch = -1000;

    explicit VirtualRowEngine(VirtualRowHost& host) : host(host) {}

    // --- What the view tells the engine before a layout.
    void setSource(ItemSource* newSource, const ItemIndex& newRoot) noexcept;
    // Viewport height (at least 1 is used), the view's top and bottom padding (negative counts as 0) and
    // the row spacing.
    void setGeometry(int32_t viewportHeight, int32_t padTop, int32_t padBottom, int32_t spacing) noexcept;
    // Device pixels; negative values and values above kMaxScaledCacheExtent are limited.
    void setScaledCacheExtent(int32_t extent) noexcept;
    int32_t getScaledCacheExtent() const noexcept { return scaledCacheExtent; }

    // --- Layout and scrolling.
    // Lays out the rows for the scroll position in `scroll`.
    void layoutRows();
    void fillRows(bool forwardFirst);
    void layoutAtScrollPosition();
    int64_t remeasureRows();
    int32_t coveredCacheAbove() const noexcept;
    void estimateRowPitch();
    void updateScrollExtent();
    RowEdgeMetrics rowEdgeMetrics() const noexcept;
    StickMode stickMode() const noexcept;
    // The scroll position that brings the index's row into view with top and bottom margins.
    int64_t computeScrollTarget(const ItemIndex& index, int32_t marginTop, int32_t marginBottom) const;
    void recycleAllRows();
    void updateRowRange() noexcept;

    // --- Change handling: applies the record to the existing rows, then lays out; clears the record.
    void applyPendingChanges(ItemChangeRecord& changes);
    void applyRemovals(const IndexRangeSet& ranges, StickMode mode, bool reindexFollowing);
    void applyInsertionsInPlace(const IndexRangeSet& ranges);
    void applyInsertionsAtTop(const IndexRangeSet& ranges);
    void applyInsertionsAtBottom(const IndexRangeSet& ranges);
    void applyUpdates(const IndexRangeSet& ranges);

    // --- Queries.
    ItemIndex rootIndex() const noexcept;
    int32_t childCount() const;
    int32_t rowCount() const noexcept { return int32_t(rows.size()); }
    const VirtualRowSlot& slot(int32_t position) const noexcept { return rows[size_t(position)]; }
    // The slot of a row number, or null outside firstRow..lastRow.
    const VirtualRowSlot* slotForRow(int32_t row) const noexcept;
    int32_t viewportHeight() const noexcept { return H; }
    int64_t overscroll() const noexcept { return scroll.position - scroll.clamped(); }

    // --- State (the container's fields).
    VirtualScrollAxis scroll;
    double averagePitch = 0.0;
    int32_t rowOrigin = 0;
    int32_t firstRow = -1;
    int32_t lastRow = -1;
    int64_t contentExtent = 0;
    int64_t lastScrollPosition = 0;
    int32_t lastViewportHeight = 1;
    int32_t pendingScrollDelta = 0;
    uint8_t remeasure = 0;
    uint8_t atTop = 1;
    uint8_t atBottom = 1;
    uint8_t layoutFromBottom = 0;
    uint8_t stickToBottom = 0;
    uint8_t stickToTop = 0;

private:
    void applyPendingScrollDelta();
    // Measures the slot's row and places it at y.
    void measureAndPlace(VirtualRowSlot& slot, int32_t y);
    void placeSlot(VirtualRowSlot& slot, int32_t y);
    VirtualRowSlot makeSlot(const ItemIndex& item);
    void insertSlot(size_t position, VirtualRowSlot slot);
    void recycleSlot(size_t position);
    void recycleRange(size_t begin, size_t end);
    void rebindSlot(VirtualRowSlot& slot, const ItemIndex& item);
    // Re-binds the slots [begin, end) to the items from `item` on; the item after the last one.
    ItemIndex rebindFrom(size_t begin, size_t end, ItemIndex item);
    void pinEdges(bool bottom, bool top);
    bool lastIsFinalChild() const;
    int32_t rowsSpan() const noexcept;
    int32_t bandCache() const noexcept { return scaledCacheExtent; }

    VirtualRowHost& host;
    ItemSource* source = nullptr;
    ItemIndex root; // invalid: the source's invisible root
    std::vector<VirtualRowSlot> rows;
    int32_t scaledCacheExtent = 0;
    int32_t H = 1;
    int32_t pt = 0;
    int32_t pb = 0;
    int32_t spacing = 0;
};

} // namespace qz
