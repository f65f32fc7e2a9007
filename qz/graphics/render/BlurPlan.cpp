// Blur pass planning.
#include "qz/graphics/render/BlurPlan.h"

#include <algorithm>

namespace qz {
namespace {

// Plans the blur as a list of passes and turns each pass into shader numbers. planBlurPasses lays
// out the halved levels, even ones in the layer target and odd ones in the scratch target, then
// adds the halvings, a horizontal and a vertical blur and, if the last level is odd, a resample
// back. No pass reads the target it writes. blurPassConstants and blurPassViewport then read a
// finished plan by pass index, while blurScratchSize gives the scratch size to allocate
// beforehand.
constexpr float kHalvingLimit = 1.69f;
constexpr uint32_t kMaxLevels = 5;
// Spreads the fixed 9-tap kernel (offsets 1.385 and 3.231 texels) over the remaining radius.
constexpr float kKernelScale = 0.59171593f;

struct Level {
    uint16_t x, width, height;
    uint8_t target; // 0 layer, 1 scratch
};

void setSource(BlurPass& pass, const Level& level) {
    pass.source = level.target;
    pass.sourceX = level.x;
    pass.sourceY = 0;
    pass.sourceWidth = level.width;
    pass.sourceHeight = level.height;
    pass.limitX = level.x;
    pass.limitY = 0;
    pass.limitWidth = level.width;
    pass.limitHeight = level.height;
}

// Sets only the rectangle and target, so the final pass can be redirected to the layer afterwards
// without touching its source or step.
void setDestination(BlurPass& pass, uint8_t target, uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    pass.destination = target;
    pass.x = x, pass.y = y, pass.width = width, pass.height = height;
}

} // namespace

// Radius 6 becomes 3, then 1.5, giving 2 levels; radius 100 is still 3.125 after five halvings and
// stops there.
uint32_t blurLevels(float radius) {
    uint32_t n = 0;
    while (radius > kHalvingLimit && n < kMaxLevels) {
        radius *= 0.5f;
        ++n;
    }
    return n;
}

// Without halving, the horizontal blur writes a full-size copy to scratch, so the full height is
// needed; otherwise the tallest scratch level is level 1, half the height rounded up.
// planBlurPasses still checks the exact width.
void blurScratchSize(uint16_t width, uint16_t height, float radius, uint16_t& scratchWidth,
                     uint16_t& scratchHeight) {
    scratchWidth = width;
    scratchHeight = blurLevels(radius) >= 1 ? uint16_t((uint32_t(height) + 1) / 2) : height;
}

bool planBlurPasses(const pmw::LayerRecord& layer, uint16_t layerTargetWidth, uint16_t layerTargetHeight,
                    uint16_t scratchWidth, uint16_t scratchHeight, BlurPlan& plan) {
    plan = BlurPlan();
    // The negated comparison also turns away a NaN radius.
    if (!(layer.blurRadius > 0.5f) || layer.width == 0 || layer.height == 0 ||
        layerTargetWidth < layer.width || layerTargetHeight < layer.height)
        return false;
    const uint32_t n = blurLevels(layer.blurRadius);
    Level levels[kMaxLevels + 1];
    // The sums are 32 bits wide, so they cannot wrap before being compared with the 16-bit target
    // widths.
    uint32_t evenX = 0, oddX = 0;
    // A 100x60 layer with radius 6 gets level 1 as 50x30 at scratch x 0 and level 2 as 25x15 at
    // layer x 100, just right of the layer itself.
    for (uint32_t i = 0; i <= n; ++i) {
        Level& level = levels[i];
        level.width = i ? uint16_t((levels[i - 1].width + 1) / 2) : layer.width;
        level.height = i ? uint16_t((levels[i - 1].height + 1) / 2) : layer.height;
        level.target = uint8_t(i & 1);
        uint32_t& x = level.target ? oddX : evenX;
        level.x = uint16_t(x);
        x += level.width;
    }
    if (evenX > layerTargetWidth) {
        // The smaller even levels do not fit beside the layer: they go over it instead, which the
        // first halving has already read.
        for (uint32_t i = 2, x = 0; i <= n; i += 2) {
            levels[i].x = uint16_t(x);
            x += levels[i].width;
        }
    }
    const uint32_t scratchHeightNeeded = n ? levels[1].height : layer.height;
    const uint32_t scratchWidthNeeded = n ? oddX : layer.width;
    if (scratchWidth < scratchWidthNeeded || scratchHeight < scratchHeightNeeded) return false;

    plan.layerWidth = layerTargetWidth;
    plan.layerHeight = layerTargetHeight;
    plan.scratchWidth = scratchWidth;
    plan.scratchHeight = scratchHeight;
    for (uint32_t i = 1; i <= n; ++i) {
        BlurPass& pass = plan.passes[plan.passCount++];
        setSource(pass, levels[i - 1]);
        setDestination(pass, levels[i].target, levels[i].x, 0, levels[i].width, levels[i].height);
        pass.mode = 1;
        pass.stepX = pass.stepY = 1.0f;
    }
    const Level& last = levels[n];
    // The radius is scaled down to the last level's texels: radius 6 after two halvings is 1.5, a
    // step of about 0.89.
    const float step = layer.blurRadius / float(1u << n) * kKernelScale;
    const uint8_t other = uint8_t(1 - last.target);
    // The horizontal result starts at x 0 of the other target, over levels that earlier passes
    // have already read.
    const Level moved{0, last.width, last.height, other};

    BlurPass& horizontal = plan.passes[plan.passCount++];
    setSource(horizontal, last);
    setDestination(horizontal, other, 0, 0, last.width, last.height);
    horizontal.stepX = step;

    BlurPass& vertical = plan.passes[plan.passCount++];
    setSource(vertical, moved);
    vertical.stepY = step;
    BlurPass* final = &vertical;
    if (last.target == 1) {
        // Odd levels end in the scratch target: blur back there, then resample into the layer.
        const Level back{0, last.width, last.height, 1};
        setDestination(vertical, 1, 0, 0, last.width, last.height);
        final = &plan.passes[plan.passCount++];
        setSource(*final, back);
        final->mode = 1;
        final->stepX = final->stepY = 0.5f;
    }
    const float scaleX = float(last.width) / float(layer.width),
                scaleY = float(last.height) / float(layer.height);
    // Only the changed region is written, and the same pass scales the small level up. With a
    // 100-wide layer and a 25-wide last level, changedX 40 reads from x 10. The read limits stay
    // at the whole level, so the kernel can still reach texels around the changed region.
    setDestination(*final, 0, uint16_t(layer.changedX), uint16_t(layer.changedY), layer.changedWidth,
                   layer.changedHeight);
    final->clear = 1;
    final->sourceX = float(layer.changedX) * scaleX;
    final->sourceY = float(layer.changedY) * scaleY;
    final->sourceWidth = float(layer.changedWidth) * scaleX;
    final->sourceHeight = float(layer.changedHeight) * scaleY;
    return true;
}

BlurConstants blurPassConstants(const BlurPlan& plan, uint32_t index, bool upsideDown) {
    BlurConstants c{};
    if (index >= plan.passCount) return c;
    const BlurPass& p = plan.passes[index];
    const float tw = p.source ? plan.scratchWidth : plan.layerWidth;
    const float th = p.source ? plan.scratchHeight : plan.layerHeight;
    if (tw <= 0.0f || th <= 0.0f) return c;
    float sy = p.sourceY, ly = p.limitY;
    if (upsideDown) {
        // Mirroring flips the whole rectangle: y 10 with height 20 in a target 60 high becomes 30.
        sy = th - p.sourceY - p.sourceHeight;
        ly = th - p.limitY - p.limitHeight;
    }
    c.values[0] = p.stepX / tw;
    c.values[1] = p.stepY / th;
    c.values[2] = p.sourceWidth / tw;
    c.values[3] = p.sourceHeight / th;
    c.values[4] = p.sourceX / tw;
    c.values[5] = sy / th;
    // The limits sit on the centres of the edge texels, so even linear filtering takes nothing
    // from a level lying beside this one.
    c.values[6] = (p.limitX + 0.5f) / tw;
    c.values[7] = (ly + 0.5f) / th;
    c.values[8] = (p.limitX + p.limitWidth - 0.5f) / tw;
    c.values[9] = (ly + p.limitHeight - 0.5f) / th;
    c.values[10] = float(p.mode);
    return c;
}

BlurViewport blurPassViewport(const BlurPlan& plan, uint32_t index, bool upsideDown) {
    if (index >= plan.passCount) return {0, 0, 0, 0};
    const BlurPass& p = plan.passes[index];
    const uint16_t th = p.destination ? plan.scratchHeight : plan.layerHeight;
    const uint16_t y = upsideDown ? uint16_t(std::max(0, int32_t(th) - p.y - p.height)) : p.y;
    return {p.x, y, p.width, p.height};
}

} // namespace qz
