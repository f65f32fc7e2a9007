// qz::registerAudioWidgetFactories: makes the audio control and visualizer widget classes known to the
// widget class registry by name, so that resources can create them, and the visualizers' GPU programs known
// to the renderers' program registry.
#pragma once

namespace qz {

// Application thread; a second call changes nothing.
void registerAudioWidgetFactories();

} // namespace qz
