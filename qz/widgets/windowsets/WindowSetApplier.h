// Switching the live window arrangement to a saved window set, and the process-wide settings that time
// the switch's animations.
#pragma once

#include "jx/Easing.h"
#include "jx/Geometry.h"
#include "qz/core/DpiScaling.h"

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

// The geometry of a switch's floating windows: where the windows may go and where each one goes.
struct WindowSetFitting {
    // The area inset by 10 px on every side; a side below 40 px grows to 40 px about its centre (both
    // scaled by the ratio).
    static jx::RectT<int32_t> workArea(const jx::RectT<int32_t>& padding, DpiRatio ratio);
    // The saved rect when it has a positive size, else the window's current one: raised to 30 x 30 px
    // (scaled), pushed inside the work area from the left and top, then from the right and bottom, and
    // clipped to it. Computed in 64 bits: rects read from a file may lie anywhere in the 32-bit range.
    static jx::RectT<int32_t> fitWindowRect(const jx::RectT<int32_t>& saved, const jx::RectT<int32_t>& windowRect,
                                            const jx::RectT<int32_t>& area, DpiRatio ratio);
};

} // namespace qz
