// qz::QZToggleContainer: holds one content widget and shows or hides it with its boolean value, through one
// of seven effects: nothing, the disabled state, opacity, or a drawer that slides the content out of one of
// its edges. Inside a box layout of the drawer's axis the layout animates the container's size and the
// container only keeps its content in place; elsewhere the container animates its own reveal factor.
#pragma once

#include "jx/Easing.h"
#include "qz/core/QZWidget.h"
#include "qz/properties/EnumCatalogue.h"

#include <cstdint>

namespace qz {

class QZBoxLayout;
class WidgetAnimationCallback;

class QZToggleContainer : public QZWidget {
    QZOBJECT(QZToggleContainer, QZWidget)

public:
    using Toggle = ToggleContainerToggle;

    QZToggleContainer() = default;

    // --- Value: 1 open, 0 closed. A change animates by the effect and reports Changed to the container.
    void setValue(int64_t value) override;
    int64_t getValue() const override { return value; }
    int32_t getValueKind() const override { return 3; }
    void toggle() { setValue(getValue() ? 0 : 1); }

    // --- Settings; each does nothing when unchanged. A new effect applies at once, without animation.
    void setToggle(Toggle effect);
    Toggle getToggle() const noexcept { return effect; }
    void setInvert(bool on);
    bool getInvert() const noexcept { return invert; }
    void setAlwaysClip(bool on);
    bool getAlwaysClip() const noexcept { return alwaysClip; }
    // Seconds; 0 takes the UI defaults' toggle duration.
    void setAnimationDuration(float seconds) { duration = seconds; }
    float getAnimationDuration() const noexcept { return duration; }
    // Default (0) takes the UI defaults' toggle easing.
    void setAnimationEasing(jx::Easing e) { easing = e; }
    jx::Easing getAnimationEasing() const noexcept { return easing; }

    // --- Reflection (QZToggleContainerProperties.cpp): the keys are read with animations suspended, so
    // a resource's "value" opens or closes the container at once.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

    // How far the content is revealed: 1 open, 0 closed (eased values may leave 0..1); 1 for the
    // effects that are not drawers.
    double getRevealFactor() const;
    bool isShown() const noexcept { return (value != 0) != invert; }
    bool isLayoutAnimated() const noexcept { return layoutAnimated; }
    bool isDrawer() const noexcept { return effect >= Toggle::DrawerLeft; }
    // Drawers left and right act along x (0), top and bottom along y (1).
    int32_t getDrawerAxis() const noexcept {
        return (effect == Toggle::DrawerLeft || effect == Toggle::DrawerRight) ? 0 : 1;
    }

    // --- Widget operations.
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                             QZWidget* first) override;
    void onAddedToParent(uint32_t info) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    int32_t invalidateLayoutLevel(int32_t level) override;
    // An inflated child takes the padding rectangle.
    void onChildInflated(QZWidget* child, InflateContext& context) override;
    jx::Vec2T<int32_t> getChildOffset() const override;
    PreferredSize getPreferredContentSize(uint32_t available) override;
    // Unless the layout animates the container, a drawer's extent along its axis scales by the reveal
    // factor, so the parent shrinks a closing drawer.
    PreferredSize getPreferredSize(uint32_t available) override;

private:
    friend class RevealAnimation;

    QZWidget* content() const noexcept { return firstChild(); }
    QZBoxLayout* parentBox() const;
    void updateLayoutAnimated();
    void applyShownState();
    void layoutContent();
    void recoverContentExtent();
    // The two paddings along the drawer axis plus the cached content extent.
    int32_t getFullExtent() const;
    void onRevealProgress(double progress);
    // A normal end settles the content; an aborted animation leaves everything where it stands.
    void onRevealEnd();
    void abortRevealAnimations();

    float duration = 0.0f;
    float revealFactor = 1.0f;
    float startFactor = 1.0f;
    float targetFactor = 1.0f;
    int32_t value = 1;
    int32_t cachedExtent = 0;
    jx::Easing easing = jx::Easing::Default;
    Toggle effect = Toggle::DrawerTop;
    bool invert = false;
    bool layoutAnimated = false;
    bool remeasure = false;
    bool alwaysClip = false;
};

} // namespace qz
