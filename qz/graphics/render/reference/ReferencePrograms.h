// The CPU twins of the custom GPU programs: what each program's pixel stage computes, per target pixel in
// float, for the reference renderer to run in place of the shader text. Each twin reads its textures as
// the program does (its own filtering and wrapping), so a Direct3D read-back can be compared with it.
#pragma once

#include "qz/graphics/render/RendererI.h"
#include "qz/graphics/render/reference/ReferenceRenderer.h"

#include <cstdint>

namespace qz::reference {

struct ProgramInputs {
    const FloatImage* textures[4] = {}; // null where the run bound nothing
    const uint8_t* constants = nullptr;  // the run's uniform bytes
    uint32_t constantBytes = 0;
};

bool hasProgramTwin(CustomProgram program);

// Runs `program` over every pixel of `target` and meets the result with the target's content by the blend
// mode; kinds other than 5 (16-bit float) keep their values within 0 … 1. False for a program without a
// twin or inputs it cannot read (then the target is untouched).
bool runProgramTwin(CustomProgram program, const ProgramInputs& in, uint8_t blendMode, int32_t targetKind,
                    FloatImage& target);

// The spectrogram's post program at one pixel centre (u, v) of its target.
Rgba spectrogramPostPixel(const ProgramInputs& in, float u, float v);

} // namespace qz::reference
