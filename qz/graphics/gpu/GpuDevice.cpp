// Pixel format sizes of the device layer.
#include "qz/graphics/gpu/GpuDevice.h"

namespace qz::gpu {

uint32_t bytesPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormat::Alpha8:
    case PixelFormat::R8:
        return 1;
    case PixelFormat::RG8:
        return 2;
    case PixelFormat::RGBA16F:
        return 8;
    default:
        return 4;
    }
}

} // namespace qz::gpu
