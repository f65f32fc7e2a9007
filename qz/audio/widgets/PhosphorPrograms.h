// The phosphor trace's GPU programs as the renderer creates them: text, entries, textures, blend mode and
// target kind of each, with the program tag the CPU reference renderer runs in place of the text.
#pragma once

#include "qz/audio/widgets/AudioPrograms.h"
#include "qz/graphics/render/RendererI.h"

#include <cstddef>
#include <cstdint>

namespace qz {

// The trace samples' texture: rows of 1024 RGBA8 texels, two 16-bit values a texel, room for 32768 XY pairs.
inline constexpr uint32_t kPhosphorSampleColumns = 1024;
inline constexpr uint32_t kPhosphorSampleRows = 32;
inline constexpr size_t kPhosphorSampleCapacity = size_t(kPhosphorSampleColumns) * kPhosphorSampleRows * 2;

// The values' range, after the 96-byte record in a trace run's constants: value = low + code / 65535 × span.
struct PhosphorSampleRange {
    float low = 0.0f;
    float span = 0.0f;
    float padding[2] = {};
};

// Writes min(count, capacity) values as 16-bit codes over their own range into `texels` (4 bytes a texel,
// high byte first, values in pairs: r g the first, b a the second) and answers the range.
PhosphorSampleRange encodePhosphorSamples(const float* values, size_t count, uint8_t* texels);

// The description of one of the programs AudioProgram::PhosphorDecay … PhosphorComposite.
CustomShaderDesc phosphorProgramDesc(CustomProgram program);

} // namespace qz
