// qz::QZGridScrollContainer: a zoomable canvas, a scroll container whose content (normally a
// qz::QZRenderScaleContainer) is drawn over a grid of lines that follows scrolling and zoom; control +
// wheel changes the content's render scale. qz::QZRenderScaleContainer draws its subtree at a uniform
// scale while its children keep their design-size layout.
#pragma once

#include "jx/Hash.h"
#include "qz/widgets/QZScrollContainer.h"

#include <cstdint>

namespace qz {

class QZRenderScaleContainer : public QZWidget {
    QZOBJECT(QZRenderScaleContainer, QZWidget)

public:
    // Styled as a plain widget: no sheet selects it by its own type.
    QZID getClassID() const override { return jx::hashId("QZWidget"); }
    jx::ImmutableString getClassNameString() const override { return jx::ImmutableString::fromLiteral("QZWidget"); }

    // At least 0.000001; the render transform becomes that uniform scale, without rotation or offset.
    void setScale(double value);
    double getScale() const noexcept { return scale; }
    // Every child is painted whatever its unscaled rectangle (no clip culling below).
    void paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                             QZWidget* first) override;

    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

    double scale = 1.0;
};

// Lines every step of design units (level 0), every fourth (level 1) and every sixteenth (level 2).
struct GridLines {
    struct Level {
        uint32_t color; // 0xAABBGGRR
        float width;    // reference pixels
    };
    Level levels[3] = {{0x40ff0000u, 1.0f}, {0xc0ff0000u, 1.0f}, {0xffff00ffu, 1.0f}};
    int32_t minSpacing = 12; // reference pixels between level-0 lines on screen, at least
    uint32_t background = 0;

    // The level-0 step in design units for a span of `span` units shown over `pixels` pixels: the smallest
    // power of two at least `spacing` pixels long on screen.
    static double stepFor(double span, double pixels, double spacing);
    // Paints the lines of the design window (x0, y0)-(x1, y1) shown in `target`.
    void paint(DrawList* list, jx::RectT<double> window, const jx::RectT<int32_t>& target, DpiRatio ratio) const;
};

class QZGridScrollContainer : public QZScrollContainer {
    QZOBJECT(QZGridScrollContainer, QZScrollContainer)

public:
    QZGridScrollContainer();

    // The content when it is a render-scale container, else null.
    QZRenderScaleContainer* getScaledContent() const;
    ZoomInfo getZoom() const override;
    void applyZoom(jx::Vec2T<double> zoom, jx::Vec2T<int32_t> anchor, bool flag, bool& changed) override;
    bool onEvent(const WidgetEvent& event) override;
    void paintContentBackground(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& r) override;

    GridLines grid;
};

} // namespace qz
