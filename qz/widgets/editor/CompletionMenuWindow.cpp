// The completion drop-down's resize grip: hit testing, the drag, the cursor and the fading bar.
#include "qz/widgets/editor/CompletionMenuWindow.h"

#include "qz/core/WidgetEvent.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>

namespace qz {

// Lets the user widen or narrow the drop-down by dragging a strip along its right edge. The hit
// test claims the strip for the window itself, which is what onEvent requires before it starts a
// drag; each move then goes through resizeTo, which clamps, applies and reports the width. The
// drag and hover flags set there also drive the cursor and the bar, whose opacity moves one step
// per paint.
bool CompletionMenuWindow::inGrip(jx::Vec2T<int32_t> point) const {
    const int32_t strip = getDpiRatio().scale(kGripStrip);
    return point.x >= rect.w - strip && point.x < rect.w && point.y >= 0 && point.y < rect.h;
}

int32_t CompletionMenuWindow::hitTest(jx::Vec2T<int32_t> point, bool flag) {
    if (inGrip(point)) return HitCode::WidgetOnly;
    return QZMenuWindowDropDown::hitTest(point, flag);
}

void CompletionMenuWindow::resizeTo(int32_t width) {
    const DpiRatio ratio = getDpiRatio();
    const int32_t least = ratio.scale(kMinWidth);
    width = std::max(width, least);
    // The minimum wins over the parent's room. With a parent 800 wide, no scaling and the window
    // at x 600, the most is 196; at x 700 only 96 would remain, so 120 is used.
    if (const QZWidget* parent = getParent())
        width = std::min(width, std::max(parent->rect.w - rect.x - ratio.scale(kParentMargin), least));
    if (width == rect.w) return;
    LayoutParams params = getLayoutParams() ? *getLayoutParams() : LayoutParams{};
    params.minWidth = params.prefWidth = params.maxWidth = ratio.unscale(width);
    setLayoutParams(params);
    // The rectangle changes before the callback runs, because the listener places the
    // documentation panel from the window's current bounds.
    setRect({rect.x, rect.y, width, rect.h});
    if (onResize) onResize(width);
}

bool CompletionMenuWindow::onEvent(const WidgetEvent& event) {
    if (event.target == this) {
        const jx::Vec2T<int32_t> point{event.x, event.y};
        switch (event.type) {
        case EventType::MouseDown:
            if (event.button == 1 && inGrip(point)) {
                resizing = 1;
                invalidatePaint();
                return true;
            }
            break;
        case EventType::MouseMove:
            hoverGrip = inGrip(point) ? 1 : 0;
            if (resizing) {
                // The left edge stays put, so the pointer's x within the window is the wanted
                // width.
                resizeTo(event.x);
                return true;
            }
            break;
        case EventType::MouseUp:
            if (resizing) {
                resizing = 0;
                invalidatePaint();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QZMenuWindowDropDown::onEvent(event);
}

void CompletionMenuWindow::onCaptureChanged(bool captured) {
    QZMenuWindowDropDown::onCaptureChanged(captured);
    // Losing the capture ends the drag even if no MouseUp arrives; otherwise later moves would
    // keep resizing.
    if (!captured) resizing = 0;
}

MouseCursor CompletionMenuWindow::getMouseCursor() const {
    if (resizing || hoverGrip) return MouseCursor{kHorizontalResizeCursor, 0, 0};
    return QZMenuWindowDropDown::getMouseCursor();
}

void CompletionMenuWindow::paintChildrenOffset(DrawList* list, const PaintProps& props,
                                               const jx::RectT<int32_t>& clip, QZWidget* first) {
    QZMenuWindowDropDown::paintChildrenOffset(list, props, clip, first);
    const float target = resizing || hoverGrip ? 1.0f : 0.0f;
    if (gripOpacity != target) {
        // Clamping lands exactly on the target, so the inequality above turns false and the
        // repaints stop. A full fade in takes five paints.
        gripOpacity = target > gripOpacity ? std::min(target, gripOpacity + kGripFadeStep)
                                           : std::max(target, gripOpacity - kGripFadeStep);
        invalidatePaint(); // keep fading
    }
    if (gripOpacity <= 0.0f) return;
    const uint32_t color = getCSSVarColor("--suggest-resizer", kGripDefaultColor);
    // Only the alpha byte is faded, rounded to nearest: 255 at opacity 0.6 gives 153. The colour
    // bits are kept as they are.
    const uint32_t alpha = uint32_t(float(color >> 24) * gripOpacity + 0.5f);
    const DpiRatio ratio = getDpiRatio();
    const int32_t bar = ratio.scale(kGripBarWidth), inset = ratio.scale(1);
    list->fillRectI({rect.w - inset - bar, inset, bar, rect.h - 2 * inset},
                    (color & 0x00ffffffu) | (alpha << 24));
}

} // namespace qz
