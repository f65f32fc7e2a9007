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
    uint32_t vertexCount = 0; // the run's vertices (the trace programs draw 6 per segment)
};

bool hasProgramTwin(CustomProgram program);

// Runs `program` over every pixel of `target` and meets the result with the target's content by the blend
// mode; kinds other than 5 (16-bit float) keep their values within 0 … 1. False for a program without a
// twin or inputs it cannot read (then the target is untouched).
bool runProgramTwin(CustomProgram program, const ProgramInputs& in, uint8_t blendMode, int32_t targetKind,
                    FloatImage& target);

// The spectrogram's post program at one pixel centre (u, v) of its target.
Rgba spectrogramPostPixel(const ProgramInputs& in, float u, float v);

// The phosphor programs' pixel stages at the centre of target pixel (x, y) of a width x height target
// (row 0 at the top); null for programs that are not per pixel or lack a texture they read.
using PixelTwin = Rgba (*)(const ProgramInputs& in, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
PixelTwin phosphorPixelTwin(CustomProgram program, const ProgramInputs& in);
// The beam segments of a trace run added into `target` (unclamped; the caller clamps for 8-bit kinds).
void phosphorTraceTwin(bool xy, const ProgramInputs& in, FloatImage& target);

} // namespace qz::reference
