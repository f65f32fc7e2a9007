/*
 * Draws a rectangle, ellipse, polygon or star in the widget's padding rect, with a fill and a
 * stroke that can each lie below or above the children. onPaint runs the passes due before the
 * children and paintChildrenOffset those due after them; both decide from the paint order, and
 * their conditions are complementary, so neither part is drawn twice. Each pass goes through
 * paintShape, which builds the path and then fills and strokes it. The same path can also serve as
 * a mask for the children.
 */
#include "qz/widgets/QZShape.h"

#include "qz/core/PaintProps.h"
#include "qz/core/ToolkitContext.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/Graphics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qz {

namespace {

constexpr uint32_t kWhite = 0xffffffffu;
constexpr int32_t kDefaultSide = 100;

// Has to pass before image.get()->texture is used for painting: it covers both a null image and
// one whose texture handle is not valid.
bool hasTexture(const ImageRepPtr& image) {
    return !image.isNull() && isTextureHandleValid(image.get()->texture);
}

// The n corners of a polygon, or the 2n points of a star whose odd points lie at `ratio` of the radius,
// around the rect's centre with the first at the top.
void cornerPath(DrawList* list, const jx::RectT<int32_t>& r, int32_t n, bool star, float ratio) {
    const int32_t points = star ? 2 * n : n;
    // A star takes half the polygon's step because it has twice the points: with n = 5 a polygon
    // steps by 72 degrees, a star by 36.
    const double step = (star ? std::numbers::pi : 2.0 * std::numbers::pi) / double(n);
    for (int32_t i = 0; i < points; ++i) {
        // y grows downwards, so starting at -90 degrees puts point 0 at the top.
        const double a = double(i) * step - std::numbers::pi / 2.0;
        const double k = star && (i & 1) ? double(ratio) : 1.0;
        // Width and height scale separately, so the figure stretches with the rect. In a 100 by 50
        // rect at the origin, a triangle's point 0 is (50, 0) and its point 1, at 30 degrees,
        // about (93.3, 37.5).
        const float x = float(r.x + (r.w + std::cos(a) * k * r.w) / 2.0);
        const float y = float(r.y + (r.h + std::sin(a) * k * r.h) / 2.0);
        if (i == 0)
            list->moveTo(x, y);
        else
            list->lineTo(x, y);
    }
    list->closePath();
}

} // namespace

uint32_t QZShape::imageDpi() const {
    // 96 DPI is scale 1, so a factor of 1.25 asks for 120; other results round to the nearest
    // whole DPI.
    return uint32_t(std::lround(96.0f * getScaleFactor()));
}

void QZShape::setFillImage(std::string_view name) {
    // The image is requested for the scale in force at this call. fill.type is left alone, so the
    // image shows only while the type is Pattern.
    fill.image = imageCache()->getOrLoad(name, imageDpi());
    invalidatePaint();
}

void QZShape::setStrokeImage(std::string_view name) {
    stroke.image = imageCache()->getOrLoad(name, imageDpi());
    invalidatePaint();
}

PreferredSize QZShape::getPreferredContentSize(uint32_t available) {
    if (firstChild()) return QZWidget::getPreferredContentSize(available);
    // A shape without children has no content to measure, so it asks for a fixed square, 150
    // pixels a side at 150% scale.
    const int32_t side = getDpiRatio().scale(kDefaultSide);
    return {side, side, side, side, side, side, 0};
}

void QZShape::buildPath(DrawList* list) const {
    const jx::RectT<int32_t> r = getPaddingRect();
    list->beginPath();
    switch (shape.type) {
    case ShapeType::Rect:
        if (shape.cornerRadius > 0.0f)
            list->roundedRectI(r, shape.cornerRadius * getScaleFactor());
        else
            list->rectI(r);
        return;
    case ShapeType::Ellipse:
        list->ellipse(float(r.x) + float(r.w) / 2.0f, float(r.y) + float(r.h) / 2.0f, float(r.w) / 2.0f,
                      float(r.h) / 2.0f);
        return;
    case ShapeType::Polygon:
    case ShapeType::Star:
        // The lower bound keeps cornerPath from dividing by zero: a count of 0 is drawn as 2.
        cornerPath(list, r, std::clamp(shape.cornerCount, 2, kMaxCorners), shape.type == ShapeType::Star,
                   shape.ratio);
        return;
    }
}

void QZShape::paintFill(DrawList* list) const {
    // A star's outline can turn inwards at its odd points, so its fill needs the concave flag; the
    // other shapes are convex.
    const uint32_t flags = pmw::kFillAntiAlias | (shape.type == ShapeType::Star ? pmw::kFillConcave : 0u);
    switch (fill.type) {
    case FillType::None:
        return;
    case FillType::Color:
        list->fill(fill.color.toWord(), flags);
        return;
    case FillType::Pattern: {
        if (!hasTexture(fill.image)) return;
        const PattternSpec& p = fill.pattern;
        list->fillImagePaint(list->imagePattern(p.center.x, p.center.y, p.size.x, p.size.y, p.angle,
                                                fill.image.get()->texture),
                             kWhite, flags);
        return;
    }
    case FillType::LinearGradient: {
        const LinearGradientSpec& g = fill.linearGradient;
        list->fillPaint(list->linearGradient(g.start.x, g.start.y, g.end.x, g.end.y, g.innerColor.toWord(),
                                             g.outerColor.toWord()),
                        flags);
        return;
    }
    case FillType::BoxGradient: {
        const BoxGradientSpec& g = fill.boxGradient;
        list->fillPaint(list->boxGradient(g.topLeft.x, g.topLeft.y, g.size.x, g.size.y, g.radius, g.fade,
                                          g.innerColor.toWord(), g.outerColor.toWord()),
                        flags);
        return;
    }
    case FillType::RadialGradient: {
        const RadialGradientSpec& g = fill.radialGradient;
        list->fillPaint(list->radialGradient(g.center.x, g.center.y, g.innerRadius, g.outerRadius,
                                             g.innerColor.toWord(), g.outerColor.toWord()),
                        flags);
        return;
    }
    }
}

void QZShape::paintStroke(DrawList* list) const {
    if (stroke.type == StrokeType::None) return;
    const float width = stroke.width * getScaleFactor();
    // A stroke image takes precedence over the colour and the dashes. If its texture is not usable
    // the stroke is left out, with no fallback to the colour.
    if (!stroke.image.isNull()) {
        const TextureExtent size = stroke.image.size();
        if (!hasTexture(stroke.image) || size.width <= 0 || size.height <= 0) return;
        const uint32_t pattern = list->imagePattern(0.0f, 0.0f, float(size.width), float(size.height), 0.0f,
                                                    stroke.image.get()->texture);
        list->strokeImagePaint(pattern, kWhite, width, pmw::kStrokeAntiAlias);
        return;
    }
    if (stroke.type == StrokeType::Dashed)
        list->strokeDashed(
            stroke.color.toWord(), width, pmw::kStrokeAntiAlias,
            pmw::DashRecord::make(stroke.dashes.length, stroke.dashes.ratio, stroke.dashes.offset));
    else
        list->stroke(stroke.color.toWord(), width, pmw::kStrokeAntiAlias);
}

void QZShape::paintShape(DrawList* list, bool withFill, bool withStroke, bool fillFirst) const {
    if (!withFill && !withStroke) return;
    const bool blended = shape.blendMode != BlendMode::None;
    // save and restore confine the blend mode to this shape; without them it would carry over to
    // whatever is drawn next.
    if (blended) {
        list->save();
        list->setBlendMode(int32_t(shape.blendMode));
    }
    // One path serves both the fill and the stroke, so neither of them may begin a new one.
    buildPath(list);
    if (fillFirst) {
        if (withFill) paintFill(list);
        if (withStroke) paintStroke(list);
    } else {
        if (withStroke) paintStroke(list);
        if (withFill) paintFill(list);
    }
    if (blended) list->restore();
}

void QZShape::onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) {
    const bool children = firstChild() != nullptr;
    const PaintOrder order = shape.paintOrder;
    // Without children there is nothing to paint between, so both parts are drawn here whatever
    // the order says, and paintChildrenOffset returns before its own pass.
    const bool strokeNow =
        stroke.type != StrokeType::None &&
        (!children || order == PaintOrder::FillStrokeChildren || order == PaintOrder::StrokeFillChildren ||
         order == PaintOrder::StrokeChildrenFill);
    const bool fillNow = fill.type != FillType::None &&
                         (!children || order == PaintOrder::FillStrokeChildren ||
                          order == PaintOrder::StrokeFillChildren || order == PaintOrder::FillChildrenStroke);
    const bool fillFirst = order == PaintOrder::FillStrokeChildren || order == PaintOrder::ChildrenFillStroke;
    paintShape(list, fillNow, strokeNow, fillFirst);
}

void QZShape::paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                                  QZWidget* first) {
    // The text colour reaches the children through their paint properties.
    PaintProps childProps = props;
    // A text colour with alpha 0 counts as unset and leaves the inherited colour in force.
    if (shape.textColor.a != 0) childProps.textColor = shape.textColor.toWord();
    if (shape.clipPath) {
        // What is filled between beginMask and endMask becomes the children's mask. It is popped
        // right after them, so a fill or stroke painted later is not cut by it; half of a stroke's
        // width lies outside the path.
        list->beginMask(0);
        buildPath(list);
        list->fill(kWhite, shape.type == ShapeType::Star ? pmw::kFillConcave : 0u);
        list->endMask();
        QZWidget::paintChildrenOffset(list, childProps, clip, first);
        list->popMask();
    } else {
        QZWidget::paintChildrenOffset(list, childProps, clip, first);
    }
    // onPaint has already drawn everything for a childless shape; going on would paint the late
    // parts a second time.
    if (!firstChild()) return;
    const PaintOrder order = shape.paintOrder;
    const bool strokeAfter = stroke.type != StrokeType::None && (order == PaintOrder::FillChildrenStroke ||
                                                                 order == PaintOrder::ChildrenFillStroke ||
                                                                 order == PaintOrder::ChildrenStrokeFill);
    const bool fillAfter = fill.type != FillType::None && (order == PaintOrder::StrokeChildrenFill ||
                                                           order == PaintOrder::ChildrenFillStroke ||
                                                           order == PaintOrder::ChildrenStrokeFill);
    // The order flag matters only when both parts come after the children: ChildrenFillStroke
    // fills first, ChildrenStrokeFill strokes first.
    paintShape(list, fillAfter, strokeAfter,
               order == PaintOrder::StrokeChildrenFill || order == PaintOrder::ChildrenFillStroke);
}

} // namespace qz
