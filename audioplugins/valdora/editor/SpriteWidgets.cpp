// The plate, the key LED and the strip-frame drawing.
#include "audioplugins/valdora/editor/SpriteWidgets.h"

#include "audioplugins/valdora/ValdoraDSP.h"

#include "qz/css/BitmapFragmentTable.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>

namespace valdora {

namespace sprite_widgets {

constexpr uint32_t kOpaqueWhite = 0xffffffffu;
// Source weighted by its alpha, added to the destination.
constexpr int32_t kBlendAdditive = 2;
constexpr int32_t kLedFrames = 3;

} // namespace sprite_widgets

// A relaxed load is enough because the flag is read on its own: no other DSP data is used on the
// strength of it.
bool keyLit(const ValdoraDSP* meterSource) {
    return meterSource != nullptr && meterSource->keyActive.load(std::memory_order_relaxed) != 0;
}

bool drawStripFrame(const qz::QZWidget* widget, qz::DrawList* list, int32_t index, int32_t count, float x,
                    float y, float width, float height, int32_t columns) {
    const qz::BitmapFragment* image = widget->getStateImage();
    if (image == nullptr || count <= 0 || image->width <= 0 || image->height <= 0) return false;
    const int32_t c = std::max(1, columns);
    // Rounds up so that a part-filled last column still counts. With 5 frames in 2 columns there
    // are 3 rows, and frame 4 lies in column 4 / 3 = 1, row 4 % 3 = 1.
    const int32_t rows = (count + c - 1) / c;
    const float frameW = float(image->width) / float(c);
    const float frameH = float(image->height) / float(rows);
    const int32_t i = std::clamp(index, 0, count - 1);
    list->drawImageRegion(image->imageHandle(), x, y, width, height, frameW * float(i / rows),
                          frameH * float(i % rows), frameW, frameH, sprite_widgets::kOpaqueWhite, 0);
    return true;
}

void SpritePlate::onPaint(qz::DrawList* list, const qz::PaintProps&, const jx::RectT<int32_t>&) {
    const qz::BitmapFragment* image = getStateImage();
    if (image == nullptr) return;
    list->drawImage(image->imageHandle(), 0.0f, 0.0f, float(rect.w), float(rect.h),
                    sprite_widgets::kOpaqueWhite, 0);
}

void SpriteKeyLed::onPaint(qz::DrawList* list, const qz::PaintProps&, const jx::RectT<int32_t>&) {
    const bool lit = keyLit(meterSource);
    const float w = float(rect.w), h = float(rect.h);
    // A true result also proves that the state image exists, so the glow branch may use it without
    // a null check of its own.
    if (drawStripFrame(this, list, lit ? 1 : 0, sprite_widgets::kLedFrames, 0.0f, 0.0f, w, h, 1) && lit) {
        const qz::BitmapFragment* image = getStateImage();
        const float imageW = float(image->width), imageH = float(image->height);
        list->save();
        // Set between save() and restore() so that the additive mode does not reach whatever
        // paints next.
        list->setBlendMode(sprite_widgets::kBlendAdditive);
        // The glow is the third frame, so its source starts two thirds down the strip: at 200 in
        // an image 300 high.
        list->drawImageRegion(image->imageHandle(), 0.0f, 0.0f, w, h, 0.0f, 2.0f * imageH / 3.0f, imageW,
                              imageH / 3.0f, sprite_widgets::kOpaqueWhite, 0);
        list->restore();
    }
    // Recorded even when no image was drawn; otherwise followDsp() would ask for a repaint every
    // frame while the key is lit.
    shownLit = lit;
}

void SpriteKeyLed::followDsp() {
    if (keyLit(meterSource) != shownLit) invalidatePaint();
}

int32_t SpriteKeyLed::hitTest(jx::Vec2T<int32_t>, bool) {
    return qz::HitCode::Miss;
}

} // namespace valdora
