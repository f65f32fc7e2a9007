// Where a keyframe animation stands at one point of its run: whether its values apply, which iteration it
// is in and the directed fraction of that iteration. The whole run, all iterations, is one linear progress
// value; everything else derives from it here.
#pragma once

#include <cstdint>
#include <span>

namespace qz::css {

inline constexpr uint32_t kInfiniteIterations = 0xFFFFFFFF; // iteration count in 1/256 units

enum AnimationDirection : uint8_t {
    DirectionNormal = 0,
    DirectionReverse = 1,
    DirectionAlternate = 2,
    DirectionAlternateReverse = 3
};
enum AnimationFill : uint8_t { FillNone = 0, FillForwards = 1, FillBackwards = 2, FillBoth = 3 };

inline bool fillsForwards(uint8_t fill) {
    return fill == FillForwards || fill == FillBoth;
}
inline bool fillsBackwards(uint8_t fill) {
    return fill == FillBackwards || fill == FillBoth;
}

struct IterationTiming {
    double totalDuration = 0;     // seconds, all iterations (1e9 for an infinite count)
    double iterationDuration = 0; // seconds, one iteration
    uint32_t count256 = 256;      // iteration count x 256, kInfiniteIterations for infinite
    uint8_t direction = DirectionNormal;
    uint8_t fill = FillNone;
};

struct IterationState {
    bool active = false;   // the values apply
    bool ended = false;    // the last iteration has been reached
    bool computed = false; // a fraction was computed (also for an ended instance that no longer applies)
    int64_t iteration = 0; // 64 bits: a 1 ms iteration of an endless run passes 2^31 after 25 days
    double fraction = 0;   // after the direction
};

// The state at progress x (0..1) over the whole run; beforeStart while the delay has not passed.
IterationState iterationAt(const IterationTiming& timing, double x, bool beforeStart);

// The two frames around a directed fraction and the progress between them (0..1). Frames sharing an offset
// make the value jump there: at that offset the last of them applies.
struct KeyframeSegment {
    uint16_t from = 0;
    uint16_t to = 0;
    double progress = 0;
};
KeyframeSegment findSegment(std::span<const float> offsets, double fraction);

} // namespace qz::css
