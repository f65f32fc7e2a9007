// Handing the audio source to the visualizers of a tree.
#include "plugin/AttachAudioSource.h"

#include "qz/audio/widgets/IAudioVisualizer.h"
#include "qz/core/QZWidget.h"

namespace qza {

int32_t attachAudioSource(qz::QZWidget* root, qz::VisualizerAudioSource* source) {
    int32_t reached = 0;
    // Depth first, each widget before its children, without recursion: editor trees can be deep.
    for (qz::QZWidget* w = root; w; w = qz::QZWidget::nextInTreeOrder(w, root, 0)) {
        if (auto* visualizer = qz::queryInterfaceAs<qz::IAudioVisualizer>(w)) {
            visualizer->setAudioSource(source);
            ++reached;
        }
    }
    return reached;
}

} // namespace qza
