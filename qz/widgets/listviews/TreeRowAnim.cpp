// Row animations: the switch, their shared timing, the growth of inserted rows (frames, the animated height
// and effect row layout asks for each row) and the end of both kinds.
#include "qz/widgets/listviews/TreeRowAnim.h"

#include "qz/base/ThreadState.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/UIContext.h"
#include "qz/widgets/listviews/QZTreeView.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

constexpr float kZoomFrom = 0.6f; // zoom-fade grows the row from 60 % of its size

} // namespace

// Example: with revealed 2.3, offsets 0 and 1 get 1, offset 2 gets 0.3 and offset 3 gets 0.
double insertedRowShare(double revealed, int32_t offset) {
    return std::clamp(revealed - double(offset), 0.0, 1.0);
}

// A weight of 0 or less answers 0, which keeps the division defined.
double ghostShareBehind(double before, double weight, double revealed) {
    return weight > 0.0 ? std::clamp((revealed - before) / weight, 0.0, 1.0) : 0.0;
}

// Example: weights 1, 1 and 0.5 with revealed 1.5 give shares 1, 0.5 and 0. An index past the end
// answers 0.
double ghostShare(const double* weights, size_t count, size_t index, double revealed) {
    if (index >= count) return 0.0;
    double before = 0.0;
    for (size_t i = 0; i < index; ++i)
        before += weights[i];
    return ghostShareBehind(before, weights[index], revealed);
}

double insertionRevealed(double rowCount, double capRows, double restartRevealed, double restartProgress,
                         double p) {
    // Only the capped part moves: 100 rows capped at 40 show 20 at p 0.5. The rows behind the cap
    // keep share 0 until the animation has ended.
    const double a = std::max(capRows > 0.0 ? std::min(rowCount, capRows) : rowCount, 0.0);
    // The progress left after the restart is stretched to 0..1, so the reveal goes on without a
    // jump. Example: 10 rows restarted at progress 0.5 with 4 revealed show 4 + 6 * 0.5 = 7 at p
    // 0.75. A restart at progress 1 or later would divide by zero or less, so it shows everything
    // at once.
    if (restartProgress > 0.0) {
        const double g = restartProgress >= 1.0
                             ? 1.0
                             : std::clamp((p - restartProgress) / (1.0 - restartProgress), 0.0, 1.0);
        return restartRevealed + (a - restartRevealed) * g;
    }
    return std::clamp(a * p, 0.0, a);
}

// Runs backwards from the full weight: 2.5 at p 0.4 leaves 1.5. The clamp holds the result in
// range when an easing overshoots 0..1.
double removalRevealed(double rowCount, double p) {
    return std::clamp((1.0 - p) * rowCount, 0.0, std::max(rowCount, 0.0));
}

// Collapse changes the height alone, so its rows stay opaque.
float rowEffectOpacity(uint8_t effect, double share) {
    return effect == uint8_t(RowAnimEffect::Collapse) ? 1.0f : float(std::clamp(share, 0.0, 1.0));
}

// Example: share 0.5 under zoom-fade gives 0.6 + 0.4 * 0.5 = 0.8.
float rowEffectScale(uint8_t effect, double share) {
    if (effect != uint8_t(RowAnimEffect::ZoomFade)) return 1.0f;
    return kZoomFrom + (1.0f - kZoomFrom) * float(std::clamp(share, 0.0, 1.0));
}

void TreeRowAnim::onAnimationUpdate(double p) {
    if (!view) return;
    if (ghost) {
        view->stepRemoveAnimation(this, p);
        return;
    }
    // A differing counter means the view changed since the snapshot, so the item range has to be
    // brought up to date before the reveal is computed from it.
    if (view->changeCounter != counterSnapshot && !view->refreshInsertAnimation(this)) {
        // The items went or no longer follow one another: the reveal stays where it is.
        view->markAnimationsDirty();
        return;
    }
    lastProgress = p;
    revealed = view->insertRevealAt(this, p);
    view->markAnimationsDirty();
}

// An abort that arrives while startAnimation is still running for this object is ignored, because
// the animation is only just being set up and has to stay listed.
void TreeRowAnim::onAnimationStop(bool aborted) {
    if (!view || (aborted && starting)) return;
    // Only a listed animation acts: a finish has already taken it out.
    if (!view->listsRowAnimation(this)) return;
    // Taken out of the list first, so that the clean-up and the following layout no longer count
    // it as running.
    view->removeRowAnimation(this);
    view->endRowAnimation(this);
}

// Needs the switch for this kind, a positive duration from one of the three sources
// startRowAnimationTiming falls back through, and a manager that is not suspended. Keep the two
// duration chains in step.
bool QZTreeView::rowAnimationsEnabled(bool forInsert) const {
    if (!(forInsert ? insertAnim : removeAnim)) return false;
    if (!(usableDuration(rowAnimDuration) > 0.0) && !(usableDuration(expandAnimDuration) > 0.0) &&
        !(defaultListAnimationDuration() > 0.0))
        return false;
    AnimationManager* m = currentAnimationManagerOrNull();
    return m && !m->isSuspended();
}

bool QZTreeView::listsRowAnimation(const TreeRowAnim* anim) const {
    return std::find(rowAnims.begin(), rowAnims.end(), anim) != rowAnims.end();
}

// The caller must have checked that an animation manager exists, since it is used here without a
// test. Row settings win over the expand settings, and those over the defaults; a duration of 0 or
// less passes to the next source.
void QZTreeView::startRowAnimationTiming(TreeRowAnim* anim) {
    AnimationManager* m = currentAnimationManagerOrNull();
    // Both sizes are held to at least 1, so an empty container or a missing estimate cannot put a
    // zero into the size factor.
    const double viewport = std::max(double(container.getRect().h), 1.0);
    const double h = std::max(estimatedRowHeight, 1.0);
    const double rowSetting = usableDuration(rowAnimDuration),
                 expandSetting = usableDuration(expandAnimDuration);
    const double base = rowSetting > 0.0      ? rowSetting
                        : expandSetting > 0.0 ? expandSetting
                                              : defaultListAnimationDuration();
    const jx::Easing easing = rowAnimEasing != jx::Easing::Default      ? rowAnimEasing
                              : expandAnimEasing != jx::Easing::Default ? expandAnimEasing
                                                                        : jx::Easing(jx::Easing::EaseOutQuad);
    // Raised only around the start call, where onAnimationStop must disregard an abort.
    anim->starting = 1;
    m->startAnimation(anim, easing, base * expandSizeFactor(h, anim->rowCount, viewport),
                      AnimationTiming::AtFirstUpdate);
    anim->starting = 0;
    markAnimationsDirty();
}

// False means nothing was created and the rows take their full height at once. Row and expand
// animations share one limit.
bool QZTreeView::startInsertAnimation(const ItemIndex& first, const ItemIndex& last, int32_t count) {
    AnimationManager* m = currentAnimationManagerOrNull();
    if (!m || count <= 0 || rowAnims.size() + expandAnims.size() >= kMaxAnimations) return false;
    const double viewport = std::max(double(container.getRect().h), 1.0);
    const double h = std::max(estimatedRowHeight, 1.0);
    const int32_t fit = capRowsFitting(double(expandAnimMaxHeight), viewport, h);
    auto* anim = new TreeRowAnim();
    anim->view = this;
    anim->effect = uint8_t(rowAnimEffect);
    anim->counterSnapshot = changeCounter;
    anim->rowCount = count;
    // Example: 100 rows where 40 fit are capped at 40; 30 rows, or a setting without a cap (fit
    // 0), leave 0, meaning uncapped.
    anim->capRows = fit > 0 && count > fit ? double(std::max(fit, 1)) : 0.0;
    anim->firstItem.assign(first);
    anim->lastItem.assign(last);
    // Listed before it starts, because onAnimationStop acts only on listed animations and row
    // layout finds the growing rows through this list.
    rowAnims.push_back(anim);
    startRowAnimationTiming(anim);
    return true;
}

double QZTreeView::insertRevealAt(const TreeRowAnim* anim, double p) const {
    return insertionRevealed(anim->rowCount, anim->capRows, anim->restartRevealed, anim->restartProgress, p);
}

// The last entry fills the gap, so the order of the list is not kept. Loops that finish animations
// while walking it therefore go from the back.
void QZTreeView::removeRowAnimation(TreeRowAnim* anim) {
    auto it = std::find(rowAnims.begin(), rowAnims.end(), anim);
    if (it == rowAnims.end()) return;
    *it = rowAnims.back();
    rowAnims.pop_back();
    markAnimationsDirty();
}

// Expects the animation to be out of the list already: the layout asked for here then no longer
// finds it and insertAnimationRowHeight resets the rows.
void QZTreeView::endRowAnimation(TreeRowAnim* anim) {
    if (anim->ghost) {
        releaseGhosts(anim);
        return;
    }
    // The rows it grew take their own heights again at the next pass.
    if (QZVirtualTreeRow* row = anim->firstItem.isValid() ? rowForItem(anim->firstItem.index()) : nullptr)
        if (QZTreeViewContainer* c = row->parentContainer()) c->invalidate(3, true);
    markAnimationsDirty();
}

// Jumps to the end state. The animation leaves the list before the abort, so the onAnimationStop
// that may follow returns early and the end is not handled twice. It is deleted here only when no
// manager holds it.
void QZTreeView::finishRowAnimation(TreeRowAnim* anim) {
    if (!listsRowAnimation(anim)) return;
    removeRowAnimation(anim);
    anim->lastProgress = 1.0;
    anim->revealed = anim->ghost ? 0.0 : anim->rowCount;
    endRowAnimation(anim);
    if (AnimationManager* m = AnimationManager::findManagerOf(anim)) {
        m->abortAnimation(anim, true);
        return;
    }
    delete anim;
}

// Each pass takes the last entry out of the list, which is what ends the loop.
void QZTreeView::finishAllRowAnimations() {
    while (!rowAnims.empty())
        finishRowAnimation(rowAnims.back());
}

// Writes `share` and `effect` only when it answers true. Ghosts have no valid index and so never
// match.
bool QZTreeView::insertionShareOf(const QZVirtualTreeRow* row, double& share, uint8_t& effect) {
    if (rowAnims.empty() || !row->index.isValid()) return false;
    // The row's parent and flat row are looked up once an insertion may hold it: every row asks each frame,
    // and while only removals run none needs them.
    ItemIndex parent;
    int32_t r = 0;
    bool parentKnown = false, rowKnown = false;
    bool found = false;
    for (TreeRowAnim* a : rowAnims) {
        if (a->ghost || !a->firstItem.isValid()) continue;
        if (!parentKnown) {
            parent = row->index.source->parent(row->index);
            parentKnown = true;
        }
        const ItemIndex& first = a->firstItem.index();
        if (first.source->parent(first) != parent) continue;
        if (!rowKnown) {
            r = tree ? nodeStates.rowOfItem(row->index) : row->index.row;
            rowKnown = true;
        }
        // The first row's position is cached per change counter, so the rows asking during one
        // layout share a single lookup. A counter of 0 counts as not cached.
        if (a->firstRowCounter != changeCounter || a->firstRowCounter == 0) {
            a->firstRow = tree ? nodeStates.rowOfItem(first) : first.row;
            a->firstRowCounter = changeCounter;
        }
        const int32_t offset = r - a->firstRow;
        if (offset < 0 || double(offset) >= a->rowCount) continue;
        const double c = insertedRowShare(a->revealed, offset);
        // When several insertions hold the row, the smallest share wins and brings its own effect
        // along.
        if (!found || c < share) {
            share = c;
            effect = a->effect;
            found = true;
        }
    }
    return found;
}

void QZTreeView::setRowEffect(QZVirtualTreeRow* row, uint8_t effect, double value) {
    row->setOpacity(rowEffectOpacity(effect, value));
    RenderTransform t;
    t.relativeCenter = {0.5f, 0.5f};
    t.scale = rowEffectScale(effect, value);
    row->setRenderTransform(t);
}

// Answers the height to use while the row grows, or -1 for its natural height. Example: 24 px at
// share 0.3 rounds to 7 px.
int32_t QZTreeView::insertAnimationRowHeight(QZVirtualTreeRow* row, int32_t naturalHeight) {
    double share = 1.0;
    uint8_t effect = 0;
    if (insertionShareOf(row, share, effect) && share < 1.0) {
        row->animatedHeight = int32_t(std::lround(double(naturalHeight) * share));
        setRowEffect(row, effect, share);
        return row->animatedHeight;
    }
    // Runs once after the growth: it clears the opacity and scale left by the last frame. Rows
    // that were not animated keep theirs untouched.
    if (row->animatedHeight >= 0) {
        row->animatedHeight = -1;
        setRowEffect(row, uint8_t(RowAnimEffect::Collapse), 1.0);
    }
    return -1;
}

// A row without a valid index can be a ghost, so its effect comes from the removal holding it.
// Collapse is also the answer when no animation applies.
RowAnimEffect QZTreeView::rowAnimationEffect(const QZVirtualTreeRow* row) {
    if (!row->index.isValid()) {
        if (const TreeRowAnim* holder = removalHolding(row)) return RowAnimEffect(holder->effect);
        return RowAnimEffect::Collapse;
    }
    double share = 1.0;
    uint8_t effect = 0;
    if (engine.fullRebuildPending || !insertionShareOf(row, share, effect)) return RowAnimEffect::Collapse;
    return RowAnimEffect(effect);
}

} // namespace qz
