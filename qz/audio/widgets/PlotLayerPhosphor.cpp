// The phosphor layer's frame: resources, trace samples, the channel passes, the maximum chain, the
// composite and the bloom, and the paint of the finished image.
#include "qz/audio/widgets/PlotLayerPhosphor.h"

#include "jx/Color.h"
#include "jx/Hash.h"
#include "qz/audio/widgets/AudioPrograms.h"
#include "qz/audio/widgets/PhosphorPrograms.h"
#include "qz/audio/widgets/QZWaveformPlotRoot.h"
#include "qz/core/RendererPassThrough.h"
#include "qz/core/UIContext.h"
#include "qz/graphics/gpu/RendererCalls.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz {

namespace {

// Renders audio traces with an afterglow into offscreen targets and paints the finished image over
// a plot. A call to render() creates resources for the current size, encodes the samples into
// textures, fades and redraws each channel's intensity target, and then combines both channels
// through a colour table into the screen target, with optional normalising and bloom. The
// intensity targets carry the glow from one frame to the next, so the order of decay, blur and
// trace matters. Painting is separate: paintOverlay draws whatever the last render left in the
// screen target.
constexpr float kNoPersistence = 0.000001f;
constexpr uint32_t kOpaqueBlack = 0xff000000u;
constexpr uint32_t kRgbaFormat = 1;
constexpr uint32_t kColorTableFlags = 166;
constexpr int32_t kTargetFlags = 86;
constexpr int32_t kColourTargetKind = 1;
// The maximum's floor: 1 / 65536 when normalising (a black screen stays black), else 1.0.
constexpr float kNormaliseFloor = 1.0f / 65536.0f;

// Carries one extra float to the shader in the uniform's padding word; memcpy moves the bits
// without converting the value.
void setExtra(ViewportUniform& u, float value) {
    std::memcpy(&u.padding, &value, sizeof value);
}

// The texel rows that hold `values` codes.
void uploadSamples(uint16_t texture, const std::vector<uint8_t>& texels, size_t values) {
    if (!values || !isTextureHandleValid(texture)) return;
    // A texel holds two codes, so a row holds twice kPhosphorSampleColumns. The + 1 rounds up, and
    // gives a spare row when the codes fill rows exactly. prepareFrame sizes its buffers by the
    // same formula, which keeps this upload inside them.
    const size_t rows = std::min<size_t>(values / 2 / kPhosphorSampleColumns + 1, kPhosphorSampleRows);
    updateTexture(texture, 0, 0, int32_t(kPhosphorSampleColumns), int32_t(rows), texels.data());
}

// Resetting the handle makes a second call harmless and lets the passes see that the target is
// gone.
void destroyTarget(uint16_t& handle) {
    if (handle != PlotLayerPhosphor::kNoHandle) destroyRenderTarget(handle);
    handle = PlotLayerPhosphor::kNoHandle;
}

void destroyProgram(uint16_t& handle) {
    if (handle != PlotLayerPhosphor::kNoHandle) destroyCustomShader(handle);
    handle = PlotLayerPhosphor::kNoHandle;
}

uint16_t makeTarget(int32_t width, int32_t height, int32_t kind) {
    RenderTargetDesc desc;
    // The descriptor holds 16-bit sizes, so without the clamp a width of 70000 would wrap to 4464.
    desc.width = uint16_t(std::clamp(width, 1, 0xFFFF));
    desc.height = uint16_t(std::clamp(height, 1, 0xFFFF));
    desc.kind = kind;
    desc.textureFlags = kTargetFlags;
    return createRenderTarget(&desc);
}

uint16_t makeProgram(CustomProgram program) {
    const CustomShaderDesc desc = audioProgramDesc(program);
    return createCustomShader(&desc);
}

} // namespace

PlotLayerPhosphor::~PlotLayerPhosphor() {
    for (uint16_t texture : {colorTable, primarySamples, secondarySamples})
        if (isTextureHandleValid(texture)) releaseTexture(texture);
    for (uint16_t* program : {&decayProgram, &traceProgramYT, &traceProgramXY, &compositeProgram,
                              &persistBlurProgram, &bloomProgramH, &bloomProgramV, &maxProgram})
        destroyProgram(*program);
    destroyTargets();
}

void PlotLayerPhosphor::destroyTargets() {
    for (uint16_t* target :
         {&primaryTarget, &primarySpare, &secondaryTarget, &secondarySpare, &screenTarget, &bloomTarget})
        destroyTarget(*target);
    for (uint16_t& target : maxChain)
        destroyTarget(target);
    // ensureResources appends to the chain from this length, so it has to restart at 0 along with
    // the handles.
    maxChainLength = 0;
}

void PlotLayerPhosphor::ensureResources(int32_t width, int32_t height) {
    if (!programsCreated) {
        // Created once: a renderer that refuses a program keeps refusing it, and the passes that need it
        // are skipped.
        programsCreated = true;
        decayProgram = makeProgram(AudioProgram::PhosphorDecay);
        traceProgramYT = makeProgram(AudioProgram::PhosphorTraceYT);
        traceProgramXY = makeProgram(AudioProgram::PhosphorTraceXY);
        compositeProgram = makeProgram(AudioProgram::PhosphorComposite);
        persistBlurProgram = makeProgram(AudioProgram::PhosphorBlur);
        bloomProgramH = makeProgram(AudioProgram::PhosphorBloomH);
        bloomProgramV = makeProgram(AudioProgram::PhosphorBloomV);
        maxProgram = makeProgram(AudioProgram::PhosphorMax);
        rebuildColorTable();
        primarySamples = createTexture(kPhosphorSampleColumns, kPhosphorSampleRows, nullptr, kRgbaFormat,
                                       kColorTableFlags);
        secondarySamples = createTexture(kPhosphorSampleColumns, kPhosphorSampleRows, nullptr, kRgbaFormat,
                                         kColorTableFlags);
    }
    if (width == targetWidth && height == targetHeight) return;
    destroyTargets();
    // The intensities exceed 1 where the beam passes often: float targets, or none at all.
    primaryTarget = makeTarget(width, height, kFloatTargetKind);
    // The blur reads one target and writes another, so each channel owns a pair that renderChannel
    // swaps.
    primarySpare = makeTarget(width, height, kFloatTargetKind);
    secondaryTarget = makeTarget(width, height, kFloatTargetKind);
    secondarySpare = makeTarget(width, height, kFloatTargetKind);
    screenTarget = makeTarget(width, height, kColourTargetKind);
    bloomTarget = makeTarget(width, height, kColourTargetKind);
    int32_t w = width, h = height;
    // Each level is a quarter of the last, rounded up so that edge texels are covered: 800 x 600
    // gives 200 x 150, 50 x 38, 13 x 10, 4 x 3 and 1 x 1. A 1 x 1 plot still gets one level,
    // because the maximum is read from the chain.
    while (maxChainLength < kMaxChainLength && (maxChainLength == 0 || w > 1 || h > 1)) {
        w = (w + 3) / 4, h = (h + 3) / 4;
        maxChain[maxChainLength++] = makeTarget(w, h, kFloatTargetKind);
    }
    targetWidth = width;
    targetHeight = height;
    // New targets hold no earlier frame, so the next render must start from black instead of
    // fading what is in them.
    targetsReset = true;
}

void PlotLayerPhosphor::phosphorRamp(uint32_t color, uint32_t* row) {
    const jx::Color c = jx::Color::fromWord(color);
    const jx::ColorF hsv = jx::colorToHsv(c);
    // The mid tone is the beam colour with its hue moved on by a tenth of the circle, slightly
    // paler and at full brightness. The wrap keeps hue below 1, so 0.95 becomes 0.05.
    float hue = hsv.r + 0.1f;
    if (hue >= 1.0f) hue -= 1.0f;
    const jx::Color tint = jx::hsvToColor(hue, std::max(hsv.g - 0.2f, 0.0f), 1.0f, 1.0f);
    const float stops[3][3] = {{0.0f, 0.0f, 0.0f},
                               {float(tint.r), float(tint.g), float(tint.b)},
                               {float(c.r), float(c.g), float(c.b)}};
    // Black runs to the tint at 0.35 and the tint to the full colour at 1. Entry 172 has t = 0.675
    // and f = 0.325 / 0.65 = 0.5, halfway between tint and colour.
    for (int i = 0; i < 256; ++i) {
        const float t = float(i) / 255.0f;
        const bool low = t <= 0.35f;
        const float start = low ? 0.0f : 0.35f, end = low ? 0.35f : 1.0f;
        const float f = std::clamp((t - start) / (end - start), 0.0f, 1.0f);
        const float* a = stops[low ? 0 : 1];
        const float* b = stops[low ? 1 : 2];
        uint32_t word = 0xff000000u;
        for (int k = 0; k < 3; ++k)
            word |= uint32_t(std::lround(a[k] + (b[k] - a[k]) * f)) << (8 * k);
        row[i] = word;
    }
}

void PlotLayerPhosphor::rebuildColorTable() {
    uint32_t c0 = primaryColor, c1 = secondaryColor;
    if (const QZWidget* widget = owner) {
        c0 = widget->getCSSVarColorByHash(jx::hashId("--phosphor-primary"), c0);
        c1 = widget->getCSSVarColorByHash(jx::hashId("--phosphor-secondary"), c1);
    }
    // Row 0 is the primary channel's ramp and row 1 the secondary's; the CSS variables win over
    // the layer's own colours when there is an owner.
    uint32_t texels[512];
    phosphorRamp(c0, texels);
    phosphorRamp(c1, texels + 256);
    if (isTextureHandleValid(colorTable)) releaseTexture(colorTable);
    colorTable = createTexture(256, 2, texels, kRgbaFormat, kColorTableFlags);
    colorTableDirty = false;
}

// Reduces each column to the midpoint of its minimum and maximum, one sample per pixel column at
// most. In XY mode or without a plot root the earlier values stay as they are.
void PlotLayerPhosphor::buildTraceSamples(int32_t width) {
    const QZWaveformPlotRoot* root = typedCast<QZWaveformPlotRoot>(owner);
    if (xyMode || !root) return;
    const std::vector<ColumnRange>& first = root->columns[0];
    const std::vector<ColumnRange>& second = root->columns[1];
    const size_t count = std::min(size_t(std::max(width, 0)), first.size()), m1 = second.size();
    const bool two = channelMode == kOverlaid || channelMode == kStacked;
    if (channelMode < kFirst || channelMode > kStacked) return;
    primaryValues.resize(count);
    // An empty vector tells the later steps that there is no second trace.
    secondaryValues.resize(two ? std::min(count, m1) : 0);
    for (size_t i = 0; i < count; ++i) {
        const float a = (first[i].min + first[i].max) * 0.5f;
        const float b = i < m1 ? (second[i].min + second[i].max) * 0.5f : 0.0f;
        switch (channelMode) {
        case kFirst:
            primaryValues[i] = a;
            break;
        case kSecond:
            primaryValues[i] = b;
            break;
        case kMean:
            primaryValues[i] = (a + b) * 0.5f;
            break;
        case kOverlaid:
            primaryValues[i] = a;
            if (i < secondaryValues.size()) secondaryValues[i] = b;
            break;
        default:
            // Stacking halves both signals and moves them apart: -1 to 1 becomes 0 to 1 for the
            // first channel and -1 to 0 for the second.
            primaryValues[i] = a * 0.5f + 0.5f;
            if (i < secondaryValues.size()) secondaryValues[i] = b * 0.5f - 0.5f;
            break;
        }
    }
}

// Samples are built first, because the uniform needs their number. XY points are stored as
// interleaved pairs, so their count is half the vector's size.
void PlotLayerPhosphor::prepareFrame(uint32_t width, uint32_t height, double frameDelta) {
    buildTraceSamples(int32_t(width));
    const QZWaveformPlotRoot* root = typedCast<QZWaveformPlotRoot>(owner);
    const float yMin = root ? root->yRange.min : -1.0f, yMax = root ? root->yRange.max : 1.0f;
    const size_t n = xyMode ? xyPoints.size() / 2 : primaryValues.size();
    frameUniform_ = makeUniform(width, height, uint32_t(n), frameDelta, yMin, yMax);
    const std::vector<float>& first = xyMode ? xyPoints : primaryValues;
    const size_t firstCount = std::min(first.size(), kPhosphorSampleCapacity);
    const size_t secondCount = xyMode ? 0 : std::min(secondaryValues.size(), kPhosphorSampleCapacity);
    // Whole texel rows, so that one upload covers them.
    auto rowsBytes = [](size_t count) {
        return (count / 2 / kPhosphorSampleColumns + 1) * kPhosphorSampleColumns * 4;
    };
    if (primaryTexels_.size() < rowsBytes(firstCount)) primaryTexels_.resize(rowsBytes(firstCount));
    if (secondaryTexels_.size() < rowsBytes(secondCount)) secondaryTexels_.resize(rowsBytes(secondCount));
    primaryRange_ = encodePhosphorSamples(first.data(), firstCount, primaryTexels_.data());
    secondaryRange_ = encodePhosphorSamples(secondaryValues.data(), secondCount, secondaryTexels_.data());
}

void PlotLayerPhosphor::runPass(uint16_t program, uint16_t target, const uint16_t* textures,
                                uint8_t textureCount, uint32_t clearColor, const ViewportUniform& uniform) {
    CustomShaderRun run;
    run.shader = program;
    run.target = target;
    run.textures = textures;
    run.textureCount = textureCount;
    run.constants = &uniform;
    run.constantBytes = sizeof uniform;
    run.vertexCount = 3;
    run.clearColor = clearColor;
    runCustomShader(&run);
}

// Fades the old image, blurs it into the spare, then draws the new trace on top, so the fresh beam
// is neither dimmed nor blurred in its first frame. The handles are references because the swap
// must reach the members that render() reads afterwards. With skip the old image is dropped and
// the trace starts on opaque black.
void PlotLayerPhosphor::renderChannel(uint16_t& current, uint16_t& spare, uint16_t program, uint16_t samples,
                                      uint32_t vertices, const PhosphorSampleRange& range, bool skip) {
    if (!skip) {
        if (decayProgram != kNoHandle && frameUniform_.screenDecay > 0.0f)
            runPass(decayProgram, current, nullptr, 0, 0, frameUniform_);
        if (persistBlur > 0.0f && persistBlurProgram != kNoHandle && spare != kNoHandle) {
            const uint16_t source = renderTargetTexture(current);
            runPass(persistBlurProgram, spare, &source, 1, 0, frameUniform_);
            std::swap(current, spare);
        }
    }
    // This comes after the decay, so a missing trace program or sample texture does not stop the
    // old glow from fading.
    if (program == kNoHandle || !isTextureHandleValid(samples) || current == kNoHandle) return;
    const TraceUniform uniform{frameUniform_, range};
    CustomShaderRun run;
    run.shader = program;
    run.target = current;
    run.textures = &samples;
    run.textureCount = 1;
    run.constants = &uniform;
    run.constantBytes = sizeof uniform;
    run.vertexCount = vertices;
    run.clearColor = skip ? kOpaqueBlack : 0;
    runCustomShader(&run);
}

void PlotLayerPhosphor::render() {
    if (!owner) return;
    const jx::RectT<int> rect = owner->getPaddingRect();
    if (rect.w <= 0 || rect.h <= 0) return;
    ensureResources(rect.w, rect.h);
    if (primaryTarget == kNoHandle || screenTarget == kNoHandle || compositeProgram == kNoHandle) return;
    if (colorTableDirty) rebuildColorTable();
    prepareFrame(uint32_t(rect.w), uint32_t(rect.h), currentFrameDelta());
    // Read before targetsReset is cleared on the next line, so new targets start from black
    // exactly once.
    const bool skip = persistence <= kNoPersistence || hold || targetsReset;
    targetsReset = false;
    // Samples the texture cannot hold are left out of the trace.
    const size_t n = std::min<size_t>(frameUniform_.numSamples,
                                      xyMode ? kPhosphorSampleCapacity / 2 : kPhosphorSampleCapacity);
    const size_t m = xyMode ? 0 : std::min(secondaryValues.size(), kPhosphorSampleCapacity);
    uploadSamples(primarySamples, primaryTexels_, xyMode ? n * 2 : n);
    uploadSamples(secondarySamples, secondaryTexels_, m);
    // Two triangles per segment between neighbouring samples: 800 samples give 6 × 799 = 4794
    // vertices. The test for 2 keeps n - 1 from wrapping when there are no samples.
    const uint32_t vertices = n >= 2 ? uint32_t(6 * (n - 1)) : 0,
                   secondVertices = m >= 2 ? uint32_t(6 * (m - 1)) : 0;
    renderChannel(primaryTarget, primarySpare, xyMode ? traceProgramXY : traceProgramYT, primarySamples,
                  vertices, primaryRange_, skip);
    // With no second trace the channel runs as skip, which asks for a black clear instead of a
    // slow fade, since the passes below still read this target.
    renderChannel(secondaryTarget, secondarySpare, traceProgramYT, secondarySamples, secondVertices,
                  secondaryRange_, skip || secondVertices == 0);

    // The brightest intensity of both channels, 4 x 4 texels a pass down to one texel.
    uint16_t top = kNoHandle;
    if (autoNormalize && maxProgram != kNoHandle && maxChainLength > 0 &&
        maxChain[maxChainLength - 1] != kNoHandle) {
        ViewportUniform u = frameUniform_;
        // The first pass reads both channels; later ones read the previous level in both slots, so
        // one program serves the whole chain. Resolution is the size of the source, and w and h
        // must shrink as they do in ensureResources.
        uint16_t sources[2] = {renderTargetTexture(primaryTarget), renderTargetTexture(secondaryTarget)};
        int32_t w = targetWidth, h = targetHeight;
        for (int32_t i = 0; i < maxChainLength; ++i) {
            u.resolution[0] = uint32_t(w), u.resolution[1] = uint32_t(h);
            runPass(maxProgram, maxChain[i], sources, 2, 0, u);
            sources[0] = sources[1] = renderTargetTexture(maxChain[i]);
            w = (w + 3) / 4, h = (h + 3) / 4;
        }
        top = sources[0];
    }
    // A copy, so the extra value does not reach the bloom passes, which use frameUniform_.
    ViewportUniform composite = frameUniform_;
    setExtra(composite, autoNormalize ? kNormaliseFloor : 1.0f);
    const uint16_t textures[4] = {renderTargetTexture(primaryTarget), renderTargetTexture(secondaryTarget),
                                  colorTable, top};
    runPass(compositeProgram, screenTarget, textures, 4, kOpaqueBlack, composite);

    if (bloomEnabled && bloom > 0.0f && bloomProgramH != kNoHandle && bloomProgramV != kNoHandle &&
        bloomTarget != kNoHandle) {
        const uint16_t screen = renderTargetTexture(screenTarget), blurred = renderTargetTexture(bloomTarget);
        // The blur goes to bloomTarget and back, so neither pass reads the target it writes. The
        // second passes 0 instead of black as its clear colour, as its target already holds the
        // composite.
        runPass(bloomProgramH, bloomTarget, &screen, 1, kOpaqueBlack, frameUniform_);
        runPass(bloomProgramV, screenTarget, &blurred, 1, 0, frameUniform_);
    }
}

ViewportUniform PlotLayerPhosphor::makeUniform(uint32_t width, uint32_t height, uint32_t n, double frameDelta,
                                               float yMin, float yMax) const {
    // Maps sample index and value to pixels. With 800 samples on 800 px, sample 799 lands at 800;
    // with a range of -1 to 1 on 200 px, value 0 lands at 100. The lower limit of 1 avoids a zero
    // span for a single sample.
    double xmin = 0.0, xmax = std::max(double(n) - 1.0, 1.0), ymin = yMin, ymax = yMax;
    if (xyMode) {
        const double z = std::clamp(double(xyRange), 0.01, 100.0);
        // The longer side shows a wider range, so a unit has equal length on both axes: 400 x 200
        // with z = 1 spans 4 by 2 units, 100 px each.
        const double ax = width > height ? double(width) / height : 1.0;
        const double ay = height > width ? double(height) / width : 1.0;
        xmin = -z * ax, xmax = z * ax, ymin = -z * ay, ymax = z * ay;
    }
    const double spanX = xmax - xmin != 0.0 ? xmax - xmin : 1.0;
    const double spanY = ymax - ymin != 0.0 ? ymax - ymin : 1.0;
    ViewportUniform u;
    u.transform[0][0] = float(width / spanX);
    u.transform[1][1] = float(height / spanY);
    u.transform[2][0] = float(-xmin * width / spanX);
    u.transform[2][1] = float(-ymin * height / spanY);
    u.transform[2][2] = 1.0f;
    u.resolution[0] = width;
    u.resolution[1] = height;
    u.beamRadius = std::max(beamWidth * 0.5f, 0.5f);
    u.intensity = intensity;
    u.gamma = std::max(gamma, 0.01f);
    // The share of the persistence time that passed: 0.016 s at a persistence of 0.4 s gives 0.04,
    // or 0.00005 per sample for 800 samples. A negative frame time counts as 0.
    u.screenDecay = persistence <= kNoPersistence ? 0.0f : float(std::max(frameDelta / persistence, 0.0));
    u.decayPerSample = n > 0 ? float(double(u.screenDecay) / n) : 0.0f;
    u.numSamples = n;
    u.bloom = std::max(bloom, 0.0f);
    u.bloomSize = std::max(bloomSize, 1.0f);
    u.persistBlur = std::max(persistBlur, 0.0f);
    return u;
}

void PlotLayerPhosphor::paintOverlay(DrawList& list, const jx::RectT<int>& rect) {
    // Draws nothing until render() has made a target. If the plot was resized since, the old image
    // is stretched to the new rect.
    if (rect.w <= 0 || rect.h <= 0 || screenTarget == kNoHandle) return;
    list.drawTexture(float(rect.x), float(rect.y), float(rect.w), float(rect.h), 0.0f, 0.0f,
                     float(targetWidth), float(targetHeight), renderTargetTexture(screenTarget));
}

} // namespace qz
