// The pointer gestures of the synthesizer graphs: a press is a MouseDown with button 1 or a TouchDown, a move
// a MouseMove with button 1 or from a held touch, or a TouchMove, and a release a MouseUp with button 1 or a
// TouchUp.
#pragma once

#include "qz/core/WidgetEvent.h"

namespace qz {

inline bool isGraphPress(const WidgetEvent& e) {
    return (e.type == EventType::MouseDown && e.button == 1) || e.type == EventType::TouchDown;
}

inline bool isGraphMove(const WidgetEvent& e) {
    return (e.type == EventType::MouseMove && (e.button == 1 || e.source == 1)) ||
           e.type == EventType::TouchMove;
}

inline bool isGraphRelease(const WidgetEvent& e) {
    return (e.type == EventType::MouseUp && e.button == 1) || e.type == EventType::TouchUp;
}

} // namespace qz
