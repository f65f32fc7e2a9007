// qz::GapDragState: which box-layout gap the pointer hovers or drags in a UI context, with the highlight's
// fade. One record per UI context (qz::currentGapDragState); only box layouts read and write it.
#pragma once

#include "qz/core/WidgetSafePtr.h"

#include <cstdint>

namespace qz {

// Application thread of its UI context. Every widget pointer clears itself when its widget dies.
struct GapDragState {
    WidgetSafePtrT<QZWidget> dragLayout;  // the box layout whose gap is dragged
    WidgetSafePtrT<QZWidget> dragChild;   // the child before the dragged gap
    WidgetSafePtrT<QZWidget> crossBefore; // a crossing gap's child inside the child before the gap
    WidgetSafePtrT<QZWidget> crossAfter;  // the same inside the child after it
    int32_t dragAnchor = 0;               // pointer minus dragChild's far edge at the press
    int32_t crossBeforeAnchor = 0;
    int32_t crossAfterAnchor = 0;
    WidgetSafePtrT<QZWidget> hoverLayout; // the box layout whose gap is hovered
    WidgetSafePtrT<QZWidget> hoverChild;
    WidgetSafePtrT<QZWidget> crossHoverBefore;
    WidgetSafePtrT<QZWidget> crossHoverAfter;
    double hoverStart = 0.0; // frame time, s
    double lastUpdate = 0.0; // frame time of the last highlight step; 0 none
    float hotFade = 0.0f;    // highlight strength 0..1
    uint8_t hoverActive = 0;
};

} // namespace qz
