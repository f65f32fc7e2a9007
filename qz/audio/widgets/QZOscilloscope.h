// qz::QZOscilloscope: the audio tap's newest audio as a scope trace on a waveform plot: a window of
// windowSeconds of the processor's rings, aligned on a trigger point, scaled by an automatic gain, drawn by
// the phosphor layer or, when that cannot render, as the plot root's CPU waveform. All work happens once per
// frame in onLayout. Application thread only.
#pragma once

#include "qz/audio/analysis/AudioFeed.h"
#include "qz/audio/analysis/OscilloscopeProcessor.h"
#include "qz/audio/widgets/IAudioVisualizer.h"
#include "qz/audio/widgets/PlotLayerPhosphor.h"
#include "qz/audio/widgets/QZWaveformPlot.h"

#include <cstdint>

namespace qz {

class QZOscilloscope : public QZWaveformPlot, public IAudioVisualizer {
    QZOBJECT(QZOscilloscope, QZWaveformPlot)
    QZOBJECT_INTERFACE(IAudioVisualizer)

public:
    // Widest trigger search and largest XY batch per frame, in samples.
    static constexpr uint64_t kTriggerSearch = 32768;
    static constexpr uint64_t kMaxXYPairs = 32768;
    // Bounds of the applied gain, whatever minGain and maxGain hold.
    static constexpr float kGainFloor = 0.0625f;
    static constexpr float kGainCeiling = 64.0f;
    static constexpr int32_t kFrameWaitMs = 16;

    QZOscilloscope();
    ~QZOscilloscope() override;

    void setAudioSource(VisualizerAudioSource* source) override;
    // Feed, view, phosphor render, and the next frame within 16 ms while a source is attached.
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;

    // The plot's data from the rings and the offset that puts the trigger point in the view's centre (the
    // newest sample at its right edge in free run); then the automatic gain.
    void updateView();
    // The y range ±1/g for the gain in use, and the layer's XY range.
    void applyGain();
    // Zooms so that windowSeconds of audio span the view.
    void fitTimeWindow();
    // The sample pairs written since the last frame, at most the newest 32768, into the layer.
    void collectXYPoints();

    OscilloscopeProcessor processor;
    PlotLayerPhosphor phosphor;
    AudioFeed feed;
    uint64_t xyReadPosition = 0;

    // Settings.
    double windowSeconds = 0.05;
    float manualGain = 1.0f;
    bool autoGain = false;
    float currentGain = 1.0f;
    float autoGainTarget = 0.9f;
    float minGain = 0.0625f;
    float maxGain = 64.0f;
    float gainFallTime = 0.05f;
    float gainRiseTime = 0.5f;
    bool forceCpuTrace = false;

private:
    void updateGain(uint64_t written);
    // The trigger point to centre for `written` samples and half a view.
    double triggerPoint(uint64_t written, double half) const;
    bool cpuTraceNeeded() const;
};

} // namespace qz
