// Forwarders to the toolkit context's renderer and backend.
#include "qz/graphics/gpu/RendererCalls.h"

#include "jx/ImmutableString.h"
#include "qz/core/ToolkitContext.h"
#include "qz/platform/BackendI.h"

#include <cstdarg>
#include <string>

namespace qz {

uint16_t createRenderTarget(const RenderTargetDesc* desc) { return renderer()->createRenderTarget(desc); }
bool destroyRenderTarget(uint16_t handle) { return renderer()->destroyRenderTarget(handle); }
uint16_t createCustomShader(const CustomShaderDesc* desc) { return renderer()->createCustomShader(desc); }
bool destroyCustomShader(uint16_t handle) { return renderer()->destroyCustomShader(handle); }
void runCustomShader(const CustomShaderRun* run) { renderer()->runCustomShader(run); }
uint16_t createGpuBuffer(uint32_t bytes) { return renderer()->createGpuBuffer(bytes); }
void destroyGpuBuffer(uint16_t handle) { renderer()->destroyGpuBuffer(handle); }
uint16_t createComputeShader(const ComputeShaderDesc* desc) { return renderer()->createComputeShader(desc); }
void destroyComputeShader(uint16_t handle) { renderer()->destroyComputeShader(handle); }
void dispatchComputeShader(const ComputeDispatch* dispatch) { renderer()->dispatchComputeShader(dispatch); }

void platformDebugPrint(const char* text) {
    BackendI* backend = toolkitContext()->backend;
    if (backend && text) backend->writeText(text);
}

void platformDebugPrint(const char* text, size_t length) {
    if (!text) return;
    platformDebugPrint(std::string(text, length).c_str());
}

void platformDebugPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const jx::ImmutableString text = jx::ImmutableString::formatV(format, args);
    va_end(args);
    platformDebugPrint(text.c_str());
}

} // namespace qz
