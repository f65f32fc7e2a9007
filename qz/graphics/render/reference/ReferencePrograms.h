// The CPU twins of the custom GPU programs: what a program's pixel stage computes, per target pixel in
// float, for the reference renderer to run in place of the shader text. Each twin reads its textures as
// the program does (its own filtering and wrapping), so a Direct3D read-back can be compared with it. The
// library that brings a program registers its twin under the program's id (CustomPrograms.h).
#pragma once

#include "qz/graphics/render/CustomPrograms.h"
#include "qz/graphics/render/RendererI.h"
#include "qz/graphics/render/reference/ReferenceRenderer.h"

#include <cstdint>

namespace qz::reference {

struct ProgramInputs {
    const FloatImage* textures[4] = {}; // null where the run bound nothing
    const uint8_t* constants = nullptr; // the run's uniform bytes
    uint32_t constantBytes = 0;
    uint32_t vertexCount = 0; // the run's vertices (the trace programs draw 6 per segment)
};

// The program's pixel stage at the centre of target pixel (x, y) of a width x height target (row 0 at the
// top).
using PixelTwin = Rgba (*)(const ProgramInputs& in, uint32_t x, uint32_t y, uint32_t width, uint32_t height);

// True when a twin is registered under `program`.
bool hasProgramTwin(CustomProgram program);

// Runs `program`'s twin over every pixel of `target` and meets the result with the target's content by the
// blend mode; kinds other than 5 (16-bit float) keep their values within 0 … 1. False for a program without
// a twin or inputs it cannot read (then the target is untouched).
bool runProgramTwin(CustomProgram program, const ProgramInputs& in, uint8_t blendMode, int32_t targetKind,
                    FloatImage& target);

} // namespace qz::reference

namespace qz {

// What the reference renderer runs for one custom program: either a pixel stage, met with the target by the
// run's blend mode, or a drawing of its own geometry.
struct CustomProgramTwin {
    // The pixel stage for a run's inputs; null where the run lacks an input the stage reads.
    reference::PixelTwin (*pixelStage)(const reference::ProgramInputs& in) = nullptr;
    // Adds the program's geometry (e.g. a trace's beam segments) into the target, unclamped.
    void (*draw)(const reference::ProgramInputs& in, reference::FloatImage& target) = nullptr;
};

} // namespace qz
