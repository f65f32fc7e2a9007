// The spectrogram: per-frame feed, hop set-up, line upload, the post program's run and the paint.
#include "qz/audio/widgets/QZSpectrogram.h"

#include "jx/Hash.h"
#include "qz/audio/widgets/AudioPrograms.h"
#include "qz/audio/widgets/PianoKeyboardLayer.h"
#include "qz/audio/widgets/SpectrogramPalettes.h"
#include "qz/core/RendererPassThrough.h"
#include "qz/core/UIContext.h"
#include "qz/graphics/gpu/RendererCalls.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/Graphics.h"

#include "AudioShaderText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz {
namespace {

// Keeps a ring of spectrum lines in memory, mirrors it into a texture and lets a GPU program draw
// the visible window into a render target. Each layout pass feeds the processor, applies changed
// settings through reconfigure, uploads the lines added since the last pass, then has renderImage
// turn scrollPosition into uniforms and run the program. Painting draws the finished target, then
// the optional keyboard. The line counters in processor.image are the hand-over with the worker.
// scrollPosition advances its own state on each call, so it is meant to run once per frame.
constexpr uint32_t kSpectrogramFillGravity = 15;
constexpr uint32_t kRgbaFormat = 1;
constexpr uint32_t kSpectrogramTextureFlags = 166;
constexpr int32_t kSpectrogramTargetFlags = 86;
constexpr int32_t kColourTargetKind = 1;
constexpr uint8_t kTriangleList = 0;
constexpr double kMinRangeDb = 0.001;
constexpr int32_t kKeyboardDepth = 34;
// Red sits in the lowest byte: 0x60, 0x68, 0x74, then alpha 0xFF.
constexpr uint32_t kDefaultKeyColour = 0xFF746860; // #606874
constexpr QZID kPianoKeyVar = jx::hashId("--piano-key");

} // namespace

QZSpectrogram::QZSpectrogram() {
    flags |= WidgetFlags::Focusable;
    setGravity(kSpectrogramFillGravity);
    // The array starts zeroed and takes 2000 × 2000 × 4 = 16,000,000 bytes. The worker is acquired
    // last, once the processor has the image to write into.
    historyImage = std::make_unique<uint8_t[]>(size_t(width) * size_t(height) * 4);
    historyTexture = createTexture(uint16_t(width), uint16_t(height), historyImage.get(), kRgbaFormat,
                                   kSpectrogramTextureFlags);
    paletteTexture = createTexture(uint16_t(kSpectrogramPaletteSize), 1, spectrogramPalette(colorMap),
                                   kRgbaFormat, kSpectrogramTextureFlags);
    processor.setFFTSize(kFFTSize);
    processor.attachImage(historyImage.get(), width, height);
    processor.acquireWorker();
}

QZSpectrogram::~QZSpectrogram() {
    // The worker writes into historyImage, so the processor is detached, gives up its worker and
    // drops the image address before the memory is freed.
    processor.detach();
    processor.releaseWorker();
    processor.attachImage(nullptr, 0, 0);
    if (isTextureHandleValid(historyTexture)) releaseTexture(historyTexture);
    if (isTextureHandleValid(paletteTexture)) releaseTexture(paletteTexture);
    if (postProgram != kNoHandle) destroyCustomShader(postProgram);
    if (postTarget != kNoHandle) destroyRenderTarget(postTarget);
    historyImage.reset();
    feed.detach();
}

void QZSpectrogram::setColorMap(int32_t index) {
    colorMap = index;
    if (isTextureHandleValid(paletteTexture)) releaseTexture(paletteTexture);
    paletteTexture = createTexture(uint16_t(kSpectrogramPaletteSize), 1, spectrogramPalette(colorMap),
                                   kRgbaFormat, kSpectrogramTextureFlags);
    invalidatePaint();
}

void QZSpectrogram::setAudioSource(VisualizerAudioSource* source) {
    if (source == feed.source()) return;
    feed.setSource(source);
    if (source) invalidate(1, true);
}

// ---- Frame ----

void QZSpectrogram::onLayout(const LayoutArea& area, bool force, bool transformed) {
    QZWidget::onLayout(area, force, transformed);
    feed.pull(processor);
    if (processor.settingsChanged.exchange(false)) reconfigure(processor.sampleRate());
    if (!historyImage || !isTextureHandleValid(historyTexture)) return;
    octaveSpan = std::log2(processor.sampleRate() * 0.5 / kLowestHz);
    const int64_t uploaded = processor.image.linesUploaded.load(std::memory_order_acquire);
    // Read once: lines the worker adds after this point wait for the next pass, because
    // linesUploaded is set to this same value below.
    const int64_t written = processor.image.linesWritten.load(std::memory_order_acquire);
    const int64_t newest = written - 1;
    if (newest >= uploaded) uploadLines(uploaded, written);
    renderImage();
    processor.image.linesUploaded.exchange(written);
    newestColumn = newest;
    invalidatePaint();
    invalidate(1, true);
}

// Line numbers keep growing and map to rows by modulo. With more than height lines pending, the
// older ones are already overwritten, so the upload starts at written - height. For 2000 rows,
// uploaded 3990 and written 4010, the runs are rows 1990 to 1999, then 0 to 9.
void QZSpectrogram::uploadLines(int64_t uploaded, int64_t written) {
    // At most two runs: from the oldest pending row to the ring's end, then from its start.
    int64_t first = written - uploaded > height ? written - height : uploaded;
    while (first <= written - 1) {
        const int64_t row = first % height;
        const int64_t run = std::min<int64_t>(written - first, height - row);
        updateTexture(historyTexture, 0, int32_t(row), width, int32_t(run),
                      historyImage.get() + row * width * 4);
        first += run;
    }
}

// A hop below a quarter of the FFT size is raised to it, and visibleFraction shrinks the window to
// keep the time span. At 44100 Hz with the default interval, wanted is about 38.2 samples and hop
// is 256, so about 298 of the 2000 lines show, at 5.8 ms each: about 1.73 s.
void QZSpectrogram::reconfigure(double rate) {
    if (!(rate > 0.0)) rate = 44100.0;
    processor.setSampleRate(rate);
    const double interval = columnInterval > 0.0 ? columnInterval : kDefaultInterval;
    const double wanted = interval * rate;
    const double hop = std::max(wanted, processor.fftSize() * 0.25);
    processor.interval.exchange(hop / rate);
    visibleFraction = wanted / hop;
    columnPeriod = hop / rate;
    // The old prediction was made with another line period, so the next three predicted positions
    // restart from the line count.
    resetFrames = 3;
}

SpectrogramUniforms QZSpectrogram::uniformsAt(double c) const {
    const double H = height;
    double W = H * visibleFraction;
    if (!std::isfinite(W) || W < 1.0) W = H;
    W = std::min(W, H);
    SpectrogramUniforms u;
    // Continuous mode ends the window at c; paged mode holds it until c crosses a multiple of W.
    // With H 2000, W 300 and c 700, the start is 400 / 2000 = 0.2 or 600 / 2000 = 0.3. In
    // continuous mode it is negative while c is below W.
    u.v0 = float(scrollContinuous ? (c - W) / H : std::floor(c / W) * W / H);
    u.winFrac = float(W / H);
    u.vmin = float(rangeMinDb);
    u.vrange = float(rangeDb);
    u.tilt = float(octaveSpan * tiltDbPerOctave);
    u.encFloor = kEncodingFloorDb;
    u.encRange = kEncodingRangeDb;
    u.stereo = stereoDisplay ? 1.0f : 0.0f;
    u.direction = float(scrollDirection);
    return u;
}

CustomShaderDesc QZSpectrogram::postProgramDesc() {
    CustomShaderDesc desc;
    desc.source = gpu::kSpectrogramPostHlsl;
    desc.sourceLength = sizeof(gpu::kSpectrogramPostHlsl) - 1;
    desc.vertexEntry = "vs_post";
    desc.pixelEntry = "fs_post";
    desc.textureCount = 2;
    desc.constantBytes = sizeof(SpectrogramUniforms);
    desc.targetKind = kColourTargetKind;
    desc.blendMode = kCustomBlendReplace;
    desc.program = AudioProgram::SpectrogramPost;
    return desc;
}

void QZSpectrogram::renderImage() {
    const jx::RectT<int32_t> r = getPaddingRect();
    if (r.w <= 0 || r.h <= 0 || !historyImage || !isTextureHandleValid(historyTexture)) return;
    if (postProgram == kNoHandle) {
        const CustomShaderDesc desc = audioProgramDesc(AudioProgram::SpectrogramPost);
        postProgram = createCustomShader(&desc);
    }
    if (r.w != targetWidth || r.h != targetHeight) {
        if (postTarget != kNoHandle) destroyRenderTarget(postTarget);
        RenderTargetDesc desc;
        // The field has 16 bits; without the limit a width of 65536 would become 0.
        desc.width = uint16_t(std::min(r.w, 0xFFFF));
        desc.height = uint16_t(std::min(r.h, 0xFFFF));
        desc.kind = kColourTargetKind;
        desc.textureFlags = kSpectrogramTargetFlags;
        postTarget = createRenderTarget(&desc);
        targetWidth = r.w;
        targetHeight = r.h;
    }
    if (postTarget == kNoHandle || postProgram == kNoHandle) return;
    double c = scrollPosition(currentFrameDelta());
    if (!std::isfinite(c)) c = double(newestColumn % height);
    const SpectrogramUniforms uniforms = uniformsAt(c);
    const uint16_t textures[2] = {historyTexture, paletteTexture};
    CustomShaderRun run;
    run.shader = postProgram;
    run.target = postTarget;
    run.textures = textures;
    run.textureCount = 2;
    run.constants = &uniforms;
    run.constantBytes = sizeof uniforms;
    run.topology = kTriangleList;
    run.vertexCount = 3;
    runCustomShader(&run);
}

double QZSpectrogram::scrollPosition(double dt) {
    const double now = currentFrameTime();
    if (columnPeriod <= 0.0) return double(newestColumn % height);
    const double c1 = std::clamp(0.1 / columnPeriod, 0.25, 3.0);
    const double c2 = rawPosition ? 5.0 : 100.0;
    int64_t n = std::max<int64_t>(newestColumn - columnBase, 0);
    if (n > height) {
        // Removing whole ring lengths leaves the row unchanged and keeps the position small for
        // the float uniforms: n 2001 gives k 2000 and n 1. Prediction, smoother and base must all
        // move by the same k, or the view would jump.
        const int64_t k = n - n % height;
        predictedPosition -= double(k);
        positionSmoother.shift(double(k));
        columnBase += k;
        n -= k;
    }
    double p = double(n);
    if (!rawPosition) {
        p = (now - lastFrameTime) / columnPeriod + predictedPosition;
        // At the first call lastFrameTime is still 0, so the elapsed time means nothing and the
        // count replaces the prediction. After reconfigure sets 3, just the first of the three
        // calls also restarts the position smoother.
        if (resetFrames > 0) {
            --resetFrames;
            p = double(n);
            predictedPosition = double(n);
            errorSmoother.resetTo(0.0, c1);
            if (resetFrames > 1) positionSmoother.resetTo(double(n), c2);
        }
    }
    const double e = errorSmoother(double(n) - p, dt, c1);
    // The smoothed error goes into the result but not into predictedPosition, which moves on by
    // elapsed time, so lines arriving in bursts shift the view gradually.
    const double q = rawPosition ? double(n) : p + e;
    const double s = positionSmoother(q, dt, c2);
    predictedPosition = p;
    lastFrameTime = now;
    return smoothScroll ? s : p;
}

// ---- Paint ----

void QZSpectrogram::onResized(int32_t oldWidth, int32_t oldHeight) {
    invalidatePaint();
    QZWidget::onResized(oldWidth, oldHeight);
}

void QZSpectrogram::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) {
    (void)props, (void)clip;
    if (postTarget == kNoHandle || !list) return;
    const jx::RectT<int> r = getPaddingRect();
    list->drawTexture(float(r.x), float(r.y), float(r.w), float(r.h), 0.0f, 0.0f, float(targetWidth),
                      float(targetHeight), renderTargetTexture(postTarget));
    paintKeyboard(*list, r);
}

void QZSpectrogram::paintKeyboard(DrawList& list, const jx::RectT<int>& r) {
    const double octaves = std::log2(processor.sampleRate() * 0.5 / kLowestHz);
    // The octave test also drops rates of 200 Hz or less, where half the rate does not exceed
    // kLowestHz.
    if (!showKeyboard || !processor.logFrequency.load(std::memory_order_relaxed) || !(octaves > 0.0)) return;
    const uint32_t colour = getCSSVarColorByHash(kPianoKeyVar, kDefaultKeyColour);
    const DpiRatio dpi = getDpiRatio();
    const double ratio = double(dpi.to) / double(dpi.from);
    // A scale of 1.5 gives a strip 51 pixels deep with an outline of 2; the outline stays at least
    // 1 at small scales.
    const int32_t depth = int32_t(std::lround(kKeyboardDepth * ratio));
    const float outline = float(std::max<long>(1, std::lround(ratio)));
    PianoLogAxis axis;
    axis.lowHz = kLowestHz;
    axis.octaves = octaves;
    axis.rect = r;
    list.save();
    // A widget narrower than the strip puts the strip's left edge outside r, so the keys are
    // clipped to it.
    list.intersectClipI(r);
    drawPianoKeysLog(list, {r.x + r.w - depth, r.y, depth, r.h}, true, axis, kLowestHz,
                     kLowestHz * std::exp2(octaves), colour, float(ratio), outline);
    list.restore();
}

} // namespace qz
