// qz::reference::ReferenceRenderer: a CPU renderer that draws a frame's batches as the Direct3D 11
// renderer's shaders would, so scenes can be checked on any machine. Textures and render targets are
// float RGBA images; triangles are filled at pixel centres by the top-left rule; blending uses all four
// factors; masks go through an 8-bit stencil per target counted as the Direct3D 11 renderer counts it;
// layers are drawn in composite order with their backdrop pass and blur passes. Tests and tools link
// it; the product never does.
#pragma once

#include "qz/graphics/render/RenderTargetPool.h"
#include "qz/graphics/render/RendererI.h"
#include "qz/graphics/render/reference/ReferenceShading.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz::reference {

struct FloatImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<float> rgba; // straight rows of r, g, b, a

    void resize(uint32_t w, uint32_t h) {
        width = w;
        height = h;
        rgba.assign(size_t(w) * h * 4, 0.0f);
    }
    void clear(const Rgba& c);
    Rgba at(uint32_t x, uint32_t y) const;
    void set(uint32_t x, uint32_t y, const Rgba& c);
    // 8-bit RGBA, each channel rounded from its clamped value.
    std::vector<uint8_t> toBytes() const;
};

bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);
std::vector<uint8_t> encodePng(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);

// What readViewport draws for a viewport: its pixel size, its clear colour (0xAABBGGRR) and its painted
// list. The toolkit's viewport records lie above this library, so whoever hands the renderer to a
// toolkit installs the function that answers it; false when the viewport has nothing to draw.
struct ViewportContent {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t clearColour = 0xff000000;
    uint16_t list = 0xFFFF;
};
using ViewportContentSource = bool (*)(Viewport* viewport, ViewportContent& out);

class ReferenceRenderer final : public RendererWithoutGpuExtras {
public:
    ReferenceRenderer() = default;
    ~ReferenceRenderer() override;

    // Installs the texture, render and release callbacks into `context`, this renderer's targets into
    // `pool`, and the pool's layer callback into the context.
    void attach(pmw::Context& context, RenderTargetPool& pool);
    // Sizes the main target and clears it.
    void beginViewport(uint16_t width, uint16_t height, const Rgba& clear);
    const FloatImage& image() const { return main_; }
    const FloatImage* targetImage(uint16_t handle) const;
    void keepRetainedGeometry(bool keep) { keepsRetainedGeometry_ = keep; }
    void setViewportContentSource(ViewportContentSource source) { contentSource_ = source; }

    // RendererI.
    void renderViewport(Viewport*) override {}
    void endFrame() override;
    uint32_t capabilities() override { return 0x4; }
    // Draws the viewport's list into a fresh image (the main image stays as it was) and reads that back.
    bool readViewport(Viewport* viewport, BitmapData* bitmap) override;
    void* createTexture(const pmw::ContextTexture* texture, const void* pixels) override;
    bool deleteTexture(void* object) override;
    bool updateTexture(const pmw::ContextTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h,
                       int32_t rowPitch, const void* pixels) override;
    int32_t maxTextureSize() override { return 4096; }
    void renderBatches(pmw::Context* context) override;
    void releaseBuffers(pmw::Context*) override {}
    // Kept only after keepRetainedGeometry(true); otherwise 0, as a renderer without GPU geometry answers.
    uintptr_t createRetainedGeometry(const pmw::RetainedGeometryDesc* desc) override;
    void releaseRetainedGeometry(uintptr_t handle) override;
    uint16_t createRenderTarget(const RenderTargetDesc* desc) override;
    bool destroyRenderTarget(uint16_t handle) override;
    // The content is cleared (transparent) and the stencil set back to 255 at the new size.
    bool resizeRenderTarget(uint16_t handle, uint16_t width, uint16_t height) override;
    // Executes the list into the target as a frame of `size` (the target's own size when either side is
    // 0), cleared first to `clearColor` (0xAABBGGRR) unless that is 0, which keeps the content.
    void renderToTarget(DrawList* list, uint16_t handle, RenderTargetSize size, float pixelRatio,
                        uint32_t clearColor) override;
    RenderTargetSize renderTargetSize(uint16_t handle) override;
    uint16_t renderTargetTexture(uint16_t handle) override;
    // Custom shaders run as their programs' CPU twins, registered under the programs' ids
    // (ReferencePrograms.h); a description that names no program with a twin is refused (0xFFFF), as a
    // renderer refuses text it cannot compile.
    uint16_t createCustomShader(const CustomShaderDesc* desc) override;
    bool destroyCustomShader(uint16_t handle) override;
    // Clears the target when asked, then runs the twin over the whole target with the shader's blend mode.
    void runCustomShader(const CustomShaderRun* run) override;
    // The image of a context texture this renderer made (textures and targets alike), or null.
    const FloatImage* textureImage(uint16_t contextTexture) const;

    struct Texture {
        FloatImage image;
        uint32_t format = 1;
    };

    // A target's stencil: one byte per pixel, the value it is cleared to, and the reference value of the
    // mask group written last (0 none since the clear).
    struct StencilPlane {
        std::vector<uint8_t> values;
        uint8_t clearValue = 255;
        uint8_t lastReference = 0;

        void clear(size_t pixels, uint8_t value) {
            values.assign(pixels, value);
            clearValue = value;
            lastReference = 0;
        }
    };
    const StencilPlane& mainStencil() const { return mainStencil_; }

private:
    struct Target {
        std::unique_ptr<Texture> texture;
        std::unique_ptr<StencilPlane> stencil; // only when the target was asked for one
        uint16_t contextTexture = 0xFFFF;
    };
    struct Pass;
    struct Retained;
    struct Program {
        CustomProgram program = kNoCustomProgram;
        uint16_t constantBytes = 0; // rounded up to 16
        uint8_t textureCount = 0;
        uint8_t blendMode = 0;
        int32_t targetKind = 1;
    };

    void drawBatches(const pmw::Context& context, uint32_t first, uint32_t end, uint32_t key, Pass& pass);
    void drawBatch(const pmw::Context& context, const pmw::DrawBatch& batch, Pass& pass);
    void drawLayer(const pmw::Context& context, uint8_t index);
    void blurLayer(const pmw::Context& context, const pmw::LayerRecord& layer, FloatImage& target);
    Target* layerTarget(const pmw::LayerRecord& layer);
    void writeMaskGroup(const pmw::Context& context, const pmw::DrawBatch& batch, Pass& pass);
    static void* retainedObject(const pmw::RetainedGeometryDesc* desc);

    pmw::Context* context_ = nullptr;
    RenderTargetPool* pool_ = nullptr;
    FloatImage main_;
    StencilPlane mainStencil_;
    FloatImage readBack_; // readViewport's own image
    StencilPlane readBackStencil_;
    std::vector<Target> targets_;    // handle = index + 1
    std::vector<Program> programs_;  // handle = index + 1; kNoCustomProgram marks a free slot
    std::vector<uint8_t> constants_; // a custom run's constant buffer
    bool keepsRetainedGeometry_ = false;
    ViewportContentSource contentSource_ = nullptr;
};

} // namespace qz::reference
