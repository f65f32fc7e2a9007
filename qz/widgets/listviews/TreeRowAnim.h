// qz::TreeRowAnim: rows a source inserts growing in one after another, the first one first. The view keeps
// the running ones; row layout asks each row's animated height and effect while they run.
#pragma once

#include "qz/core/AnimationObject.h"
#include "qz/models/ItemReference.h"

#include <cstdint>

namespace qz {

class QZTreeView;

// The share of an inserted row shown when `revealed` of the range's rows show and the row is the range's
// `offset`-th: 0..1, so the rows grow in order.
double insertedRowShare(double revealed, int32_t offset);

class TreeRowAnim : public AnimationObject {
    QZOBJECT(TreeRowAnim, AnimationObject)

public:
    void onAnimationUpdate(double progress) override;
    void onAnimationStop(bool aborted) override;

    QZTreeView* view = nullptr;
    uint8_t ghost = 0; // removals: not animated yet, the rows go at once
    uint8_t effect = 0;
    uint8_t starting = 0;
    int32_t counterSnapshot = 0;
    double rowCount = 0.0;
    double capRows = 0.0;
    double revealed = 0.0;
    double lastProgress = 0.0;
    ItemReference firstItem;
    ItemReference lastItem;
    int32_t firstRow = -1;
    int32_t firstRowCounter = 0;
};

} // namespace qz
