// The child array of array-based widgets.
#include "qz/core/QZWidgetArrayBased.h"

#include <algorithm>

namespace qz {

void QZWidgetArrayBased::arrayInsert(QZWidget* child, int32_t relation, QZWidget* reference) {
    auto at = std::find(childArray.begin(), childArray.end(), reference);
    if (!reference || at == childArray.end()) {
        childArray.insert(relation == ChildRelation::After ? childArray.begin() : childArray.end(), child);
        return;
    }
    if (relation == ChildRelation::After) ++at;
    childArray.insert(at, child);
}

void QZWidgetArrayBased::arrayRemove(QZWidget* child) {
    auto at = std::find(childArray.begin(), childArray.end(), child);
    if (at != childArray.end()) childArray.erase(at);
}

} // namespace qz
