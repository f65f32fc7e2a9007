// The custom programs' twins run over a target.
#include "qz/graphics/render/reference/ReferencePrograms.h"

#include <algorithm>

namespace qz::reference {
namespace {

float saturate01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}

} // namespace

bool hasProgramTwin(CustomProgram program) {
    return customProgramTwin(program) != nullptr;
}

bool runProgramTwin(CustomProgram program, const ProgramInputs& in, uint8_t blendMode, int32_t targetKind,
                    FloatImage& target) {
    const CustomProgramTwin* twin = customProgramTwin(program);
    if (!twin) return false;
    // Target kinds other than the float one hold values in 0 … 1, so results are cut to that range
    // before they are kept.
    const bool clamped = targetKind != kFloatTargetKind;
    // A twin with its own drawing takes precedence over a pixel stage and ignores blendMode, since
    // it adds into the target itself. The clamp afterwards covers the whole image.
    if (twin->draw) {
        twin->draw(in, target);
        if (clamped)
            for (float& channel : target.rgba)
                channel = saturate01(channel);
        return true;
    }
    // The stage is chosen once, before a pixel is written, so a missing input returns false with
    // the target unchanged.
    const PixelTwin pixel = twin->pixelStage ? twin->pixelStage(in) : nullptr;
    if (!pixel) return false;
    for (uint32_t y = 0; y < target.height; ++y)
        for (uint32_t x = 0; x < target.width; ++x) {
            const Rgba src = pixel(in, x, y, target.width, target.height);
            Rgba out = src;
            if (blendMode == kCustomBlendAdd) {
                const Rgba dst = target.at(x, y);
                out = {dst.r + src.r, dst.g + src.g, dst.b + src.b, dst.a + src.a};
            } else if (blendMode == kCustomBlendMultiply) {
                const Rgba dst = target.at(x, y);
                // Multiply scales the content by the source alpha and drops the source colour: 0.8
                // under alpha 0.5 becomes 0.4.
                out = {dst.r * src.a, dst.g * src.a, dst.b * src.a, dst.a * src.a};
            }
            if (clamped) out = {saturate01(out.r), saturate01(out.g), saturate01(out.b), saturate01(out.a)};
            target.set(x, y, out);
        }
    return true;
}

} // namespace qz::reference
