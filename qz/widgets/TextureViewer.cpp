// The texture viewer's size, painting and zoom.
#include "qz/widgets/TextureViewer.h"

#include "jx/Hash.h"
#include "qz/core/WidgetEvent.h"
#include "qz/graphics/render/DrawList.h"

#include <cmath>
#include <limits>

namespace qz {

namespace {

// The setters each store a value and run updateSize, which derives scaledSize and the fixed layout
// sizes from region and zoom. Painting reads only those stored results: it centres a rectangle of
// scaledSize in the padding rectangle and draws the image, or failing that the texture region,
// into it. The scroll container holds the viewer as a member, links it into its root for its own
// lifetime and passes zoom changes on to it.
constexpr uint32_t kPointClampU = 5;

int32_t roundedLength(double v) {
    // Written as a negated comparison so that NaN also gives 0. The cap on the next line comes
    // before the cast, because converting an out-of-range double to an integer is undefined.
    if (!(v > 0.0)) return 0;
    return v >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                            : int32_t(std::round(v));
}

} // namespace

void TextureViewer::setRegion(const jx::RectT<int32_t>& r) {
    region = r;
    updateSize();
}

void TextureViewer::setTexture(uint16_t handle) {
    texture = handle;
    updateSize();
}

void TextureViewer::setImage(ImageRep* rep) {
    image.assign(rep);
    updateSize();
}

void TextureViewer::setZoom(double value) {
    zoom = value;
    updateSize();
}

void TextureViewer::updateSize() {
    LayoutParams p;
    if (region.w > 0 && region.h > 0) {
        scaledSize = {roundedLength(region.w * zoom), roundedLength(region.h * zoom)};
        const DpiRatio ratio = getDpiRatio();
        p.minWidth = p.prefWidth = p.maxWidth = ratio.scale(scaledSize.x);
        p.minHeight = p.prefHeight = p.maxHeight = ratio.scale(scaledSize.y);
    }
    setLayoutParams(p);
    invalidatePaint();
}

void TextureViewer::onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) {
    const jx::RectT<int32_t> r = getPaddingRect();
    if (background >> 24) list->fillRectI(r, background);
    if (scaledSize.x < 1 || scaledSize.y < 1) return;
    const int32_t w = scaledSize.x, h = scaledSize.y;
    // A side of 40 in a room of 100 starts 30 in; a side larger than the room gets a negative
    // offset and sticks out evenly on both sides.
    const jx::RectT<int32_t> to{r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h};
    list->save();
    list->setSamplerFlags(kPointClampU);
    const ImageRep* rep = image.get();
    // An image with a texture wins over the plain handle; 0xFFFF marks no texture in both.
    if (rep && rep->texture != 0xFFFF) {
        list->drawImage(0xFFFFu | (uint32_t(rep->texture) << 16), float(to.x), float(to.y), float(w),
                        float(h), 0xFFFFFFFFu, 0);
    } else if (texture != 0xFFFF && region.w > 0 && region.h > 0) {
        list->drawTextureI(to, region, texture);
    }
    list->restore();
}

TextureScrollContainer::TextureScrollContainer() {
    root.insertChildRelative(&viewer, ChildRelation::Before, nullptr, 0);
}

TextureScrollContainer::~TextureScrollContainer() {
    // The viewer is a member and is destroyed before the base class, so it has to leave the tree
    // first.
    root.removeChild(&viewer, 0);
}

ZoomInfo TextureScrollContainer::getZoom() const {
    return {{0.1, 100.0, viewer.zoom, 0.1, 100.0, viewer.zoom}, true};
}

void TextureScrollContainer::applyZoom(jx::Vec2T<double> zoom, jx::Vec2T<int32_t>, bool, bool& changed) {
    // One factor serves both axes, so only x is read. It is stored before the event goes out, so
    // handlers that ask for the zoom get the new one.
    viewer.setZoom(zoom.x);
    changed = true;
    WidgetEvent event(EventType::Custom);
    event.id = jx::hashId("zoom");
    dispatchEvent(this, event);
}

} // namespace qz
