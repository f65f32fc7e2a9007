// Scenes for the reference renderer: a headless context with the reference renderer attached, and the
// scripted scene that exercises every kind of drawing. Tests and the golden script use them.
#pragma once

#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/RenderTargetPool.h"
#include "qz/graphics/render/reference/ReferenceRenderer.h"
#include "qz/text/testing/BoxFace.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qz::reference {

// A context with the toolkit's configuration, installed as the thread's render context while the stage
// lives (the context it found comes back afterwards), drawn by a reference renderer through its own
// layer pool.
class ReferenceStage {
public:
    ReferenceStage();
    ~ReferenceStage();
    ReferenceStage(const ReferenceStage&) = delete;
    ReferenceStage& operator=(const ReferenceStage&) = delete;

    bool isValid() const { return context_ != nullptr; }
    pmw::Context& context() { return *context_; }
    ReferenceRenderer& renderer() { return renderer_; }
    uint16_t createList(uint32_t flags = 0) { return context_->createList(flags); }
    // One frame of `list` over a background of `clear` (opaque white unless given); answers the 8-bit RGBA
    // image as the target holds it (colour premultiplied where the frame drew with the default blending).
    std::vector<uint8_t> render(uint16_t list, uint16_t width, uint16_t height,
                                const Rgba& clear = Rgba{1, 1, 1, 1});
    // render() of a new list holding what `record` draws; the list is emptied afterwards, so what it
    // holds (fonts, images) is let go while the caller's objects still live.
    std::vector<uint8_t> draw(uint16_t width, uint16_t height, const std::function<void(DrawList&)>& record,
                              const Rgba& clear = Rgba{1, 1, 1, 1});

private:
    RenderTargetPool pool_;
    ReferenceRenderer renderer_;
    pmw::Context* context_ = nullptr;
    void* previousContext_ = nullptr;
};

inline constexpr uint16_t kSceneWidth = 320;
inline constexpr uint16_t kSceneHeight = 240;

// Textures and fonts the scene draws with; made once per stage.
struct SceneAssets {
    uint16_t checker = 0xFFFF; // 8 x 8 RGBA texture of two colours
    uint16_t frame = 0xFFFF;   // 12 x 12 RGBA texture with a 4-texel border, for nine-slices
    BoxFace face;
};

void makeSceneAssets(pmw::Context& context, SceneAssets& assets);
// Records the scene into `list`: fills and strokes with every join and cap, dashes, images, nine-slices,
// glyph runs, the three gradients, outset and inset shadows, rounded clips, a blurred group, a backdrop
// group and every blend mode.
void recordScene(DrawList& d, SceneAssets& assets);

} // namespace qz::reference
