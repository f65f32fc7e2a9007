// Iteration, direction and fill of a keyframe animation from its linear progress over the whole run.
#include "qz/css/KeyframeTiming.h"

#include <algorithm>
#include <cmath>

namespace qz::css {

namespace {

double directed(uint8_t direction, int64_t iteration, double fraction) {
    const bool odd = (iteration & 1) != 0;
    switch (direction) {
    case DirectionReverse:
        return 1.0 - fraction;
    case DirectionAlternate:
        return odd ? 1.0 - fraction : fraction;
    case DirectionAlternateReverse:
        return odd ? fraction : 1.0 - fraction;
    default:
        return fraction;
    }
}

} // namespace

IterationState iterationAt(const IterationTiming& t, double x, bool beforeStart) {
    IterationState s;
    if (beforeStart) {
        // Filling backwards shows the start of the first iteration, however short the run: a run that
        // has not begun has not ended either.
        if (!fillsBackwards(t.fill)) return s;
        s.active = s.computed = true;
        s.fraction = directed(t.direction, 0, 0.0);
        return s;
    }
    s.active = s.computed = true;
    if (!(t.iterationDuration > 0)) {
        if (x < 1.0) {
            s.active = s.computed = false;
            return s;
        }
        s.ended = true;
        s.fraction = directed(t.direction, 0, 1.0);
        if (!fillsForwards(t.fill)) s.active = false;
        return s;
    }
    double e = x * t.totalDuration / t.iterationDuration;
    // x comes from frame times: an iteration edge may arrive a rounding error early. Snap it, so the
    // iteration index and the direction parity do not flip on the last bit.
    if (const double nearest = std::round(e); std::fabs(e - nearest) <= 1e-9) e = nearest;
    const double whole = std::floor(e);
    if (t.count256 == kInfiniteIterations || e < double(t.count256) / 256.0) {
        s.iteration = static_cast<int64_t>(whole);
        s.fraction = directed(t.direction, s.iteration, e - whole);
        return s;
    }
    s.ended = true;
    const uint32_t wholeCount = t.count256 >> 8;
    const uint32_t part = t.count256 & 0xFF;
    if (t.count256 == 0) {
        s.iteration = 0;
        s.fraction = 0.0;
    } else if (part == 0) {
        s.iteration = wholeCount - 1;
        s.fraction = 1.0;
    } else {
        s.iteration = wholeCount;
        s.fraction = double(part) / 256.0;
    }
    s.fraction = directed(t.direction, s.iteration, s.fraction);
    if (!fillsForwards(t.fill)) s.active = false;
    return s;
}

KeyframeSegment findSegment(std::span<const float> offsets, double fraction) {
    KeyframeSegment s;
    const size_t n = offsets.size();
    if (n == 0) return s;
    size_t to = n - 1;
    for (size_t i = 0; i < n; ++i) {
        if (double(offsets[i]) < fraction) continue;
        to = i;
        if (double(offsets[i]) == fraction)
            while (to + 1 < n && offsets[to + 1] == offsets[i])
                ++to;
        break;
    }
    size_t from = to == 0 ? 0 : to - 1;
    if (from == to && to + 1 < n) ++to;
    s.from = static_cast<uint16_t>(from);
    s.to = static_cast<uint16_t>(to);
    const double span = double(offsets[to]) - double(offsets[from]);
    s.progress = span > 0 ? std::clamp((fraction - double(offsets[from])) / span, 0.0, 1.0) : 1.0;
    return s;
}

} // namespace qz::css
