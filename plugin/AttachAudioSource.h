// qza::attachAudioSource: hands the plug-in's audio to every visualizer of an editor tree.
#pragma once

#include <cstdint>

namespace qz {
class QZWidget;
class VisualizerAudioSource;
} // namespace qz

namespace qza {

// Application thread. Gives `source` (null detaches) to every widget below and including `root` that
// displays audio; answers how many it reached.
int32_t attachAudioSource(qz::QZWidget* root, qz::VisualizerAudioSource* source);

} // namespace qza
