// The expander: its parts, the header's clicks turned into the section's value, and the drawer effect that
// follows the layout's axis and order.
#include "qz/widgets/QZExpander.h"

#include "jx/Hash.h"
#include "qz/core/WidgetEvent.h"

namespace qz {

namespace {

constexpr uint32_t kExpanderFill =
    GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom;

} // namespace

// Measures with the side along its own axis unrestricted, then pins minimum and maximum to the
// preferred size: the width when the axis is nonzero, otherwise the height.
PreferredSize QZExpanderHeader::getPreferredContentSize(uint32_t available) {
    if (getAxis() != 0) {
        PreferredSize r =
            QZButton::getPreferredContentSize(packAvailable(kUnrestrictedSize, availableHeight(available)));
        r.minWidth = r.maxWidth = r.prefWidth;
        return r;
    }
    PreferredSize r =
        QZButton::getPreferredContentSize(packAvailable(availableWidth(available), kUnrestrictedSize));
    r.minHeight = r.maxHeight = r.prefHeight;
    return r;
}

QZExpander::QZExpander() {
    layout.setGravity(kExpanderFill);
    layout.changeFlags2(WidgetFlags2::ParentBackground, 0);
    layout.setCrossAxisSize(2);
    layout.setMainAxisAlign(0);
    layout.setDistribution(LayoutDistribution::Gravity);
    layout.setOverflow(BoxOverflow::Clip);
    layout.addCssClass(jx::hashId("section-layout"));

    header.setGravity(GravityBits::Left | GravityBits::Right);
    header.setToggleMode(true);
    header.getLabel().setTextAlignToParent(true);
    header.setGravity(GravityBits::Left | GravityBits::Top);

    container.setGravity(kExpanderFill);
    container.addCssClass(jx::hashId("section-container"));

    setGravity(GravityBits::Left | GravityBits::Right);
    // Copied before the parts are inserted, so header and container start in the same state.
    header.setValue(container.getValue());

    insertChildRelative(&layout, ChildRelation::Before, nullptr, 0);
    layout.insertChildRelative(&header, ChildRelation::Before, nullptr, 0);
    layout.insertChildRelative(&container, ChildRelation::Before, nullptr, 0);
}

QZExpander::~QZExpander() {
    // The parts are members, not heap objects, so they are detached before member destruction
    // begins and no parent keeps a pointer to a destroyed child.
    layout.removeChild(&container, 0);
    layout.removeChild(&header, 0);
    removeChild(&layout, 0);
}

// A header click ends here as setValue, which changes the container; the container's own Changed
// is then sent on as the expander's. The header's event is not passed on itself.
bool QZExpander::onEvent(const WidgetEvent& event) {
    if (event.type != EventType::Changed) return false;
    if (event.target == &container) {
        WidgetEvent copy = event;
        dispatchEvent(this, copy);
        return true;
    }
    if (event.target == &header) {
        setValue(header.getValue());
        return true;
    }
    return false;
}

void QZExpander::onResized(int32_t, int32_t) {
    layout.setOuterRect(getPaddingRect());
}

void QZExpander::setAxis(int32_t axis) {
    if (axis == layout.getAxis()) return;
    header.setAxis(axis == 0 ? 1 : 0);
    layout.setAxis(axis);
    // Runs last because the effect is computed from the layout's new axis.
    updateToggleEffect();
}

void QZExpander::setValue(int64_t value) {
    header.setValue(value);
    container.setValue(value);
}

void QZExpander::setReverseOrder(bool on) {
    if (on == layout.getReverseOrder()) return;
    layout.setReverseOrder(on);
    updateToggleEffect();
}

void QZExpander::setMoveContent(bool on) {
    if (on == moveContent) return;
    moveContent = on;
    updateToggleEffect();
}

void QZExpander::updateToggleEffect() {
    // Move-content without reverse order gives DrawerTop; with both set it gives DrawerBottom, so
    // the content still slides towards the header.
    const bool slide = moveContent != layout.getReverseOrder();
    int32_t effect =
        int32_t(slide ? QZToggleContainer::Toggle::DrawerTop : QZToggleContainer::Toggle::DrawerBottom);
    // Relies on the enum's order: the effect for axis 0 must sit directly before its counterpart
    // for axis 1.
    if (layout.getAxis() == 0) effect -= 1;
    container.setToggle(QZToggleContainer::Toggle(effect));
}

} // namespace qz
