// The spectrum analyzer: plot set-up, the per-frame feed and the hand-over of spectra to the plot root.
#include "qz/audio/widgets/QZSpectrumAnalyzer.h"

#include "jx/Hash.h"
#include "qz/core/ToolkitContext.h"
#include "qz/text/FontRegistry.h"

namespace qz {
namespace {

// Draws a live spectrum by handing finished analysis results to the inherited waveform plot, with
// frequency in place of time. The constructor sets the plot up once; after that each layout pass
// feeds the processor and, unless it is paused, gives a ready result to showSpectrum before the
// base class lays out. An attached source keeps the passes coming; without one they are no longer
// requested until setAudioSource starts them again.
constexpr QZID kAnalyzerRulerBackgroundClass = jx::hashId("window-background");
constexpr double kAnalyzerEmptyBinHigh = 22050.0;
constexpr double kAnalyzerEmptyBinLow = 20.0;
constexpr PlotYRange kAnalyzerLevelRange{-120.0f, 6.0f};
constexpr int32_t kAnalyzerCubicBSpline = 2;
constexpr int32_t kAnalyzerScanLimit = 5;

} // namespace

QZSpectrumAnalyzer::QZSpectrumAnalyzer() {
    grid.frequencyTicks.refresh(20.0, 20000.0, 100.0, 1000.0, true);
    grid.levelTicks.refresh(-60.0, 6.0, 30.0, 1000.0);
    if (ToolkitContext* context = toolkitContext()) setFont(context->fonts.defaultMonospaceSpec());

    root.setYRange(kAnalyzerLevelRange);
    root.setLogFrequency(true);
    root.setInterpolation(kAnalyzerCubicBSpline);
    root.setScanLimit(kAnalyzerScanLimit);
    root.setExtentDisplay(frequencyExtent);
    root.setViewRange(root.view);
    root.drawMode = QZWaveformPlotRoot::kBand;

    barLayoutX.changeFlags2(WidgetFlags2::ParentBackground, 0);
    scrollBarX.changeFlags(WidgetFlags::NoBackground, 0);

    root.addLayer(&grid);
    root.addLayer(&keyboard);
    keyboard.setEnabled(false);

    ruler.removeClass(kAnalyzerRulerBackgroundClass);
    ruler.setTicksAtBottom(false);
    if (ruler.getType() != RulerType::Frequency) {
        ruler.setType(RulerType::Frequency);
        ruler.invalidatePaint();
    }
    ruler.setLogScale(root.logFrequency);
    rulerPlacement = kRulerOverPlot;

    processor.setFFTSize(kFFTSize);

    setOverflowFadeout(false);
    setClipAlways(true);
    updateRuler();

    updateTiltCallback();
}

QZSpectrumAnalyzer::~QZSpectrumAnalyzer() {
    // The layers are members of this class while root belongs to the base and outlives them, so
    // they are unhooked before they are destroyed.
    root.removeLayer(&grid);
    root.removeLayer(&keyboard);
    feed.detach();
}

void QZSpectrumAnalyzer::setAudioSource(VisualizerAudioSource* source) {
    if (source == feed.source()) return;
    feed.setSource(source);
    // A new source needs a layout pass to start the feed; from then on the widget asks for its own frames.
    if (source) invalidate(1, true);
}

void QZSpectrumAnalyzer::updateTiltCallback() {
    // x counts octaves: with tilt 3, a level at x = 7 rises by 6 dB and one at x = 2 falls by 9.
    root.valueMapper = [this](double x, float level) {
        return float(double(level) + (x - kTiltPivot) * tilt);
    };
}

void QZSpectrumAnalyzer::showSpectrum(const SpectrumResult& spectrum) {
    // A size of zero or less, or a rate that is zero, negative or NaN, empties the plot and leaves
    // grid.sampleRate as it was.
    if (spectrum.fftSize <= 0 || !(spectrum.sampleRate > 0.0)) {
        setSpectrumData(AudioBlock{}, true, {kAnalyzerEmptyBinLow, kAnalyzerEmptyBinHigh}, frequencyExtent);
        return;
    }
    AudioBlock levels;
    levels.channel0 = spectrum.levels.data();
    levels.channelCount = 1;
    // The bins run from 0 Hz to half the rate inclusive, so 8192 points give 4097 levels.
    levels.frameCount = uint32_t(spectrum.fftSize / 2 + 1);
    levels.flag = true;
    // Must be compared before the new rate is stored. Spectra at an unchanged rate do not ask for
    // a view reset.
    const bool resetView = spectrum.sampleRate != grid.sampleRate;
    grid.sampleRate = spectrum.sampleRate;
    setSpectrumData(levels, resetView, {0.0, spectrum.sampleRate / 2.0}, frequencyExtent);
}

void QZSpectrumAnalyzer::onLayout(const LayoutArea& area, bool force, bool transformed) {
    feed.pull(processor);
    if (!processor.paused.load(std::memory_order_relaxed)) {
        if (const SpectrumResult* spectrum = processor.takeResult()) showSpectrum(*spectrum);
    }
    QZWaveformPlot::onLayout(area, force, transformed);
    if (!feed.source()) return;
    invalidatePaint();
    invalidate(1, true);
}

} // namespace qz
