// The row types of ChromiumTimingTable.inc, the timing that headless Chromium computes for the cases of
// tools/css-oracle/timing-chromium.mjs.
#pragma once

#include <cstdint>

namespace qz::css::testing {

struct ChromiumIterationRow {
    int32_t count256; // -1 infinite
    int32_t direction, fill, delayMs, timeMs;
    double progress;  // -1 while inactive
    double iteration; // -1 while inactive
};

struct ChromiumOpacityCase {
    const char* sheet;             // an @keyframes rule named k
    const char* animation;         // the animation shorthand
    int32_t pauseAtMs, resumeAtMs; // -1 without a pause
};

struct ChromiumOpacityRow {
    int32_t caseIndex, wallMs;
    double opacity;
};

struct ChromiumReversalRow {
    const char* timing;
    double delayMs, firstAtMs, firstProgress, firstDurationMs, firstDelayMs, secondAtMs, secondProgress,
        secondDurationMs, secondDelayMs;
};

#include "ChromiumTimingTable.inc"

} // namespace qz::css::testing
