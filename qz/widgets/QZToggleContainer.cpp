// The toggle container's effects, its drawer animation and the placement and clipping of its content.
#include "qz/widgets/QZToggleContainer.h"

#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/ChangedEvent.h"
#include "qz/widgets/QZBoxLayout.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// How far a drawer's clip reaches beyond the container across the drawer axis: the content may paint
// outside the container there (shadows, focus rings).
constexpr int32_t kClipReach = 10000;
// How near 1.0 a factor must be for layoutContent to treat the drawer as at rest.
constexpr double kFactorEpsilon = 1e-10;

int32_t roundToInt(double v) {
    return int32_t(std::lround(v));
}

// Axis 0 means width and axis 1 height, as elsewhere in this class.
int32_t extentOn(const jx::RectT<int32_t>& r, int32_t axis) {
    return axis == 0 ? r.w : r.h;
}

} // namespace

// The drawer animation: the eased progress moves the reveal factor; a normal end settles the content.
class RevealAnimation : public WidgetAnimationCallback {
    QZOBJECT(RevealAnimation, WidgetAnimationCallback)

public:
    // The callback holds a plain pointer to the container, so the animation must be stopped before
    // the container is gone.
    explicit RevealAnimation(QZToggleContainer* container)
        : WidgetAnimationCallback(container, [container](WidgetAnimationCallback*, double p) {
              container->onRevealProgress(p);
          }) {}
    void onAnimationStop(bool aborted) override {
        WidgetAnimationCallback::onAnimationStop(aborted);
        // An aborted animation may be stopped by the container's own destruction: leave it alone then.
        if (!aborted) static_cast<QZToggleContainer*>(target)->onRevealEnd();
    }
};

QZBoxLayout* QZToggleContainer::parentBox() const {
    return typedCast<QZBoxLayout>(getParent());
}

void QZToggleContainer::setValue(int64_t v) {
    const int32_t open = v != 0 ? 1 : 0;
    if (open == value) return;
    value = open;
    // Comes first because applyShownState picks its path by layoutAnimated, and the parent may
    // have changed its axis.
    updateLayoutAnimated();
    applyShownState();
    sendChanged(this, false);
}

void QZToggleContainer::setToggle(Toggle newEffect) {
    if (newEffect == effect) return;
    // Both possible animations of the old effect are stopped before the effect changes: the
    // container's own and the one its parent box runs.
    currentWidgetAnimationManager().abortWidgetAnimations(this);
    if (QZBoxLayout* box = parentBox()) box->cancelChildAnimation(this);
    const bool wasDrawer = isDrawer();
    effect = newEffect;
    // A closed drawer may be gone from the layout, whereas the other effects do not manage
    // visibility. Without this, a switch from a closed drawer to Opacity would leave the container
    // gone even after opening.
    if (wasDrawer && !isDrawer() && !isShown() && isGone()) setVisibility(0);
    revealFactor = isShown() ? 1.0f : 0.0f;
    remeasure = true;
    {
        // With animations suspended, applyShownState puts the new effect straight into its end
        // state.
        AnimationSuspendScope suspended(true);
        updateLayoutAnimated();
        layoutContent();
        applyShownState();
    }
    invalidate(3, true);
}

void QZToggleContainer::setInvert(bool on) {
    if (on == invert) return;
    invert = on;
    updateLayoutAnimated();
    applyShownState();
}

void QZToggleContainer::setAlwaysClip(bool on) {
    if (on == alwaysClip) return;
    alwaysClip = on;
    // Only drawers clip in paintChildrenOffset, so the other effects need no repaint.
    if (isDrawer()) invalidatePaint();
}

// The factor has two sources. A drawer that runs its own animation keeps it in revealFactor; one
// animated by the parent box asks the box, with 1 as the starting value and 0 when gone.
double QZToggleContainer::getRevealFactor() const {
    if (!isDrawer()) return 1.0;
    if (!layoutAnimated) return revealFactor;
    if (isGone()) return 0.0;
    bool hiding = false;
    double factor = 1.0;
    if (QZBoxLayout* box = parentBox())
        box->getChildAnimationProgress(const_cast<QZToggleContainer*>(this), &hiding, &factor);
    return factor;
}

void QZToggleContainer::updateLayoutAnimated() {
    const QZBoxLayout* box = parentBox();
    // The box can run the drawer only when it stacks along the same axis, as with DrawerTop in a
    // vertical box. Otherwise the container animates revealFactor itself.
    layoutAnimated = isDrawer() && box && box->getAxis() == getDrawerAxis();
}

void QZToggleContainer::abortRevealAnimations() {
    currentWidgetAnimationManager().abortWidgetAnimationsOfType(this,
                                                                WidgetAnimationCallback::staticTypeID());
}

void QZToggleContainer::applyShownState() {
    const bool hidden = !isShown();
    // Set from the target state before any animation starts, so a closing drawer stops taking
    // input at once.
    if (hidden)
        flags |= WidgetFlags::IgnoreInput;
    else
        flags &= ~WidgetFlags::IgnoreInput;
    const bool suspended = currentAnimationManager().isSuspended();
    const UIDefaults& defaults = currentDefaults();
    // A duration of zero or less means the default, as does the easing value Default.
    const double seconds = duration > 0.0f ? double(duration) : defaults.toggleDuration;
    const jx::Easing curve =
        easing != jx::Easing::Default ? easing : jx::Easing(uint32_t(defaults.toggleEasing));
    if (layoutAnimated) {
        QZBoxLayout* box = parentBox();
        if (!suspended) {
            // Already out of the layout, so there is nothing left to animate.
            if (hidden && isGone()) return;
            layoutContent();
            // The container is made visible for both directions; when hiding, the box applies Gone
            // at the end of the animation.
            setVisibility(0);
            if (hidden)
                box->hideChildAnimated(this, LayoutEndAction::Gone, curve, seconds);
            else
                box->showChildAnimated(this, false, curve, seconds);
            return;
        }
        // No animation is wanted: the running one is cancelled and the code below sets the final
        // state.
        box->cancelChildAnimation(this);
    } else {
        // These three effects return without touching visibility or the reveal factor; the drawers
        // go on below.
        switch (effect) {
        case Toggle::Nothing:
            return;
        case Toggle::Enabled:
            changeState(StateBits::Disabled, hidden);
            return;
        case Toggle::Opacity:
            setOpacity(hidden ? 0.0f : 1.0f);
            return;
        default:
            break;
        }
        // A running animation writes revealFactor too, so it must stop before the new one starts.
        abortRevealAnimations();
        // Without a parent, or with animations suspended, the factor jumps to its end value.
        if (!suspended && getParent()) {
            setVisibility(0);
            layoutContent();
            // Starting from the current factor lets a drawer turn round halfway without a jump.
            // Closing from 0.6 passes 0.3 at progress 0.5.
            startFactor = revealFactor;
            targetFactor = hidden ? 0.0f : 1.0f;
            currentAnimationManager().startAnimation(new RevealAnimation(this), curve, seconds,
                                                     AnimationTiming::AtFirstUpdate);
            return;
        }
        revealFactor = hidden ? 0.0f : 1.0f;
    }
    setVisibility(hidden ? 2 : 0);
    layoutContent();
}

void QZToggleContainer::onRevealProgress(double progress) {
    revealFactor = float(startFactor + (targetFactor - startFactor) * progress);
    // getPreferredSize scales by the factor, so each step needs a new layout and not just a
    // repaint.
    invalidate(3, true);
}

void QZToggleContainer::onRevealEnd() {
    // Sets the exact end value, whatever the last progress step left.
    revealFactor = isShown() ? 1.0f : 0.0f;
    layoutContent();
    setVisibility(isShown() ? 0 : 1);
}

void QZToggleContainer::layoutContent() {
    // With an empty rectangle the flag stays set, so the work is done once the container has a
    // size.
    if (!remeasure || rect.w <= 0 || rect.h <= 0) return;
    remeasure = false;
    QZWidget* c = content();
    if (!c) {
        // Without content the full extent is the padding alone.
        cachedExtent = 0;
        return;
    }
    updateLayoutAnimated();
    const jx::RectT<int32_t> p = getPaddingRect();
    if (!isDrawer()) {
        c->setOuterRect(p);
        return;
    }
    const int32_t axis = getDrawerAxis();
    const int32_t available = extentOn(p, axis);
    int32_t length = available;
    if (layoutAnimated) {
        // The full length may be unknown when the box starts from a closed drawer; the box's
        // target size can supply it.
        if (cachedExtent <= 0) recoverContentExtent();
        const double f = getRevealFactor();
        const bool moving = std::fabs(f - 1.0) >= kFactorEpsilon;
        // An easing that overshoots stretches the content: an extent of 200 at factor 1.1 gives
        // 220.
        if (moving && f >= 1.0) {
            // While the container is shorter than the content, the content keeps its full length
            // and is cut off, not squeezed. With an extent of 200 and 80 available, the length
            // stays 200.
            length = std::max(available, roundToInt(cachedExtent * f));
        } else if (moving && cachedExtent >= available) {
            length = cachedExtent;
        } else {
            // At rest, or with more room than the stored extent, the available length becomes the
            // new extent.
            cachedExtent = available;
        }
    } else {
        // The container's own size along the axis follows the reveal factor, so the content is
        // measured there without a limit and only across with the real size.
        const int32_t across = std::clamp(axis == 0 ? p.h : p.w, 0, kUnrestrictedSize);
        const PreferredSize s = axis == 0 ? c->getSizeConstraints(packAvailable(kUnrestrictedSize, across))
                                          : c->getSizeConstraints(packAvailable(across, kUnrestrictedSize));
        const int32_t preferred = axis == 0 ? s.prefWidth : s.prefHeight;
        length = std::max(available, preferred);
        // An overshoot stretches the content, but the unscaled length is stored. Storing the
        // scaled one would make it grow with each step.
        if (revealFactor > 1.0f) {
            const int32_t full = std::max(preferred, cachedExtent);
            length = std::max(length, roundToInt(double(full) * revealFactor));
            cachedExtent = full;
        } else {
            cachedExtent = length;
        }
    }
    c->setOuterRect(axis == 0 ? jx::RectT<int32_t>{p.x, p.y, length, p.h}
                              : jx::RectT<int32_t>{p.x, p.y, p.w, length});
}

void QZToggleContainer::recoverContentExtent() {
    QZBoxLayout* box = parentBox();
    if (!box || !box->anim) return;
    const LayoutItemState item = box->anim->getItemState(this);
    const int32_t axis = getDrawerAxis();
    const int32_t paddings = axis == 0 ? padding[0] + padding[2] : padding[1] + padding[3];
    // The box's target size includes the paddings and the spacing: 230 with paddings of 20 and
    // spacing 10 gives 200.
    const int32_t extent = roundToInt(item.targetSize) - paddings - box->getSpacing();
    // Accepted only when it exceeds the present space, since otherwise it tells nothing about
    // hidden content.
    if (extent > 0 && extent > extentOn(getPaddingRect(), axis)) cachedExtent = extent;
}

int32_t QZToggleContainer::getFullExtent() const {
    const int32_t paddings = getDrawerAxis() == 0 ? padding[0] + padding[2] : padding[1] + padding[3];
    // Depends on layoutContent having set cachedExtent.
    return paddings + cachedExtent;
}

jx::Vec2T<int32_t> QZToggleContainer::getChildOffset() const {
    if (!isDrawer()) return {0, 0};
    if (layoutAnimated) {
        const QZWidget* c = content();
        if (!c) return {0, 0};
        const jx::RectT<int32_t> p = getPaddingRect();
        const jx::RectT<int32_t> r = c->getRect();
        // Left and top drawers show the far end of their content first, so its far edge is held at
        // the container's. With 80 pixels shown of 200 and no padding the offset is -120; the
        // limit of 0 keeps shorter content in place.
        if (effect == Toggle::DrawerLeft) return {std::min(p.x + p.w - r.w - r.x, 0), 0};
        if (effect == Toggle::DrawerTop) return {0, std::min(p.y + p.h - r.h - r.y, 0)};
        return {0, 0};
    }
    const int32_t full = getFullExtent();
    // For a full extent of 200 at factor 0.25, m is 50. A left drawer then shifts by -150; a right
    // one by rect.w - 50, which is 0 once the container has shrunk to 50.
    const int32_t m = roundToInt(double(full) * revealFactor);
    switch (effect) {
    case Toggle::DrawerLeft:
        return {std::min(m - full, 0), 0};
    case Toggle::DrawerTop:
        return {0, std::min(m - full, 0)};
    case Toggle::DrawerRight:
        return {rect.w - m, 0};
    case Toggle::DrawerBottom:
        return {0, rect.h - m};
    default:
        return {0, 0};
    }
}

void QZToggleContainer::paintChildrenOffset(DrawList* list, const PaintProps& props,
                                            const jx::RectT<int32_t>& clip, QZWidget* first) {
    if (!isDrawer()) {
        QZWidget::paintChildrenOffset(list, props, clip, first);
        return;
    }
    const int32_t axis = getDrawerAxis();
    jx::RectT<int32_t> cut{};
    if (layoutAnimated) {
        const jx::RectT<int32_t> p = getPaddingRect();
        const QZWidget* reference = first ? first : content();
        // With the box animating, clipping is needed only while the content is longer than the
        // padding rectangle.
        const bool shorter = reference && extentOn(p, axis) < extentOn(reference->getRect(), axis);
        if (!alwaysClip && !shorter) {
            QZWidget::paintChildrenOffset(list, props, clip, first);
            return;
        }
        cut = axis == 1 ? jx::RectT<int32_t>{p.x - kClipReach, p.y, p.w + 2 * kClipReach, p.h}
                        : jx::RectT<int32_t>{p.x, p.y - kClipReach, p.w, p.h + 2 * kClipReach};
    } else {
        const int32_t full = getFullExtent();
        const int32_t m = roundToInt(double(full) * revealFactor);
        // Fully open with enough room, so nothing sticks out along the axis.
        if (!alwaysClip && revealFactor == 1.0f && extentOn(rect, axis) >= full) {
            QZWidget::paintChildrenOffset(list, props, clip, first);
            return;
        }
        // The reach also goes past the drawer's moving edge, so the clip cuts sharply only at the
        // edge the content slides behind. For DrawerTop with m = 50 it runs from 0 to 10050.
        const int32_t shown = m + kClipReach;
        switch (effect) {
        case Toggle::DrawerTop:
            cut = {-kClipReach, 0, rect.w + 2 * kClipReach, shown};
            break;
        case Toggle::DrawerBottom:
            cut = {-kClipReach, rect.h - shown, rect.w + 2 * kClipReach, shown};
            break;
        case Toggle::DrawerLeft:
            cut = {0, -kClipReach, shown, rect.h + 2 * kClipReach};
            break;
        default:
            cut = {rect.w - shown, -kClipReach, shown, rect.h + 2 * kClipReach};
            break;
        }
    }
    // Save and restore keep the clip from affecting what is painted afterwards.
    list->save();
    list->intersectClipI(cut);
    QZWidget::paintChildrenOffset(list, props, clip, first);
    list->restore();
}

void QZToggleContainer::onAddedToParent(uint32_t info) {
    QZWidget::onAddedToParent(info);
    if (info != 0) return;
    // The first state under a new parent is applied without animation.
    AnimationSuspendScope suspended(true);
    updateLayoutAnimated();
    applyShownState();
}

void QZToggleContainer::onResized(int32_t, int32_t) {
    // Must be set first, or layoutContent returns without placing anything.
    remeasure = true;
    layoutContent();
}

int32_t QZToggleContainer::invalidateLayoutLevel(int32_t level) {
    // Level 1 requests, such as those for another layout pass, keep the measured length.
    if (level > 1) remeasure = true;
    return QZWidget::invalidateLayoutLevel(level);
}

void QZToggleContainer::onLayout(const LayoutArea& area, bool force, bool transformed) {
    // Places the content before the base call lays it out.
    layoutContent();
    QZWidget::onLayout(area, force, transformed);
}

void QZToggleContainer::onChildInflated(QZWidget* child, InflateContext&) {
    child->setOuterRect(getPaddingRect());
}

PreferredSize QZToggleContainer::getPreferredContentSize(uint32_t available) {
    QZWidget* c = content();
    if (!c || !isDrawer()) return QZWidget::getPreferredContentSize(available);
    if (getDrawerAxis() == 0) {
        const int32_t h = availableHeight(available);
        // The unrestricted value is passed on as it is; a real limit loses the paddings but does
        // not fall below 0.
        const int32_t across = h < kUnrestrictedSize
                                   ? std::clamp(h - padding[1] - padding[3], 0, kUnrestrictedSize)
                                   : kUnrestrictedSize;
        return c->getSizeConstraints(packAvailable(kUnrestrictedSize, across));
    }
    const int32_t w = availableWidth(available);
    const int32_t across = w < kUnrestrictedSize
                               ? std::clamp(w - padding[0] - padding[2], 0, kUnrestrictedSize)
                               : kUnrestrictedSize;
    // Along the drawer axis the limit is lifted, so a partly open drawer still reports its full
    // length, which getPreferredSize then scales.
    return c->getSizeConstraints(packAvailable(across, kUnrestrictedSize));
}

PreferredSize QZToggleContainer::getPreferredSize(uint32_t available) {
    PreferredSize r = QZWidget::getPreferredSize(available);
    // When the box animates the drawer it needs the full size, so scaling here would apply the
    // reveal twice.
    if (layoutAnimated || !isDrawer()) return r;
    const double f = revealFactor;
    // All three sizes shrink together, so the minimum cannot hold the drawer open. A full size of
    // 220 at factor 0.25 becomes 55.
    auto scaled = [f](int32_t v) { return roundToInt(double(v) * f); };
    if (getDrawerAxis() == 0) {
        r.minWidth = scaled(r.minWidth);
        r.prefWidth = scaled(r.prefWidth);
        r.maxWidth = scaled(r.maxWidth);
    } else {
        r.minHeight = scaled(r.minHeight);
        r.prefHeight = scaled(r.prefHeight);
        r.maxHeight = scaled(r.maxHeight);
    }
    return r;
}

} // namespace qz
