// Forwarders to the toolkit context's renderer.
#include "qz/graphics/gpu/RendererCalls.h"

#include "qz/core/ToolkitContext.h"

namespace qz {

// Without a renderer (a toolkit started headless) each call fails or does nothing.
uint16_t createRenderTarget(const RenderTargetDesc* desc) {
    // The renderer is looked up on each call and no pointer is kept here, so a lookup that starts
    // to give null is noticed by the very next call.
    RendererI* r = renderer();
    return r ? r->createRenderTarget(desc) : 0xFFFF;
}
bool destroyRenderTarget(uint16_t handle) {
    RendererI* r = renderer();
    // A missing renderer gives the same false as a destroy the renderer refused, so callers can't
    // tell the two apart.
    return r && r->destroyRenderTarget(handle);
}
uint16_t createCustomShader(const CustomShaderDesc* desc) {
    RendererI* r = renderer();
    return r ? r->createCustomShader(desc) : 0xFFFF;
}
bool destroyCustomShader(uint16_t handle) {
    RendererI* r = renderer();
    return r && r->destroyCustomShader(handle);
}
void runCustomShader(const CustomShaderRun* run) {
    // Nothing is returned, so the caller gets no sign when the run is skipped for want of a
    // renderer.
    if (RendererI* r = renderer()) r->runCustomShader(run);
}
uint16_t createGpuBuffer(uint32_t bytes) {
    RendererI* r = renderer();
    // The fallback is the value the header names for unavailable GPU buffers, so one check covers
    // both cases.
    return r ? r->createGpuBuffer(bytes) : 0xFFFF;
}
void destroyGpuBuffer(uint16_t handle) {
    if (RendererI* r = renderer()) r->destroyGpuBuffer(handle);
}
uint16_t createComputeShader(const ComputeShaderDesc* desc) {
    RendererI* r = renderer();
    return r ? r->createComputeShader(desc) : 0xFFFF;
}
void destroyComputeShader(uint16_t handle) {
    if (RendererI* r = renderer()) r->destroyComputeShader(handle);
}
void dispatchComputeShader(const ComputeDispatch* dispatch) {
    if (RendererI* r = renderer()) r->dispatchComputeShader(dispatch);
}

} // namespace qz
