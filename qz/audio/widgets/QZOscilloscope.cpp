// The oscilloscope's frame step: feed, trigger alignment, automatic gain, XY pairs and the trace choice.
#include "qz/audio/widgets/QZOscilloscope.h"

#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"

#include <algorithm>
#include <cmath>

namespace qz {

QZOscilloscope::QZOscilloscope() {
    root.setCircular(true);
    zoomSlider.setVisibility(2);
    if (QZWidget* sliderParent = zoomSlider.getParent())
        sliderParent->changeFlags2(WidgetFlags2::ParentBackground, 0);
    setOverflowFadeout(false);
    rulerPlacement = kRulerOverPlot;
    setWheelScroll(WheelScrolling::Off);
    setScrollable(false);
    root.addLayer(&phosphor);
    root.drawWaveform = false;
}

// The base class owns root and outlives the phosphor member, so the layer must leave root here or
// root would keep a pointer to a destroyed object.
QZOscilloscope::~QZOscilloscope() {
    root.removeLayer(&phosphor);
    processor.detach();
    feed.detach();
}

void QZOscilloscope::setAudioSource(VisualizerAudioSource* source) {
    if (source == feed.source()) return;
    feed.setSource(source);
    if (source) invalidate(1, true);
}

// Besides the forced case, the CPU trace takes over when either of the layer's handles is missing.
// onLayout asks after render(), so the answer reflects the handles as that call left them.
bool QZOscilloscope::cpuTraceNeeded() const {
    return forceCpuTrace || phosphor.screenTarget == PlotLayerPhosphor::kNoHandle ||
           phosphor.compositeProgram == PlotLayerPhosphor::kNoHandle;
}

void QZOscilloscope::onLayout(const LayoutArea& area, bool force, bool transformed) {
    // Primed moves the XY reader to the current write count, so collectXYPoints starts with audio
    // that arrives afterwards and not with what the ring already holds.
    if (feed.pull(processor) == AudioFeed::PullResult::Primed)
        xyReadPosition = processor.ring0.written.load(std::memory_order_acquire);
    updateView();
    if (feed.source()) {
        phosphor.hold = processor.frozen;
        if (phosphor.xyMode) collectXYPoints();
        phosphor.render();
        root.drawWaveform = cpuTraceNeeded();
        ToolkitContext* toolkit = toolkitContext();
        // Only ever shortens the wait: a smaller nextWait set elsewhere stays.
        if (toolkit && toolkit->platform.nextWait > kFrameWaitMs) toolkit->platform.nextWait = kFrameWaitMs;
        invalidatePaint();
        invalidate(1, true);
    } else {
        root.drawWaveform = cpuTraceNeeded();
    }
    // The base layout runs last, once offset, gain and drawWaveform are settled for this frame.
    QZWaveformPlot::onLayout(area, force, transformed);
}

// ---- View ----

double QZOscilloscope::triggerPoint(uint64_t c, double half) const {
    // Centre that puts the newest sample at the right edge: 48000 written samples and a half view
    // of 1200 give 46800. It is negative until half a view has been written, hence the clamp
    // before the unsigned conversion below.
    const double freeRun = double(c) - half;
    switch (processor.triggerMode) {
    case OscilloscopeProcessor::TriggerRisingZero: {
        const uint64_t from = uint64_t(std::max(freeRun, 0.0));
        const uint64_t crossing = processor.ring0.findRisingZeroCrossing(from, kTriggerSearch);
        return crossing == 0 ? freeRun : double(crossing);
    }
    case OscilloscopeProcessor::TriggerHold:
        // The minimum keeps the right edge from passing the newest sample, here and for
        // correlation.
        return std::min(double(processor.triggerPosition), freeRun);
    case OscilloscopeProcessor::TriggerCorrelation:
        return std::min(double(processor.correlationPosition()), freeRun);
    default:
        return freeRun;
    }
}

void QZOscilloscope::updateView() {
    // Frozen keeps data, offset and gain as they are.
    if (processor.frozen) return;
    const bool reset = std::lround(root.extent.max) != int64_t(OscilloscopeRing::kSize);
    AudioBlock rings;
    rings.channel0 = processor.ring0.samples;
    rings.channel1 = processor.ring1.samples;
    rings.channelCount = 2;
    rings.frameCount = OscilloscopeRing::kSize;
    rings.flag = true;
    setSampleData(rings, nullptr, reset);
    // Must follow setSampleData, because the zoom is computed from the root's extent.
    if (reset) fitTimeWindow();
    if (processor.triggerMode == OscilloscopeProcessor::TriggerCorrelation) processor.scheduleCorrelation();

    const uint64_t c = processor.ring0.written.load(std::memory_order_acquire);
    const double start = root.view.min, half = (root.view.max - root.view.min) * 0.5;
    const double e = triggerPoint(c, half);
    // The offset is the distance from the unshifted view's centre to the trigger point. With a
    // view of 0 to 2400 and a point at 46800 it is 45600, showing 45600 to 48000. Early on, when
    // less than a view is written, it stays at 0.
    root.setXOffset(int32_t(std::max(std::round(e - start - half), 0.0)));
    if (autoGain) {
        updateGain(c);
        applyGain();
    }
    invalidatePaint();
    invalidate(1, true);
}

void QZOscilloscope::updateGain(uint64_t c) {
    const uint64_t span = uint64_t(std::max(1.0, windowSeconds * sampleRate));
    // Guards the unsigned subtraction while less than one window has been written.
    const uint64_t from = c > span ? c - span : 0;
    const bool both = phosphor.xyMode || (phosphor.channelMode != PlotLayerPhosphor::kFirst &&
                                          phosphor.channelMode != PlotLayerPhosphor::kSecond);
    const bool use0 = both || phosphor.channelMode == PlotLayerPhosphor::kFirst;
    const bool use1 = both || phosphor.channelMode == PlotLayerPhosphor::kSecond;
    const float peak = processor.peakLevel(from, c, use0, use1);
    const double dt = currentFrameDelta();
    // Near silence or without elapsed time the gain holds, instead of climbing to maxGain. The
    // negated comparisons also catch NaN.
    if (!(peak > 0.000001f) || !(dt > 0.0)) return;
    const float wanted = std::max(std::min(autoGainTarget / peak, maxGain), minGain);
    const float tau = currentGain > wanted ? gainFallTime : gainRiseTime;
    // Exponential smoothing independent of the frame rate: a dt of 0.016 closes about 27% of the
    // gap with the fall time of 0.05, but about 3% with the rise time of 0.5. A time of zero jumps
    // straight to the wanted gain.
    const double a = tau > 0.0f ? 1.0 - std::exp(-dt / tau) : 1.0;
    currentGain += float((wanted - currentGain) * a);
}

void QZOscilloscope::applyGain() {
    // The clamp also keeps the division below away from zero. A gain of 2 gives a range of ±0.5.
    // updateView calls this only with autoGain on, so a new manualGain needs its own call.
    const float g = std::clamp(autoGain ? currentGain : manualGain, kGainFloor, kGainCeiling);
    const float r = 1.0f / g;
    root.setYRange({-r, r});
    phosphor.xyRange = r;
}

void QZOscilloscope::fitTimeWindow() {
    const double span = root.extent.max - root.extent.min;
    const double w = windowSeconds * sampleRate;
    if (!(span > 0.0) || !(w > 0.0)) return;
    const ZoomInfo zoom = getZoom();
    // An extent of 96000 samples and a window of 2400 give a zoom of 40, then limited to what the
    // plot allows.
    double z = span / w;
    z = z > zoom.maxX() ? zoom.maxX() : std::max(z, zoom.minX());
    setZoom({z, 1.0}, {0, 0}, true);
}

void QZOscilloscope::collectXYPoints() {
    const uint64_t n = processor.ring0.written.load(std::memory_order_acquire);
    // Covers both no new samples and a counter that went back; the subtraction below would wrap in
    // the second case.
    if (xyReadPosition >= n) {
        xyReadPosition = n;
        return;
    }
    uint64_t count = n - xyReadPosition;
    if (count > kMaxXYPairs) {
        xyReadPosition = n - kMaxXYPairs;
        count = kMaxXYPairs;
    }
    phosphor.xyPoints.resize(size_t(count) * 2);
    for (uint64_t j = 0; j < count; ++j) {
        // Positions count up without wrapping; the mask maps them into the ring and needs kSize to
        // be a power of two. Ring 1 is read with ring 0's count, so both must be filled in step.
        const uint64_t at = (xyReadPosition + j) & (OscilloscopeRing::kSize - 1);
        phosphor.xyPoints[j * 2] = processor.ring0.samples[at];
        phosphor.xyPoints[j * 2 + 1] = processor.ring1.samples[at];
    }
    xyReadPosition += count;
}

} // namespace qz
