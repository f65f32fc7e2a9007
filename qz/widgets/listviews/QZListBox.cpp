// QZListBox: the list box whose content is its own row layout.
#include "qz/widgets/listviews/QZListBox.h"

namespace qz {

// Fills the scroll root with the member row layout and forwards row spacing and space painting to
// it, so the list itself keeps no rows.
QZListBox::QZListBox() : rowLayout(this, true) {
    rowLayout.setGravity(GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom);
    rowLayout.setRect(root.getPaddingRect());
    rowLayout.setSpacing(getRowSpacing());
    rowLayout.setPaintSpaces(paintRowSpaces);
    root.insertChildRelative(&rowLayout, ChildRelation::Before, nullptr, 0);
}

QZListBox::~QZListBox() {
    // The layout is a member, so both links must go before its own destruction.
    rowLayout.attachToList(nullptr);
    if (rowLayout.getParent()) rowLayout.getParent()->removeChild(&rowLayout, 0);
}

void QZListBox::setPaintRowSpaces(bool on) {
    if (on == paintRowSpaces) return;
    paintRowSpaces = on;
    rowLayout.setPaintSpaces(on);
}

void QZListBox::onRowSpacingChanged(int32_t spacing) {
    rowLayout.setSpacing(spacing);
}

} // namespace qz
