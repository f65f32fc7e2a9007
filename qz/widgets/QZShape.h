// qz::QZShape: a vector shape filling its padding rect (a rectangle, optionally rounded, an ellipse, a
// regular polygon or a star), filled with a colour, an image pattern or a gradient, stroked solid or dashed
// (optionally with an image), with a blend mode, an optional clip of its children to the shape and a paint
// order that puts fill and stroke before or after the children.
#pragma once

#include "jx/Color.h"
#include "jx/Geometry.h"
#include "qz/core/QZWidget.h"
#include "qz/graphics/image/ImageCache.h"
#include "qz/graphics/render/DrawCommands.h"
#include "qz/properties/EnumCatalogue.h"

#include <string_view>

namespace qz {

class DrawList;

class QZShape : public QZWidget {
    QZOBJECT(QZShape, QZWidget)

public:
    using PaintOrder = ShapePaintOrder;
    using FillType = ShapeFillType;
    using StrokeType = ShapeStrokeType;

    // Corner counts past this are drawn with this many corners: a resource may ask for any number.
    static constexpr int32_t kMaxCorners = 1024;

    struct Shape {
        ShapeType type = ShapeType::Rect;
        bool clipPath = false;     // children are masked by the shape
        float cornerRadius = 0.0f; // reference pixels, rectangles
        int32_t cornerCount = 5;   // polygons and stars
        float ratio = 0.5f;        // a star's inner radius as a fraction of the outer
        PaintOrder paintOrder = PaintOrder::FillStrokeChildren;
        BlendMode blendMode = BlendMode::Alpha; // None leaves the blend state alone
        jx::Color textColor;                    // with alpha, the children's text colour
    };
    struct PattternSpec {
        jx::Vec2T<float> center{0.0f, 0.0f};
        jx::Vec2T<float> size{200.0f, 200.0f};
        float angle = 0.0f;
    };
    struct LinearGradientSpec {
        jx::Vec2T<float> start{0.0f, 0.0f};
        jx::Vec2T<float> end{500.0f, 500.0f};
        jx::Color innerColor = jx::Color::fromWord(0xffff0000u);
        jx::Color outerColor = jx::Color::fromWord(0xff0000ffu);
    };
    struct BoxGradientSpec {
        jx::Vec2T<float> topLeft{0.0f, 0.0f};
        jx::Vec2T<float> size{500.0f, 500.0f};
        float fade = 50.0f;
        float radius = 100.0f;
        jx::Color innerColor = jx::Color::fromWord(0xff0000ffu);
        jx::Color outerColor = jx::Color::fromWord(0xff00ff00u);
    };
    struct RadialGradientSpec {
        jx::Vec2T<float> center{0.0f, 0.0f};
        float innerRadius = 0.0f;
        float outerRadius = 500.0f;
        jx::Color innerColor = jx::Color::fromWord(0xffff0000u);
        jx::Color outerColor = jx::Color::fromWord(0xffffffffu);
    };
    struct Fill {
        FillType type = FillType::Color;
        jx::Color color = jx::Color::fromWord(0xffff00ffu);
        ImageRepPtr image;
        PattternSpec pattern;
        LinearGradientSpec linearGradient;
        BoxGradientSpec boxGradient;
        RadialGradientSpec radialGradient;
    };
    // The dash pattern of a dashed stroke: the period in reference pixels, the part of it drawn and the
    // phase, both as fractions of the period.
    struct DashParameters {
        float length = 20.0f;
        float ratio = 0.5f;
        float offset = 0.0f;
    };
    struct Stroke {
        StrokeType type = StrokeType::Solid;
        float width = 1.0f; // reference pixels
        DashParameters dashes;
        jx::Color color = jx::Color::fromWord(0xff000000u);
        ImageRepPtr image;
    };

    // Loads the image through the toolkit's image cache at the widget's DPI and repaints.
    void setFillImage(std::string_view name);
    void setStrokeImage(std::string_view name);

    // Without children 100 × 100 at 96 DPI, scaled.
    PreferredSize getPreferredContentSize(uint32_t available) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                             QZWidget* first) override;

    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    // Writes the three records in place; only the two image keys go through setters.
    void onInflate(InflateContext& context) override;

    Shape shape;
    Fill fill;
    Stroke stroke;

private:
    void buildPath(DrawList* list) const;
    void paintFill(DrawList* list) const;
    void paintStroke(DrawList* list) const;
    // Fill and stroke, in the order the paint order gives, with the blend mode.
    void paintShape(DrawList* list, bool withFill, bool withStroke, bool fillFirst) const;
    uint32_t imageDpi() const;
};

} // namespace qz
