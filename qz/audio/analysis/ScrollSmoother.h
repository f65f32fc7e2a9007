// qz::ScrollSmoother: the fourth-order low-pass that steadies the spectrogram's scroll position: four
// first-order trapezoidal stages, each call run in eight sub-steps with the input held.
#pragma once

namespace qz {

struct ScrollSmoother {
    static constexpr double kPi = 3.141592653589793;
    // The largest normalised cutoff per sub-step; keeps tan() away from its pole.
    static constexpr double kFrequencyLimit = 0.47;
    static constexpr int kStages = 4;
    static constexpr int kSubSteps = 8;

    double output[kStages] = {};
    double previousInput[kStages] = {};
    double previousCutoff = 1.0;
    double previousValue = 0.0;

    // One step of dt seconds towards x with the cutoff in 1/s; answers the last stage's output. The first
    // sub-step blends in the previous cutoff so a cutoff change does not jump.
    double operator()(double x, double dt, double cutoff);
    // Every stage output and previous input at `value`, and the previous input value too.
    void resetTo(double value, double cutoff);
    // Moves the whole state by -delta (the position's origin moved forward by delta).
    void shift(double delta);
};

} // namespace qz
