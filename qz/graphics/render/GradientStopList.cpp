// Gradient stop list: clamped sorted insertion, the colour lookup with midpoint bias, removal, mirroring
// and the stop setters that keep the positions in order without re-sorting.
#include "qz/graphics/render/GradientStopList.h"

#include <algorithm>
#include <cmath>

namespace qz {

// Named, not anonymous: the render sources compile in unity batches.
namespace gradient_stops {

constexpr float kMidpointMin = 0.0001f;
constexpr float kMidpointMax = 0.9999f;
// ln 0.5: the power that maps the midpoint's fraction to one half is this over ln midpoint.
constexpr double kLnHalf = -0.6931472;

// 1 above 1, the value when above 0, else 0 (so NaN gives 0).
float clamp01(float v) { return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f); }
// NaN and everything not above the lower end give the lower end.
float clampMidpoint(float m) { return m > kMidpointMax ? kMidpointMax : (m > kMidpointMin ? m : kMidpointMin); }

constexpr uint32_t kOpaque = 0xFF000000u;

// Color::lerpPremultiplied's byte rounding: above 254.5 saturates, negatives and NaN give 0. Written as
// a clamp so that it compiles to min and max instead of branches.
inline uint32_t packByte(double x) {
    const double rounded = x + 0.5;
    const double floored = rounded > 0.0 ? rounded : 0.0;
    return uint32_t(floored < 255.0 ? floored : 255.0);
}

// Color::lerpPremultiplied on packed words, operation for operation, so the answers are the same bits;
// kept here, inlined into the lookup, because colour maps call it for every entry. Between two opaque
// colours every alpha is exactly 1, so the premultiplied channels are the bytes and the division drops out.
inline uint32_t lerpPremultipliedWords(uint32_t from, uint32_t to, double t) {
    if ((from & to) >= kOpaque) {
        uint32_t out = kOpaque;
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            const double p0 = double((from >> shift) & 0xFF);
            const double p1 = double((to >> shift) & 0xFF);
            out |= packByte(p0 + (p1 - p0) * t) << shift;
        }
        return out;
    }
    const double alphaFrom = double(from >> 24) / 255.0;
    const double alphaTo = double(to >> 24) / 255.0;
    const double alpha = alphaFrom + (alphaTo - alphaFrom) * t;
    uint32_t out = packByte(alpha * 255.0) << 24;
    if (!(alpha > 1e-6)) return out;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const double p0 = double((from >> shift) & 0xFF) * alphaFrom;
        const double p1 = double((to >> shift) & 0xFF) * alphaTo;
        out |= packByte((p0 + (p1 - p0) * t) / alpha) << shift;
    }
    return out;
}

inline uint32_t lerpStops(const GradientStop& l, const GradientStop& r, float t) {
    const float width = r.position - l.position;
    if (!(width > 1e-6f)) return r.color;
    double f = (t - l.position) / width;
    const float m = clampMidpoint(l.midpoint);
    if (std::fabs(m - 0.5f) > 1e-4f) f = std::pow(f, kLnHalf / std::log(double(m)));
    return lerpPremultipliedWords(l.color, r.color, f);
}

} // namespace gradient_stops

uint32_t GradientStopList::insertStop(float position, uint32_t color, float midpoint) {
    const GradientStop stop{color, gradient_stops::clamp01(position), gradient_stops::clampMidpoint(midpoint)};
    const auto at = std::upper_bound(stops_.begin(), stops_.end(), stop.position,
                                     [](float p, const GradientStop& s) { return p < s.position; });
    const auto index = uint32_t(at - stops_.begin());
    stops_.insert(at, stop);
    return index;
}

uint32_t GradientStopList::insertStopAt(float position) {
    const float p = gradient_stops::clamp01(position);
    return insertStop(p, colorAt(p), 0.5f);
}

uint32_t GradientStopList::colorAt(float position) const {
    if (stops_.empty()) return 0;
    if (stops_.size() == 1) return stops_.front().color;
    const float t = gradient_stops::clamp01(position);
    if (!(t > stops_.front().position)) return stops_.front().color;
    if (t >= stops_.back().position) return stops_.back().color;
    // The first stop is below t and the last above it, so the segment taken (the first i with
    // position(i) <= t <= position(i + 1)) ends at the first stop not below t.
    const GradientStop* right = stops_.begin() + 1;
    while (right->position < t) ++right;
    return gradient_stops::lerpStops(right[-1], right[0], t);
}

void GradientStopList::removeStop(int32_t index) {
    if (!validIndex(index)) return;
    stops_.erase(stops_.begin() + index);
}

void GradientStopList::reverse() {
    if (stops_.empty()) return;
    if (stops_.size() == 1) {
        stops_[0].position = 1.0f - stops_[0].position;
        return;
    }
    const llvm::SmallVector<GradientStop, kInlineStops> old(stops_.begin(), stops_.end());
    const uint32_t n = uint32_t(old.size());
    for (uint32_t j = 0; j < n; ++j) {
        const GradientStop& from = old[n - 1 - j];
        stops_[j] = {from.color, 1.0f - from.position, j + 1 < n ? 1.0f - old[n - 2 - j].midpoint : 0.5f};
    }
}

bool GradientStopList::setStopColor(int32_t index, uint32_t color) {
    if (!validIndex(index) || stops_[index].color == color) return false;
    stops_[index].color = color;
    return true;
}

bool GradientStopList::setStopMidpoint(int32_t index, float midpoint) {
    const float m = gradient_stops::clampMidpoint(midpoint);
    if (!validIndex(index) || stops_[index].midpoint == m) return false;
    stops_[index].midpoint = m;
    return true;
}

bool GradientStopList::setStopPosition(int32_t index, float position) {
    if (!validIndex(index) || std::isnan(position)) return false;
    const float lower = index > 0 ? stops_[index - 1].position : 0.0f;
    const float upper = uint32_t(index) + 1 < stops_.size() ? stops_[index + 1].position : 1.0f;
    const float p = position > upper ? upper : std::max(lower, position);
    if (stops_[index].position == p) return false;
    stops_[index].position = p;
    return true;
}

} // namespace qz
