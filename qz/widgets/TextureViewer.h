// qz::TextureViewer: a texture region or an image drawn pixel-exact with point sampling, centred in a
// viewer sized to the region times the zoom; qz::TextureScrollContainer scrolls it and zooms it with
// control + wheel between 0.1 and 100.
#pragma once

#include "qz/graphics/image/ImageCache.h"
#include "qz/widgets/QZScrollContainer.h"

#include <cstdint>

namespace qz {

class TextureViewer : public QZWidget {
    QZOBJECT(TextureViewer, QZWidget)

public:
    // Each setter stores its value and runs the size update.
    void setRegion(const jx::RectT<int32_t>& r);
    void setTexture(uint16_t handle);
    void setImage(ImageRep* rep);
    void setZoom(double value);
    // scaledSize = the region times the zoom (rounded); the layout sizes fixed to it at the viewer's DPI,
    // or unset without a region; then a repaint.
    void updateSize();
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;

    jx::RectT<int32_t> region{};
    uint32_t background = 0xff000000u;
    double zoom = 1.0;
    jx::Vec2T<int32_t> scaledSize{};
    ImageRepPtr image;
    uint16_t texture = 0xFFFF;
};

class TextureScrollContainer : public QZScrollContainer {
    QZOBJECT(TextureScrollContainer, QZScrollContainer)

public:
    TextureScrollContainer();
    ~TextureScrollContainer() override;

    ZoomInfo getZoom() const override;
    void applyZoom(jx::Vec2T<double> zoom, jx::Vec2T<int32_t> anchor, bool flag, bool& changed) override;

    TextureViewer viewer;
};

} // namespace qz
