// Gradient stop list: sorted insertion and the colour lookup with midpoint bias.
#include "qz/graphics/render/GradientStopList.h"

#include <algorithm>
#include <cmath>

namespace qz {
namespace {

float channelOf(uint32_t c, int shift) { return float((c >> shift) & 0xFFu); }

} // namespace

void GradientStopList::insertStop(float position, uint32_t color, float midpoint) {
    const GradientStop stop{color, std::clamp(position, 0.0f, 1.0f), std::clamp(midpoint, 0.0001f, 0.9999f)};
    const auto at = std::upper_bound(stops_.begin(), stops_.end(), stop.position,
                                     [](float p, const GradientStop& s) { return p < s.position; });
    stops_.insert(at, stop);
}

uint32_t GradientStopList::colorAt(float position) const {
    if (stops_.empty()) return 0;
    if (!(position > stops_.front().position)) return stops_.front().color;
    if (position >= stops_.back().position) return stops_.back().color;
    uint32_t i = 0;
    while (stops_[i + 1].position < position) ++i;
    const GradientStop& l = stops_[i];
    const GradientStop& r = stops_[i + 1];
    const float width = r.position - l.position;
    float f = width > 0.0f ? (position - l.position) / width : 1.0f;
    if (l.midpoint != 0.5f) f = std::pow(f, std::log(0.5f) / std::log(l.midpoint));
    const float la = channelOf(l.color, 24) / 255.0f, ra = channelOf(r.color, 24) / 255.0f;
    const float alpha = la + (ra - la) * f;
    uint32_t out = uint32_t(std::lround(alpha * 255.0f)) << 24;
    if (alpha <= 0.0f) return out;
    for (int shift : {0, 8, 16}) {
        const float premultiplied = channelOf(l.color, shift) * la + (channelOf(r.color, shift) * ra - channelOf(l.color, shift) * la) * f;
        out |= uint32_t(std::lround(std::clamp(premultiplied / alpha, 0.0f, 255.0f))) << shift;
    }
    return out;
}

} // namespace qz
