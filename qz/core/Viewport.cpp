// Conversions between a viewport's window units and its root pixels.
#include "qz/core/Viewport.h"

#include "qz/core/QZViewportRoot.h"
#include "qz/core/RenderTransform.h"

namespace qz {

namespace {

// Root pixels per window unit; 1 when the sizes agree or a width is unset.
double rootPerWindowUnit(const Viewport& v) {
    if (v.width > 0 && v.logicalWidth > 0) return static_cast<double>(v.width) / v.logicalWidth;
    return 1.0;
}

bool sizesAgree(const Viewport& v) {
    return v.width == v.logicalWidth && v.height == v.logicalHeight;
}

} // namespace

jx::Vec2T<int32_t> Viewport::windowToRoot(jx::Vec2T<int32_t> p) const {
    if (sizesAgree(*this)) return p;
    const double ratio = rootPerWindowUnit(*this);
    return {roundToInt32(p.x * ratio), roundToInt32(p.y * ratio)};
}

jx::Vec2T<int32_t> Viewport::rootToWindow(jx::Vec2T<int32_t> p) const {
    if (sizesAgree(*this)) return p;
    const double ratio = rootPerWindowUnit(*this);
    return {roundToInt32(p.x / ratio), roundToInt32(p.y / ratio)};
}

QZBaseWindow* Viewport::hostedWindow() const {
    const auto* viewportRoot = typedCast<QZViewportRoot>(root);
    return viewportRoot ? viewportRoot->getHostedWindow() : nullptr;
}

void Viewport::syncRoot() {
    if (auto* viewportRoot = typedCast<QZViewportRoot>(root)) viewportRoot->applyViewportFrame();
}

} // namespace qz
