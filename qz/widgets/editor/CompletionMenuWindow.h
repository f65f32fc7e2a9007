// qz::CompletionMenuWindow: the completion popup's drop-down with a resize grip along its right edge. A
// drag on the grip sets the window's width (at least 120 px, at most what the parent leaves) and reports
// it; the grip bar fades in while hovered or dragged. UI thread only.
#pragma once

#include "jx/Function.h"
#include "qz/widgets/menus/DropdownSelectItemViewer.h"

#include <cstdint>

namespace qz {

class CompletionMenuWindow : public QZMenuWindowDropDown {
    QZOBJECT(CompletionMenuWindow, QZMenuWindowDropDown)

public:
    static constexpr int32_t kGripStrip = 5;
    static constexpr int32_t kGripBarWidth = 3;
    static constexpr int32_t kMinWidth = 120;
    static constexpr int32_t kParentMargin = 4;
    static constexpr int32_t kHorizontalResizeCursor = 27;
    static constexpr float kGripFadeStep = 0.2f;
    static constexpr uint32_t kGripDefaultColor = 0xffc88258u;

    using QZMenuWindowDropDown::QZMenuWindowDropDown;

    // Called with the new width in device pixels.
    void setResizeCallback(jx::Function<void(int32_t)> callback) { onResize = std::move(callback); }
    // Applies a width from the grip: clamped, fixed in the layout parameters, reported.
    void resizeTo(int32_t width);
    bool isResizing() const noexcept { return resizing != 0; }
    float getGripOpacity() const noexcept { return gripOpacity; }
    // Whether a point in the window's coordinates lies on the grip.
    bool inGrip(jx::Vec2T<int32_t> point) const;

    bool onEvent(const WidgetEvent& event) override;
    void paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                             QZWidget* first) override;
    void onCaptureChanged(bool captured) override;
    MouseCursor getMouseCursor() const override;
    int32_t hitTest(jx::Vec2T<int32_t> point, bool flag) override;

private:
    jx::Function<void(int32_t)> onResize;
    float gripOpacity = 0.0f;
    uint8_t resizing = 0;
    uint8_t hoverGrip = 0;
};

} // namespace qz
