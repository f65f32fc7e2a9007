// qz::QZTooltip: the tooltip window, a popup around a read-only, wrapping text field, placed at the pointer
// (offset below and right, above near the bottom) or beside a widget's rectangle, never leaving its root.
#pragma once

#include "qz/core/TooltipManager.h"
#include "qz/widgets/QZEditField.h"
#include "qz/widgets/QZPopupWindow.h"

namespace qz {

// Application thread only.
class QZTooltip : public QZPopupWindow, public TooltipWindowI {
    QZOBJECT(QZTooltip, QZPopupWindow)

public:
    explicit QZTooltip(QZWidget* target);
    ~QZTooltip() override;

    // The factory the tooltip manager uses (ToolkitContext::createTooltip).
    static TooltipWindowI* create(QZWidget* target);
    // Makes the tooltip manager open QZTooltip windows: sets ToolkitContext::createTooltip unless the
    // toolkit's user set a factory of its own. A toolkit user that shows widget trees calls it at its start.
    static void install();

    // Stores the anchor point, leaves beside mode, goes into the target's root and is placed; false without
    // a target.
    bool showAtPointer(jx::Vec2T<int32_t> rootPoint) override;
    // The rectangle at a root point: offset by the pointer offset, above the point when there is less room
    // below than the height and more above, clamped into the root.
    jx::RectT<int32_t> placeAtPointer(jx::Vec2T<int32_t> rootPoint) override;
    bool showBeside(const jx::RectT<int32_t>& rect, int32_t side, int32_t gap) override;
    // The rectangle beside `rect` on `side` (1 above, otherwise below) with `gap` (negative: the default).
    jx::RectT<int32_t> placeBeside(const jx::RectT<int32_t>& rect, int32_t side, int32_t gap);

    // A non-empty text puts the text field in (filling the padding), an empty one takes it out; the
    // placement is renewed at the next layout.
    void setText(const jx::ImmutableString& text) override;
    jx::ImmutableString getText() const override { return textField.getText(); }

    bool animateShow() override;
    bool animateHide() override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void updatePlacement(bool animate) override;

    // TooltipWindowI.
    QZWidget* asWidget() override { return this; }
    QZWidget* getTooltipTarget() const override { return getTarget(); }
    void retarget(QZWidget* widget) override;
    void moveIntoRootOf(QZWidget* widget) override;
    void updatePlacement() override { updatePlacement(false); }
    void closeTooltip() override { QZBaseWindow::close(this); }

    QZEditField& getTextField() noexcept { return textField; }
    const jx::RectT<int32_t>& getBesideRect() const noexcept { return besideRect; }

private:
    // The size of the tooltip in its root R: its preferred size for a width limit of min(max(R_w - 2 ox,
    // 8 e), e × factor), e being half the text's line height; none without a root.
    jx::Vec2T<int32_t> measureInRoot(QZWidget* root, jx::Vec2T<int32_t>& offset);
    bool fade(float from, float to, bool deleteWhenDone);

    QZEditField textField;
    jx::RectT<int32_t> besideRect{};
    int32_t gap = -1;
    int32_t side = 0;
    uint8_t placementPending = 0;
};

} // namespace qz
