// What the font code uses of the toolkit runtime: the one font registry and the request for more frames.
// The runtime owns both; until it provides them these bodies stand in (the registry is a process-wide
// static, and frame requests are only counted).
#pragma once

#include <cstdint>

namespace qz {

class FontRegistry;

FontRegistry& fontRegistry();
// Raises the number of frames still to render so that a finished glyph gets painted.
void requestExtraFrames(uint32_t n);
// Frames requested so far through requestExtraFrames (the stand-in's record).
uint64_t requestedExtraFrames();

} // namespace qz
