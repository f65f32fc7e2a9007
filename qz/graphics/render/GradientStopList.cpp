// Gradient stop list: sorted insertion and the colour lookup with midpoint bias.
#include "qz/graphics/render/GradientStopList.h"

#include "jx/Color.h"

#include <algorithm>
#include <cmath>

namespace qz {
void GradientStopList::insertStop(float position, uint32_t color, float midpoint) {
    const GradientStop stop{color, std::clamp(position, 0.0f, 1.0f), std::clamp(midpoint, 0.0001f, 0.9999f)};
    const auto at = std::upper_bound(stops_.begin(), stops_.end(), stop.position,
                                     [](float p, const GradientStop& s) { return p < s.position; });
    stops_.insert(at, stop);
}

uint32_t GradientStopList::colorAt(float position) const {
    if (stops_.empty()) return 0;
    const float t = std::clamp(position, 0.0f, 1.0f);
    if (!(t > stops_.front().position)) return stops_.front().color;
    if (t >= stops_.back().position) return stops_.back().color;
    uint32_t i = 0;
    while (stops_[i + 1].position < t) ++i;
    const GradientStop& l = stops_[i];
    const GradientStop& r = stops_[i + 1];
    const float width = r.position - l.position;
    if (!(width > 1e-6f)) return r.color;
    double f = (t - l.position) / width;
    if (std::fabs(l.midpoint - 0.5f) > 1e-4f) f = std::pow(f, -0.6931472 / std::log(double(l.midpoint)));
    return jx::Color::lerpPremultiplied(jx::Color::fromWord(l.color), jx::Color::fromWord(r.color), f).toWord();
}

} // namespace qz
