// qz::LayoutPassArray: the item, line and track arrays of one layout pass. The first N elements live in the
// array itself; a pass that needs more takes them from the thread's scratch arena, so no pass calls the
// heap whatever its size.
#pragma once

#include "jx/Arena.h"
#include "jx/ScratchContainers.h"

#include <algorithm>
#include <cstddef>
#include <span>

namespace qz {

template <typename T, size_t N>
class LayoutPassArray {
public:
    LayoutPassArray() = default;
    LayoutPassArray(const LayoutPassArray&) = delete;
    LayoutPassArray& operator=(const LayoutPassArray&) = delete;

    // n default-constructed elements; earlier contents are dropped.
    std::span<T> reset(size_t n) {
        count_ = 0;
        spill_.clear();
        return grow(n);
    }
    // Grows to n elements (a smaller n does nothing); the elements kept stay, new ones are
    // default-constructed.
    std::span<T> grow(size_t n) {
        if (n <= count_) return view();
        if (n <= N) {
            std::fill(inline_ + count_, inline_ + n, T{});
        } else {
            if (spill_.empty()) spill_.assign(inline_, inline_ + count_);
            spill_.resize(n);
        }
        count_ = n;
        return view();
    }
    T& push() { return grow(count_ + 1).back(); }

    std::span<T> view() { return {data(), count_}; }
    T* data() { return count_ > N ? spill_.data() : inline_; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    T& operator[](size_t i) { return data()[i]; }

private:
    T inline_[N]{};
    size_t count_ = 0;
    ScratchVector<T> spill_{jx::Arena::current()};
};

} // namespace qz
