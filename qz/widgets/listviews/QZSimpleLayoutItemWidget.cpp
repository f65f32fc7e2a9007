// The default row widget's children come and go with the item's icon and sub-menu.
#include "qz/widgets/listviews/QZSimpleLayoutItemWidget.h"

#include "jx/Hash.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/QZLabel.h"

namespace qz {

// Creates all three parts at once but inserts only the label, which stays a child. Each update()
// then adds or removes the two icons to suit the item, so the same widget can serve one item after
// another.
QZSimpleLayoutItemWidget::QZSimpleLayoutItemWidget()
    : QZBoxLayout(0), label(new QZLabel), icon(new QZIcon), arrow(new QZIcon) {
    setDistribution(LayoutDistribution::Available);
    setOverflowFadeout(false);
    setGapDragMode(0);
    // The row reacts to input, not its parts.
    changeFlags(WidgetFlags::IgnoreDirectInput | WidgetFlags::ClampHitY, 0);
    label->setTextAlign(1);
    label->setSqueezable(true);
    arrow->addCssClass(jx::hashId("menu-arrow"));
    insertChildRelative(label, ChildRelation::Before, nullptr, 0);
}

QZSimpleLayoutItemWidget::~QZSimpleLayoutItemWidget() {
    // Removing an icon from the box does not delete it, so a detached one has no other owner.
    if (!icon->getParent()) delete icon;
    if (!arrow->getParent()) delete arrow;
}

void QZSimpleLayoutItemWidget::update(QZID iconId, const jx::ImmutableString& text, bool submenuArrow) {
    icon->setIcon(iconId);
    if (iconId != 0) {
        icon->changeFlags(WidgetFlags::IgnoreInput, 0);
        // After with no sibling puts the icon first, Before with none puts the arrow last. The
        // parent check keeps repeated updates from inserting twice.
        if (!icon->getParent()) insertChildRelative(icon, ChildRelation::After, nullptr, 0);
    } else if (icon->getParent() == this) {
        removeChild(icon, 0);
    }
    label->setText(text);
    if (submenuArrow) {
        if (!arrow->getParent()) insertChildRelative(arrow, ChildRelation::Before, nullptr, 0);
    } else if (arrow->getParent() == this) {
        removeChild(arrow, 0);
    }
}

} // namespace qz
