// Transition scheduling: what the manager runs and what the transition evaluates itself.
#include "qz/css/TransitionTiming.h"

#include "qz/css/TimingFunctions.h"

#include "jx/Easing.h"

#include <algorithm>
#include <cmath>

namespace qz::css {

// Turns a transition item into the part the manager runs and the part the transition applies to
// the manager's progress, and works out from a running transition the factor that shortens its
// reversal.
TransitionSchedule scheduleTransition(const TransitionLayer& item, float factor) {
    TransitionSchedule s;
    s.timing = item.timing;
    if (item.duration == 0) {
        s.easing = jx::Easing::Linear;
        s.duration = double(std::max(item.delay, 0)) * 0.001;
        s.delay = 0;
        s.timing = TimingFunction{};
        s.timing.kind = TimingSteps;
        s.timing.stepsCount = 1;
        s.timing.stepsPosition = JumpEnd;
        return s;
    }
    s.easing = item.timing.kind == TimingKeyword ? item.timing.easingIndex : uint32_t(jx::Easing::Linear);
    s.duration = double(factor) * double(item.duration) * 0.001;
    s.delay = (item.delay >= 0 ? double(item.delay) : double(factor) * double(item.delay)) * 0.001;
    return s;
}

float reversingFactor(bool hasProgress, double lastProgress, float oldFactor) {
    const double p = hasProgress ? lastProgress : 0.0;
    // A first reversal at p 0.4 with old factor 1 gives 0.4; reversing that one at p 0.5 gives 0.5
    // x 0.4 + 0.6 = 0.8.
    const double factor = std::fabs(p * double(oldFactor) + (1.0 - double(oldFactor)));
    return static_cast<float>(std::min(factor, 1.0));
}

} // namespace qz::css
