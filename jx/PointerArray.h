// jx::PointerArray, a growable array of untyped pointers held through one pointer to a heap block, and
// jx::ListAutoDeleteOf<T>, the owning list of T* built on it.
// Not thread-safe: an array belongs to the thread that owns its owner.
#pragma once

#include <cstdint>
#include <utility>

namespace jx {

// Owns its block (a header and the item slots), never the pointed-to objects. Without items it may hold
// no block at all, which makes an unused array one null pointer.
class PointerArray {
public:
    PointerArray() noexcept = default;
    ~PointerArray() { freeStorage(); }
    PointerArray(PointerArray&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    PointerArray& operator=(PointerArray&& other) noexcept {
        if (this != &other) {
            freeStorage();
            block_ = std::exchange(other.block_, nullptr);
        }
        return *this;
    }
    PointerArray(const PointerArray&) = delete;
    PointerArray& operator=(const PointerArray&) = delete;

    // Appends; false when growth fails (nothing changed).
    bool add(void* item) noexcept;
    // Stores the item at `index` (0..count), moving the later items up; false when growth fails or the
    // index is outside 0..count.
    bool insertAt(void* item, int32_t index) noexcept;
    // No range check: callers keep the index below count().
    void* get(int32_t index) const noexcept { return block_->items[index]; }
    void set(void* item, int32_t index) noexcept { block_->items[index] = item; }
    // Returns the item and moves the later items down; null for an index outside 0..count-1.
    void* removeAt(int32_t index) noexcept;
    // Makes the capacity at least n, keeping the items; false when the allocation fails (nothing changed).
    bool reserve(int32_t n) noexcept;
    // Frees the block; the pointed-to objects are untouched.
    void freeStorage() noexcept;
    // Forgets the items and keeps the block, for a refill that should not allocate again.
    void clear() noexcept {
        if (block_) block_->count = 0;
    }

    int32_t count() const noexcept { return block_ ? block_->count : 0; }
    int32_t capacity() const noexcept { return block_ ? block_->capacity : 0; }
    bool empty() const noexcept { return count() == 0; }
    void* const* begin() const noexcept { return block_ ? block_->items : nullptr; }
    void* const* end() const noexcept { return block_ ? block_->items + block_->count : nullptr; }

private:
    // The header of the heap block; the item slots follow it in the same allocation.
    struct Block {
        int32_t count;
        int32_t capacity;
        void** items;
    };

    bool grow() noexcept;

    Block* block_ = nullptr;
};

// An owning list of T*: deletes its elements when destroyed or on deleteAll().
template <class T>
class ListAutoDeleteOf {
public:
    ListAutoDeleteOf() noexcept = default;
    ~ListAutoDeleteOf() { deleteAll(); }
    ListAutoDeleteOf(ListAutoDeleteOf&& other) noexcept = default;
    ListAutoDeleteOf& operator=(ListAutoDeleteOf&& other) noexcept {
        if (this != &other) {
            deleteAll();
            items_ = std::move(other.items_);
        }
        return *this;
    }
    ListAutoDeleteOf(const ListAutoDeleteOf&) = delete;
    ListAutoDeleteOf& operator=(const ListAutoDeleteOf&) = delete;

    // Takes ownership of the item. On false (growth failed) the caller still owns it.
    bool add(T* item) noexcept { return items_.add(item); }
    bool insertAt(T* item, int32_t index) noexcept { return items_.insertAt(item, index); }
    // No range check: callers keep the index below count().
    T* get(int32_t index) const noexcept { return static_cast<T*>(items_.get(index)); }
    // Replaces the pointer in a slot (reordering); no range check, and the old pointer is not deleted.
    void set(T* item, int32_t index) noexcept { items_.set(item, index); }
    // Hands the item back to the caller (who then owns it) and closes the gap; null outside the list.
    T* removeAt(int32_t index) noexcept { return static_cast<T*>(items_.removeAt(index)); }
    // Deletes the elements in order and frees the storage.
    void deleteAll() {
        // The list is empty before the first element is deleted, so an element's destructor never sees
        // pointers to elements already freed.
        PointerArray items = std::move(items_);
        const int32_t n = items.count();
        for (int32_t i = 0; i < n; ++i)
            delete static_cast<T*>(items.get(i));
    }
    // Deletes the elements in order like deleteAll() but keeps the storage, so that refilling the list
    // allocates nothing until it outgrows what it held.
    void deleteElements() {
        PointerArray items = std::move(items_);
        const int32_t n = items.count();
        for (int32_t i = 0; i < n; ++i)
            delete static_cast<T*>(items.get(i));
        items.clear();
        // An element's destructor that added to the list keeps that storage instead.
        if (items_.capacity() == 0) items_ = std::move(items);
    }
    // Makes room for n elements; false when the allocation fails (nothing changed).
    bool reserve(int32_t n) noexcept { return items_.reserve(n); }
    int32_t capacity() const noexcept { return items_.capacity(); }

    int32_t count() const noexcept { return items_.count(); }
    bool empty() const noexcept { return items_.empty(); }

private:
    PointerArray items_;
};

} // namespace jx
