// qz::RectRegion: a list of non-overlapping integer rectangles whose union covers every rectangle added to
// it. Adding a rectangle adds only what the list does not cover yet, and rectangles that share a whole
// edge merge, so that painting the list touches each pixel once.
#pragma once

#include "jx/Geometry.h"

#include <cstdint>

namespace qz {

// Not thread-safe; one owner. Every operation that can allocate answers false when memory runs out (the
// list then holds what was added before the failure, still without overlaps).
class RectRegion {
public:
    using Rect = jx::RectT<int32_t>;

    RectRegion() = default;
    ~RectRegion() { clear(); }
    RectRegion(RectRegion&& other) noexcept;
    RectRegion& operator=(RectRegion&& other) noexcept;
    RectRegion(const RectRegion&) = delete;
    RectRegion& operator=(const RectRegion&) = delete;

    // Adds the parts of `r` that no rectangle of the list covers yet. An empty rectangle (width or height
    // not positive) overlaps nothing and goes through append.
    bool addUncovered(const Rect& r);
    // Appends the up-to-four parts of `r` outside `exclude`: full-width bands above and below the
    // intersection, and the pieces left and right of it. When the two do not overlap (or one is empty),
    // all of `r` is appended.
    bool addOutside(const Rect& r, const Rect& exclude, bool coalesce);
    // Appends one rectangle; with `coalesce`, first merges it with the last rectangle of the list that
    // shares a whole edge with it, again and again while the merged box finds such a neighbour.
    bool append(const Rect& r, bool coalesce);
    // Empties the list and frees its storage.
    void clear();

    int32_t count() const noexcept { return count_; }
    int32_t capacity() const noexcept { return capacity_; }
    // The list order is not the order of insertion: a removal moves the last rectangle into the hole.
    const Rect* begin() const noexcept { return rects_; }
    const Rect* end() const noexcept { return rects_ + count_; }
    const Rect& operator[](int32_t index) const noexcept { return rects_[index]; }

    // The capacity after growing from `capacity`: twice as much but at least 4; 0 when twice as much does
    // not fit in 32 bits.
    static int32_t grownCapacity(int32_t capacity) noexcept;
    static bool isEmpty(const Rect& r) noexcept { return r.w <= 0 || r.h <= 0; }
    // Both non-empty and sharing some area.
    static bool overlap(const Rect& a, const Rect& b) noexcept;

private:
    // append, telling the lowest slot that a merge emptied (refilled with the last rectangle).
    bool appendMerging(Rect r, bool coalesce, int32_t* lowestChanged);
    // Stores `r` at the end, growing the storage when full.
    bool store(const Rect& r);
    // Moves the last rectangle into slot `index`.
    void removeAt(int32_t index);
    // The index of the last rectangle that shares a whole edge with `r`, or -1.
    int32_t findEdgeNeighbour(const Rect& r) const;
    // The first rectangle from `from` on that overlaps `r`, or -1.
    int32_t findOverlap(const Rect& r, int32_t from) const;

    Rect* rects_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

} // namespace qz
