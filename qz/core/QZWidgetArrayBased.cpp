// The child array of array-based widgets.
#include "qz/core/QZWidgetArrayBased.h"

#include <algorithm>
#include <cassert>

namespace qz {

void QZWidgetArrayBased::arrayInsert(QZWidget* child, int32_t relation, QZWidget* reference) {
    auto at = reference ? std::find(childArray.begin(), childArray.end(), reference) : childArray.end();
    if (at == childArray.end()) {
        const bool first = !reference && relation == ChildRelation::After;
        childArray.insert(first ? childArray.begin() : childArray.end(), child);
        return;
    }
    // Insertion lands in front of the iterator, so After first steps past the reference. at is not
    // the end here, which makes the step valid: with [A, B], reference A and After, the child goes
    // to index 1.
    if (relation == ChildRelation::After) ++at;
    childArray.insert(at, child);
}

void QZWidgetArrayBased::arrayRemove(QZWidget* child) {
    if (!childArray.empty() && childArray.back() == child) {
        childArray.pop_back();
        return;
    }
    auto at = std::find(childArray.begin(), childArray.end(), child);
    if (at != childArray.end()) childArray.erase(at);
}

std::vector<QZWidget*>& QZWidgetArrayBased::beginChildArrayEdit() {
    flags2 &= ~WidgetFlags2::ArrayBased;
    return childArray;
}

void QZWidgetArrayBased::endChildArrayEdit() {
#ifndef NDEBUG
    // Walks array and list in step. The assert in the loop stops at a widget out of order or one
    // too many, the assert after it at a child the array lacks.
    const QZWidget* listed = firstChild();
    for (const QZWidget* inArray : childArray) {
        assert(inArray == listed && "the child array must be in list order");
        listed = listed->nextInList();
    }
    assert(!listed);
#endif
    flags2 |= WidgetFlags2::ArrayBased;
}

} // namespace qz
