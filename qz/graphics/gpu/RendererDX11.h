// qz::RendererDX11: the toolkit's renderer. It answers qz::RendererI (textures, frame batches, offscreen
// targets, custom shaders) and qz::RendererViewportI (window swap chains), drawing through a
// gpu::GpuDeviceI: the Direct3D 11 device (hardware first, then WARP) made by createDevice, or a device
// handed in. It chooses the shader set, blend and sampler state, scissor and constants of every batch,
// applies masks through the stencil, keeps cached lists' geometry, draws offscreen layers with their
// backdrop and blur passes, and after a lost device makes everything again under the same handles.
// Application thread only.
#pragma once

#include "qz/graphics/gpu/GpuDevice.h"
#include "qz/graphics/gpu/PipelineKeys.h"
#include "qz/graphics/render/RenderTargetPool.h"
#include "qz/graphics/render/RendererI.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qz {

struct Viewport;

// The Direct3D 11 device, or null where there is none (any non-Windows build). forceWarp skips the
// hardware driver.
std::unique_ptr<gpu::GpuDeviceI> createD3D11Device(bool forceWarp);

class RendererDX11 final : public RendererI, public RendererViewportI {
public:
    // The object behind a context texture: the GPU texture and what it was made as.
    struct TextureObject {
        gpu::Handle texture = gpu::kNone;
        gpu::PixelFormat format = gpu::PixelFormat::RGBA8;
        uint16_t width = 0, height = 0;
    };

    RendererDX11();
    // Draws through `device` (tests hand in a recording device); createDevice then only makes the pipeline.
    explicit RendererDX11(std::unique_ptr<gpu::GpuDeviceI> device);
    ~RendererDX11() override;
    RendererDX11(const RendererDX11&) = delete;
    RendererDX11& operator=(const RendererDX11&) = delete;

    // The device (hardware, then WARP; WARP only with forceWarp) and its shader sets and fixed states.
    bool createDevice(bool forceWarp = false);
    // Whether renderers whose device is created from now on apply masks through a stencil (on unless
    // turned off): viewports, readViewport and targets asking for one get a depth-stencil surface.
    static void setStencilMasking(bool on);
    bool stencilMasking() const { return stencilMasking_; }
    gpu::GpuDeviceI* device() { return device_.get(); }
    // The pool whose layer entries name this renderer's targets (the toolkit's pool unless another is
    // given): it is connected to this renderer's target operations; a pool left behind is emptied.
    void setLayerPool(RenderTargetPool* pool);
    // The operations a RenderTargetPool creates its surfaces with.
    RenderTargetOps renderTargetOps();
    // The context the device-loss recovery tells to upload its textures again (besides the thread's).
    void watchContext(pmw::Context* context) { watched_ = context; }
    uint32_t deviceRecreations() const { return recreations_; }
    // The viewport's swap chain, kNone without one.
    gpu::Handle swapChainOf(const Viewport* viewport) const;

    // RendererI.
    void renderViewport(Viewport* viewport) override;
    void endFrame() override;
    uint32_t capabilities() override { return 7; }
    const char* name() const override { return "DX11"; }
    bool readViewport(Viewport* viewport, BitmapData* bitmap) override;
    void* createTexture(const pmw::ContextTexture* texture, const void* pixels) override;
    bool deleteTexture(void* object) override;
    bool updateTexture(const pmw::ContextTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h,
                       int32_t rowPitch, const void* pixels) override;
    int32_t maxTextureSize() override { return 16384; }
    void renderBatches(pmw::Context* context) override;
    void releaseBuffers(pmw::Context* context) override;
    // The joined meshes of a cached list, kept in GPU buffers; 0 for a description that is incomplete or
    // names a vertex it does not have.
    uintptr_t createRetainedGeometry(const pmw::RetainedGeometryDesc* desc) override;
    void releaseRetainedGeometry(uintptr_t handle) override;
    uint32_t retainedGeometryCount() const { return uint32_t(retained_.size()); }
    uint16_t createRenderTarget(const RenderTargetDesc* desc) override;
    bool destroyRenderTarget(uint16_t handle) override;
    bool resizeRenderTarget(uint16_t handle, uint16_t width, uint16_t height) override;
    RenderTargetSize renderTargetSize(uint16_t handle) override;
    uint16_t renderTargetTexture(uint16_t handle) override;
    bool isTargetFlipped() override { return false; }
    void renderToTarget(DrawList* list, uint16_t handle, RenderTargetSize size, float pixelRatio,
                        uint32_t clearColor) override;
    uint16_t createCustomShader(const CustomShaderDesc* desc) override;
    bool destroyCustomShader(uint16_t handle) override;
    void runCustomShader(const CustomShaderRun* run) override;
    // No GPU buffers: none is ever made, so no handle names one to destroy.
    uint16_t createGpuBuffer(uint32_t) override { return 0xFFFF; }
    bool destroyGpuBuffer(uint16_t) override { return false; }
    void writeGpuBuffer(uint16_t, const float*, uint32_t, uint32_t) override {}
    uint16_t createComputeShader(const ComputeShaderDesc*) override { return 0xFFFF; }
    bool destroyComputeShader(uint16_t) override { return true; }
    void dispatchComputeShader(const ComputeDispatch*) override {}

    // RendererViewportI.
    void createSwapChain(Viewport* viewport) override;
    void releaseSwapChain(Viewport* viewport) override;
    void platformSetWindowSize(Viewport* viewport, int32_t width, int32_t height) override;
    void renderViewportTarget(Viewport* viewport) override;
    void present(Viewport* viewport, uint8_t vsync) override;

    // Shader sets: group 0 plain, 1 alpha textures, 2 and 3 the same under a rounded clip. Set 7 draws
    // retained geometry.
    static constexpr uint32_t kGroups = 4, kSets = 8;
    gpu::Handle shaderSet(uint32_t group, uint32_t set) const { return sets_[group][set]; }

private:
    struct ViewportRecord {
        Viewport* viewport = nullptr; // whose target pointer names this record
        gpu::Handle chain = gpu::kNone;
        gpu::Handle depthStencil = gpu::kNone; // with stencil masking
        int32_t width = 0, height = 0;
    };
    struct Target {
        gpu::Handle texture = gpu::kNone;
        gpu::Handle depthStencil = gpu::kNone; // asked for, with stencil masking
        uint16_t width = 0, height = 0;
        int32_t kind = 1;
        int32_t flags = 166;
        uint16_t contextTexture = 0xFFFF;
        pmw::Context* context = nullptr;
        TextureObject* object = nullptr; // registered in the context, owned here
    };
    struct CustomShader {
        gpu::Handle program = gpu::kNone;
        gpu::Handle constants = gpu::kNone;
        uint16_t constantBytes = 0;
        uint8_t textureCount = 1;
        uint8_t premultiplied = 0;
        uint8_t blendMode = 0;
        uint8_t bufferVertex = 0;
    };
    // Retained geometry: its buffers and what they hold, to fill them again on a device made after a loss.
    struct RetainedGeometry {
        gpu::Handle positions = gpu::kNone, colors = gpu::kNone, indices = gpu::kNone;
        std::vector<float> positionData;
        std::vector<uint32_t> colorData, indexData;
    };
    // The binding renderBatches draws into and returns to after layers.
    struct Binding {
        gpu::Handle target = gpu::kNone;
        gpu::Handle depthStencil = gpu::kNone;
        float width = 0, height = 0;
        float projection[16] = {};
    };
    // What the renderer last set on the device.
    struct StateCache {
        gpu::Handle program = gpu::kNone;
        uint32_t blend = gpu::kNoBlendKey;
        int32_t sampler = -1;
        int32_t stencilMode = -1;
        int32_t stencilReference = -1;
        gpu::Handle texture = gpu::kNone;
        bool pipeline = false; // rasterizer, topology and constant buffers bound
        bool vertexDirty = true;
        bool pixelDirty = true;
    };

    bool createPipeline();
    void releasePipeline();
    void resetStateCache() { cache_ = StateCache(); }
    void bindDefaultPipeline(float width, float height);
    void bind(gpu::Handle target, gpu::Handle depthStencil, float width, float height,
              const float* projectionRows);
    void renderList(pmw::Context* context, uint16_t list, int32_t width, int32_t height, float ratio);

    // Batches.
    // The record as this renderer's: one another renderer made starts empty (its handles mean nothing here).
    pmw::RendererBufferRecord& ownRecord(pmw::RendererBufferRecord& record);
    void uploadGeometry(pmw::Context& context);
    void drawBatches(pmw::Context& context, uint32_t first, uint32_t end, uint32_t key);
    void drawBatch(pmw::Context& context, const pmw::DrawBatch& batch);
    void draw(pmw::Context& context, const pmw::DrawBatch& batch, uint32_t group, uint32_t set,
              gpu::Handle texture, bool extraStream);
    void drawRetained(pmw::Context& context, const pmw::DrawBatch& batch);
    // The group of the batch's set: its clip variant (with the clip's constants) when it has a rounded clip.
    uint32_t clipGroup(const pmw::Context& context, const pmw::DrawBatch& batch, uint32_t group,
                       uint32_t set);
    bool uploadRetained(RetainedGeometry& geometry);
    void setBlend(const uint32_t factors[4]);
    void setSamplerKey(uint8_t key);
    void setProgram(gpu::Handle program);
    void bindPipeline();
    void uploadConstants();
    // Masks: the stencil of the bound target holds the batch's mask group (written under the next
    // reference when it is not the group written last) and the batch is tested against it.
    void applyMask(pmw::Context& context, const pmw::DrawBatch& batch);
    void writeMaskGroup(pmw::Context& context, const pmw::DrawBatch& batch);
    void setStencil(gpu::StencilMode mode, uint8_t reference);
    void clearStencil(gpu::Handle depthStencil, uint8_t value);
    gpu::Handle createStencilSurface(int32_t width, int32_t height);
    void releaseStencilSurface(gpu::Handle& depthStencil);
    void drawLayers(pmw::Context& context);
    void drawLayer(pmw::Context& context, uint8_t index);
    void blurLayer(const pmw::LayerRecord& layer, uint16_t targetHandle);
    bool createBlurPipeline();

    // Targets.
    const Target* liveTarget(uint16_t handle) const;
    const CustomShader* liveShader(uint16_t handle) const;
    // The blend state of a custom shader: premultiplied over its blend mode, else replace.
    gpu::Handle customBlendState(const CustomShader& shader) const;
    gpu::Handle textureOf(pmw::Context& context, uint16_t handle);

    // Device loss.
    void recoverDevice();

    std::unique_ptr<gpu::GpuDeviceI> device_;
    gpu::Handle sets_[kGroups][kSets] = {};
    gpu::Handle samplers_[16] = {};
    std::unordered_map<uint32_t, gpu::Handle> blendStates_;
    gpu::Handle vertexConstants_ = gpu::kNone, pixelConstants_ = gpu::kNone;
    gpu::Handle defaultBlend_ = gpu::kNone, noWriteBlend_ = gpu::kNone;
    gpu::VertexConstants vertex_;
    gpu::PixelConstants pixel_;
    StateCache cache_;
    Binding binding_;
    float originX_ = 0, originY_ = 0; // layer origin during a backdrop pass
    bool backdropPass_ = false;
    bool stencilMasking_ = false;
    // Per depth-stencil surface: its clear value and the reference of the mask group written last (0
    // none since the clear). References run 1..254, so neither clear value (255 for viewports and
    // targets, 0 for layers) is ever one.
    struct StencilPlane {
        uint8_t clearValue = 255;
        uint8_t lastReference = 0;
    };
    std::unordered_map<gpu::Handle, StencilPlane> stencils_;
    // The mask group of the pass whose entries the bound stencil holds.
    int32_t maskFirst_ = -1;
    uint32_t maskCount_ = 0;
    uint8_t maskReference_ = 0;
    bool blurFailed_ = false;
    gpu::Handle blurProgram_ = gpu::kNone, blurConstants_ = gpu::kNone, blurSampler_ = gpu::kNone,
                opaqueBlend_ = gpu::kNone;
    gpu::Handle customSampler_ = gpu::kNone, customOpaque_ = gpu::kNone, customPremultiplied_ = gpu::kNone;
    gpu::Handle customAdd_ = gpu::kNone, customMultiply_ = gpu::kNone;

    const uint32_t id_; // tells this renderer's buffer records in a context from another's
    gpu::Handle frameIndices_ = gpu::kNone; // the index buffer of the batches being drawn
    std::unordered_map<uintptr_t, std::unique_ptr<RetainedGeometry>> retained_;
    std::vector<float> extraScratch_;
    std::vector<Target> targets_;
    std::vector<uint16_t> freeTargets_;
    std::vector<CustomShader> shaders_;
    std::vector<uint16_t> freeShaders_;
    std::vector<ViewportRecord*> viewports_;
    RenderTargetPool* pool_ = nullptr;
    pmw::Context* watched_ = nullptr;
    uint32_t recreations_ = 0;
};

} // namespace qz
