// The bump arena from which the stroker's concave fills feed their polygon tessellator.
#pragma once

#include <cstdint>

namespace pmw {

// A TessellatorMemory allocate callback; user is the Stroker whose arena, arenaSize and arenaUsed
// fields describe the block. Hands out 16-byte-aligned pieces by bumping arenaUsed; answers null
// when the piece does not fit (or there is no arena). Memory is not cleared and never given back
// singly: the next concave fill resets arenaUsed.
void* arenaAllocate(void* user, uint32_t size);

} // namespace pmw
