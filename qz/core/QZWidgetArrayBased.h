// qz::QZWidgetArrayBased: a widget that also keeps its children in an array in list order, for layouts
// that index their children. The core tree operations keep the array in step while flags2 bit 0x2 is set;
// QZWidget::getChildAt and QZWidget::indexOfChild read it then.
#pragma once

#include "qz/core/QZWidget.h"

#include <vector>

namespace qz {

class QZWidgetArrayBased : public QZWidget {
    QZOBJECT(QZWidgetArrayBased, QZWidget)

public:
    QZWidgetArrayBased() { flags2 |= WidgetFlags2::ArrayBased; }
    // The array goes first: the base destructor then removes the children from the list alone.
    ~QZWidgetArrayBased() override { flags2 &= ~WidgetFlags2::ArrayBased; }

    // Puts the child into the array where the tree put it: before or after the reference, or last (relation
    // 0) or first (relation 1) without one; a reference missing from the array appends.
    void arrayInsert(QZWidget* child, int32_t relation, QZWidget* reference);
    // The last child comes off the end without a search; a child missing from the array changes nothing.
    void arrayRemove(QZWidget* child);
    void arrayClear() { childArray.clear(); }

    const std::vector<QZWidget*>& getChildArray() const noexcept { return childArray; }

    // Hands out the array for reordering many children at once: until endChildArrayEdit the tree
    // operations leave it alone and index access walks the child list.
    std::vector<QZWidget*>& beginChildArrayEdit();
    // The array must hold the children in list order again.
    void endChildArrayEdit();

private:
    std::vector<QZWidget*> childArray;
};

} // namespace qz
