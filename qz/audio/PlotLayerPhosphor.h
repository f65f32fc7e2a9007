// qz::PlotLayerPhosphor: the oscilloscope's phosphor trace, a plot layer that renders the beam, its
// afterglow, bloom and colour ramp with custom GPU programs into offscreen targets and paints the finished
// image over the plot. This form holds the layer's settings, the data the oscilloscope hands it and the
// uniform record of its programs; it renders nothing yet, so its screen target and composite program stay
// missing and the oscilloscope draws its CPU waveform. Application thread only.
#pragma once

#include "qz/audio/PlotLayer.h"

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
    enum ChannelMode : int32_t { kFirst = 0, kSecond = 1, kMean = 2, kOverlaid = 3, kStacked = 4 };

    // The frame's passes into the layer's targets; nothing while the layer has no targets.
    void render();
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

    uint16_t screenTarget = kNoHandle;
    uint16_t compositeProgram = kNoHandle;
    int32_t targetWidth = 0, targetHeight = 0;
};

} // namespace qz
