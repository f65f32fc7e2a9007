// qz::gpu::GpuDeviceI: the thin device layer under qz::RendererDX11. It creates and binds GPU objects
// addressed by 32-bit handles (0 none) and draws; the renderer keeps every decision (shader sets, state
// caching, constants, layer order, blur passes) above it. The Direct3D 11 device implements it on
// Windows; a recording device stands in for it in native tests. Application thread only.
#pragma once

#include <cstdint>

namespace qz::gpu {

using Handle = uint32_t;
inline constexpr Handle kNone = 0;

// RGBA16F: four 16-bit floats, blendable and not clamped at 1 (accumulating targets).
enum class PixelFormat : uint8_t { Alpha8, R8, RG8, RGBA8, RGBA16F };

uint32_t bytesPerPixel(PixelFormat format);

struct TextureDesc {
    uint16_t width = 0;
    uint16_t height = 0;
    PixelFormat format = PixelFormat::RGBA8;
    bool renderTarget = false; // also bindable as a drawing target
};

struct TextureBox {
    uint32_t left, top, right, bottom;
};

enum class BufferKind : uint8_t { Vertex, Index, Constant };

// A vertex and a pixel program compiled from shader text. With vertexInput the vertex program reads the
// three streams (position, colour, texture coordinate); without it vertices come from the vertex index.
struct ProgramDesc {
    const char* source = nullptr;
    uint64_t length = 0;
    const char* vertexEntry = nullptr;
    const char* pixelEntry = nullptr;
    const char* vertexTarget = "vs_4_0";
    const char* pixelTarget = "ps_4_0";
    bool vertexInput = true;
};

// Factors in the toolkit's numbering (0 zero, 1 one, 2 source colour ... 10 source alpha saturated; other
// values mean one): source colour, destination colour, source alpha, destination alpha.
struct BlendDesc {
    uint8_t factors[4] = {6, 7, 1, 7};
    bool enabled = true;
    bool writesColor = true;
};

// Key bits: 0 point filtering, 1 linear without mip blending (else linear with it), 2 clamp U, 3 clamp V;
// W clamps only with clampW.
struct SamplerDesc {
    uint8_t key = 0;
    bool clampW = false;
};

// Off: no stencil test. Write: every covered pixel's stencil becomes the reference, colour untouched by
// the blend state's choice. Equal / NotEqual: pixels are drawn only where the stencil is (is not) the
// reference; the stencil is kept.
enum class StencilMode : uint8_t { Off, Write, Equal, NotEqual };

enum class PresentResult : uint8_t { Ok, DeviceLost, Failed };

struct PresentStatus {
    PresentResult result = PresentResult::Ok;
    uint32_t code = 0;   // the platform's result code
    uint32_t reason = 0; // why the device went away, when it did
};

class GpuDeviceI {
public:
    virtual ~GpuDeviceI() = default;

    // Objects. Creation answers kNone on failure; release takes any handle of this device.
    virtual Handle createTexture(const TextureDesc& desc, const void* pixels, uint32_t rowPitch) = 0;
    // Whole texture when box is null.
    virtual bool updateTexture(Handle texture, const TextureBox* box, const void* pixels,
                               uint32_t rowPitch) = 0;
    virtual Handle createBuffer(BufferKind kind, uint32_t bytes) = 0;
    // Replaces the buffer's first `bytes` (discarding the old content); false when the map failed.
    virtual bool writeBuffer(Handle buffer, const void* data, uint32_t bytes) = 0;
    virtual Handle createProgram(const ProgramDesc& desc) = 0;
    virtual Handle createBlendState(const BlendDesc& desc) = 0;
    virtual Handle createSampler(const SamplerDesc& desc) = 0;
    // A depth-stencil surface (24-bit depth, 8-bit stencil) to draw a target of this size with; a side of
    // 0 becomes 1.
    virtual Handle createDepthStencil(int32_t width, int32_t height) = 0;
    virtual void release(Handle object) = 0;

    // A window's swap chain: with composition a flip chain of two buffers of the given size (0 becomes 1)
    // shown through a composition visual when the platform offers it, else (and without composition) a
    // discard chain of one buffer over the window's client area.
    virtual Handle createSwapChain(void* window, int32_t width, int32_t height, bool composition) = 0;
    // The platform's result code; 0 on success.
    virtual uint32_t resizeSwapChain(Handle chain, int32_t width, int32_t height) = 0;
    virtual PresentStatus present(Handle chain, uint32_t syncInterval) = 0;

    // Drawing. bindTarget takes a render-target texture or a swap chain (kNone unbinds) and the
    // depth-stencil surface to draw it with (kNone: none, so stencil tests pass).
    virtual void bindTarget(Handle target, Handle depthStencil) = 0;
    virtual void clearTarget(Handle target, const float rgba[4]) = 0;
    virtual void clearStencil(Handle depthStencil, uint8_t value) = 0;
    virtual void setStencil(StencilMode mode, uint8_t reference) = 0;
    virtual void setViewport(float x, float y, float width, float height) = 0;
    virtual void setScissor(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void setRasterizer() = 0; // solid, no culling, scissor on
    virtual void setProgram(Handle program) = 0;
    virtual void setBlendState(Handle state) = 0;
    virtual void setSampler(Handle sampler) = 0; // pixel slot 0
    // Pixel slots 0 .. count-1; kNone entries unbind their slot.
    virtual void setTextures(const Handle* textures, uint32_t count) = 0;
    // The same views for the vertex stage (custom programs that read per-vertex data from textures).
    virtual void setVertexTextures(const Handle* textures, uint32_t count) = 0;
    virtual void setVertexStreams(Handle positions, Handle colors, Handle uvs, uint32_t firstVertex) = 0;
    // 16-bit indices, or 32-bit ones when wide.
    virtual void setIndexBuffer(Handle indices, uint32_t firstIndex, bool wide) = 0;
    virtual void setConstants(Handle vertexConstants, Handle pixelConstants) = 0;
    virtual void setTopology(bool strip) = 0;
    virtual void drawIndexed(uint32_t indexCount) = 0;
    virtual void draw(uint32_t vertexCount) = 0;
    // Keeps and puts back the bound targets, viewports, scissors, shaders, states, buffers and slot 0.
    virtual void saveState() = 0;
    virtual void restoreState() = 0;

    // Copies an RGBA texture (or a swap chain's back buffer) into tightly packed rows; false when it
    // cannot be read.
    virtual bool readTexture(Handle texture, uint8_t* rgba, uint32_t width, uint32_t height) = 0;

    // After the device was lost: a new device with every live object made again under its old handle
    // (textures empty, swap chains for their windows). False when no device could be made.
    virtual bool recreate() = 0;
    // Writes a line to the debugger's output.
    virtual void debugOutput(const char* text) = 0;
};

} // namespace qz::gpu
