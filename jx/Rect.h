// jx::PointT and jx::RectT: plain points and rectangles (x, y, width, height) of any arithmetic type.
#pragma once

namespace jx {

template <typename T>
struct PointT {
    T x{};
    T y{};
    friend bool operator==(const PointT&, const PointT&) = default;
};

template <typename T>
struct RectT {
    T x{};
    T y{};
    T w{};
    T h{};

    bool contains(PointT<T> p) const noexcept { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
    friend bool operator==(const RectT&, const RectT&) = default;
};

} // namespace jx
