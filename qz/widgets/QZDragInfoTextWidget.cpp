// The drag preview badge: its look for each drop effect and the effect events that switch it.
#include "qz/widgets/QZDragInfoTextWidget.h"

#include "jx/Hash.h"
#include "qz/core/WidgetEvent.h"

namespace qz {

namespace {

constexpr uint32_t kEffectNone = jx::hashId("DropEffect-None");
constexpr uint32_t kEffectCopy = jx::hashId("DropEffect-Copy");
constexpr uint32_t kEffectMove = jx::hashId("DropEffect-Move");

} // namespace

// The initial mode is already Move, so setMode(Move) would return early; the look is applied
// directly instead.
QZDragInfoTextWidget::QZDragInfoTextWidget() : QZBoxLayout(0) {
    setCssClass("badge");
    insertChildRelative(&icon, ChildRelation::Before, nullptr, 0);
    insertChildRelative(&label, ChildRelation::Before, nullptr, 0);
    applyLook();
}

// The icon and label are members and are destroyed before the base class, so they are taken out of
// the child list first.
QZDragInfoTextWidget::~QZDragInfoTextWidget() {
    removeChild(&label, 0);
    removeChild(&icon, 0);
}

bool QZDragInfoTextWidget::onEvent(const WidgetEvent& event) {
    if (event.type == EventType::Custom) {
        switch (event.id) {
        case kEffectCopy:
            setMode(Copy);
            return true;
        case kEffectNone:
            setMode(Forbidden);
            return true;
        case kEffectMove:
            setMode(Move);
            return true;
        default:
            break;
        }
    }
    return QZBoxLayout::onEvent(event);
}

// Repeated effect events with the same mode stop here and cause no new measuring.
void QZDragInfoTextWidget::setMode(int32_t value) {
    if (value == mode) return;
    mode = value;
    applyLook();
}

void QZDragInfoTextWidget::applyLook() {
    switch (mode) {
    case Copy:
        icon.setCssClass("drag-icon drag-copy");
        label.setText("Copy");
        label.setVisibility(0);
        setOpacity(0.8f);
        break;
    case Move:
        icon.setCssClass("drag-icon drag-move");
        label.setText("Move");
        label.setVisibility(0);
        setOpacity(0.8f);
        break;
    // Covers Forbidden and any value outside the enum. The label keeps its text, which the other
    // cases set again before showing it.
    default:
        icon.setCssClass("drag-icon drag-forbidden");
        label.setVisibility(2);
        setOpacity(0.5f);
        break;
    }
    // Measured only after the classes, text and visibility are set, because the preferred size
    // depends on them. The position is kept and only the size changes.
    const PreferredSize wanted = getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    setRect({rect.x, rect.y, wanted.prefWidth, wanted.prefHeight});
}

} // namespace qz
