// The adaptive grid: one rectangle fill per line, each position drawn once in its coarsest level.
#include "qz/widgets/GridLineStyle.h"

#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

constexpr int kMultiples[3] = {1, 4, 16};
// Line indices beyond this lose their unit step in a double; such a view draws nothing.
constexpr double kLargestIndex = 9.0e15;

// Half away from zero, held well inside 64 bits so that the line's edges cannot overflow.
int64_t roundToPixel(double v) {
    const double r = std::round(v);
    if (!(r > -1.0e12)) return -1000000000000;
    if (!(r < 1.0e12)) return 1000000000000;
    return int64_t(r);
}

// The line {at, size} across an axis of {low, extent}, clipped; false when nothing of it shows.
bool clipSpan(int64_t at, int64_t size, int32_t low, int32_t extent, int32_t& outAt, int32_t& outSize) {
    const int64_t from = std::max<int64_t>(at, low), to = std::min<int64_t>(at + size, int64_t(low) + extent);
    if (to <= from) return false;
    outAt = int32_t(from);
    outSize = int32_t(to - from);
    return true;
}

} // namespace

// One axis of the walk: the view's span in content units, its pixels, and the first fine line.
struct GridLineStyle::Axis {
    bool vertical;    // lines across the x axis
    double low, high; // content units in view
    int32_t pixels;
    double step;
    double first;   // the fine line at or before `low`
    int64_t index;  // its line index
    int64_t budget; // lines walked per level at most
};

double GridLineStyle::stepFor(double span, double pixels, double spacing) {
    return std::exp2(std::ceil(std::log2(spacing * span / pixels)));
}

void GridLineStyle::paint(DrawList* list, const Bounds& content, const jx::RectT<int32_t>& target,
                          DpiRatio ratio) const {
    if (!std::isfinite(content.x0) || !std::isfinite(content.y0) || !std::isfinite(content.x1) ||
        !std::isfinite(content.y1))
        return;
    if (!(content.x1 - content.x0 >= 1.0) || !(content.y1 - content.y0 >= 1.0) || target.w <= 0 ||
        target.h <= 0)
        return;
    // A spacing scaling to under one pixel (0, unset) would give a step of 0 and a walk without end.
    const double s = std::max(1.0, ratio.scaleDouble(double(spacing)));
    Axis axes[2];
    for (int a = 0; a < 2; ++a) {
        Axis& axis = axes[a];
        axis.vertical = a == 0;
        axis.low = a == 0 ? content.x0 : content.y0;
        axis.high = a == 0 ? content.x1 : content.y1;
        axis.pixels = a == 0 ? target.w : target.h;
        axis.step = stepFor(axis.high - axis.low, axis.pixels, s);
        const double b = std::floor(axis.low / axis.step);
        if (!std::isfinite(axis.step) || !(axis.step > 0.0) || !(std::fabs(b) < kLargestIndex)) return;
        axis.first = b * axis.step;
        axis.index = int64_t(b);
        axis.budget = int64_t(double(axis.pixels) / s) + 2;
    }
    for (int level = 0; level < 3; ++level) {
        const int64_t p = roundToPixel(ratio.scaleFloat(levels[level].thickness));
        for (const Axis& axis : axes)
            paintLevel(list, axis, level, target, p);
    }
}

void GridLineStyle::paintLevel(DrawList* list, const Axis& axis, int level, const jx::RectT<int32_t>& target,
                               int64_t thickness) const {
    const int64_t m = kMultiples[level];
    const int64_t back = axis.index % m; // the sign of the index
    double u = axis.first - double(back) * axis.step;
    int64_t k = axis.index - back;
    for (int64_t walked = 0; u < axis.high && walked < axis.budget;
         ++walked, u += double(m) * axis.step, k += m) {
        // A position on a coarser level's multiple is drawn there.
        if (level < 2 && k % (4 * m) == 0) continue;
        const int64_t r = roundToPixel((u - axis.low) * double(axis.pixels) / (axis.high - axis.low));
        jx::RectT<int32_t> line = target;
        const bool shown =
            axis.vertical
                ? clipSpan(target.x + r - thickness / 2, thickness, target.x, target.w, line.x, line.w)
                : clipSpan(target.y + r - thickness / 2, thickness, target.y, target.h, line.y, line.h);
        if (shown) list->fillRectI(line, levels[level].color);
    }
}

} // namespace qz
