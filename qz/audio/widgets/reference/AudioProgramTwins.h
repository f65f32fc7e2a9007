// The CPU twins of the audio widgets' custom programs, for the reference renderer. Only tests and tools link
// them; those that draw the visualizers with the reference renderer register the twins first.
#pragma once

#include "qz/graphics/render/reference/ReferencePrograms.h"

#include <cstdint>

namespace qz::reference {

// Registers the twin of every audio program under the program's id; again is harmless. False when another
// twin holds one of the ids.
bool registerAudioProgramTwins();

// The spectrogram's post program at one pixel centre (u, v) of its target.
Rgba spectrogramPostPixel(const ProgramInputs& in, float u, float v);

// The phosphor programs' pixel stages; null for programs that are not per pixel or lack a texture they read.
PixelTwin phosphorPixelTwin(CustomProgram program, const ProgramInputs& in);
// The beam segments of a trace run added into `target` (unclamped; the caller clamps for 8-bit kinds).
void phosphorTraceTwin(bool xy, const ProgramInputs& in, FloatImage& target);

} // namespace qz::reference
