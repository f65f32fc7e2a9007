// Drawing a style image fitted into a rectangle.
#include "qz/audio/widgets/StyleIconFit.h"

#include "jx/Hash.h"
#include "qz/core/QZWidget.h"
#include "qz/css/BitmapFragmentTable.h"
#include "qz/css/StyleContext.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <string>

namespace qz {

bool drawStyleIconFit(const QZWidget& widget, DrawList& list, std::string_view name,
                      const jx::RectT<int32_t>& r, uint32_t color, uint32_t dpi) {
    css::StyleContext* context = widget.styleKey.context;
    // False means nothing was drawn, so the caller can paint something else instead.
    if (name.empty() || r.w <= 0 || r.h <= 0 || !context || !widget.isStyleCurrent()) return false;
    BitmapFragmentTable& images = context->imageTable();
    const uint32_t id = jx::hashId(name);
    BitmapFragment* image = images.find(id);
    // Loads only when the table has no image under this id. The std::string supplies the
    // terminating null that a string_view does not guarantee, and a dpi of 0 counts as 96.
    if (!image) image = images.loadFile(id, std::string(name).c_str(), dpi != 0 ? dpi : 96, 0);
    if (!image || image->width <= 0 || image->height <= 0) return false;
    // The smaller ratio keeps the proportions and fits both sides, enlarging small images too: 64
    // x 32 in a 32 x 32 rectangle gives 0.5, so 32 x 16, centred 8 down.
    const float s = std::min(float(r.w) / float(image->width), float(r.h) / float(image->height));
    const float w = float(image->width) * s, h = float(image->height) * s;
    list.drawImage(image->imageHandle(), float(r.x) + (float(r.w) - w) / 2.0f,
                   float(r.y) + (float(r.h) - h) / 2.0f, w, h, color, 0);
    return true;
}

} // namespace qz
