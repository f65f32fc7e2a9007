// qz::QZPopupWindow: the base of every transient window that belongs to another widget, its target (menus,
// drop-downs, slider popups, tooltips). It is placed next to its target on one of four sides
// (PopupShowRequest::place), flips when there is no room, is clamped into the area, and closes itself by
// fixed rules: a press, wheel or context menu outside it, the focus leaving it, its target dying.
#pragma once

#include "jx/Geometry.h"
#include "jx/Signal.h"
#include "qz/core/ItemIndex.h"
#include "qz/core/QZBaseWindow.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/css/StyleContextBinding.h"

#include <cstdint>

namespace qz {

class ItemSource;
class ViewportManager;
class WidgetEvent;
struct Viewport;

namespace PopupWindowOptions {
inline constexpr uint32_t TargetInside = 0x1; // the target and what is logically inside it count as inside
inline constexpr uint32_t PassInputThrough = 0x2; // pointer, touch and key events are not consumed
} // namespace PopupWindowOptions

// Where a popup goes and, for menus, what it shows. Lengths are in device pixels at the DPI the popup was
// shown at. The defaults are what menu callers build: below the anchor, at least as wide, focus to the list.
struct PopupShowRequest {
    static constexpr int32_t kUnset = -5555;

    int16_t insets[4] = {}; // added to the anchor's size: [0] and [2] to its width, [1] and [3] to its height
    int32_t x = kUnset;     // an explicit point in the anchor's coordinates, used when both are set
    int32_t y = kUnset;
    int32_t extent[2] = {};     // the anchor rectangle's size at an explicit point
    int32_t overlap = 0;        // the anchor rectangle loses twice this along the placement axis
    int32_t side = 3;           // 0 left, 1 above, 2 right, 3 below; other values as 0
    uint8_t matchWidth = 1;     // sides 1 and 3 without a point: at least as wide as the anchor
    int32_t distance = 0;       // away from the anchor along the placement direction
    int32_t shift = 0;          // along the anchor's edge
    int32_t maxWidth = -1;      // an upper bound when above 0
    uint8_t viewportMode = 0;   // 0 the UI default, 1 own native window when needed, 2 always, 3 never
    QZWidget* anchor = nullptr; // the widget placed against; the target when null

    // What a menu shows; the popup itself places by the fields above only.
    ItemIndex root;                // the item whose children are shown; invalid: the source's root
    ItemSource* source = nullptr;  // not owned
    int32_t visibleRows = 0;       // above 0: the list is this many rows high; 0 all rows
    int32_t selectRow = -1;        // the row made current before showing; -1 none
    bool focusList = true;         // the list gets the keyboard focus once shown
    bool passInputThrough = false; // opens with PopupWindowOptions::PassInputThrough

    bool hasPoint() const noexcept { return x != kUnset && y != kUnset; }
    // The popup's rectangle in root coordinates for an area of `area` whose origin lies at `origin` (the
    // root's offset inside the area), asking the popup's size constraints.
    jx::RectT<int32_t> place(QZWidget* popup, QZWidget* target, jx::Vec2T<int32_t> area,
                             jx::Vec2T<int32_t> origin) const;
};

// Application thread only.
class QZPopupWindow : public QZBaseWindow {
    QZOBJECT(QZPopupWindow, QZBaseWindow)

public:
    // The target is watched: a dead target leaves the pointer null.
    QZPopupWindow(QZWidget* target, uint32_t options);
    ~QZPopupWindow() override;

    // Places and opens the popup, inside the target's root or in a native window of its own (a popup
    // viewport) when it needs one; always true.
    bool show(const PopupShowRequest& request);
    // Whether a popup at `rect` (root coordinates of the target's root) gets a native window of its own.
    static bool needsOwnViewport(uint8_t viewportMode, ViewportManager& viewports, Viewport* targetViewport,
                                 const jx::RectT<int32_t>& rect, bool fitsInRoot);
    // Re-places an open popup; a move that stays on the same side of the target slides with `animate`.
    virtual void updatePlacement(bool animate);
    // The remembered focus widget when it is set and outside the popup, else the target.
    QZWidget* getFocusReturnWidget() const;
    // Shares `widget`'s style context unless it is the default one; otherwise lets go of a held one.
    void adoptStyleOf(const QZWidget* widget);

    QZWidget* getTarget() const noexcept { return target.get(); }
    // Another target (a dying one leaves none).
    void retargetTo(QZWidget* widget) { target.set(widget && !widget->isDying() ? widget : nullptr); }
    QZWidget* getLogicalParent() const override { return target.get(); }
    uint32_t getOptions() const noexcept { return options; }
    const PopupShowRequest& getPlacement() const noexcept { return placement; }
    uint16_t getPlacedDpi() const noexcept { return placedDpi; }
    // A distance in 96-DPI pixels that show uses when the request's distance is 0.
    void setDefaultDistance(int32_t distance) noexcept { defaultDistance = distance; }

    virtual bool isInsidePopup(const QZWidget* widget) const;
    virtual bool passesInputThrough() const { return (options & PopupWindowOptions::PassInputThrough) != 0; }

    bool onEvent(const WidgetEvent& event) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onDie() override;
    void onScaleFactorChanged(float oldScale) override;
    bool resolveStyle(const void* parentEntry, FontDescription parentFont, float letterSpacing,
                      float lineHeight, int32_t textTransform, float wordSpacing) override;
    void onStyleRootAttached() override;
    // Opacity 0.001 → 1 and back in 0.1 s; refused while animations are suspended or with NoAnimation.
    bool animateShow() override;
    bool animateHide() override;

    // The close rules, connected while the popup is shown.
    virtual void onGlobalFocusChanged(QZWidget* widget, bool gained, int32_t reason);
    virtual void onGlobalWidgetEvent(QZWidget* widget, const WidgetEvent& event, bool& handled);
    virtual void onWidgetDestroyed(QZWidget* widget);
    virtual void onWidgetDying(QZWidget* widget, bool& handled);
    virtual void onHoverChanged(QZWidget* widget, bool hovered, int32_t reason) {
        (void)widget, (void)hovered, (void)reason;
    }
    virtual void onViewportChanged(Viewport* current, Viewport* previous);
    virtual void onViewportActivated(Viewport* viewport);

protected:
    // Repaints the target, lets go of the close rules, returns the focus when it was inside, then closes.
    void doClose() override;
    // The placement rectangle against the target's root area.
    jx::RectT<int32_t> placeInRoot();
    // Against the monitor of the target's viewport when the platform has native windows and knows it;
    // against the root area otherwise.
    jx::RectT<int32_t> placeOnScreen();
    // The popup gets its viewport of its own, a child of the target's.
    void openOwnViewport(Viewport* targetViewport);
    void setPopupOptions(uint32_t value) noexcept { options = value; }
    void connectCloseRules();
    void disconnectCloseRules();
    // Whether the rules that react to focus, events and viewports are quiet now.
    bool isClosingOrDying() const { return isClosing() || isDyingInTree(); }

    PopupShowRequest placement;
    css::StyleContextBinding styleScope;

private:
    void rescaleForDpi();

    jx::Slot<QZWidget*> destroyedSlot;
    jx::Slot<QZWidget*, bool&> dyingSlot;
    jx::Slot<QZWidget*, bool, int32_t> focusSlot;
    jx::Slot<QZWidget*, const WidgetEvent&, bool&> eventSlot;
    jx::Slot<QZWidget*, bool, int32_t> hoverSlot;
    jx::Slot<Viewport*, Viewport*> viewportChangedSlot;
    jx::Slot<Viewport*> viewportActivatedSlot;
    uint32_t options = 0;
    uint8_t dpiRescalePending = 0;
    uint16_t placedDpi = 0;
    int32_t defaultDistance = 0;
    WidgetSafePtrT<QZWidget> target;
    WidgetSafePtrT<QZWidget> focusReturn;
    WidgetSafePtrT<QZWidget> anchorWidget;
    // The request as shown, at requestDpi: a DPI change rescales from it, so changes back and forth do
    // not drift.
    PopupShowRequest requested;
    uint16_t requestDpi = 0;
};

} // namespace qz
