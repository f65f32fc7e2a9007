// The toolkit's free functions that reach the renderer (offscreen targets, custom shaders, GPU buffers and
// compute shaders) without holding it. Each call forwards to the toolkit context's renderer; without one (a
// headless toolkit) each fails or does nothing. Application thread only.
#pragma once

#include "qz/graphics/render/RendererI.h"

#include <cstddef>
#include <cstdint>

namespace qz {

uint16_t createRenderTarget(const RenderTargetDesc* desc);
bool destroyRenderTarget(uint16_t handle);
uint16_t createCustomShader(const CustomShaderDesc* desc);
bool destroyCustomShader(uint16_t handle);
void runCustomShader(const CustomShaderRun* run);
// 0xFFFF: GPU buffers are not available.
uint16_t createGpuBuffer(uint32_t bytes);
void destroyGpuBuffer(uint16_t handle);
// 0xFFFF: compute shaders are not available.
uint16_t createComputeShader(const ComputeShaderDesc* desc);
void destroyComputeShader(uint16_t handle);
void dispatchComputeShader(const ComputeDispatch* dispatch);

} // namespace qz
