// The passes that blur an offscreen layer: the layer is halved a few times (alternating between the
// layer target and a scratch target), blurred horizontally and vertically at the smallest level with
// a fixed-weight Gaussian, and brought back over the layer's changed region. The renderer runs each
// pass as a full-target triangle with the pass's constants.
#pragma once

#include "qz/graphics/render/FrameGeometry.h"

#include <cstdint>

namespace qz {

struct BlurPass {
    uint8_t source = 0;                           // 0 layer target, 1 scratch target
    uint8_t destination = 0;                      // same coding
    uint8_t clear = 0;                            // clear the destination first
    uint8_t mode = 0;                             // 1 resample, 0 blur
    uint16_t x = 0, y = 0, width = 0, height = 0; // destination rectangle
    float sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    float limitX = 0, limitY = 0, limitWidth = 0, limitHeight = 0; // reads are clamped into it
    float stepX = 0, stepY = 0;
};

struct BlurPlan {
    static constexpr uint32_t kMaxPasses = 8;
    BlurPass passes[kMaxPasses];
    uint32_t passCount = 0;
    uint16_t layerWidth = 0, layerHeight = 0;     // the layer target
    uint16_t scratchWidth = 0, scratchHeight = 0; // the scratch target
};

// The 16 words of the blur shader's constant block for one pass: uv step, uv scale, uv offset, uv
// limits (min x, min y, max x, max y), mode, then unused zeros.
struct BlurConstants {
    float values[16];
};

struct BlurViewport {
    uint16_t x, y, width, height;
};

// How often the radius is halved before blurring (at most 5).
uint32_t blurLevels(float radius);
// The scratch target a layer of width x height needs for `radius`.
void blurScratchSize(uint16_t width, uint16_t height, float radius, uint16_t& scratchWidth,
                     uint16_t& scratchHeight);
// False (no blur) for a radius of 0.5 or less, an empty layer, targets too small for the levels.
bool planBlurPasses(const pmw::LayerRecord& layer, uint16_t layerTargetWidth, uint16_t layerTargetHeight,
                    uint16_t scratchWidth, uint16_t scratchHeight, BlurPlan& plan);
// Constants and viewport of pass `index`; y is mirrored for upside-down targets.
BlurConstants blurPassConstants(const BlurPlan& plan, uint32_t index, bool upsideDown);
BlurViewport blurPassViewport(const BlurPlan& plan, uint32_t index, bool upsideDown);

} // namespace qz
