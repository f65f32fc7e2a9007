// qz::searchGapSize: the secant search of an adaptive gap drag. Each evaluation is a dry layout pass, so
// the search is bounded: the target itself and at most eight further trials.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qz {

inline constexpr int32_t kGapSearchMaxSteps = 8;

// Looks for the x whose evaluation f(x) (the size the dragged child gets) comes within half a pixel of
// `target`, starting from the current size `from` and trying x within target ± span. The caller keeps
// what the last evaluation set; the answer is the number of evaluations run.
template <class Evaluate>
int32_t searchGapSize(double from, double target, double span, Evaluate&& f) {
    double x0 = from, y0 = from;
    double x1 = target, y1 = f(target);
    int32_t evaluations = 1;
    for (int32_t i = 0; i < kGapSearchMaxSteps && std::fabs(y1 - target) > 0.5 && std::fabs(y1 - y0) >= 0.01;
         ++i) {
        const double x2 =
            std::clamp(x1 + (target - y1) * (x1 - x0) / (y1 - y0), target - span, target + span);
        const double y2 = f(x2);
        ++evaluations;
        x0 = x1, y0 = y1;
        x1 = x2, y1 = y2;
    }
    return evaluations;
}

} // namespace qz
