// The image widget: loading by path, fit modes, preferred size, scale changes and drops.
#include "qz/widgets/QZImageWidget.h"

#include "qz/base/FilePath.h"
#include "qz/core/DragData.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/animated/AnimatedImage.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// Folds ASCII capitals in the text but not in the suffix, so the suffix must be given in lower
// case: "A.GIF" matches ".gif" but would not match ".GIF".
bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i) {
        const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? char(tail[i] - 'A' + 'a') : tail[i];
        if (c != suffix[i]) return false;
    }
    return true;
}

// Copy, move and link.
constexpr int32_t kAnyDropEffect = DropEffect::Copy | DropEffect::Move | DropEffect::Link;

} // namespace

QZImageWidget::QZImageWidget() {
    flags2 |= WidgetFlags2::PressStartsSelection;
}

// Defined here because AnimatedImage is only forward-declared in the header, and unique_ptr needs
// the complete type to delete it.
QZImageWidget::~QZImageWidget() = default;

// Judges by the name's ending alone and does not open the file, so a file that passes may still
// fail to load.
bool QZImageWidget::isAcceptedImagePath(std::string_view path) {
    for (std::string_view suffix : {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".svg"})
        if (endsWithNoCase(path, suffix)) return true;
    return false;
}

// The DPI is the scale factor times 96, rounded, so a scale of 1.5 asks for 144. The name is first
// looked up exactly as given, and turned into a file path only for loading. The result may be a
// rep that is not ready, so callers check its state.
ImageRepPtr QZImageWidget::lookUp(std::string_view name) const {
    ImageCache* cache = imageCache();
    if (!cache || name.empty()) return {};
    const uint32_t dpi = uint32_t(std::lround(std::max(0.0, double(getScaleFactor()) * 96.0)));
    ImageRepPtr found = cache->find(name, dpi);
    if (found.isNull()) found = cache->getOrLoad(FilePath(name).view(), dpi);
    return found;
}

// Keeps at most one of image and animated set, which onPaint and the size code rely on. The new
// animation is loaded before anything is replaced, so a GIF that fails falls through to the
// still-image path with the members untouched.
void QZImageWidget::setFilePath(const FilePath& path) {
    if (endsWithNoCase(path.view(), ".gif")) {
        auto next = std::make_unique<AnimatedImage>();
        if (next->load(path.view())) {
            image.release();
            loadedPath = jx::ImmutableString::fromView(path.view());
            animated = std::move(next);
            animated->start(this);
            invalidate(3, true);
            return;
        }
    }
    animated.reset();
    ImageRepPtr next = lookUp(path.view());
    // A rep that exists but is not ready counts as a failure, and the stored path then becomes
    // empty as well.
    if (next.get() && next.get()->state != ImageRep::kReady) next.release();
    loadedPath = next.isNull() ? jx::ImmutableString() : jx::ImmutableString::fromView(path.view());
    if (next.get() == image.get()) return;
    image = next;
    invalidate(3, true);
}

void QZImageWidget::setFit(ImageFit value) {
    if (value == fit) return;
    fit = value;
    if (!image.isNull()) invalidate(3, true);
}

// The blend mode does not enter the preferred size, so a repaint is enough here, unlike for the
// fit mode.
void QZImageWidget::setBlendMode(BlendMode value) {
    if (value == blendMode) return;
    blendMode = value;
    if (!image.isNull()) invalidatePaint();
}

// Looks the still image up again by its rep's name, so that it matches the new DPI. Animations do
// not go through the cache and are left alone.
void QZImageWidget::onScaleFactorChanged(float) {
    if (animated || image.isNull()) return;
    const jx::ImmutableString name = image.get()->name;
    if (name.empty()) return;
    ImageRepPtr next = lookUp(name.view());
    if (next.isNull() || next.get()->state != ImageRep::kReady) return; // the old image stays
    if (next.get() == image.get()) return;
    image = next;
    invalidate(3, true);
}

void QZImageWidget::onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) {
    uint16_t texture = 0xFFFF;
    int32_t iw = 0, ih = 0;
    if (animated) {
        texture = animated->texture();
        iw = animated->width();
        ih = animated->height();
    } else if (!image.isNull()) {
        texture = image.get()->texture;
        const TextureExtent e = image.size();
        iw = e.width;
        ih = e.height;
    }
    if (texture == 0xFFFF || iw <= 0 || ih <= 0) return;
    const jx::RectT<int32_t> r = getPaddingRect();
    if (r.w <= 0 || r.h <= 0) return;
    const bool blended = blendMode != BlendMode::None;
    if (blended) {
        list->save();
        list->setBlendMode(int32_t(blendMode));
    }
    // Integer arithmetic in 64 bits: the products of two sizes do not fit 32.
    const int64_t w = r.w, h = r.h;
    // The p values say where the whole image is laid out, and f is the area that gets filled.
    // Stretch leaves both at the size of the padding rect.
    int64_t px = 0, py = 0, pw = w, ph = h;
    jx::RectT<int32_t> f = r;
    switch (fit) {
    case ImageFit::Stretch:
        break;
    case ImageFit::Fit:
        // Compares the aspect ratios by cross-multiplying, which avoids a division. A 100 by 100
        // image in a 400 by 200 rect takes this branch: the width becomes 100 * 200 / 100 = 200,
        // and px = 100 leaves equal bars at both sides.
        if (w * ih > iw * h) {
            pw = iw * h / ih;
            px = (w - pw) / 2;
            f = {int32_t(r.x + px), r.y, int32_t(pw), r.h};
        } else {
            ph = ih * w / iw;
            py = (h - ph) / 2;
            f = {r.x, int32_t(r.y + py), r.w, int32_t(ph)};
        }
        break;
    case ImageFit::Fill:
        // The larger scale wins here, so the image covers the rect and f stays the whole of it.
        // The same 100 by 100 image in 400 by 200 gets height 400 and py = -100, which cuts 100
        // off the top and the bottom.
        if (w * ih >= iw * h) {
            ph = w * ih / iw;
            py = (ph - h) / -2;
        } else {
            pw = h * iw / ih;
            px = (pw - w) / -2;
        }
        break;
    default:
        pw = iw;
        ph = ih;
        f = {0, 0, iw, ih};
        break;
    }
    list->beginPath();
    list->rectI(f);
    list->fillImagePaint(list->imagePattern(float(px), float(py), float(pw), float(ph), 0.0f, texture),
                         0xFFFFFFFFu, 0);
    if (blended) list->restore();
}

// Reports the still image's own size or, for the scaling modes, a size fitted to the space
// offered. An animation, or no image, leaves the base size as it is.
PreferredSize QZImageWidget::getPreferredContentSize(uint32_t available) {
    const PreferredSize base = QZWidget::getPreferredContentSize(available);
    if (animated || image.isNull()) return base;
    const TextureExtent e = image.size();
    const int32_t iw = e.width, ih = e.height;
    if (iw <= 0 || ih <= 0) return base;
    PreferredSize own;
    if (fit == ImageFit::None) {
        own = {iw, iw, iw, ih, ih, ih, 0};
    } else {
        own = {0, iw, std::max(iw, 10000), 0, ih, std::max(ih, 10000), 0};
        if (fit == ImageFit::Fit || fit == ImageFit::Fill) own.dependency = 3;
        // The subtraction runs in 64 bits and is clamped, so padding larger than the space gives 0
        // instead of a negative size.
        const int32_t aw = int32_t(std::clamp<int64_t>(
            int64_t(availableWidth(available)) - padding[0] - padding[2], 0, kUnrestrictedSize));
        const int32_t ah = int32_t(std::clamp<int64_t>(
            int64_t(availableHeight(available)) - padding[1] - padding[3], 0, kUnrestrictedSize));
        // One bounded axis is enough to scale by; with none, the image's own size stays preferred.
        const bool unbounded = aw >= kUnrestrictedSize && ah >= kUnrestrictedSize;
        if (fit != ImageFit::Stretch && !unbounded) {
            // Picks the axis that limits the image and derives the other from the aspect ratio.
            // With 400 by 200 available, a 100 by 100 image prefers 200 by 200.
            if (int64_t(aw) * ih >= int64_t(iw) * ah) {
                own.prefHeight = ah;
                own.prefWidth = int32_t(std::lround(double(ah) * iw / ih));
            } else {
                own.prefWidth = aw;
                own.prefHeight = int32_t(std::lround(double(aw) * ih / iw));
            }
            // Keeps the maximum from falling below a preferred size scaled past 10000.
            own.maxWidth = std::max(own.maxWidth, own.prefWidth);
            own.maxHeight = std::max(own.maxHeight, own.prefHeight);
        }
    }
    return {std::max(own.minWidth, base.minWidth),     std::max(own.prefWidth, base.prefWidth),
            std::max(own.maxWidth, base.maxWidth),     std::max(own.minHeight, base.minHeight),
            std::max(own.prefHeight, base.prefHeight), std::max(own.maxHeight, base.maxHeight),
            own.dependency | base.dependency};
}

bool QZImageWidget::onEvent(const WidgetEvent& event) {
    // The range test relies on the drag event types lying together in the enum, from DragEnter to
    // DragDrop.
    if (acceptDrop && event.type >= EventType::DragEnter && event.type <= EventType::DragDrop)
        return handleDragEvent(event);
    return QZWidget::onEvent(event);
}

// Judges the drag by its first file only; further files are ignored. Every drag event is consumed,
// acceptable or not, and a refused one reports the effect None.
bool QZImageWidget::handleDragEvent(const WidgetEvent& event) {
    DragData* drag = event.getDragData();
    const DragFileList* files = drag ? drag->getFileList() : nullptr;
    const bool acceptable =
        files && !files->paths.empty() && isAcceptedImagePath(files->paths.front().view());
    if (event.type != EventType::DragDrop) {
        if (drag) drag->setDropEffect(acceptable ? kAnyDropEffect : DropEffect::None);
        // Leaving clears the drop highlight even when the file itself would be accepted.
        changeState(StateBits::DropTarget, acceptable && event.type != EventType::DragLeave);
        return true;
    }
    if (acceptable) setFilePath(FilePath(files->paths.front()));
    changeState(StateBits::DropTarget, false);
    return true;
}

} // namespace qz
