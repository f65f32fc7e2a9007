// qz::PlotLayerPhosphor: the oscilloscope's phosphor trace, a plot layer that renders the beam, its
// afterglow, bloom and colour ramp with custom GPU programs into offscreen targets and paints the finished
// image over the plot. The intensities accumulate in 16-bit float targets; the trace samples reach the
// beam program as 16-bit codes in a texture; the brightest intensity is found by a chain of 4 x 4 maximum
// passes down to one texel. Without float targets or the composite
// program it renders nothing and the oscilloscope draws its CPU waveform. Application thread only.
#pragma once

#include "qz/audio/widgets/PhosphorPrograms.h"
#include "qz/audio/widgets/PlotLayer.h"

#include <cstdint>
#include <vector>

namespace qz {

// The 96-byte uniform record every program of the layer receives.
struct ViewportUniform {
    float transform[3][4] = {}; // columns: (sx, 0, 0, 0), (0, sy, 0, 0), (ox, oy, 1, 0)
    uint32_t resolution[2] = {};
    float beamRadius = 0.0f;
    float intensity = 0.0f;
    float gamma = 0.0f;
    float decayPerSample = 0.0f;
    uint32_t numSamples = 0;
    float screenDecay = 0.0f;
    float bloom = 0.0f;
    float bloomSize = 0.0f;
    float persistBlur = 0.0f;
    uint32_t padding = 0;
};
static_assert(sizeof(ViewportUniform) == 96);

class PlotLayerPhosphor : public PlotLayer {
    QZOBJECT(PlotLayerPhosphor, PlotLayer)

public:
    static constexpr uint16_t kNoHandle = 0xFFFF;
    static constexpr int32_t kMaxChainLength = 8; // 4^8 texels cover any target side the renderer makes

    PlotLayerPhosphor() = default;
    ~PlotLayerPhosphor() override;
    PlotLayerPhosphor(const PlotLayerPhosphor&) = delete;
    PlotLayerPhosphor& operator=(const PlotLayerPhosphor&) = delete;
    enum ChannelMode : int32_t { kFirst = 0, kSecond = 1, kMean = 2, kOverlaid = 3, kStacked = 4 };

    // The frame's passes into the layer's targets; nothing while the layer has no targets.
    void render();
    // The per-frame CPU work of render() without the renderer: the trace samples, the uniform record and
    // the samples' texels of both traces.
    void prepareFrame(uint32_t width, uint32_t height, double frameDelta);
    // Row `row` of the colour table: 256 RGBA words (0xAABBGGRR) from black through a light tint to `color`.
    static void phosphorRamp(uint32_t color, uint32_t* row);
    // The frame's uniform record for a target of width × height and n trace points, a frame delta in seconds
    // and the plot's y range (YT); XY mode spans ±xyRange on the shorter side instead.
    ViewportUniform makeUniform(uint32_t width, uint32_t height, uint32_t n, double frameDelta, float yMin,
                                float yMax) const;
    // Draws the screen target over the rect when there is one.
    void paintOverlay(DrawList& list, const jx::RectT<int>& rect) override;

    // Settings.
    float intensity = 1.0f;
    float gamma = 0.5f;
    float beamWidth = 15.0f;
    float persistence = 0.01f;
    bool autoNormalize = true;
    bool xyMode = false;
    float xyRange = 1.0f;
    bool hold = false;
    int32_t channelMode = kFirst;
    uint32_t primaryColor = 0xFFFFFF00;   // #00ffff
    uint32_t secondaryColor = 0xFF00FF33; // #33ff00
    bool bloomEnabled = true;
    float bloom = 0.6f;
    float bloomSize = 24.0f;
    float persistBlur = 0.8f;

    // The oscilloscope's XY sample pairs (first channel, second channel) of the frame.
    std::vector<float> xyPoints;
    // YT values per pixel column of the first and second trace.
    std::vector<float> primaryValues, secondaryValues;

    uint16_t primaryTarget = kNoHandle, primarySpare = kNoHandle;
    uint16_t secondaryTarget = kNoHandle, secondarySpare = kNoHandle;
    uint16_t screenTarget = kNoHandle, bloomTarget = kNoHandle;
    uint16_t maxChain[kMaxChainLength] = {kNoHandle, kNoHandle, kNoHandle, kNoHandle,
                                          kNoHandle, kNoHandle, kNoHandle, kNoHandle};
    int32_t maxChainLength = 0;
    uint16_t colorTable = kNoHandle;
    uint16_t primarySamples = kNoHandle, secondarySamples = kNoHandle; // textures of 16-bit sample codes
    uint16_t decayProgram = kNoHandle, traceProgramYT = kNoHandle, traceProgramXY = kNoHandle;
    uint16_t compositeProgram = kNoHandle, persistBlurProgram = kNoHandle;
    uint16_t bloomProgramH = kNoHandle, bloomProgramV = kNoHandle, maxProgram = kNoHandle;
    int32_t targetWidth = 0, targetHeight = 0;
    bool targetsReset = true;
    bool colorTableDirty = false;
    bool programsCreated = false;

private:
    void ensureResources(int32_t width, int32_t height);
    void destroyTargets();
    void rebuildColorTable();
    void buildTraceSamples(int32_t width);
    void renderChannel(uint16_t& current, uint16_t& spare, uint16_t program, uint16_t samples,
                       uint32_t vertices, const PhosphorSampleRange& range, bool skip);
    void runPass(uint16_t program, uint16_t target, const uint16_t* textures, uint8_t textureCount,
                 uint32_t clearColor, const ViewportUniform& uniform);

    struct TraceUniform {
        ViewportUniform viewport;
        PhosphorSampleRange range;
    };

    ViewportUniform frameUniform_;
    PhosphorSampleRange primaryRange_, secondaryRange_;
    std::vector<uint8_t> primaryTexels_, secondaryTexels_; // reused from frame to frame
};

} // namespace qz
