// qz::TreeRowAnim: rows a source inserts growing in one after another, the first one first, or rows it
// removes shrinking out as ghosts on a neighbouring row, the last one first. The view keeps the running ones;
// row layout asks each row's animated height and effect while they run.
#pragma once

#include "qz/core/AnimationObject.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/models/ItemReference.h"

#include <llvm/ADT/SmallVector.h>

#include <cstddef>
#include <cstdint>

namespace qz {

class QZTreeView;
class QZVirtualTreeRow;
class TreeRowAnim;

// The share of an inserted row shown when `revealed` of the range's rows show and the row is the range's
// `offset`-th: 0..1, so the rows grow in order.
double insertedRowShare(double revealed, int32_t offset);
// The share of ghost `index` still shown when `revealed` of the ghosts' summed weights show: 0..1, the ghosts
// in front keep theirs longest, so the last ones shrink first.
double ghostShare(const double* weights, size_t count, size_t index, double revealed);
// The same for one ghost of `weight` behind ghosts weighing `before` in all, for walks that sum as they go.
double ghostShareBehind(double before, double weight, double revealed);
// The rows an insertion of `rowCount` rows (its animated part capped at `capRows` when positive) shows at
// eased progress p; after a restart (`restartProgress` > 0) it goes on from `restartRevealed` to all at
// progress 1.
double insertionRevealed(double rowCount, double capRows, double restartRevealed, double restartProgress,
                         double p);
// The ghost weight a removal of `rowCount` summed weights still shows at eased progress p.
double removalRevealed(double rowCount, double p);
// Whether `a` is an insertion growing children of `parent`; `first` and `last` are then the rows of its first
// and last item there.
bool insertionUnder(const TreeRowAnim* a, const ItemIndex& parent, int32_t& first, int32_t& last);
// Opacity and scale of a row at shown share `share` under a row effect: fades keep opacity `share`, zoom-fade
// also scales from 0.6 up.
float rowEffectOpacity(uint8_t effect, double share);
float rowEffectScale(uint8_t effect, double share);

class TreeRowAnim : public AnimationObject {
    QZOBJECT(TreeRowAnim, AnimationObject)

public:
    static constexpr size_t kMaxGhosts = 32;

    // A removed row kept for the animation: its height when it was removed and its weight, the part of a
    // whole row it stood for (0..1).
    struct Ghost {
        QZVirtualTreeRow* row = nullptr; // owned: a child of the anchor row until the animation ends
        int32_t height = 0;
        double weight = 0.0;
    };

    void onAnimationUpdate(double progress) override;
    void onAnimationStop(bool aborted) override;

    QZTreeView* view = nullptr;
    uint8_t ghost = 0; // 1 removal, 0 insertion
    uint8_t effect = 0;
    uint8_t starting = 0;
    int32_t counterSnapshot = 0;
    double rowCount = 0.0; // insertion: rows inserted; removal: the ghosts' summed weights
    double capRows = 0.0;
    double revealed = 0.0; // insertion: rows shown; removal: weight still shown
    double lastProgress = 0.0;
    // After a change under a running insertion the reveal goes on from `restartRevealed` at `restartProgress`
    // (0: not restarted) to every row at the end.
    double restartRevealed = 0.0;
    double restartProgress = 0.0;
    ItemReference firstItem; // removal: the anchor row's item
    ItemReference lastItem;
    int32_t firstRow = -1;
    int32_t firstRowCounter = 0;
    // Rows in the parent to read the items from once a removal under a running insertion has ended.
    int32_t pendingFirstRow = -1;
    int32_t pendingLastRow = -1;
    // Removal.
    uint8_t afterAnchor = 0; // the ghosts follow the anchor's line (else they precede it)
    WidgetSafePtrT<QZVirtualTreeRow> anchorRow;
    llvm::SmallVector<Ghost, 4> ghosts;
};

} // namespace qz
