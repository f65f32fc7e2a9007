// The check box: re-sending its mark's events as its own, and the group rule of radio buttons.
#include "qz/widgets/QZCheckBox.h"

#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/UncheckGroupSiblings.h"

namespace qz {

namespace {

// The events of the mark that listeners of the check box see as the check box's own.
bool isRedispatched(uint32_t type) {
    return type == EventType::Click || (type >= EventType::MouseDown && type <= EventType::TouchCancel) ||
           type == EventType::Changed || (type >= EventType::KeyDown && type <= EventType::KeyPressed);
}

} // namespace

QZCheckBox::QZCheckBox() {
    getLayout().insertChildRelative(&checkmark, ChildRelation::After, nullptr, 0);
    getLabel().setTextAlign(TextAlignValue::Left);
}

QZCheckBox::~QZCheckBox() {
    if (QZWidget* parent = checkmark.getParent()) parent->removeChild(&checkmark, 0);
}

bool QZCheckBox::onEvent(const WidgetEvent& event) {
    if (redispatching || event.target != &checkmark) return QZLabeledControl::onEvent(event);
    if (event.type == EventType::Changed && checkmark.getValue() != 0 &&
        (checkmark.getClickOnOnly() || groupId != 0))
        uncheckGroupSiblings(this);
    if (!isRedispatched(event.type)) return QZLabeledControl::onEvent(event);
    WidgetSafePtrT<QZWidget> guard(this);
    WidgetEvent own = event;
    const jx::Vec2T<int32_t> at = convertToWidget(&checkmark, {event.x, event.y}, this);
    own.x = at.x;
    own.y = at.y;
    redispatching = 1;
    const bool consumed = dispatchEvent(this, own);
    if (!guard) return true;
    redispatching = 0;
    return consumed;
}

} // namespace qz
