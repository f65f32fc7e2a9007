// jx::RefCountObjectT<T>, the use-counted base of shared objects (fonts, faces, text layouts, bitmap
// fragments, font files), and jx::RefPtrVector<T>, a vector whose entries each hold one use.
// The count is a plain integer changed only on the owning thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace jx {

// The count tracks holders; it never deletes the object. The registry or cache that owns the object
// (a hash table or pool) decides when it goes.
template <class T>
class RefCountObjectT {
public:
    RefCountObjectT() noexcept = default;
    virtual ~RefCountObjectT() = default;
    RefCountObjectT(const RefCountObjectT&) = delete;
    RefCountObjectT& operator=(const RefCountObjectT&) = delete;

    void addRef() noexcept { ++refCount_; }
    int32_t refCount() const noexcept { return refCount_; }

    // Drops one use of `object`; nothing for null. A class may hide this with its own static release
    // (holders such as RefPtrVector call T::release) to add bookkeeping of its own.
    static void release(T* object) noexcept {
        if (!object) return;
        --static_cast<RefCountObjectT*>(object)->refCount_;
    }

private:
    int32_t refCount_ = 0;
};

// A vector of pointers to use-counted objects: adding an entry adds one use, clear() drops them all.
template <class T>
class RefPtrVector {
public:
    RefPtrVector() noexcept = default;
    ~RefPtrVector() { clear(); }
    RefPtrVector(RefPtrVector&& other) noexcept = default;
    RefPtrVector& operator=(RefPtrVector&& other) noexcept {
        if (this != &other) {
            clear();
            items_ = std::move(other.items_);
            other.items_.clear();
        }
        return *this;
    }
    RefPtrVector(const RefPtrVector&) = delete;
    RefPtrVector& operator=(const RefPtrVector&) = delete;

    // Appends the pointer and adds one use to the object (a null entry counts nothing). False when the
    // storage cannot grow; the count is then unchanged.
    bool add(T* object) noexcept {
        try {
            // Grow by half the capacity (at least one slot), whatever the library's own policy is.
            if (items_.size() == items_.capacity()) {
                const size_t capacity = items_.capacity();
                items_.reserve(capacity + (capacity / 2 > 0 ? capacity / 2 : 1));
            }
            items_.push_back(object);
        } catch (...) {
            return false;
        }
        if (object) object->addRef();
        return true;
    }

    // Drops one use of every entry (through T::release), frees the storage and leaves the vector empty.
    void clear() noexcept {
        std::vector<T*> items;
        items.swap(items_);
        for (T* object : items)
            T::release(object);
    }

    size_t size() const noexcept { return items_.size(); }
    size_t capacity() const noexcept { return items_.capacity(); }
    bool empty() const noexcept { return items_.empty(); }
    T* operator[](size_t index) const noexcept { return items_[index]; }
    T* const* begin() const noexcept { return items_.data(); }
    T* const* end() const noexcept { return items_.data() + items_.size(); }

private:
    std::vector<T*> items_;
};

} // namespace jx
