// Plain geometric value records shared by the toolkit: rectangles, 2-D vectors, ranges and edge insets.
#pragma once

#include <cstdint>

namespace jx {

template <typename T>
struct Vec2T {
    T x{};
    T y{};

    friend constexpr bool operator==(const Vec2T&, const Vec2T&) = default;
};

// Position and size; w and h may be negative where a caller says so.
template <typename T>
struct RectT {
    T x{};
    T y{};
    T w{};
    T h{};

    friend constexpr bool operator==(const RectT&, const RectT&) = default;

    // The part of `a` that `b` covers, in a's orientation (a negative width or height of `a` stays
    // negative; `b` may face either way). a's x and y with size 0 when `b` is empty or misses `a`.
    static constexpr RectT intersect(const RectT& a, const RectT& b) {
        T x = a.x, w = 0, y = a.y, h = 0;
        if (!clipAxis(a.x, a.w, b.x, b.w, x, w) || !clipAxis(a.y, a.h, b.y, b.h, y, h))
            return {a.x, a.y, 0, 0};
        return {x, y, w, h};
    }

private:
    // One axis of intersect: false when the spans do not overlap.
    static constexpr bool clipAxis(T p, T s, T q, T t, T& position, T& size) {
        const T aLow = s < 0 ? p + s : p, aHigh = s < 0 ? p : p + s;
        const T bLow = t < 0 ? q + t : q, bHigh = t < 0 ? q : q + t;
        const T low = aLow > bLow ? aLow : bLow;
        const T high = aHigh < bHigh ? aHigh : bHigh;
        if (!(high > low)) return false;
        position = s < 0 ? high : low;
        size = s < 0 ? low - high : high - low;
        return true;
    }
};

// A closed interval of values, lower end first ("range" properties of value widgets).
template <typename T>
struct RangeT {
    T min{};
    T max{};

    friend constexpr bool operator==(const RangeT&, const RangeT&) = default;
};
using Range = RangeT<int32_t>;
using RangeD = RangeT<double>;

// Distances inward from the four edges of a box (a widget's padding).
struct EdgeInset {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;

    friend constexpr bool operator==(const EdgeInset&, const EdgeInset&) = default;
};

} // namespace jx
