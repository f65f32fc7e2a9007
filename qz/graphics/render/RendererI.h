// The renderer interfaces: qz::RendererI (textures, frame batches, offscreen render targets, custom
// shaders, GPU buffers) and qz::RendererViewportI (one swap chain per native window), with the records
// their operations take. The toolkit reaches its one renderer through them; application thread only.
#pragma once

#include "qz/graphics/render/Context.h"

#include <cstdint>

namespace qz {

class DrawList;
class Viewport;
struct BitmapData;

// The target kind of four 16-bit floats: blendable, not clamped at 1.
inline constexpr int32_t kFloatTargetKind = 5;

// An offscreen target. Kinds: 0 one channel, 3 two channels, 5 four 16-bit floats, others 8-bit RGBA.
struct RenderTargetDesc {
    uint16_t width = 0;
    uint16_t height = 0;
    int32_t kind = 1;
    bool wantStencil = false;
    int32_t textureFlags = 0;
};

// A custom program's id, chosen by the library that brings the program and registered with the renderers
// (CustomPrograms.h); a renderer without a shader compiler (the CPU reference renderer) runs the program's
// twin registered under it in place of the shader text. 0 names no program.
using CustomProgram = uint16_t;
inline constexpr CustomProgram kNoCustomProgram = 0;

// How a custom shader's output meets its target.
enum CustomBlend : uint8_t {
    kCustomBlendReplace = 0,
    kCustomBlendAdd = 2,      // ONE / ONE
    kCustomBlendMultiply = 3, // ZERO / SRC_ALPHA: the target scaled by the output's alpha
};

// Vertex and pixel programs compiled from shader text at run time.
struct CustomShaderDesc {
    const char* source = nullptr;
    uint64_t sourceLength = 0;
    const char* vertexEntry = nullptr;
    const char* pixelEntry = nullptr;
    uint8_t textureCount = 0;
    uint16_t constantBytes = 0;
    uint8_t premultipliedBlend = 0; // ONE / INV_SRC_ALPHA; wins over blendMode
    uint8_t blendMode = kCustomBlendReplace;
    int32_t targetKind = 1; // the kind of the targets it draws into
    // The vertex stage reads per-vertex data (the trace samples): its textures are bound to that stage too.
    uint8_t bufferVertex = 0;
    CustomProgram program = kNoCustomProgram;
};

// One draw with a custom shader; vertices come from the vertex index (no vertex buffer).
struct CustomShaderRun {
    uint16_t shader = 0xFFFF;
    uint16_t target = 0xFFFF;           // 0 or 0xFFFF: the target bound now
    const uint16_t* textures = nullptr; // context texture handles; 0xFFFF entries stay unbound
    uint8_t textureCount = 0;
    const void* constants = nullptr;
    uint16_t constantBytes = 0;
    uint8_t topology = 0; // 1 triangle strip, else triangle list
    uint32_t vertexCount = 0;
    uint32_t clearColor = 0; // 0: no clear
};

struct ComputeShaderDesc {
    const char* source = nullptr;
    uint64_t sourceLength = 0;
    const char* entry = nullptr; // "cs_main"
    uint8_t textureCount = 0;
    uint8_t bufferCount = 0;
};

struct ComputeDispatch {
    uint16_t shader = 0xFFFF;
    const uint16_t* textures = nullptr;
    uint8_t textureCount = 0;
    const uint16_t* buffers = nullptr;
    uint8_t bufferCount = 0;
    uint32_t groupsX = 0, groupsY = 0, groupsZ = 0;
};

struct RenderTargetSize {
    int32_t width;
    int32_t height;
};

class RendererI {
public:
    virtual ~RendererI() = default;
    virtual void renderViewport(Viewport* viewport) = 0;
    // Resets the per-frame counters of the calling thread's context.
    virtual void endFrame() = 0;
    // Bit 0x4: offscreen layers.
    virtual uint32_t capabilities() = 0;
    // The name the platform reports for the renderer ("DX11"); null for a renderer without one.
    virtual const char* name() const { return nullptr; }
    virtual bool readViewport(Viewport* viewport, BitmapData* bitmap) = 0;
    // The texture operations the context calls back (null object on failure).
    virtual void* createTexture(const pmw::ContextTexture* texture, const void* pixels) = 0;
    virtual bool deleteTexture(void* object) = 0;
    virtual bool updateTexture(const pmw::ContextTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h,
                               int32_t rowPitch, const void* pixels) = 0;
    virtual int32_t maxTextureSize() = 0;
    virtual void renderBatches(pmw::Context* context) = 0;
    virtual void releaseBuffers(pmw::Context* context) = 0;
    // 0 when the renderer keeps no geometry.
    virtual uintptr_t createRetainedGeometry(const pmw::RetainedGeometryDesc* desc) = 0;
    virtual void releaseRetainedGeometry(uintptr_t handle) = 0;
    // Targets: 1-based handles, 0xFFFF on failure.
    virtual uint16_t createRenderTarget(const RenderTargetDesc* desc) = 0;
    virtual bool destroyRenderTarget(uint16_t handle) = 0;
    virtual bool resizeRenderTarget(uint16_t handle, uint16_t width, uint16_t height) = 0;
    virtual RenderTargetSize renderTargetSize(uint16_t handle) = 0;
    virtual uint16_t renderTargetTexture(uint16_t handle) = 0;
    virtual bool isTargetFlipped() = 0;
    virtual void renderToTarget(DrawList* list, uint16_t handle, RenderTargetSize size, float pixelRatio,
                                uint32_t clearColor) = 0;
    virtual uint16_t createCustomShader(const CustomShaderDesc* desc) = 0;
    virtual bool destroyCustomShader(uint16_t handle) = 0;
    virtual void runCustomShader(const CustomShaderRun* run) = 0;
    virtual uint16_t createGpuBuffer(uint32_t bytes) = 0;
    virtual bool destroyGpuBuffer(uint16_t handle) = 0;
    virtual void writeGpuBuffer(uint16_t handle, const float* data, uint32_t size, uint32_t offset) = 0;
    virtual uint16_t createComputeShader(const ComputeShaderDesc* desc) = 0;
    virtual bool destroyComputeShader(uint16_t handle) = 0;
    virtual void dispatchComputeShader(const ComputeDispatch* dispatch) = 0;
};

// A renderer without render targets, custom shaders, GPU buffers or compute shaders: each of those
// operations fails or does nothing, as the interface's callers expect of such a renderer. Test and reference
// renderers start from it and override what they do have.
class RendererWithoutGpuExtras : public RendererI {
public:
    uint16_t createRenderTarget(const RenderTargetDesc*) override { return 0xFFFF; }
    bool destroyRenderTarget(uint16_t) override { return false; }
    bool resizeRenderTarget(uint16_t, uint16_t, uint16_t) override { return false; }
    RenderTargetSize renderTargetSize(uint16_t) override { return {0, 0}; }
    uint16_t renderTargetTexture(uint16_t) override { return 0xFFFF; }
    bool isTargetFlipped() override { return false; }
    void renderToTarget(DrawList*, uint16_t, RenderTargetSize, float, uint32_t) override {}
    uint16_t createCustomShader(const CustomShaderDesc*) override { return 0xFFFF; }
    bool destroyCustomShader(uint16_t) override { return false; }
    void runCustomShader(const CustomShaderRun*) override {}
    uint16_t createGpuBuffer(uint32_t) override { return 0xFFFF; }
    bool destroyGpuBuffer(uint16_t) override { return false; }
    void writeGpuBuffer(uint16_t, const float*, uint32_t, uint32_t) override {}
    uint16_t createComputeShader(const ComputeShaderDesc*) override { return 0xFFFF; }
    bool destroyComputeShader(uint16_t) override { return false; }
    void dispatchComputeShader(const ComputeDispatch*) override {}
};

class RendererViewportI {
public:
    virtual ~RendererViewportI() = default;
    virtual void createSwapChain(Viewport* viewport) = 0;
    virtual void releaseSwapChain(Viewport* viewport) = 0;
    virtual void platformSetWindowSize(Viewport* viewport, int32_t width, int32_t height) = 0;
    virtual void renderViewportTarget(Viewport* viewport) = 0;
    virtual void present(Viewport* viewport, uint8_t vsync) = 0;
};

// The context callback table that forwards to a renderer's texture, render, release and retained-geometry
// operations, with the renderer as user data.
pmw::RendererCallbacks rendererCallbacks(RendererI* renderer);

} // namespace qz
