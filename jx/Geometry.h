// Plain geometric value records shared by the toolkit: rectangles and 2-D vectors.
#pragma once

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
};

} // namespace jx
