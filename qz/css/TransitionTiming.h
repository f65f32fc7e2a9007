// How a CSS transition is timed on the animation manager: the keyword easing, duration and delay handed
// over, the timing function the transition applies itself, and the shortening of a reversed transition.
#pragma once

#include "qz/css/StyleStore.h"

#include <cstdint>

namespace qz::css {

struct TransitionSchedule {
    uint32_t easing = 2;   // jx::Easing value the manager applies (Linear unless the item's kind is 0)
    double duration = 0;   // seconds
    double delay = 0;      // seconds; negative starts part-way
    TimingFunction timing; // what the transition applies to the manager's progress itself
};

// The run of a transition item shortened by `factor` (1 for a fresh transition). A zero duration with a
// positive delay runs for the delay and then jumps (steps(1, jump-end)); a negative delay shortens with
// the duration, a positive one does not.
TransitionSchedule scheduleTransition(const TransitionLayer& item, float factor);

// The shortening factor of a transition that heads back to where the running one came from:
// |p x old factor + (1 - old factor)| capped at 1, p being the running one's last eased progress (0 before
// its first update). A factor of 0 or less means the value is back already.
float reversingFactor(bool hasProgress, double lastProgress, float oldFactor);

} // namespace qz::css
