// qz::QZImageWidget: one image file inside the padding rect, a still image from the toolkit's image cache
// or an animated GIF played frame by frame, scaled by a fit mode and drawn with an optional blend mode. It
// can take an image file dropped onto it.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/graphics/image/ImageCache.h"
#include "qz/properties/EnumCatalogue.h"

#include <memory>
#include <string_view>

namespace qz {

class AnimatedImage;
class FilePath;

class QZImageWidget : public QZWidget {
    QZOBJECT(QZImageWidget, QZWidget)

public:
    QZImageWidget();
    ~QZImageWidget() override;

    // A ".gif" path (any case) plays as an animation when it decodes as one; everything else, and a GIF
    // that does not, loads as a still image at the widget's DPI. A path that fails leaves it empty.
    void setFilePath(const FilePath& path);
    // The path of the image or animation shown; empty when there is none.
    const jx::ImmutableString& getFilePath() const noexcept { return loadedPath; }
    void setFit(ImageFit value);
    ImageFit getFit() const noexcept { return fit; }
    void setBlendMode(BlendMode value);
    BlendMode getBlendMode() const noexcept { return blendMode; }
    void setAcceptDrop(bool on) noexcept { acceptDrop = on; }
    bool getAcceptDrop() const noexcept { return acceptDrop; }
    const ImageRepPtr& getImage() const noexcept { return image; }
    AnimatedImage* getAnimatedImage() const noexcept { return animated.get(); }

    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onScaleFactorChanged(float oldScale) override;
    PreferredSize getPreferredContentSize(uint32_t available) override;

    // Whether a path names a file this widget takes on a drop.
    static bool isAcceptedImagePath(std::string_view path);

    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

    // Fields, in order.
    ImageRepPtr image;
    std::unique_ptr<AnimatedImage> animated;
    ImageFit fit = ImageFit::Fill;
    BlendMode blendMode = BlendMode::None;
    bool acceptDrop = false;
    jx::ImmutableString loadedPath;

private:
    bool handleDragEvent(const WidgetEvent& event);
    // The cached image of a name at the widget's DPI: found, else loaded; empty when neither works.
    ImageRepPtr lookUp(std::string_view name) const;
};

} // namespace qz
