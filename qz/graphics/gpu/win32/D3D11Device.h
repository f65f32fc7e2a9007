// qz::gpu::D3D11Device: the GPU device over Direct3D 11 (hardware driver first, then WARP) with window
// swap chains over DXGI. Shader text is compiled once per process with D3DCompile from
// d3dcompiler_47.dll and the bytecode kept, so a device made again after a loss reuses it. Every object
// keeps what it was made from, so recreate() can make it again under the same handle.
#pragma once

#include "qz/graphics/gpu/GpuDevice.h"

#include <cstdint>
#include <memory>

namespace qz::gpu {

class D3D11Device final : public GpuDeviceI {
public:
    // Null when neither driver gives a device with a DXGI factory.
    static std::unique_ptr<D3D11Device> create(bool forceWarp);
    ~D3D11Device() override;

    bool isWarp() const;
    // The buffer count and swap effect of a swap chain and whether composition shows it; false for any
    // other handle.
    bool describeSwapChain(Handle chain, uint32_t& buffers, bool& discard, bool& composed) const;
    // The next present answers this result (a test's way to lose the device) instead of presenting.
    void failNextPresent(uint32_t result);
    // Milliseconds spent compiling shader text in this process so far.
    static double compileMilliseconds();

    Handle createTexture(const TextureDesc& desc, const void* pixels, uint32_t rowPitch) override;
    bool updateTexture(Handle texture, const TextureBox* box, const void* pixels, uint32_t rowPitch) override;
    Handle createBuffer(BufferKind kind, uint32_t bytes) override;
    bool writeBuffer(Handle buffer, const void* data, uint32_t bytes) override;
    Handle createProgram(const ProgramDesc& desc) override;
    Handle createBlendState(const BlendDesc& desc) override;
    Handle createSampler(const SamplerDesc& desc) override;
    Handle createDepthStencil(int32_t width, int32_t height) override;
    void release(Handle object) override;
    Handle createSwapChain(void* window, int32_t width, int32_t height, bool composition) override;
    uint32_t resizeSwapChain(Handle chain, int32_t width, int32_t height) override;
    PresentStatus present(Handle chain, uint32_t syncInterval) override;
    void bindTarget(Handle target, Handle depthStencil) override;
    void clearTarget(Handle target, const float rgba[4]) override;
    void clearStencil(Handle depthStencil, uint8_t value) override;
    void setStencil(StencilMode mode, uint8_t reference) override;
    void setViewport(float x, float y, float width, float height) override;
    void setScissor(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void setRasterizer() override;
    void setProgram(Handle program) override;
    void setBlendState(Handle state) override;
    void setSampler(Handle sampler) override;
    void setTextures(const Handle* textures, uint32_t count) override;
    void setVertexTextures(const Handle* textures, uint32_t count) override;
    void setVertexStreams(Handle positions, Handle colors, Handle uvs, uint32_t firstVertex) override;
    void setIndexBuffer(Handle indices, uint32_t firstIndex, bool wide) override;
    void setConstants(Handle vertexConstants, Handle pixelConstants) override;
    void setTopology(bool strip) override;
    void drawIndexed(uint32_t indexCount) override;
    void draw(uint32_t vertexCount) override;
    void saveState() override;
    void restoreState() override;
    bool readTexture(Handle texture, uint8_t* rgba, uint32_t width, uint32_t height) override;
    bool recreate() override;
    void debugOutput(const char* text) override;

    struct State;

private:
    D3D11Device();
    std::unique_ptr<State> state_;
};

} // namespace qz::gpu
