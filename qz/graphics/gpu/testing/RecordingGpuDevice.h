// qz::gpu::RecordingGpuDevice: a GPU device that draws nothing and records every call, with the objects
// it handed out, the bytes last written to each buffer and a way to make the next creation or present
// fail. Native tests run the renderer's logic over it.
#pragma once

#include "qz/graphics/gpu/GpuDevice.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qz::gpu {

// The operations a call can be recorded as. Count must stay last: it is the length of the counts
// array, which is indexed by the operation's value, so a new operation goes before it.
enum class Op : uint8_t {
    CreateTexture,
    UpdateTexture,
    CreateBuffer,
    WriteBuffer,
    CreateProgram,
    CreateBlendState,
    CreateSampler,
    Release,
    CreateSwapChain,
    ResizeSwapChain,
    Present,
    BindTarget,
    ClearTarget,
    SetViewport,
    SetScissor,
    SetRasterizer,
    SetProgram,
    SetBlendState,
    SetSampler,
    SetTextures,
    SetVertexStreams,
    SetIndexBuffer,
    SetConstants,
    SetTopology,
    DrawIndexed,
    Draw,
    SaveState,
    RestoreState,
    ReadTexture,
    Recreate,
    CreateDepthStencil,
    ClearStencil,
    SetStencil,
    SetVertexTextures,
    Count
};

// One recorded call. What values holds is set by the method that records it; entries it does not
// use are 0, and flags are stored as 0 or 1.
struct Call {
    Op op;
    Handle handle = kNone; // the object the call names (created, bound, drawn with)
    int64_t values[4] = {};
};

// Stands in for a real device behind GpuDeviceI. The renderer owns it, so a test keeps a plain
// pointer to it, taken before handing it over, and may use that only while the renderer lives.
class RecordingGpuDevice final : public GpuDeviceI {
public:
    enum class Kind : uint8_t { Texture, Buffer, Program, Blend, Sampler, SwapChain, DepthStencil };
    // One record serves all the kinds: kind tells which of the fields were filled in, and the
    // others keep their defaults.
    struct Object {
        Kind kind = Kind::Texture;
        // Cleared by release; the rest of the record is kept.
        bool live = true;
        TextureDesc texture;
        BufferKind bufferKind = BufferKind::Vertex;
        uint32_t bytes = 0;           // buffers
        std::vector<uint8_t> written; // buffers: the last write
        std::string vertexEntry, pixelEntry, vertexTarget, pixelTarget;
        bool vertexInput = false;
        BlendDesc blend;
        SamplerDesc sampler;
        void* window = nullptr;
        bool composition = false;      // swap chains: asked for one
        int32_t width = 0, height = 0; // depth-stencil surfaces
    };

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
    // values[0]: the depth-stencil surface.
    void bindTarget(Handle target, Handle depthStencil) override {
        record(Op::BindTarget, target, depthStencil);
    }
    void clearTarget(Handle target, const float rgba[4]) override;
    void clearStencil(Handle depthStencil, uint8_t value) override {
        record(Op::ClearStencil, depthStencil, value);
    }
    // values: mode, reference.
    void setStencil(StencilMode mode, uint8_t reference) override {
        record(Op::SetStencil, kNone, int64_t(mode), reference);
    }
    void setViewport(float x, float y, float width, float height) override;
    void setScissor(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void setRasterizer() override { record(Op::SetRasterizer); }
    void setProgram(Handle program) override { record(Op::SetProgram, program); }
    void setBlendState(Handle state) override { record(Op::SetBlendState, state); }
    void setSampler(Handle sampler) override { record(Op::SetSampler, sampler); }
    void setTextures(const Handle* textures, uint32_t count) override;
    void setVertexTextures(const Handle* textures, uint32_t count) override;
    void setVertexStreams(Handle positions, Handle colors, Handle uvs, uint32_t firstVertex) override;
    void setIndexBuffer(Handle indices, uint32_t firstIndex, bool wide) override;
    void setConstants(Handle vertexConstants, Handle pixelConstants) override;
    // values[0] is 1 for a strip and 0 for a list.
    void setTopology(bool strip) override { record(Op::SetTopology, kNone, strip); }
    void drawIndexed(uint32_t indexCount) override { record(Op::DrawIndexed, kNone, indexCount); }
    void draw(uint32_t vertexCount) override { record(Op::Draw, kNone, vertexCount); }
    void saveState() override { record(Op::SaveState); }
    void restoreState() override { record(Op::RestoreState); }
    bool readTexture(Handle texture, uint8_t* rgba, uint32_t width, uint32_t height) override;
    bool recreate() override;
    // Text is kept apart from the calls and has no Op, so clearCalls leaves it; a test that wants
    // one message looks at the last entry or counts them all.
    void debugOutput(const char* text) override { output.push_back(text); }

    // Calls of one kind, in order.
    std::vector<Call> callsOf(Op op) const;
    // Reads a running total, where callsOf walks and copies the list. Both start again at
    // clearCalls.
    uint32_t count(Op op) const { return counts[size_t(op)]; }
    void clearCalls();
    const Object* object(Handle handle) const;
    uint32_t liveObjects(Kind kind) const;

    // The calls in the order they were made, across all operations; tests that check order walk
    // this rather than callsOf.
    std::vector<Call> calls;
    uint32_t counts[size_t(Op::Count)] = {};
    // Live and released objects by handle. Go through object() to see live ones only.
    std::unordered_map<Handle, Object> objects;
    std::vector<std::string> output;
    // Makes the next creation of any kind answer kNone, then switches itself off, so set it right
    // before the call that should fail.
    bool failNextCreation = false;
    PresentStatus nextPresent; // answered once, then Ok again
    // What resizeSwapChain answers, for this and each later resize.
    uint32_t nextResizeCode = 0;
    // What recreate answers; the call is recorded either way.
    bool recreateSucceeds = true;

private:
    Handle add(Object object);
    void record(Op op, Handle handle = kNone, int64_t a = 0, int64_t b = 0, int64_t c = 0, int64_t d = 0);
    // Starts at 1, so no object is given handle 0.
    Handle next_ = 1;
};

} // namespace qz::gpu
