// Switching the live window arrangement to a saved window set, and the process-wide settings that time
// the switch's animations.
#pragma once

#include "jx/Easing.h"

#include <cstdint>

namespace qz {

// One record per process, read when each animation of a switch starts (never stored in a layout file);
// the "Window Layouts" window edits the time scale and the expansion and contraction curves.
struct WindowSetAnimationSettings {
    double timeScale = 1.0; // multiplies every duration below
    double expandDuration = 0.5;
    jx::Easing expandEasing = jx::Easing::EaseOutSine;
    double contractDuration = 0.5;
    jx::Easing contractEasing = jx::Easing::EaseOutSine;
    jx::Easing moveEasing = jx::Easing::EaseOutSine;
    double moveDuration = 0.5;
    uint8_t regroupRemoved = 1; // keep a disappearing container around the windows it held
    uint8_t regroupAxes = 1;    // keep or recreate the old grouping when a split axis changes
    uint8_t reorderRuns = 1;    // reorder sibling runs to keep kept windows in place

    // Application thread only.
    static WindowSetAnimationSettings& current();
};

} // namespace qz
