// The separator's axis class.
#include "qz/widgets/QZSeparator.h"

#include "jx/Hash.h"

namespace qz {

QZSeparator::QZSeparator() {
    changeState(StateBits::Disabled, false);
    flags |= WidgetFlags::IgnoreInput;
    // There is no parent yet, so the axis is the separator's own, initially 0, and the class
    // starts as "x".
    updateAxisClass();
}

void QZSeparator::onAddedToParent(uint32_t info) {
    QZWidget::onAddedToParent(info);
    updateAxisClass();
}

int32_t QZSeparator::getAxis() const {
    if ((axisBits & kFollowParent) && getParent()) return getParent()->getAxis();
    return axisBits & kOwnAxis;
}

void QZSeparator::setAxis(int32_t axis) {
    // A non-zero axis is stored as 1, so 5 becomes 1. The follow bit survives, and while it is set
    // a parent's axis still wins.
    axisBits = uint8_t((axisBits & ~kOwnAxis) | (axis != 0 ? kOwnAxis : 0));
    updateAxisClass();
}

void QZSeparator::setFollowParentAxis(bool on) {
    const int32_t before = getAxis();
    axisBits = uint8_t(on ? (axisBits | kFollowParent) : (axisBits & ~kFollowParent));
    if (getAxis() != before) invalidate(3, true);
}

void QZSeparator::updateAxisClass() {
    const bool y = getAxis() != 0;
    // Dropping the opposite class first keeps "x" and "y" from applying together.
    removeClass(jx::hashId(y ? "x" : "y"));
    addCssClass(jx::hashId(y ? "y" : "x"));
}

} // namespace qz
