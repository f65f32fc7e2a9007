// The toolkit's texture entry points on the calling thread's vector-graphics context, for widgets and
// image code that hold neither the context nor the renderer. Application thread only.
#pragma once

#include "jx/Geometry.h"

#include <cstdint>

namespace qz {

struct TextureExtent {
    int32_t width;
    int32_t height;
};

// A texture of the given size, format (0 alpha, 1 RGBA, 2 and 3 two bytes a pixel) and sampler flags,
// with initial pixels or none. 0xFFFF when the thread has no context or the table is full.
uint16_t createTexture(uint16_t width, uint16_t height, const void* pixels, uint32_t format, uint32_t flags);
// The same from an int pair (width first); 0xFFFF for a side outside 1..65535.
uint16_t createTextureV(jx::Vec2T<int32_t> size, const void* pixels, uint32_t format, uint32_t flags);
// Nothing for 0xFFFF or on a thread without a context.
void releaseTexture(uint16_t handle);
// {0, 0} for 0xFFFF, a dead handle, or no context.
TextureExtent textureSize(uint16_t handle);
inline bool isTextureHandleValid(uint16_t handle) {
    return handle != 0xFFFF;
}
// Uploads a region of pixels in the texture's format; false when nothing was uploaded.
bool updateTexture(uint16_t handle, int32_t x, int32_t y, int32_t width, int32_t height, const void* pixels);

} // namespace qz
