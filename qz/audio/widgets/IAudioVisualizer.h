// qz::IAudioVisualizer: the interface of widgets that display audio from a source (oscilloscopes,
// spectra); found through the widget's interface query.
#pragma once

#include "qz/base/TypedObject.h"

namespace qz {

class VisualizerAudioSource;

class IAudioVisualizer {
    QZINTERFACE(IAudioVisualizer)

public:
    virtual ~IAudioVisualizer() = default;
    // The source to display; null detaches. The visualizer does not own it. Visualizers apply the rule of
    // AudioFeed::setSource: the same source again changes nothing, a new one takes the reader registration
    // from the old one and is first read in the frame after next.
    virtual void setAudioSource(VisualizerAudioSource* source) = 0;
};

} // namespace qz
