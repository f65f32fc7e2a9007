// The reference stage and the scripted scene.
#include "qz/graphics/render/reference/ReferenceScene.h"

#include "qz/base/ThreadState.h"
#include "qz/graphics/render/DefaultAllocator.h"

namespace qz::reference {
namespace {

// Records a fixed picture section by section into a draw list and runs frames without a window. A
// stage ties a context, a reference renderer and a layer pool together; its render clears the
// renderer's main image, executes the list through the context, then reads the pixels back as
// bytes. makeSceneAssets must run before recordScene, which draws with the handles and font held
// in the assets. Colours are packed 0xAABBGGRR, so red is the lowest byte.
constexpr uint32_t kRed = 0xFF3040E0u;
constexpr uint32_t kBlue = 0xFFD06020u;
constexpr uint32_t kGreen = 0xFF40A030u;
constexpr uint32_t kInk = 0xFF302820u;

// Fills the buffer with opaque texels of two colours. The checker has cells of 2 x 2 texels and
// ignores `border`; otherwise the outer `border` texels are dark, so side 12 with border 4 leaves
// a light 4 x 4 centre.
void texturePixels(std::vector<uint8_t>& pixels, uint32_t side, uint32_t border, bool checker) {
    pixels.assign(size_t(side) * side * 4, 0);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const bool edge = x < border || y < border || x >= side - border || y >= side - border;
            const bool dark = checker ? ((x / 2 + y / 2) & 1) : edge;
            uint8_t* p = &pixels[(size_t(y) * side + x) * 4];
            p[0] = dark ? 40 : 250, p[1] = dark ? 90 : 200, p[2] = dark ? 160 : 60, p[3] = 255;
        }
}

void strokes(DrawList& d) {
    // Every cap (rows) with every join (columns), anti-aliased, then the same without anti-aliasing.
    for (uint32_t aa = 0; aa < 2; ++aa)
        for (uint32_t cap = 0; cap < 3; ++cap)
            for (uint32_t join = 0; join < 3; ++join) {
                // Cells are 34 apart across and 22 down, and the second pass starts 104 to the
                // right, clear of the first. The last cell starts at x = 10 + 68 + 104 = 182.
                const float x = 10.0f + float(join) * 34.0f + float(aa) * 104.0f,
                            y = 12.0f + float(cap) * 22.0f;
                d.beginPath();
                d.moveTo(x, y + 12);
                d.lineTo(x + 10, y);
                d.lineTo(x + 24, y + 10);
                // The join sits in the low bits, the cap is shifted above it, and aa 0 is the pass
                // with anti-aliasing on.
                const uint32_t flags =
                    join | (cap << pmw::kStrokeCapShift) | (aa ? 0 : pmw::kStrokeAntiAlias);
                d.stroke(kInk, 4.0f, flags);
            }
    d.beginPath();
    d.moveTo(10, 84);
    d.lineTo(200, 84);
    d.strokeDashed(kRed, 3.0f, pmw::kStrokeAntiAlias, pmw::DashRecord{12.0f, 0.5f, 0});
    d.beginPath();
    d.moveTo(10, 92);
    d.lineTo(200, 92);
    d.stroke(kBlue, 0.5f, pmw::kStrokeAntiAlias); // thin
}

void fills(DrawList& d) {
    d.beginPath();
    d.roundedRect(214, 10, 44, 30, 8);
    d.fill(kGreen, pmw::kFillAntiAlias);
    d.beginPath();
    d.circle(284, 25, 15);
    d.fill(kRed, 0);
    d.beginPath(); // a concave star, even-odd
    // Outer and inner points alternate, which makes the outline concave.
    const float star[10][2] = {{236, 46}, {242, 62}, {258, 62}, {246, 72}, {251, 88},
                               {236, 78}, {221, 88}, {226, 72}, {214, 62}, {230, 62}};
    d.moveTo(star[0][0], star[0][1]);
    for (int i = 1; i < 10; ++i)
        d.lineTo(star[i][0], star[i][1]);
    d.closePath();
    d.fill(kBlue, pmw::kFillConcave | pmw::kFillAntiAlias | pmw::kFillEvenOdd);
}

void gradients(DrawList& d) {
    const uint32_t linear = d.linearGradient(268, 50, 310, 50, kRed, kBlue);
    const uint32_t box = d.boxGradient(10, 104, 60, 30, 6, 8, kGreen, 0x00FFFFFFu);
    const uint32_t radial = d.radialGradient(100, 119, 4, 18, 0xFFFFFFFFu, kRed);
    d.beginPath();
    d.rect(268, 46, 42, 40);
    d.fillPaint(linear, 0);
    d.beginPath();
    // Reaches 4 pixels past the gradient's box on each side, so the fade to the transparent outer
    // colour shows.
    d.rect(6, 100, 68, 38);
    d.fillPaint(box, 0);
    d.beginPath();
    d.circle(100, 119, 18);
    d.fillPaint(radial, pmw::kFillAntiAlias);
}

void images(DrawList& d, SceneAssets& assets) {
    // An image id carries the texture handle in its high half: handle 3 gives 0x0003FFFF. The cast
    // comes before the shift so that a handle of 0x8000 or more does not shift into the sign bit
    // of an int.
    const uint32_t checker = 0xFFFFu | (uint32_t(assets.checker) << 16);
    const uint32_t frame = 0xFFFFu | (uint32_t(assets.frame) << 16);
    d.setSamplerFlags(1); // point sampling shows the texels
    d.drawImage(checker, 130, 102, 32, 32, 0xFFFFFFFFu, 0);
    d.setSamplerFlags(0);
    d.drawImageRegion(checker, 168, 102, 32, 32, 0, 0, 4, 8, 0xC0FFFFFFu, pmw::kImageMirrorX);
    d.drawImageNineSlice(frame, 206, 100, 50, 36, 4, 4, 4, 4, 0xFFFFFFFFu, 0);
    d.drawImageNineSliceBorder(frame, 262, 100, 50, 36, 4, 4, 4, 4, kGreen, 0);
    std::vector<pmw::GlyphPlacement> glyphs;
    // One glyph in the run is swapped for a colour glyph, so a single run mixes both kinds.
    for (uint16_t g = 0; g < 12; ++g)
        glyphs.push_back({float(g) * 9.0f, uint16_t(g == 5 ? BoxFace::kColorGlyphs : g), 0});
    d.drawGlyphs(10, 160, assets.face.font(12, false), glyphs.data(), uint32_t(glyphs.size()), kInk);
}

void shadowsAndClips(DrawList& d) {
    d.drawBoxShadow(130, 146, 50, 26, 6, 4, 0xA0000000u, 0, 0, 0, 0, 0, 0);
    d.fillRect(130, 146, 50, 26, 0xFFF0F0F0u);
    d.drawBoxShadow(196, 146, 50, 26, 6, 3, 0xC0000000u, 1, 40, 16, 4, 2, 2);
    d.save();
    d.pushRoundedClip(262, 144, 50, 30, 12, 2, 12, 2);
    // The two clip boxes share only x 262 to 290 and y 150 to 174. The fill below reaches past
    // that area on all sides, so the edges seen come from the clips.
    d.pushRoundedClip(250, 150, 40, 40, 6, 6, 6, 6);
    d.fillRect(250, 140, 70, 40, kBlue);
    d.popRoundedClip();
    d.popRoundedClip();
    d.restore();
}

void groupsAndBlends(DrawList& d) {
    pmw::GroupDesc blurred;
    blurred.x = 10, blurred.y = 176, blurred.w = 70, blurred.h = 56;
    blurred.opacity = 0.9f;
    blurred.blurRadius = 3.0f;
    d.beginGroup(blurred);
    // Leaves 12 pixels free inside the group on each side, room for the blur to spread.
    d.fillRect(22, 188, 46, 32, kRed);
    d.endGroup();

    // These two rectangles must be drawn before the backdrop group, which needs content beneath
    // it. The dark bar lies wholly under the group, so its blurred edges show through the faint
    // white fill.
    d.fillRect(90, 180, 60, 50, kGreen);
    d.fillRect(100, 190, 12, 30, kInk);
    pmw::GroupDesc backdrop = blurred;
    backdrop.x = 96, backdrop.y = 186, backdrop.w = 48, backdrop.h = 38;
    backdrop.opacity = 1.0f;
    backdrop.blurRadius = 2.0f;
    backdrop.layerFlags = 1;
    d.beginGroup(backdrop);
    d.fillRect(96, 186, 48, 38, 0x40FFFFFFu);
    d.endGroup();

    // Each mode blends a translucent patch over its own opaque base. The save and restore keep the
    // mode from reaching the next base. Mode 6 starts at x = 290 and ends at 312, inside the
    // 320-pixel scene.
    for (int32_t mode = 1; mode <= 6; ++mode) {
        const float x = 160.0f + float(mode - 1) * 26.0f;
        d.fillRect(x, 186, 22, 40, 0xFF70A0C0u);
        d.save();
        d.setBlendMode(mode);
        d.fillRect(x + 4, 194, 14, 24, 0xB02060E0u);
        d.restore();
    }
}

} // namespace

// Remembers the thread's context before replacing it. When creation fails the thread's context is
// left alone and isValid() answers false.
ReferenceStage::ReferenceStage() : previousContext_(threadRenderContext()) {
    pmw::ContextConfig config = pmw::ContextConfig::toolkitDefaults();
    context_ = pmw::Context::create(&pmw::DefaultAllocator::instance(), &config);
    if (!context_) return;
    setThreadRenderContext(context_);
    renderer_.attach(*context_, pool_);
}

// Layers and textures go first, while the context and the renderer behind its callbacks still
// live. The thread gets its former context back before this one is destroyed. Stages that overlap
// on a thread must end in reverse order, or a later one would reinstall a destroyed context.
ReferenceStage::~ReferenceStage() {
    if (!context_) return;
    pool_.releaseAll();
    context_->releaseAllTextures();
    setThreadRenderContext(previousContext_);
    pmw::Context::destroy(context_);
}

// Needs a valid stage, as the context is used unchecked. The pixel ratio of 1 makes one list unit
// one pixel.
std::vector<uint8_t> ReferenceStage::render(uint16_t list, uint16_t width, uint16_t height,
                                            const Rgba& clear) {
    renderer_.beginViewport(width, height, clear);
    context_->beginFrame(width, height, 1.0f);
    context_->executeList(list);
    context_->endFrame();
    context_->resetCounters();
    renderer_.endFrame();
    return renderer_.image().toBytes();
}

std::vector<uint8_t> ReferenceStage::draw(uint16_t width, uint16_t height,
                                          const std::function<void(DrawList&)>& record, const Rgba& clear) {
    const uint16_t list = createList();
    DrawList d(list);
    record(d);
    std::vector<uint8_t> pixels = render(list, width, height, clear);
    // Emptied only after the frame has been rendered from it; the returned pixels are a separate
    // copy.
    d.clear();
    return pixels;
}

void makeSceneAssets(pmw::Context& context, SceneAssets& assets) {
    std::vector<uint8_t> pixels;
    texturePixels(pixels, 8, 0, true);
    assets.checker = context.createTexture(8, 8, 0, 1, pixels.data());
    texturePixels(pixels, 12, 4, false);
    assets.frame = context.createTexture(12, 12, 0x50, 1, pixels.data());
}

void recordScene(DrawList& d, SceneAssets& assets) {
    strokes(d);
    fills(d);
    gradients(d);
    images(d, assets);
    shadowsAndClips(d);
    groupsAndBlends(d);
}

} // namespace qz::reference
