// Handing the audio source to the visualizers of a tree.
#include "plugin/AttachAudioSource.h"

namespace qza {

int32_t attachAudioSource(qz::QZWidget* root, qz::VisualizerAudioSource* source) {
    // No widget class displays audio yet; the visualizers take the source here once they exist.
    (void)root;
    (void)source;
    return 0;
}

} // namespace qza
