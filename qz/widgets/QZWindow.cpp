// QZWindow: building the chrome, placing it around the content, the title's side and the settings' effect
// on the chrome.
#include "qz/widgets/QZWindow.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"
#include "qz/core/ViewportManager.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>

namespace qz {

namespace {

constexpr uint32_t kWindowAllGravity = 15;
constexpr uint32_t kWindowLeftRight = GravityBits::Left | GravityBits::Right;
constexpr uint32_t kWindowTopBottom = GravityBits::Top | GravityBits::Bottom;
// Visibility values of QZWidget::setVisibility.
constexpr uint32_t kChromeVisible = 0, kChromeInvisible = 1, kChromeGone = 2;

// These two classes replace each other on the one maximize button, see onSettingsChanged.
const QZID kMaximizeButtonClass = jx::hashId("maximize-btn");
const QZID kRestoreButtonClass = jx::hashId("restore-btn");
const QZID kActiveWindowClass = jx::hashId("active");

} // namespace

// Pins the size across the layout's axis to the preferred one, so the title strip is neither
// stretched nor squeezed in thickness: the width when the axis is 1, the height otherwise. The
// size along the axis keeps its range.
PreferredSize QZWindow::TitleLayout::getPreferredSize(uint32_t available) {
    PreferredSize r = QZBoxLayout::getPreferredSize(available);
    if (getAxis() == 1) {
        r.minWidth = r.maxWidth = r.prefWidth;
    } else {
        r.minHeight = r.maxHeight = r.prefHeight;
    }
    return r;
}

// Builds the chrome from the inside out: title and buttons go into titleLayout, that into the
// mover, the mover into titleBar, and titleBar and the resizer into the window. All of them are
// members, so the destructor has to undo the nesting.
QZWindow::QZWindow() {
    title.addCssClass(jx::hashId("title"));
    title.addCssClass(jx::hashId("window-title"));
    title.changeFlags(WidgetFlags::IgnoreInput, 0);
    title.setGravity(kWindowLeftRight);
    title.setTextAlignToParent(true);
    title.setSqueezable(true);

    maximizeButton.addCssClass(kMaximizeButtonClass);
    maximizeButton.setId(jx::hashId("QZWindow.maximize"));
    maximizeButton.changeFlags(0, WidgetFlags::Focusable);
    closeButton.addCssClass(jx::hashId("close-btn"));
    closeButton.setId(jx::hashId("QZWindow.close"));
    closeButton.changeFlags(WidgetFlags::NoActivateOnPress, WidgetFlags::Focusable);

    titleLayout.addCssClass(jx::hashId("title-layout"));
    titleLayout.addCssClass(jx::hashId("window-title-layout"));
    titleLayout.changeFlags(WidgetFlags::IgnoreDirectInput, WidgetFlags::Focusable);
    titleLayout.setGravity(kWindowAllGravity);
    titleLayout.setCrossAxisAlign(0);
    titleLayout.setCrossAxisSize(2);
    titleLayout.setDistribution(LayoutDistribution::Gravity);
    // Inserting before a null sibling puts the child at the end, so the order is title, maximize,
    // close.
    titleLayout.insertChildRelative(&title, ChildRelation::Before, nullptr, 0);
    titleLayout.insertChildRelative(&maximizeButton, ChildRelation::Before, nullptr, 0);
    titleLayout.insertChildRelative(&closeButton, ChildRelation::Before, nullptr, 0);

    mover.addCssClass(jx::hashId("mover"));
    mover.setGravity(kWindowAllGravity);
    mover.setTarget(this);
    mover.insertChildRelative(&titleLayout, ChildRelation::Before, nullptr, 0);
    titleLayout.setOuterRect(mover.getPaddingRect());
    {
        // Keeps the bar from sliding in while the window is being built.
        AnimationSuspendScope still(true);
        titleBar.insertChildRelative(&mover, ChildRelation::Before, nullptr, 0);
        titleBar.setToggle(QZToggleContainer::Toggle::DrawerTop);
        titleBar.setValue(1);
    }
    // Movable must be the only bit set within the mask; another masked bit switches dragging off
    // even when Movable is set.
    mover.setEnabled((settings & 0x9A0) == WindowSettings::Movable);
    insertChildRelative(&titleBar, ChildRelation::Before, nullptr, 0);
    insertChildRelative(&resizer, ChildRelation::Before, nullptr, 0);
    // A starting value; updateChrome measures the children's later shifts against contentRect.
    contentRect = getPaddingRect();
}

// The chrome widgets are members, not heap objects, so each is unlinked from its parent before the
// members and the base class are destroyed, innermost first. The resizer needs a check because
// onSettingsChanged may have taken it out already.
QZWindow::~QZWindow() {
    deletePlaceholder();
    titleLayout.removeChild(&closeButton, kInvokeFromDestructor);
    titleLayout.removeChild(&maximizeButton, kInvokeFromDestructor);
    titleLayout.removeChild(&title, kInvokeFromDestructor);
    mover.removeChild(&titleLayout, kInvokeFromDestructor);
    titleBar.removeChild(&mover, kInvokeFromDestructor);
    if (resizer.getParent() == this) removeChild(&resizer, kInvokeFromDestructor);
    removeChild(&titleBar, kInvokeFromDestructor);
}

void QZWindow::deletePlaceholder() {
    QZWindow* old = placeholder.get();
    if (!old) return;
    // The reference is cleared before the removal and the delete, so a nested call finds nothing
    // and cannot delete the placeholder twice.
    placeholder.reset();
    // Takes the placeholder out without an animation, since it is deleted right after.
    AnimationSuspendScope still(true);
    if (QZWidget* parent = old->getParent()) parent->removeChild(old, 0);
    delete old;
}

void QZWindow::onDie() {
    // Usually leaves the destructor nothing to delete; its own call then returns at once.
    deletePlaceholder();
}

bool QZWindow::animateHide() {
    if (isMaximized()) deletePlaceholder();
    return QZBaseWindow::animateHide();
}

// The argument is ignored: the chrome is derived again from the whole of settings, so the result
// does not depend on which bit changed.
void QZWindow::onSettingsChanged(uint32_t) {
    {
        AnimationSuspendScope still(true);
        titleBar.setValue((settings & WindowSettings::TitleBar) ? 1 : 0);
    }
    if (!(settings & WindowSettings::Resizable)) {
        // Without Resizable the grip leaves the child list altogether. With Resizable and the
        // other bit of the 0x82 mask it stays a child but is made invisible further down.
        if (resizer.getParent() == this) removeChild(&resizer, 0);
    } else if (!resizer.getParent()) {
        insertChildRelative(&resizer, ChildRelation::Before, nullptr, 0);
    }
    closeButton.setVisibility((settings & WindowSettings::CloseButton) ? kChromeVisible : kChromeGone);
    maximizeButton.setVisibility((settings & WindowSettings::MaximizeButton) ? kChromeVisible : kChromeGone);
    mover.setEnabled((settings & 0x9A0) == WindowSettings::Movable);
    resizer.setVisibility((settings & 0x82) == WindowSettings::Resizable ? kChromeVisible : kChromeInvisible);
    resizer.setEnabled(!(settings & WindowSettings::NoAnimation));
    const bool maximized = (settings & WindowSettings::Maximized) != 0;
    // Takes off the class of the other state before adding the current one, so the two are not
    // both left on the button.
    maximizeButton.removeClass(maximized ? kMaximizeButtonClass : kRestoreButtonClass);
    maximizeButton.addCssClass(maximized ? kRestoreButtonClass : kMaximizeButtonClass);
}

void QZWindow::setText(const jx::ImmutableString& text) {
    title.setText(text);
    // Without a viewport the text goes to the title widget alone.
    if (Viewport* viewport = getViewport()) {
        if (UIContext* context = currentUIContext())
            context->viewports.setPlatformTitle(viewport, text.c_str());
    }
}

void QZWindow::setActiveState(bool active) {
    QZBaseWindow::setActiveState(active);
    // The mover and the title get the state bit, while the window itself gets a class.
    mover.changeState(StateBits::Active, active);
    title.changeState(StateBits::Active, active);
    if (active) {
        addCssClass(kActiveWindowClass);
    } else {
        removeClass(kActiveWindowClass);
    }
}

void QZWindow::setTitlePosition(int32_t position) {
    // The range check also guards the index into kDrawerOf below, whose entries follow the order
    // top, left, right, bottom.
    if (position == titlePosition || position < kTitleTop || position > kTitleBottom) return;
    titlePosition = position;
    const bool side = position == kTitleLeft || position == kTitleRight;
    // A title at the left or right runs vertically: layout axis 1, turned text, and gravity that
    // stretches it from top to bottom.
    titleLayout.setAxis(side ? 1 : 0);
    title.setTextDirection(side ? 2 : 0);
    title.setGravity(side ? kWindowTopBottom : kWindowLeftRight);
    using Toggle = QZToggleContainer::Toggle;
    constexpr Toggle kDrawerOf[] = {Toggle::DrawerTop, Toggle::DrawerLeft, Toggle::DrawerRight,
                                    Toggle::DrawerBottom};
    // The drawer slides out of the same window edge the bar sits on.
    titleBar.setToggle(kDrawerOf[position]);
    // The strip has moved to another edge, so the content rectangle and the bar's place must be
    // worked out again even though the window's size is unchanged.
    onPaddingRectChanged(contentRect);
}

// The base rectangle less the title strip. With {4, 4, 392, 292} and titleSize 30 a top title
// gives {4, 34, 392, 262} and a right one {4, 4, 362, 292}. It reads the stored titleSize, so that
// has to be refreshed first, as updateChrome does.
jx::RectT<int32_t> QZWindow::getPaddingRect() const {
    jx::RectT<int32_t> r = QZBaseWindow::getPaddingRect();
    switch (titlePosition) {
    case kTitleTop:
        r.y += titleSize;
        r.h -= titleSize;
        break;
    case kTitleLeft:
        r.x += titleSize;
        r.w -= titleSize;
        break;
    case kTitleRight:
        r.w -= titleSize;
        break;
    default:
        r.h -= titleSize;
        break;
    }
    return r;
}

// Measures the bar's thickness without limits: its height at the top or bottom, its width at the
// sides. The bar is a drawer, so unless a box layout animates it this shrinks with the reveal
// factor while it closes.
int32_t QZWindow::getTitleSize() {
    if (titleBar.isGone()) return 0;
    const PreferredSize s = titleBar.getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    return (titlePosition == kTitleTop || titlePosition == kTitleBottom) ? s.prefHeight : s.prefWidth;
}

PreferredSize QZWindow::getPreferredContentSize(uint32_t available) {
    // The content's size; the title bar and grip are the window's chrome, added by getPreferredSize.
    PreferredSize r{0, 0, kUnboundedSize, 0, 0, kUnboundedSize, 0};
    for (QZWidget* child = firstChild(); child; child = child->nextInList()) {
        if (isChrome(child) || child->isGone()) continue;
        const PreferredSize c = child->getSizeConstraints(available);
        // Children share one content area, so the largest counts, not the sum: 200 x 50 and 120 x
        // 90 give 200 x 90.
        r.minWidth = std::max(r.minWidth, c.minWidth);
        r.minHeight = std::max(r.minHeight, c.minHeight);
        r.prefWidth = std::max(r.prefWidth, c.prefWidth);
        r.prefHeight = std::max(r.prefHeight, c.prefHeight);
        r.dependency |= c.dependency;
    }
    return r;
}

// Adds the padding and the title strip to the content's size. Content of 200 x 90 with padding 4
// on each side and a 30 high title at the top gives 208 x 128. It also refreshes titleSize, which
// getPaddingRect reads.
PreferredSize QZWindow::getPreferredSize(uint32_t available) {
    PreferredSize r = getPreferredContentSize(available);
    titleSize = static_cast<int16_t>(getTitleSize());
    const bool across = titlePosition == kTitleTop || titlePosition == kTitleBottom;
    const int32_t dw = padding[0] + padding[2] + (across ? 0 : titleSize);
    const int32_t dh = padding[1] + padding[3] + (across ? titleSize : 0);
    r.minWidth += dw;
    r.prefWidth += dw;
    // An unbounded maximum is a marker, not a length, and must stay unchanged.
    if (r.maxWidth < kUnboundedSize) r.maxWidth += dw;
    r.minHeight += dh;
    r.prefHeight += dh;
    if (r.maxHeight < kUnboundedSize) r.maxHeight += dh;
    return r;
}

// Mode 0 gives the preferred size, 1 the minimum, and other values the current size clamped to the
// limits; the position is kept. Taking max(min, max) as the upper bound keeps std::clamp valid
// when the maximum is below the minimum.
jx::RectT<int32_t> QZWindow::getSizedRect(int32_t mode) {
    const uint32_t unrestricted = packAvailable(kUnrestrictedSize, kUnrestrictedSize);
    const PreferredSize s = getSizeConstraints(unrestricted);
    int32_t w = mode == 0   ? s.prefWidth
                : mode == 1 ? s.minWidth
                            : std::clamp(rect.w, s.minWidth, std::max(s.minWidth, s.maxWidth));
    int32_t h = mode == 0   ? s.prefHeight
                : mode == 1 ? s.minHeight
                            : std::clamp(rect.h, s.minHeight, std::max(s.minHeight, s.maxHeight));
    // Bit 1: the height follows the width; bit 2: the width follows the height.
    if (s.dependency & 1) {
        // The first height was measured for an unrestricted width, so it is measured again for the
        // width just chosen. When both bits are set, only the height is redone.
        const PreferredSize again =
            getSizeConstraints(packAvailable(std::clamp(w, 0, kUnrestrictedSize), kUnrestrictedSize));
        h = mode == 0   ? again.prefHeight
            : mode == 1 ? again.minHeight
                        : std::clamp(rect.h, again.minHeight, std::max(again.minHeight, again.maxHeight));
    } else if (s.dependency & 2) {
        const PreferredSize again =
            getSizeConstraints(packAvailable(kUnrestrictedSize, std::clamp(h, 0, kUnrestrictedSize)));
        w = mode == 0   ? again.prefWidth
            : mode == 1 ? again.minWidth
                        : std::clamp(rect.w, again.minWidth, std::max(again.minWidth, again.maxWidth));
    }
    return {rect.x, rect.y, w, h};
}

void QZWindow::onChildAdded(QZWidget* child, uint32_t info) {
    // The grip is moved with info 1, so the nested call caused by the insertion returns here
    // instead of looping. Nothing is moved either when the grip is out of the window or already
    // last.
    QZBaseWindow::onChildAdded(child, info);
    // The grip stays on top of whatever content comes in.
    if (info != 0 || child == &resizer || resizer.getParent() != this || lastChild() == &resizer) return;
    removeChild(&resizer, 1);
    insertChildRelative(&resizer, ChildRelation::Before, nullptr, 1);
}

void QZWindow::onLayout(const LayoutArea& area, bool force, bool transformed) {
    // Places the chrome and shifts the content before the base class lays the children out in
    // those rectangles.
    updateChrome();
    QZBaseWindow::onLayout(area, force, transformed);
}

void QZWindow::onPaddingRectChanged(const jx::RectT<int32_t>&) {
    // Comes before updateChrome, so the title is measured with the style in force; the new
    // rectangle is computed there, not taken from the argument.
    reapplyStyleEntry();
    chromeDirty = 1;
    updateChrome();
}

void QZWindow::onResized(int32_t, int32_t) {
    chromeDirty = 1;
    updateChrome();
}

int32_t QZWindow::invalidateLayoutLevel(int32_t level) {
    // The base class invalidates first, so the title bar is measured afresh below. Level 1 and
    // lower leave the chrome as it is.
    const int32_t r = QZBaseWindow::invalidateLayoutLevel(level);
    if (level > 1) {
        chromeDirty = 1;
        updateChrome();
    }
    return r;
}

void QZWindow::updateChrome() {
    // A window without a size returns with chromeDirty still set, so the work is done once it has
    // one.
    if (!chromeDirty || rect.w <= 0 || rect.h <= 0) return;
    if (!getParent()) {
        // Without a parent the rectangle is only noted and marked invalid. chromeDirty stays set,
        // so the first call with a parent places everything.
        contentRect = getPaddingRect();
        contentRectValid = 0;
        return;
    }
    // Cleared before the work, so calls that come back here while children are moved return at
    // once unless something marks the chrome dirty again.
    chromeDirty = 0;
    // Must come before getPaddingRect, which subtracts this value.
    titleSize = static_cast<int16_t>(getTitleSize());
    const jx::RectT<int32_t> now = getPaddingRect();
    if (!contentRectValid || now != contentRect) {
        const jx::RectT<int32_t> before = contentRect;
        contentRectValid = 1;
        contentRect = now;
        for (QZWidget* child = firstChild(); child; child = child->nextInList()) {
            if (isChrome(child)) continue;
            const jx::RectT<int32_t> r = child->getRect();
            // A child with an all-zero rectangle has not been placed yet and takes the whole
            // content area.
            if (r.x == 0 && r.y == 0 && r.w == 0 && r.h == 0) {
                child->setOuterRect(now);
            } else {
                // Passes on how the area changed. A 30 high title appearing at the top gives dy 30
                // and dh -30; a window 100 wider gives dw 100. The child's gravity decides what it
                // makes of that.
                child->shiftByGravity(now.x - before.x, now.y - before.y, now.w - before.w, now.h - before.h);
            }
        }
    }
    // The base class's rectangle still includes the title strip, which is where the bar goes.
    const jx::RectT<int32_t> p = QZBaseWindow::getPaddingRect();
    const int32_t t = titleSize;
    switch (titlePosition) {
    case kTitleTop:
        titleBar.setRect({p.x, p.y, p.w, t});
        break;
    case kTitleLeft:
        titleBar.setRect({p.x, p.y, t, p.h});
        break;
    case kTitleRight:
        titleBar.setRect({p.x + p.w - t, p.y, t, p.h});
        break;
    default:
        titleBar.setRect({p.x, p.y + p.h - t, p.w, t});
        break;
    }
    const PreferredSize grip =
        resizer.getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    // The grip sits in the bottom right corner over the content; no room is reserved for it.
    resizer.setRect(
        {p.x + p.w - grip.prefWidth, p.y + p.h - grip.prefHeight, grip.prefWidth, grip.prefHeight});
}

void QZWindow::paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                                   QZWidget* first) {
    if (rect.w <= 0 || rect.h <= 0) return;
    // When the window is lower than the title strip, say 12 against 30, the children are clipped
    // to the window's own rectangle so the bar does not paint past its bottom edge. Otherwise the
    // extra clip is saved.
    if (rect.h >= titleSize) {
        QZBaseWindow::paintChildrenOffset(list, props, clip, first);
        return;
    }
    list->save();
    list->intersectClipI({0, 0, rect.w, rect.h});
    QZBaseWindow::paintChildrenOffset(list, props, clip, first);
    list->restore();
}

} // namespace qz
