// QZWindow: the resize border and its cursors, border resizing and body dragging, the chrome's buttons and
// the "close" shortcut, maximising into the root behind a placeholder, restoring, and raising.
#include "qz/widgets/QZWindow.h"

#include "jx/Easing.h"
#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/BackendI.h"
#include "qz/core/UIContext.h"
#include "qz/core/ViewportManager.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/core/WidgetEvent.h"

#include <algorithm>
#include <climits>

namespace qz {

namespace {

// The two animation ids tag the animations started here, so that onEvent can tell them from other
// animations when an AnimationStop arrives.
const QZID kWindowCloseShortcut = jx::hashId("close");
const QZID kMaximizeAnimation = jx::hashId("QZWindow.maximize");
const QZID kRestoreAnimation = jx::hashId("QZWindow.restore");

// Cursor ids of the zones 0..8 (the CSS cursor keyword order).
constexpr int32_t kZoneCursor[] = {0, 20, 23, 26, 19, 22, 21, 25, 24};

// A corner zone counts for both edges it touches, so a TopLeft drag runs the left and the top
// branch of handlePointer in one move.
bool hitsLeftEdge(int32_t zone) {
    return zone == ResizeZone::Left || zone == ResizeZone::TopLeft || zone == ResizeZone::BottomLeft;
}
bool hitsRightEdge(int32_t zone) {
    return zone == ResizeZone::Right || zone == ResizeZone::TopRight || zone == ResizeZone::BottomRight;
}
bool hitsTopEdge(int32_t zone) {
    return zone == ResizeZone::Top || zone == ResizeZone::TopLeft || zone == ResizeZone::TopRight;
}
bool hitsBottomEdge(int32_t zone) {
    return zone == ResizeZone::Bottom || zone == ResizeZone::BottomLeft || zone == ResizeZone::BottomRight;
}

// A widget's rect is relative to its parent, so only the origin is converted, through the parent;
// a widget without a parent has its rect taken as it is.
jx::RectT<int32_t> rectInRoot(const QZWidget* w) {
    const jx::RectT<int32_t> r = w->getRect();
    const jx::Vec2T<int32_t> at =
        w->getParent() ? w->getParent()->convertToRoot({r.x, r.y}) : jx::Vec2T<int32_t>{r.x, r.y};
    return {at.x, at.y, r.w, r.h};
}

} // namespace

// A pointer kind other than 0 or 1 gives width 0. Scaling rounds to the nearest unit: a metric of
// 5 with a ratio from 96 to 144 gives (720 + 48) / 96 = 8. The 64-bit product and the clamp keep a
// large metric from overflowing the result.
int32_t resizeBorderWidth(const QZWidget* widget, int32_t pointerKind) {
    const UIDefaultsPair metrics = currentDefaults().resizeBorderWidths;
    const int64_t metric = pointerKind == 0 ? metrics.first : pointerKind == 1 ? metrics.second : 0;
    const DpiRatio ratio = widget->getDpiRatio();
    if (metric == 0 || ratio.isIdentity()) return int32_t(metric);
    return int32_t(
        std::clamp<int64_t>((metric * ratio.to + ratio.from / 2) / ratio.from, INT32_MIN, INT32_MAX));
}

// The point is in the window's own coordinates, and each zone reaches b to both sides of its edge.
// With a 100 by 80 window and b = 4, the point (98, 78) lies in 96..104 and 76..84 and gives
// BottomRight. Left is tested before right and top before bottom, so in a window too small to keep
// the zones apart, left and top win.
int32_t QZWindow::hitTestResizeBorder(jx::Vec2T<int32_t> point, int32_t pointerKind) const {
    if (!isResizable()) return ResizeZone::None;
    const int32_t b = resizeBorderWidth(this, pointerKind);
    const int32_t x = point.x, y = point.y, w = rect.w, h = rect.h;
    const bool nearLeft = -b <= x && x <= b;
    const bool nearRight = w - b <= x && x <= w + b;
    const bool nearTop = -b <= y && y <= b;
    const bool nearBottom = h - b <= y && y <= h + b;
    if (nearLeft)
        return nearTop ? ResizeZone::TopLeft : nearBottom ? ResizeZone::BottomLeft : ResizeZone::Left;
    if (nearRight)
        return nearTop ? ResizeZone::TopRight : nearBottom ? ResizeZone::BottomRight : ResizeZone::Right;
    return nearTop ? ResizeZone::Top : nearBottom ? ResizeZone::Bottom : ResizeZone::None;
}

int32_t QZWindow::hitTest(jx::Vec2T<int32_t> point, bool touch) {
    if ((flags & WidgetFlags::IgnoreInput) || (state & StateBits::Disabled) || isDyingInTree())
        return HitCode::Miss;
    // The negated comparison also turns away an opacity that is not a number. A placeholder, whose
    // visibility is set to 1, is missed here too.
    if (getVisibility() != 0 || !(opacity > 0.0f)) return HitCode::Miss;
    // The resize border reaches outside the window.
    const int32_t b = isResizable() ? resizeBorderWidth(this, touch ? 1 : 0) : 0;
    const SkinMargins skin = getSkinExpand();
    // Each side grows by the larger of skin and border, not by their sum. With a skin of 0 and a
    // border of 4, x = -4 is a hit and x = -5 a miss; on the right of a 100 wide window 103 is the
    // last hit.
    const bool inside =
        -std::max<int32_t>(skin.left, b) <= point.x && point.x < rect.w + std::max<int32_t>(skin.right, b) &&
        -std::max<int32_t>(skin.top, b) <= point.y && point.y < rect.h + std::max<int32_t>(skin.bottom, b);
    return inside ? HitCode::WidgetAndChildren : HitCode::Miss;
}

// While this window holds the capture, the zone stored at the press is answered, so the cursor
// stays the same even when the pointer leaves the border. Otherwise the window itself must be
// hovered: over a child the answer is None. The result stays within 0..8, which getMouseCursor
// relies on to index kZoneCursor.
int32_t QZWindow::cursorZone() const {
    UIContext* context = currentUIContext();
    if (!context || !isResizable()) return ResizeZone::None;
    if (context->captured == this) return resizeZone;
    if (context->hovered != this) return ResizeZone::None;
    const jx::Vec2T<int32_t> at = convertFromRoot(context->pointerRootPosition);
    return hitTestResizeBorder(at, (context->pointerFlags & PointerFlags::TouchCapture) ? 1 : 0);
}

MouseCursor QZWindow::getMouseCursor() const {
    return {kZoneCursor[cursorZone()], 0, 0};
}

jx::Vec2T<int32_t> QZWindow::getMinResizeSize() {
    int32_t a = getTitleSize();
    if (a <= 0) {
        a = getDpiRatio().scale(50);
    } else {
        // The height outside the padding rect is added to the title's extent: a title of 30 in a
        // window 200 high with a padding rect 190 high gives 30 + 10 = 40 for both sides.
        a += rect.h - getPaddingRect().h;
    }
    return {a, a};
}

// The order of the tests matters: a dying window handles nothing, pointer work comes before the
// buttons, and what is left goes to the base class. Events aimed at the two buttons end here
// whatever their type, though only a Click acts.
bool QZWindow::onEvent(const WidgetEvent& event) {
    if (isDyingInTree()) return false;
    if (event.type == EventType::Shortcut && event.id == kWindowCloseShortcut) {
        // A docked window leaves the shortcut unhandled, so it isn't closed by it.
        if (settings & WindowSettings::Docked) return false;
        close(this);
        return true;
    }
    if (handlePointer(event)) return true;
    if (event.target == &closeButton) {
        if (event.type == EventType::Click) close(this);
        return true;
    }
    if (event.target == &maximizeButton) {
        if (event.type == EventType::Click) {
            toggleMaximize(!isMaximized());
            // The toggle changes the window's place and size, so the widget recorded as hovered is
            // dropped.
            setHoveredWidget(nullptr, 0);
        }
        return true;
    }
    if (event.type == EventType::AnimationStop && event.target == this) {
        const auto& stop = static_cast<const WidgetEventAnimationStop&>(event);
        const auto* animation = typedCast<WidgetAnimationObject>(stop.animation);
        // An animation of another type gets id 0 and falls through to the base class. The end of
        // maximising needs no more work, while the end of a restore still has to put the window
        // back in its old parent.
        const QZID id = animation ? animation->id : 0;
        if (id == kMaximizeAnimation) return true;
        if (id == kRestoreAnimation) {
            finishRestore(event);
            return true;
        }
    }
    return QZBaseWindow::onEvent(event);
}

bool QZWindow::handlePointer(const WidgetEvent& event) {
    UIContext* context = currentUIContext();
    if (!context) return false;
    const int32_t pointerKind = event.source == 1 ? 1 : 0;
    if (event.type == EventType::MouseDown) {
        // Even click counts toggle, so a triple click toggles once, at its second press. The
        // capture is released afterwards so that the press doesn't go on as a drag of the mover or
        // title.
        if ((event.target == &mover || event.target == &titleLayout) && event.count % 2 == 0 &&
            event.button == 1) {
            toggleMaximize(!isMaximized());
            releaseCapture(event.target);
            return true;
        }
        // Only a press captured by the window itself can start a resize; one captured by a child
        // does not. The zone found here is kept until button 1 is released, and None lets the
        // press go on to the other handlers.
        if (isResizable() && event.button == 1 && context->captured == this) {
            resizeZone = hitTestResizeBorder({event.x, event.y}, pointerKind);
            return resizeZone != ResizeZone::None;
        }
        return false;
    }
    if (event.type == EventType::MouseUp) {
        if (event.button != 1 || resizeZone == ResizeZone::None) return false;
        resizeZone = ResizeZone::None;
        return true;
    }
    if (event.type != EventType::MouseMove) return false;
    const jx::Vec2T<int32_t> press = context->pressPosition;
    QZWidget* captured = context->captured;
    // Body dragging: the press chain bit says a press begun inside this window holds the capture.
    if ((settings & 0xA00) == WindowSettings::DragMoves && captured &&
        (captured != this || resizeZone == ResizeZone::None) && (flags2 & WidgetFlags2::PressChain)) {
        // The offset from the press point is added to the current position, which brings the
        // grabbed point back under the pointer. The clamp keeps that point inside the parent: with
        // press.x = 40 and a parent 800 wide, x stays within -40..760. The inner max keeps the
        // upper bound from falling below the lower one, which std::clamp requires.
        int32_t x = event.x - press.x + rect.x;
        int32_t y = event.y - press.y + rect.y;
        if (const QZWidget* parent = getParent()) {
            x = std::clamp(x, -press.x, std::max(-press.x, parent->getRect().w - press.x));
            y = std::clamp(y, -press.y, std::max(-press.y, parent->getRect().h - press.y));
        }
        setRect({x, y, rect.w, rect.h});
        return true;
    }
    if (!isResizable() || captured != this || resizeZone == ResizeZone::None) return false;
    const int32_t m = getMinResizeSize().x;
    jx::RectT<int32_t> r = rect;
    // Moving the left edge changes x and width together, so the right edge stays put. From x = 100
    // and width 200 with a minimum of 50, a move of 180 gives x = 280 and width 20; the correction
    // makes that 250 and 50, and the right edge is still at 300.
    if (hitsLeftEdge(resizeZone)) {
        const int32_t d = event.x - press.x;
        r.x += d;
        r.w -= d;
        if (r.w < m) {
            r.x += r.w - m;
            r.w = m;
        }
    }
    // The origin doesn't move for this edge, so the distance from the press would be added again
    // at each move; the event's own extra amount is added instead.
    if (hitsRightEdge(resizeZone)) r.w += event.extra[0];
    if (hitsTopEdge(resizeZone)) {
        const int32_t d = event.y - press.y;
        r.y += d;
        r.h -= d;
        if (r.h < m) {
            r.y += r.h - m;
            r.h = m;
        }
    }
    if (hitsBottomEdge(resizeZone)) r.h += event.extra[1];
    // This enforces the minimum for the right and bottom edges, and also lifts a side that was
    // already too small before the drag.
    r.w = std::max(r.w, m);
    r.h = std::max(r.h, m);
    applyResizeRect(r);
    return true;
}

void QZWindow::toggleMaximize(bool maximize) {
    // Leaving early when nothing changes keeps a second maximise from replacing the placeholder
    // with one that records the maximised rect.
    if (maximize == isMaximized()) return;
    UIContext* context = currentUIContext();
    if (Viewport* own = getViewport(); own && context && context->viewports.supportsPlatformWindows()) {
        // A native window of its own maximises natively.
        context->viewports.setShowState(own, maximize ? ShowState::Maximized : ShowState::Normal);
        setWindowSetting(WindowSettings::Maximized, maximize);
        return;
    }
    const UIDefaults& defaults = currentDefaults();
    if (!maximize) {
        if (QZWindow* holder = placeholder.get()) {
            // Both ends are in root coordinates, as the window may sit in the root while its
            // placeholder sits deeper. The Maximized setting is cleared at once, but parent,
            // gravity and the other settings come back in finishRestore, when this animation
            // stops.
            auto* animation = new WidgetAnimationRect(this, rectInRoot(this), rectInRoot(holder));
            animation->id = kRestoreAnimation;
            setWindowSetting(WindowSettings::Maximized, false);
            currentAnimationManager().startAnimation(
                animation, jx::Easing(static_cast<jx::Easing::Value>(defaults.restoreEasing)),
                defaults.restoreDuration, AnimationTiming::AtFirstUpdate);
        } else {
            setWindowSetting(WindowSettings::Maximized, false);
        }
        return;
    }
    setWindowSetting(WindowSettings::Maximized, true);
    // maximizeIntoRoot stores a new placeholder, so an earlier one is deleted first. A window
    // without a parent only records the setting.
    deletePlaceholder();
    if (getParent()) maximizeIntoRoot();
}

// The placeholder takes the window's spot and records its layout parameters, gravity, rect and two
// settings. finishRestore reads the last three back, so they must be copied before the window
// itself is changed.
void QZWindow::maximizeIntoRoot() {
    QZWidget* parent = getParent();
    QZWidget* root = getRoot();
    auto* holder = new QZWindow;
    placeholder.set(holder);
    if (const LayoutParams* params = getLayoutParams()) {
        // Unscaled units: the placeholder scales them again for its own DPI.
        const DpiRatio ratio = getDpiRatio();
        auto unscale = [ratio](int32_t v) {
            // An unset size is a marker and must pass through unscaled. Other values go back by
            // the inverse ratio: 150 with from 96 and to 144 becomes 100.
            return v == kUnsetSize ? v : int32_t(int64_t(v) * ratio.from / ratio.to);
        };
        holder->setLayoutParams({unscale(params->minWidth), unscale(params->prefWidth),
                                 unscale(params->maxWidth), unscale(params->minHeight),
                                 unscale(params->prefHeight), unscale(params->maxHeight)});
    }
    holder->setGravity(getGravity());
    holder->setRect(rect);
    holder->mover.setEnabled(mover.isEnabled());
    holder->changeFlags(WidgetFlags::IgnoreInput, 0);
    holder->setWindowSettings(settings & (WindowSettings::Docked | WindowSettings::Centered));
    holder->setVisibility(1);
    AnimationManager& animations = currentAnimationManager();
    if (root == parent) {
        parent->insertChildRelative(holder, ChildRelation::Before, this, 0);
    } else {
        AnimationSuspendScope still(true);
        // The rect is taken while the old parent is still in place, because the conversion goes
        // through it. Setting it again after the move to the root keeps the window where it was on
        // screen, ready to be the animation's start.
        const jx::RectT<int32_t> before = rectInRoot(this);
        parent->replaceChild(holder, this, 0);
        root->insertChildRelative(this, ChildRelation::Before, nullptr, 0);
        setRect(before);
    }
    setGravity(GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom);
    const jx::RectT<int32_t> target = root->getPaddingRect();
    // The suspend scope above has ended by now, so it doesn't hold back this animation. If
    // animations are suspended by someone else, the target rect is set at once.
    if (!animations.isSuspended()) {
        const UIDefaults& defaults = currentDefaults();
        auto* animation = new WidgetAnimationRect(this, rect, target);
        animation->id = kMaximizeAnimation;
        animations.startAnimation(animation,
                                  jx::Easing(static_cast<jx::Easing::Value>(defaults.maximizeEasing)),
                                  defaults.maximizeDuration, AnimationTiming::AtFirstUpdate);
    } else {
        setRect(target);
    }
    bringToFront();
}

void QZWindow::finishRestore(const WidgetEvent& event) {
    QZWindow* holder = placeholder.get();
    if (!holder) return;
    const uint32_t from = holder->getWindowSettings();
    setWindowSetting(WindowSettings::Docked, (from & WindowSettings::Docked) != 0);
    setWindowSetting(WindowSettings::Centered, (from & WindowSettings::Centered) != 0);
    const jx::RectT<int32_t> r = holder->getRect();
    setGravity(holder->getGravity());
    auto* animation = static_cast<const WidgetEventAnimationStop&>(event).animation;
    // The animation ran towards root coordinates, but the window ends in its home parent's. With a
    // parent at (200, 100) in the root and a placeholder at (10, 10), it aimed at (210, 110); its
    // end is changed to (10, 10) to agree with the rect set next.
    if (auto* move = typedCast<WidgetAnimationRect>(animation)) move->to = r;
    setRect(r);
    QZWidget* home = holder->getParent();
    // If the window was maximised within the same parent, it is already at home and only the
    // placeholder has to go. Otherwise it leaves its present parent first and then takes the
    // placeholder's slot among the children.
    if (home && home != getParent()) {
        AnimationSuspendScope still(true);
        if (QZWidget* parent = getParent()) parent->removeChild(this, 0);
        home->replaceChild(this, holder, 0);
    }
    // The placeholder goes last, since the settings, rect, gravity and home parent were all read
    // from it.
    deletePlaceholder();
    activate(this, ActivateFlags::RestoreFocus, FocusReason::None);
}

void QZWindow::bringToFront() {
    QZWidget* parent = getParent();
    if (!parent) return;
    if (settings & WindowSettings::TopMost) {
        if (parent->lastChild() != this) {
            parent->removeChild(this, 1);
            parent->insertChildRelative(this, ChildRelation::Before, nullptr, 1);
        }
        return;
    }
    QZWidget* lowestTopMost = nullptr;
    // The scan runs from the end and skips this window and children that aren't windows. It stops
    // at the first window that is gone or not TopMost. With two TopMost windows at the end, the
    // lower one is found and this window is placed right before it.
    for (QZWidget* w = parent->lastChild(); w; w = w->prevInList()) {
        auto* window = typedCast<QZBaseWindow>(w);
        if (!window || w == this) continue;
        if (!(window->getWindowSettings() & WindowSettings::TopMost) || w->isGone()) break;
        lowestTopMost = w;
    }
    if (lowestTopMost) {
        // A window already in the right spot isn't removed and inserted again.
        if (nextInList() != lowestTopMost) {
            parent->removeChild(this, 1);
            parent->insertChildRelative(this, ChildRelation::Before, lowestTopMost, 1);
        }
    } else if (parent->lastChild() != this) {
        parent->removeChild(this, 1);
        parent->insertChildRelative(this, ChildRelation::Before, nullptr, 1);
    }
    // Owned siblings are raised after their owner, so they end up above it, and the call recurses
    // to the windows they own in turn. The masked compare wants RaiseWithOwner set and the rest of
    // 0x2400 clear.
    for (QZBaseWindow* owned = getFirstOwned(); owned; owned = owned->getNextOwned()) {
        if (owned->getParent() == parent &&
            (owned->getWindowSettings() & 0x2400) == WindowSettings::RaiseWithOwner)
            owned->bringToFront();
    }
}

} // namespace qz
