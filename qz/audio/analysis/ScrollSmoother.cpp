// The scroll smoother's stages.
#include "qz/audio/analysis/ScrollSmoother.h"

#include <algorithm>
#include <cmath>

namespace qz {

// Smooths a position by passing x through four chained stages, each output being the next stage's
// input; a stage whose output and inputs agree stays put. resetTo creates that rest state, and
// shift moves outputs and inputs together, so later results move by delta if x does too.
double ScrollSmoother::operator()(double x, double dt, double cutoff) {
    const double h = dt / kSubSteps;
    const double kOld = std::tan(kPi * std::min(kFrequencyLimit, h * previousCutoff));
    const double k = std::tan(kPi * std::min(kFrequencyLimit, h * cutoff));
    for (int step = 0; step < kSubSteps; ++step) {
        // The old gain weights the previous input in sub-step 0 only.
        const double g = step == 0 ? kOld : k;
        double in = x;
        for (int s = 0; s < kStages; ++s) {
            output[s] = (output[s] + g * (previousInput[s] - output[s]) + k * in) / (1.0 + k);
            previousInput[s] = in;
            in = output[s];
        }
    }
    previousCutoff = cutoff;
    previousValue = x;
    return output[kStages - 1];
}

void ScrollSmoother::resetTo(double value, double cutoff) {
    std::fill(std::begin(output), std::end(output), value);
    std::fill(std::begin(previousInput), std::end(previousInput), value);
    previousValue = value;
    previousCutoff = cutoff;
}

void ScrollSmoother::shift(double delta) {
    for (int s = 0; s < kStages; ++s) {
        output[s] -= delta;
        previousInput[s] -= delta;
    }
    previousValue -= delta;
}

} // namespace qz
