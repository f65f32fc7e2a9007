// qz::QZWidgetArrayBased: a widget that also keeps its children in an array in list order, for layouts
// that index their children. The core tree operations keep the array in step while flags2 bit 0x2 is set.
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
    // 0) or first (relation 1) without one.
    void arrayInsert(QZWidget* child, int32_t relation, QZWidget* reference);
    void arrayRemove(QZWidget* child);
    void arrayClear() { childArray.clear(); }

    const std::vector<QZWidget*>& getChildArray() const noexcept { return childArray; }

private:
    std::vector<QZWidget*> childArray;
};

} // namespace qz
