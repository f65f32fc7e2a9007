// The calling thread's context texture generation, which changes when the renderer loses its device
// and the textures with it; 0 on a thread without a context.
#pragma once

#include "qz/graphics/render/Context.h"

#include <cstdint>

namespace qz {

inline uint32_t currentTextureGeneration() {
    const pmw::Context* context = pmw::Context::current();
    return context ? context->textureGeneration : 0;
}

} // namespace qz
