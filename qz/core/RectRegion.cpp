// Rectangle regions. Adding a rectangle over many others splits it again and again; the pieces wait in an
// explicit work list (depth first, in the order top, left, right, bottom), and merges with edge
// neighbours run as a loop, so no input can exhaust the calling thread's stack.
#include "qz/core/RectRegion.h"

#include <climits>
#include <cstring>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

namespace qz {

namespace {

using Rect = RectRegion::Rect;

// Grows `data` (holding `count` elements) to the next capacity. False, leaving everything as it was, when
// the capacity cannot grow or memory runs out.
template <typename T>
bool growStorage(T*& data, int32_t count, int32_t& capacity, T* inlineStorage = nullptr) {
    static_assert(std::is_trivially_copyable_v<T>);
    const int32_t grown = RectRegion::grownCapacity(capacity);
    if (grown == 0) return false;
    T* bigger = new (std::nothrow) T[static_cast<size_t>(grown)];
    if (!bigger) return false;
    if (count > 0) std::memcpy(bigger, data, sizeof(T) * static_cast<size_t>(count));
    if (data != inlineStorage) delete[] data;
    data = bigger;
    capacity = grown;
    return true;
}

bool sharesWholeEdge(const Rect& q, const Rect& r) {
    if (q.x == r.x && q.w == r.w && (q.y + q.h == r.y || q.y == r.y + r.h)) return true;
    return q.y == r.y && q.h == r.h && (q.x + q.w == r.x || r.x + r.w == q.x);
}

Rect boundingBox(const Rect& a, const Rect& b) {
    const int32_t x0 = a.x < b.x ? a.x : b.x;
    const int32_t y0 = a.y < b.y ? a.y : b.y;
    const int32_t x1 = a.x + a.w > b.x + b.w ? a.x + a.w : b.x + b.w;
    const int32_t y1 = a.y + a.h > b.y + b.h ? a.y + a.h : b.y + b.h;
    return {x0, y0, x1 - x0, y1 - y0};
}

// The parts of `r` outside `e` (overlapping, both non-empty), in the order top, left, right, bottom.
int32_t partsOutside(const Rect& r, const Rect& e, Rect out[4]) {
    const Rect i = Rect::intersect(r, e);
    int32_t n = 0;
    if (r.y < i.y) out[n++] = {r.x, r.y, r.w, i.y - r.y};
    if (r.x < i.x) out[n++] = {r.x, i.y, i.x - r.x, i.h};
    if (i.x + i.w < r.x + r.w) out[n++] = {i.x + i.w, i.y, r.x + r.w - i.x - i.w, i.h};
    if (i.y + i.h < r.y + r.h) out[n++] = {r.x, i.y + i.h, r.w, r.y + r.h - i.y - i.h};
    return n;
}

// One piece still to add, and how much of the list is known not to overlap it: the rectangles before
// `clean` did not overlap its parent, and the rectangle it was cut from is not under it either. `cap`
// lowers the clean prefix of this item and of every item below it: a merge that moved the last rectangle
// into slot j puts an unknown rectangle there.
struct WorkItem {
    Rect rect;
    int32_t clean;
    int32_t cap;
};

// A stack of pieces, inline while short.
class WorkStack {
public:
    WorkStack() = default;
    ~WorkStack() {
        if (items != inlineItems) delete[] items;
    }
    WorkStack(const WorkStack&) = delete;
    WorkStack& operator=(const WorkStack&) = delete;

    bool empty() const { return count == 0; }
    bool push(const Rect& rect, int32_t clean) {
        if (count == capacity && !growStorage(items, count, capacity, inlineItems)) return false;
        items[count++] = {rect, clean, INT32_MAX};
        return true;
    }
    // The top piece with its clean prefix; its cap carries over to the piece below.
    std::pair<Rect, int32_t> pop() {
        const WorkItem top = items[--count];
        if (count > 0 && top.cap < items[count - 1].cap) items[count - 1].cap = top.cap;
        return {top.rect, top.clean < top.cap ? top.clean : top.cap};
    }
    // Slot `index` of the list changed: no waiting piece may trust it.
    void invalidateFrom(int32_t index) {
        if (count > 0 && index < items[count - 1].cap) items[count - 1].cap = index;
    }

private:
    static constexpr int32_t kInline = 32;
    WorkItem inlineItems[kInline];
    WorkItem* items = inlineItems;
    int32_t count = 0;
    int32_t capacity = kInline;
};

} // namespace

RectRegion::RectRegion(RectRegion&& other) noexcept
    : rects_(std::exchange(other.rects_, nullptr)), count_(std::exchange(other.count_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

RectRegion& RectRegion::operator=(RectRegion&& other) noexcept {
    if (this == &other) return *this;
    clear();
    rects_ = std::exchange(other.rects_, nullptr);
    count_ = std::exchange(other.count_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
}

int32_t RectRegion::grownCapacity(int32_t capacity) noexcept {
    if (capacity > INT32_MAX / 2) return 0;
    const int32_t twice = capacity * 2;
    return twice <= 4 ? 4 : twice;
}

bool RectRegion::overlap(const Rect& a, const Rect& b) noexcept {
    if (isEmpty(a) || isEmpty(b)) return false;
    return b.x < a.x + a.w && a.x < b.x + b.w && b.y < a.y + a.h && a.y < b.y + b.h;
}

void RectRegion::clear() {
    delete[] rects_;
    rects_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}

bool RectRegion::store(const Rect& r) {
    if (count_ == capacity_ && !growStorage(rects_, count_, capacity_)) return false;
    rects_[count_++] = r;
    return true;
}

void RectRegion::removeAt(int32_t index) {
    rects_[index] = rects_[--count_];
}

int32_t RectRegion::findEdgeNeighbour(const Rect& r) const {
    for (int32_t i = count_ - 1; i >= 0; --i) {
        if (sharesWholeEdge(rects_[i], r)) return i;
    }
    return -1;
}

int32_t RectRegion::findOverlap(const Rect& r, int32_t from) const {
    if (isEmpty(r)) return -1;
    for (int32_t i = from; i < count_; ++i) {
        if (overlap(r, rects_[i])) return i;
    }
    return -1;
}

bool RectRegion::append(const Rect& r, bool coalesce) {
    return appendMerging(r, coalesce, nullptr);
}

bool RectRegion::appendMerging(Rect r, bool coalesce, int32_t* lowestChanged) {
    while (coalesce) {
        const int32_t at = findEdgeNeighbour(r);
        if (at < 0) break;
        const Rect q = rects_[at];
        removeAt(at);
        if (lowestChanged && at < *lowestChanged) *lowestChanged = at;
        // An empty partner adds nothing: only the other one goes on.
        if (!isEmpty(q)) r = isEmpty(r) ? q : boundingBox(q, r);
    }
    return store(r);
}

bool RectRegion::addOutside(const Rect& r, const Rect& exclude, bool coalesce) {
    if (!overlap(r, exclude)) return append(r, coalesce);
    Rect parts[4];
    const int32_t n = partsOutside(r, exclude, parts);
    for (int32_t i = 0; i < n; ++i) {
        if (!append(parts[i], coalesce)) return false;
    }
    return true;
}

bool RectRegion::addUncovered(const Rect& r) {
    WorkStack pending;
    Rect piece = r;
    int32_t clean = 0;
    for (;;) {
        const int32_t at = findOverlap(piece, clean);
        if (at >= 0) {
            Rect parts[4];
            const int32_t n = partsOutside(piece, rects_[at], parts);
            for (int32_t i = n - 1; i >= 0; --i) {
                if (!pending.push(parts[i], at + 1)) return false;
            }
        } else {
            int32_t lowestChanged = INT32_MAX;
            if (!appendMerging(piece, true, &lowestChanged)) return false;
            pending.invalidateFrom(lowestChanged);
        }
        if (pending.empty()) return true;
        std::tie(piece, clean) = pending.pop();
    }
}

} // namespace qz
