// Without Direct3D there is no device; tests hand the renderer a recording device instead.
#include "qz/graphics/gpu/RendererDX11.h"

namespace qz {

std::unique_ptr<gpu::GpuDeviceI> createD3D11Device(bool) {
    return nullptr;
}

} // namespace qz
