// qz::QZSpectrumAnalyzer: the live spectrum of the audio tap as a waveform plot fed with spectrum data:
// levels in dB over a logarithmic frequency axis, with a frequency and level grid, a cursor readout and an
// optional piano strip. The analysis runs on the processor's worker; the widget feeds it and takes finished
// spectra once per frame. Application thread only.
#pragma once

#include "qz/audio/analysis/AudioFeed.h"
#include "qz/audio/analysis/SpectrumAnalyzerProcessor.h"
#include "qz/audio/widgets/IAudioVisualizer.h"
#include "qz/audio/widgets/PianoKeyboardLayer.h"
#include "qz/audio/widgets/PlotLayerLogFreqGrid.h"
#include "qz/audio/widgets/QZWaveformPlot.h"

namespace qz {

class QZSpectrumAnalyzer : public QZWaveformPlot, public IAudioVisualizer {
    QZOBJECT(QZSpectrumAnalyzer, QZWaveformPlot)
    QZOBJECT_INTERFACE(IAudioVisualizer)

public:
    static constexpr int32_t kFFTSize = 8192;
    // The octave position of 261.63 Hz (MIDI note 60), around which the tilt turns.
    static constexpr double kTiltPivot = 5.0;

    QZSpectrumAnalyzer();
    ~QZSpectrumAnalyzer() override;

    void setAudioSource(VisualizerAudioSource* source) override;
    // Feeds the processor, hands the newest spectrum to the plot and keeps frames coming while a source is
    // attached.
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    // Installs the level transform into the root; it reads `tilt` at every call, so changing `tilt` shows at
    // the next paint.
    void updateTiltCallback();

    SpectrumAnalyzerProcessor processor;
    PlotLayerLogFreqGrid grid;   // its sampleRate is the rate of the last spectrum shown
    PianoKeyboardLayer keyboard; // disabled until its owner enables it
    AudioFeed feed;
    double tilt = 0.0;                         // dB per octave around kTiltPivot
    jx::RangeD frequencyExtent{20.0, 24000.0}; // Hz: the whole range the plot may show

private:
    void showSpectrum(const SpectrumResult& spectrum);
};

} // namespace qz
