// The registry of custom GPU programs. A widget library registers each program it brings under an id of its
// own choosing, with the description the Direct3D renderer compiles (text, entries, textures, blend, target
// kind); the CPU reference renderer finds its twin of the program under the same id. The renderers
// themselves list no program. Registrations last for the process; any thread.
#pragma once

#include "qz/graphics/render/RendererI.h"

#include <vector>

namespace qz {

// The reference renderer's CPU implementation of a program, defined where that renderer lives.
struct CustomProgramTwin;

// Registers `desc` under desc.program. Registering the same description again succeeds; false for id 0,
// a description without text or entries, or an id another description holds.
bool registerCustomProgram(const CustomShaderDesc& desc);
// The registered description (a copy), or one without text (which no renderer compiles) for an unknown id.
CustomShaderDesc registeredCustomProgram(CustomProgram id);
// The registered ids in ascending order.
std::vector<CustomProgram> registeredCustomPrograms();

// Attaches the reference renderer's twin to `id` (registered or not yet); false for id 0, a null twin, or an
// id that holds another twin.
bool registerCustomProgramTwin(CustomProgram id, const CustomProgramTwin* twin);
// Null where no twin is registered.
const CustomProgramTwin* customProgramTwin(CustomProgram id);

} // namespace qz
