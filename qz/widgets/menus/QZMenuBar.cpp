// The menu bar: focus moves between its menu buttons by the arrow keys, and Alt leaves it.
#include "qz/widgets/menus/QZMenuBar.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/menus/QZMenuButton.h"

namespace qz {

namespace {

// Sets up a row that keeps focus movement among its menu buttons and handles key presses while
// some widget has the focus. Left and Right walk the sibling list, passing over children that are
// not menu buttons, and consume the key only when another button takes the focus. Every other
// event goes on to the box layout.
constexpr uint32_t kBarGravity = 7; // left, right and top
constexpr int32_t kFocusFromMenuBar = 148;
constexpr uint32_t kLeftAltKey = 1;
constexpr uint32_t kRightAltKey = 2;

} // namespace

QZMenuBar::QZMenuBar() : QZBoxLayout(0) {
    changeFlags(0, WidgetFlags::Focusable);
    setIsGroupRoot(true);
    setDistribution(LayoutDistribution::Gravity);
    setMainAxisAlign(0);
    setGravity(kBarGravity);
    changeFlags2(WidgetFlags2::ParentBackground, WidgetFlags2::PressStartsSelection);
}

void QZMenuBar::onInflate(InflateContext& context) {
    // Read before the base class inflates, so that the bar's gravity can be put back if the node
    // gives none.
    const uint32_t before = getGravity();
    QZBoxLayout::onInflate(context);
    if (!context.node || context.node->getValueStringOrEmpty("gravity").view().empty()) setGravity(before);
}

QZWidget* QZMenuBar::findButtonFrom(QZWidget* start, bool forward) const {
    for (QZWidget* w = start; w; w = forward ? w->nextInList() : w->prevInList())
        if (typedCast<QZMenuButton>(w)) return w;
    return nullptr;
}

bool QZMenuBar::onEvent(const WidgetEvent& event) {
    QZWidget* focused = QZWidget::getFocusedWidget();
    if (event.type != EventType::KeyDown || !focused) return QZBoxLayout::onEvent(event);
    const uint32_t key = event.specialKey;
    if (key == KeyCode::Left || key == KeyCode::Right) {
        const bool forward = key == KeyCode::Right;
        if (typedCast<QZMenuButton>(focused) && focused->getParent() == this) {
            QZWidget* found =
                findButtonFrom(forward ? focused->nextInList() : focused->prevInList(), forward);
            // Wraps round by searching again from the far end: with the last button focused, Right
            // finds the first. In a bar with one button this finds the focused one itself, which
            // the next test drops.
            if (!found && !currentDefaults().arrowKeyNavigation)
                found = findButtonFrom(forward ? firstChild() : lastChild(), forward);
            if (found && found != focused) {
                QZWidget::setFocus(found, FocusReason(kFocusFromMenuBar), false);
                return true;
            }
        }
    } else if ((key == kLeftAltKey || key == kRightAltKey) && event.modifiers == KeyModifier::Alt) {
        // Requires Alt to be the only modifier. The key is not consumed and still reaches the base
        // class.
        QZWidget::setFocus(nullptr, FocusReason(4), false);
        QZWidget::setShowFocus(false);
    }
    return QZBoxLayout::onEvent(event);
}

} // namespace qz
