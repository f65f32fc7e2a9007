// The phosphor trace's GPU programs as the renderer creates them: text, entries, textures, blend mode and
// target kind of each, with the program tag the CPU reference renderer runs in place of the text.
#pragma once

#include "qz/graphics/render/RendererI.h"

#include <cstdint>

namespace qz {

// Registers of trace samples after the 96-byte record, filling one 64-KiB constant block with 16 bytes to
// spare (the renderer sizes constant blocks in 16 bits).
inline constexpr uint32_t kPhosphorSampleRegisters = 4089;
inline constexpr uint32_t kPhosphorRunFloats = kPhosphorSampleRegisters * 4;

// The description of one of the programs PhosphorDecay … PhosphorComposite.
CustomShaderDesc phosphorProgramDesc(CustomProgram program);

} // namespace qz
