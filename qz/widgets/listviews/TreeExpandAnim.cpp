// The expand animation: the reveal arithmetic, the animation object's frames and stop, and the view's side
// (switch, start and reversal, timing, progress conversions, nested consistency, ending).
#include "qz/widgets/listviews/TreeExpandAnim.h"

#include "jx/Arena.h"
#include "jx/ScratchContainers.h"
#include "qz/base/ThreadState.h"
#include "qz/core/UIContext.h"
#include "qz/widgets/listviews/QZTreeView.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qz {

namespace {

constexpr double kCatchUpLimit = 0.025; // seconds a restarted animation is moved back to keep its pace
constexpr double kEndDeltaEpsilon = 0.001;

double targetOf(const TreeExpandAnim& a) {
    return a.expanding ? 1.0 : 0.0;
}

AnimationManager* managerOrNull() {
    return currentAnimationManagerOrNull();
}

// Returns 0 without a UI context. Code that reads lastUpdateTime takes 0 as "not updated yet".
double frameNow() {
    return currentUIContext() ? currentFrameTime() : 0.0;
}

} // namespace

// --- Reveal arithmetic.

double revealPixels(const RevealSegment* segments, size_t count, double rows, double estimate) {
    // Walks the segments in display order: whole ones add all their pixels, the one that rows ends
    // in adds a linear share, and rows past the last segment count at the estimated height, at
    // least 1 pixel each. With segments {1, 20} and {1, 30}, 1.5 rows give 20 + 15 = 35 pixels; 3
    // rows at an estimate of 24 give 74.
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const RevealSegment& s = segments[i];
        if (rows >= s.rows) {
            rows -= s.rows;
            sum += s.pixels;
            continue;
        }
        return s.rows > 0.0 ? sum + rows / s.rows * s.pixels : sum;
    }
    return sum + rows * std::max(estimate, 1.0);
}

double revealRows(const RevealSegment* segments, size_t count, double pixels, double estimate, double limit) {
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const RevealSegment& s = segments[i];
        const double px = std::max(s.pixels, 1.0);
        if (pixels >= px) {
            pixels -= px;
            sum += s.rows;
            continue;
        }
        return std::min(sum + pixels / px * s.rows, limit);
    }
    return std::min(sum + pixels / std::max(estimate, 1.0), limit);
}

// Scales the duration by the share of the viewport that the rows fill, between one half and one.
// At 24 pixels a row in a viewport of 800, 10 rows fill 0.3 and get 0.5, while 25 rows get 0.75. A
// result that is not finite counts as a full viewport.
double expandSizeFactor(double estimate, double rows, double viewport) {
    const double f = std::max(estimate, 1.0) * rows / std::max(viewport, 1.0);
    return std::isfinite(f) ? std::clamp(f, 0.5, 1.0) : 1.0;
}

double defaultListAnimationDuration() {
    return currentUIContext() ? currentDefaults().listAnimationDuration : 0.25;
}

// NaN and infinity become 0, which callers take as "not set" and replace by the default duration.
double usableDuration(double seconds) {
    return std::isfinite(seconds) ? seconds : 0.0;
}

// Number of whole rows that fit into the given count of viewports; 0 means no cap. Two viewports
// of 600 pixels at 24 a row give 50. A setting too small for one row also gives 0 and so does not
// cap.
int32_t capRowsFitting(double viewports, double viewport, double rowHeight) {
    if (!std::isfinite(viewports) || viewports <= 0.0) return 0;
    const double fit = std::floor(viewports * std::max(viewport, 1.0) / std::max(rowHeight, 1.0));
    // Negated so that NaN takes this branch as well as values too large for the conversion to
    // int32_t.
    if (!(fit < double(INT32_MAX))) return INT32_MAX;
    return int32_t(std::max(fit, 0.0));
}

// Turns animation progress into revealed rows so that the edge moves evenly in pixels, even over
// rows of unequal height. Each step starts from the rows shown now and covers the part of the
// remaining distance that p has gained since the last step, so a change of row heights in between
// causes no jump. The two reference parameters carry the state from one step to the next.
double interpolateRevealRows(const RevealSegment* segments, size_t count, double estimate, double total,
                             double shown, double p, bool expanding, bool capped, double& startPixelProgress,
                             double& lastPixelTarget) {
    // At both ends, and for a capped reveal, plain row arithmetic applies and the pixel state is
    // left as it was. The clamp also keeps an overshooting easing within 0 and total.
    if (p <= 0.0 || p >= 1.0 || total <= 0.0 || capped)
        return std::clamp(total * p, 0.0, std::max(total, 0.0));
    if (count == 0) return total * p;
    const double b = revealPixels(segments, count, total, estimate);
    if (!(b > 0.0)) {
        lastPixelTarget = TreeExpandAnim::kNoPixelTarget;
        return total * p;
    }
    const double t = revealPixels(segments, count, std::min(total, std::max(shown, 0.0)), estimate);
    // A negative target marks the first step of a run: the starting progress is then read from the
    // height already shown, not from an earlier step.
    if (lastPixelTarget < 0.0) startPixelProgress = std::clamp(t / b, 0.0, 1.0);
    const double s = startPixelProgress;
    const double target = expanding ? 1.0 : 0.0;
    const double goal = expanding ? b : 0.0;
    // Share of the remaining way to cover now. While expanding to b = 100 with t = 40 and s = 0.4,
    // p = 0.55 gives k = 0.15 / 0.6 = 0.25 and w = 55. With s already at the target the step goes
    // straight to the goal.
    const double k = std::fabs(target - s) > 1e-9 ? (p - s) / (target - s) : 1.0;
    const double w = std::clamp(t + (goal - t) * k, 0.0, b);
    startPixelProgress = p;
    lastPixelTarget = w;
    return revealRows(segments, count, w, estimate, total);
}

// The way back from revealed rows to progress, used when an animation is reversed or its row count
// changes. It measures in pixels where segments are known and in rows otherwise. With no rows at
// all it gives the starting point of the direction: 0 when expanding, 1 when collapsing.
double revealProgressOf(const RevealSegment* segments, size_t count, double estimate, double total,
                        double rows, bool expanding, bool capped) {
    if (total <= 0.0) return expanding ? 0.0 : 1.0;
    if (rows <= 0.0 || rows >= total || capped || count == 0) return std::clamp(rows / total, 0.0, 1.0);
    const double b = revealPixels(segments, count, total, estimate);
    if (!(b > 0.0)) return std::clamp(rows / total, 0.0, 1.0);
    return std::clamp(revealPixels(segments, count, rows, estimate) / b, 0.0, 1.0);
}

int32_t revealClipHeight(const RevealSegment* segments, size_t count, double revealed, double estimate) {
    const double px = revealPixels(segments, count, std::max(revealed, 0.0), estimate);
    // Negated so that NaN and heights beyond the range of int32_t both end up at INT32_MAX.
    if (!(px < double(INT32_MAX))) return INT32_MAX;
    return int32_t(std::lround(px));
}

// Takes the longer of two durations. The first scales base by the progress left and by
// expandSizeFactor(); the second gives pixel travel the pace of one viewport per base, with travel
// capped at one viewport. With base 0.25, 10 rows of 24 pixels and a viewport of 800, a full
// expansion gets 0.125 from the first and 0.075 from the second, so 0.125. Measured rows far
// taller than the estimate make the second one win.
double expandAnimationDuration(double base, double startProgress, bool expanding, double totalRows,
                               double estimate, double viewport, const RevealSegment* segments, size_t count,
                               double total, double shown) {
    const double v = std::max(viewport, 1.0);
    const double target = expanding ? 1.0 : 0.0;
    double duration = std::fabs(target - startProgress) * base * expandSizeFactor(estimate, totalRows, v);
    if (base > 0.0 && count > 0) {
        const double d = shown > 0.0 ? revealPixels(segments, count, std::min(total, shown), estimate) : 0.0;
        const double e = expanding ? revealPixels(segments, count, total, estimate) : 0.0;
        duration = std::max(duration, std::min(v, std::fabs(e - d)) * base / v);
    }
    return std::isfinite(duration) ? duration : 0.0;
}

// --- The animation object.

void TreeExpandAnim::onAnimationUpdate(double p) {
    // One frame: p is the eased progress of the current timing run, not of the reveal. Changes in
    // the tree are taken up first, then p is mapped to a reveal progress, that to rows, and the
    // rows go into the node's state, from which the layout is filled.
    QZTreeView* v = view.get();
    if (!row.get() || !v) return;
    // Items waiting to open are handled before the counts are read, so this frame already sees
    // their rows. The running state is asked again afterwards because that work can change the
    // animations.
    v->processDeferredAutoExpands();
    if (!isRunning()) return;
    if (v->changeCounter != counterSnapshot) {
        // The snapshot is left old on purpose: the comparison fails again on the next frame and
        // the change is taken up once the rebuild is done.
        if (v->engine.fullRebuildPending) return;
        counterSnapshot = v->changeCounter;
        const ItemIndex& index = item.index();
        const double n = index.isValid() ? double(v->nodeStates.expandedRowCount(index)) : totalRows;
        if (index.isValid() && n != totalRows) {
            if (n <= 0.0) {
                // Nothing is left to reveal, so the animation ends here and must not be touched
                // after the call.
                v->finishExpandAnimation(this, true);
                return;
            }
            double u = n;
            if (capRows > 0.0) {
                // The cap moves with the number of rows: a cap of 50 on 200 rows becomes 53 when
                // there are 203. It stays at 1 or more because 0 would mean no cap.
                capRows = std::max(capRows + n - totalRows, 1.0);
                u = std::min(n, capRows);
            }
            if (!node.isEmpty()) {
                const double shown = std::max(double(v->nodeStates.state(node).animatedRows), 0.0);
                if (shown <= u) u = std::min(u, shown);
                v->nodeStates.value(node).animatedRows = float(u);
            }
            // Set before the conversion below: animatedTotalRows() offsets the cap by the
            // difference between the node's count and totalRows, and an old total would count the
            // change twice.
            totalRows = n;
            startProgress = v->progressForRevealedRows(this, u);
            v->restartExpandTiming(this);
            v->markAnimationsDirty();
            const double now = frameNow();
            // A restart would lose the time since the last frame and make the motion stutter. The
            // start is moved back by that time, at most 25 ms, and p is computed again for the new
            // run. Without an earlier update or a positive duration, the frame ends here and the
            // rows stay as shown.
            const double e = std::min(now - lastUpdateTime, kCatchUpLimit);
            if (!(e > 0.0 && duration > 0.0 && lastUpdateTime > 0.0)) {
                lastUpdateTime = now;
                return;
            }
            startTime = now - e;
            startOnFirstUpdate = false;
            p = easing(std::clamp(e / duration, 0.0, 1.0));
        }
    }
    const double target = targetOf(*this);
    // Maps the run onto the reveal: a run starting at 0.4 and expanding reaches 0.7 at p = 0.5,
    // and one collapsing from 0.7 is then at 0.35.
    const double q = startProgress + (target - startProgress) * p;
    overshoot = (q < 0.0 || q > 1.0) ? 1 : 0;
    // Read before animatedRows is overwritten, since the conversion takes the stored value as the
    // rows currently shown.
    const double r = v->revealedRowsForProgress(this, q);
    double previous = 0.0;
    if (!node.isEmpty()) {
        previous = std::max(double(v->nodeStates.state(node).animatedRows), 0.0);
        v->nodeStates.value(node).animatedRows = float(r);
    }
    v->markAnimationsDirty();
    // Enclosing reveals contain these rows too, so they grow or shrink by the same difference;
    // alone in the list, there is none to tell.
    if (r != previous && v->runningExpandAnimations() > 1) v->propagateRevealDelta(this, r - previous);
    lastUpdateTime = frameNow();
}

void TreeExpandAnim::onAnimationStop(bool aborted) {
    // Set while restartExpandTiming() starts the same object again; a stop reported then is not
    // the end of the animation.
    if (restarting) return;
    // Only an animation still listed acts: a finish has already taken it out and applied its end.
    QZTreeView* v = view.get();
    if (row.get() && v) {
        if (!v->listsExpandAnimation(this)) return;
        (void)aborted;
        // Taken off the list before the end is applied, so that the propagation to enclosing
        // animations does not meet this one again.
        v->removeExpandAnimation(this);
        v->applyExpandEnd(this, true);
        if (scrollBackOnEnd && !expanding && item.isValid())
            v->engine.anchorItemAtTop(item.index(), scrollBackY);
        return;
    }
    // The row or the view reference is gone. The node's counts still have to be settled, so the
    // end is applied through owner, with apply false so that no child container is closed.
    QZTreeView* o = owner;
    if (!o || !o->listsExpandAnimation(this)) return;
    o->removeExpandAnimation(this);
    o->applyExpandEnd(this, false);
}

// --- The view's side.

bool QZTreeView::expandAnimationsEnabled() const {
    // The view's own duration takes precedence, but a default above zero is enough. A tree laid
    // out from the bottom does not animate, nor does one whose animation manager is missing or
    // suspended.
    if (!expandAnim || !tree || layoutFromBottom) return false;
    if (!(usableDuration(expandAnimDuration) > 0.0) && !(defaultListAnimationDuration() > 0.0)) return false;
    AnimationManager* m = managerOrNull();
    return m && !m->isSuspended();
}

bool QZTreeView::listsExpandAnimation(const TreeExpandAnim* anim) const {
    return std::find(expandAnims.begin(), expandAnims.end(), anim) != expandAnims.end();
}

TreeExpandAnim* QZTreeView::findExpandAnimation(const ItemIndex& item) const {
    if (!item.isValid()) return nullptr;
    for (TreeExpandAnim* a : expandAnims)
        if (a->item.index() == item) return a;
    return nullptr;
}

TreeExpandAnim* QZTreeView::findExpandAnimationOfContainer(const QZTreeViewContainer* c) const {
    if (!c || c->isRoot) return nullptr;
    return findExpandAnimation(c->itemIndex());
}

void QZTreeView::markAnimationsDirty() {
    engine.animationIntervalsStale = 1;
    engine.markNeedsFill();
    container.invalidate(3, true);
}

double QZTreeView::subtreeRowsOf(const ItemIndex& item) const {
    if (!item.isValid()) return 0.0;
    // An item without a node state has no recorded expansion below it, so its direct children are
    // the whole count.
    const NodeRef n = nodeStates.find(item);
    if (n.isEmpty()) return double(item.source->childCount(item));
    return double(nodeStates.state(n).expandedRowCount());
}

double QZTreeView::animatedTotalRows(const TreeExpandAnim* anim) const {
    if (anim->node.isEmpty()) return anim->totalRows;
    double a = nodeStates.animatedSubtreeRows(anim->node);
    if (anim->capRows > 0.0) {
        // The cap adjusted by rows that came or went since totalRows was taken: with 203 rows now,
        // a cap of 50 and a total of 200, the limit is 53. It stays between 1 and the full count.
        const double full = double(nodeStates.state(anim->node).expandedRowCount());
        a = std::min(a, std::clamp(full + anim->capRows - anim->totalRows, 1.0, std::max(full, 1.0)));
    }
    return a;
}

// Measures the rows that have widgets below the animated item. A result of 0, when the row or its
// children are not built, makes the callers fall back to counting rows. For a reveal from the end
// the order is reversed, because the last rows are the first to show and the arithmetic reads
// segments in order of appearance.
size_t QZTreeView::buildRevealSegments(const TreeExpandAnim* anim, ScratchVector<RevealSegment>& out) const {
    QZVirtualTreeRow* r = anim->row.get();
    if (!r || !r->childContainer || r->childContainer->rowCount() == 0) return 0;
    appendContainerSegments(*r->childContainer, out);
    if (!anim->node.isEmpty() && nodeStates.state(anim->node).revealFromEnd)
        std::reverse(out.begin(), out.end());
    return out.size();
}

// Adds one segment per visible row line and then descends into its open children. A settled child
// container is flattened into the same list. An animating one becomes a single segment of its
// revealed rows and their pixel height, so 2.5 revealed rows of 20 pixels add {2.5, 50}; the outer
// reveal then counts what is visible of the inner one, not its full size.
void QZTreeView::appendContainerSegments(const QZTreeViewContainer& c,
                                         ScratchVector<RevealSegment>& out) const {
    for (QZWidget* w = c.firstChild(); w; w = w->nextInList()) {
        auto* row = static_cast<QZVirtualTreeRow*>(w);
        if (isGoneWidget(row) || row->ownLineHidden || !row->index.isValid()) continue;
        const double line = double(std::max(row->ownHeight(), 1));
        out.push_back({1.0, line});
        QZTreeViewContainer* child = row->childContainer;
        if (!child || isGoneWidget(child) || !(row->expanded || child->animating)) continue;
        if (child->animating) {
            if (row->node.isEmpty()) continue;
            const ListviewTreeNodeState& s = nodeStates.state(row->node);
            const double t = std::min(std::max(double(s.animatedRows), 0.0), double(s.expandedRowCount()));
            if (t <= 0.0) continue;
            ScratchVector<RevealSegment> inner(jx::Arena::current());
            appendContainerSegments(*child, inner);
            out.push_back({t, revealPixels(inner.data(), inner.size(), t, estimatedRowHeight)});
            inner.release();
            continue;
        }
        appendContainerSegments(*child, out);
    }
}

// Maps progress straight to a share of the total pixel height, without reading or changing the
// stepping state. That suits setting the first value of a run; the frames use
// revealedRowsForProgress().
double QZTreeView::revealedRowsAtProgress(TreeExpandAnim* anim, double p) const {
    const double a = animatedTotalRows(anim);
    if (p <= 0.0 || p >= 1.0 || a <= 0.0 || anim->capRows > 0.0) return a * p;
    ScratchVector<RevealSegment> segments(jx::Arena::current());
    const size_t n = buildRevealSegments(anim, segments);
    if (n == 0) return a * p;
    const double b = revealPixels(segments.data(), n, a, estimatedRowHeight);
    const double r = revealRows(segments.data(), n, b * p, estimatedRowHeight, a);
    segments.release();
    return r;
}

// Despite being const, this advances the animation's startPixelProgress and lastPixelTarget, so a
// call is a step and not a mere query. It reads animatedRows as the rows shown now and must run
// before the new value is stored.
double QZTreeView::revealedRowsForProgress(TreeExpandAnim* anim, double p) const {
    const double a = animatedTotalRows(anim);
    ScratchVector<RevealSegment> segments(jx::Arena::current());
    const bool capped = anim->capRows > 0.0;
    const size_t n = capped || p <= 0.0 || p >= 1.0 ? 0 : buildRevealSegments(anim, segments);
    const double shown = anim->node.isEmpty() ? a : double(nodeStates.state(anim->node).animatedRows);
    const double r =
        interpolateRevealRows(segments.data(), n, estimatedRowHeight, a, shown, p, anim->expanding != 0,
                              capped, anim->startPixelProgress, anim->lastPixelTarget);
    segments.release();
    return r;
}

double QZTreeView::progressForRevealedRows(TreeExpandAnim* anim, double x) const {
    const double a = animatedTotalRows(anim);
    ScratchVector<RevealSegment> segments(jx::Arena::current());
    const bool capped = anim->capRows > 0.0;
    const size_t n = capped ? 0 : buildRevealSegments(anim, segments);
    const double p =
        revealProgressOf(segments.data(), n, estimatedRowHeight, a, x, anim->expanding != 0, capped);
    segments.release();
    return p;
}

double QZTreeView::remainingTime(const TreeExpandAnim* anim, double now) const {
    // Not started or not updated yet: the whole duration is still ahead.
    if (anim->startOnFirstUpdate || anim->lastUpdateTime <= 0.0) return anim->duration;
    return std::max(anim->startTime + anim->duration - now, 0.0);
}

// Starts the animation anew from its startProgress, with a duration fitting the distance left.
// startProgress, totalRows, the cap and the node's animatedRows must be up to date, since the
// duration is computed from them. Without an animation manager it does nothing.
void QZTreeView::restartExpandTiming(TreeExpandAnim* anim) {
    AnimationManager* m = managerOrNull();
    if (!m) return;
    const double setting = usableDuration(expandAnimDuration);
    const double base = setting > 0.0 ? setting : defaultListAnimationDuration();
    const double viewport = double(container.getRect().h);
    ScratchVector<RevealSegment> segments(jx::Arena::current());
    const size_t n = anim->capRows <= 0.0 && !anim->node.isEmpty() ? buildRevealSegments(anim, segments) : 0;
    const double shown =
        anim->node.isEmpty() ? 0.0 : std::max(double(nodeStates.state(anim->node).animatedRows), 0.0);
    double duration = expandAnimationDuration(base, anim->startProgress, anim->expanding != 0,
                                              anim->totalRows, estimatedRowHeight, viewport, segments.data(),
                                              n, animatedTotalRows(anim), shown);
    segments.release();
    if (expandAnims.size() > 1) {
        const double now = frameNow();
        const ItemIndex& mine = anim->item.index();
        for (const TreeExpandAnim* other : expandAnims) {
            if (other == anim || !other->item.isValid() || !mine.isValid() || other->item.index() == mine)
                continue;
            // An outer animation lasts at least as long as those running below its item: with 0.18
            // s left on an inner one, an own duration of 0.125 is raised to 0.18. Otherwise the
            // outer reveal would be over while its content still moves.
            if (ItemSource::isSameOrDescendant(other->item.index(), mine))
                duration = std::max(duration, remainingTime(other, now));
        }
    }
    const jx::Easing easing =
        expandAnimEasing != jx::Easing::Default ? expandAnimEasing : jx::Easing(jx::Easing::EaseOutQuad);
    // Forgets the pixel state of the previous run, so the first step measures its start from the
    // rows shown.
    anim->lastPixelTarget = TreeExpandAnim::kNoPixelTarget;
    // Makes onAnimationStop() ignore a stop caused by this restart; without it the animation would
    // be taken off the list and its end applied.
    anim->restarting = 1;
    // One that was never updated starts its clock at its first update, so time spent building rows
    // is not taken off the motion. One already moving continues from the current frame.
    m->startAnimation(anim, easing, std::isfinite(duration) ? duration : 0.0,
                      anim->lastUpdateTime <= 0.0 ? AnimationTiming::AtFirstUpdate
                                                  : AnimationTiming::AtFrameTime);
    anim->restarting = 0;
}

void QZTreeView::finishRowAnimationsInside(int32_t itemRow, double rows) {
    // Rows growing inside a closing subtree would keep their override after it: they end now.
    for (size_t i = rowAnims.size(); i-- > 0;) {
        // Ending one animation can remove others from the list as well, so the index is checked
        // again before use.
        if (i >= rowAnims.size()) continue;
        TreeRowAnim* a = rowAnims[i];
        if (a->firstItem.isValid()) {
            const int32_t r = nodeStates.rowOfItem(a->firstItem.index());
            // Keeps the animations outside the closing subtree: with itemRow 10 and 5 rows, those
            // whose first item is in rows 11 to 15 are ended. An animation whose first item is no
            // longer valid is ended too.
            if (r <= itemRow || double(r) > double(itemRow) + rows) continue;
        }
        finishRowAnimation(a);
    }
}

// Starts the animation of a row or turns a running one around. False means that nothing was
// started: no valid row, no animation manager, no rows below the item, or too many animations. For
// a turn, the rows now visible are converted to a progress, so the motion continues from where it
// stands.
bool QZTreeView::startExpandAnimation(QZVirtualTreeRow* row, bool expanding) {
    if (!row || !row->index.isValid() || !managerOrNull()) return false;
    const ItemIndex& index = row->index;
    const double n = subtreeRowsOf(index);
    if (n <= 0.0) return false;
    // The row's own line: its child container may still be showing while it closes.
    const int32_t line = row->measuredOwnHeight();
    const double rowHeight = line > 0 ? double(line) : std::max(estimatedRowHeight, 1.0);
    const int32_t fit = capRowsFitting(double(expandAnimMaxHeight), double(container.getRect().h), rowHeight);
    // A cap applies only when the subtree has more rows than fit: with room for 50, 200 rows are
    // capped at 50 and 30 rows get 0, no cap.
    const double capRows = fit > 0 && n > double(fit) ? double(std::max(fit, 1)) : 0.0;
    if (!expanding) finishRowAnimationsInside(nodeStates.rowOfItem(index), n);

    TreeExpandAnim* anim = findExpandAnimation(index);
    if (anim) {
        anim->capRows = capRows;
        // Already moving in the requested direction: it goes on with the new cap and keeps its
        // timing.
        if (bool(anim->expanding) == expanding) return true;
        const double a = animatedTotalRows(anim);
        if (a > 0.0 && !anim->node.isEmpty()) {
            anim->expanding = expanding ? 1 : 0;
            anim->startProgress = progressForRevealedRows(
                anim, std::max(double(nodeStates.state(anim->node).animatedRows), 0.0));
        } else {
            anim->startProgress = expanding ? 0.0 : 1.0;
        }
    } else {
        if (expandAnims.size() >= kMaxAnimations) {
            // Makes room by ending one animation, but passes over a closing one on the same item
            // or an ancestor, since its end would remove the very rows about to animate. The loop
            // stops right after, because the call changed the list it walks.
            for (TreeExpandAnim* a : expandAnims) {
                const ItemIndex& other = a->item.index();
                if (!other.isValid() || a->expanding || !ItemSource::isSameOrDescendant(index, other)) {
                    finishExpandAnimation(a, true);
                    break;
                }
            }
            if (expandAnims.size() >= kMaxAnimations) return false;
        }
        anim = new TreeExpandAnim();
        anim->item.assign(index);
        anim->capRows = capRows;
        anim->startProgress = expanding ? 0.0 : 1.0;
        anim->lastPixelTarget = TreeExpandAnim::kNoPixelTarget;
        anim->owner = this;
        expandAnims.push_back(anim);
        // Chosen when the animation is created and kept when it turns around, so the rows leave
        // from the side they came in on.
        if (!row->node.isEmpty())
            nodeStates.value(row->node).revealFromEnd = expandRevealMode == ExpandRevealMode::Drawer ? 1 : 0;
    }
    anim->row.set(row);
    anim->view.set(this);
    anim->expanding = expanding ? 1 : 0;
    anim->totalRows = n;
    anim->node = row->node;
    anim->counterSnapshot = changeCounter;
    // Stores the starting rows before anything is laid out or timed: none for a new expansion, the
    // whole animated total for a new collapse. The fields above must be set first, as
    // animatedTotalRows() reads them.
    if (!row->node.isEmpty()) {
        const double a = animatedTotalRows(anim);
        nodeStates.value(row->node).animatedRows =
            float(std::clamp(revealedRowsAtProgress(anim, anim->startProgress), 0.0, std::max(a, 0.0)));
    }
    markAnimationsDirty();
    if (QZTreeViewContainer* c = row->childContainer) {
        c->animating = 1;
        c->invalidate(3, true);
        // Rows on their way out take no input; expanding, also after a turn, gives it back.
        if (expanding)
            c->changeFlags(0, WidgetFlags::IgnoreDirectInput | WidgetFlags::NoChildInput);
        else
            c->changeFlags(WidgetFlags::IgnoreDirectInput | WidgetFlags::NoChildInput, 0);
    }
    // Comes after animatedRows is set, because the duration depends on the distance between the
    // rows shown and the goal.
    restartExpandTiming(anim);
    engine.setAnchorItemFromRow(row);
    return true;
}

void QZTreeView::removeExpandAnimation(TreeExpandAnim* anim) {
    auto it = std::find(expandAnims.begin(), expandAnims.end(), anim);
    if (it == expandAnims.end()) return;
    *it = expandAnims.back();
    // The last entry fills the gap, so the list keeps no order. The object itself is not deleted
    // here.
    expandAnims.pop_back();
    markAnimationsDirty();
    // A scroll waiting for this item is dropped together with its animation.
    if (!engine.pendingScrollTarget.isEmpty() && engine.pendingScrollTarget.index() == anim->item.index())
        engine.pendingScrollTarget.release();
}

// Settles everything the animation overrode: the node's row count, the child container's state
// and, after a collapse, the expanded flag. The animation must be off the list by now. With apply
// false the container is neither hidden nor emptied, but the node is still marked collapsed.
void QZTreeView::applyExpandEnd(TreeExpandAnim* anim, bool apply) {
    const NodeRef node = anim->node;
    const bool hasNode = !node.isEmpty() && nodeStates.state(node).isAnimating();
    if (hasNode) {
        const double full = double(nodeStates.state(node).expandedRowCount());
        const double revealed = std::clamp(double(nodeStates.state(node).animatedRows), 0.0, full);
        nodeStates.value(node).animatedRows = ListviewTreeNodeState::kNoAnimation;
        // Rows that appear or vanish at once because the end snaps to the goal. With 40 rows and
        // 36.5 revealed, an expansion adds 3.5; a collapse with 0.2 left gives -0.2.
        const double d = anim->expanding ? full - revealed : -revealed;
        // Differences within float rounding are ignored, since passing them on would restart the
        // enclosing animations for nothing. The tolerance grows with the count: 0.001 for small
        // subtrees, 0.015 for 100000 rows.
        if (std::fabs(d) > std::max(full * 1.5e-7, kEndDeltaEpsilon) && anim->item.isValid())
            propagateEndDelta(anim->item.index(), d);
    }
    QZVirtualTreeRow* row = anim->row.get();
    QZTreeViewContainer* c = row ? row->childContainer : nullptr;
    if (c) {
        c->animating = 0;
        c->animatedHeight = -1;
        c->originY = 0;
        c->changeFlags(0, WidgetFlags::IgnoreDirectInput | WidgetFlags::NoChildInput);
        c->invalidate(3, true);
    }
    // The node stays expanded while it closes, so that its rows keep their places, and is marked
    // collapsed only now. The raised changeCounter makes the animations still running read their
    // row counts again.
    if (!anim->expanding) {
        if (apply && c) {
            c->setVisibility(2);
            c->removeAllRows();
        }
        if (anim->item.isValid()) setNodeExpanded(anim->item.index(), false);
        ++changeCounter;
    }
    engine.markNeedsFill();
    container.invalidate(3, true);
}

// Ends an animation at once. The caller must not use the pointer afterwards: it is handed to its
// manager for aborting or, when it has none, deleted here. One that is not listed is left alone.
void QZTreeView::finishExpandAnimation(TreeExpandAnim* anim, bool apply) {
    if (!listsExpandAnimation(anim)) return;
    removeExpandAnimation(anim);
    applyExpandEnd(anim, apply);
    // The abort's stop finds the animation no longer listed and leaves everything as it is.
    if (AnimationManager* m = AnimationManager::findManagerOf(anim)) {
        m->abortAnimation(anim, true);
        return;
    }
    delete anim;
}

void QZTreeView::finishAllExpandAnimations(bool apply) {
    while (!expandAnims.empty())
        finishExpandAnimation(expandAnims.back(), apply);
}

int32_t QZTreeView::runningExpandAnimations() const noexcept {
    return int32_t(expandAnims.size());
}

// Gives the flat rows, both ends included, that the reveal shows at least in part. For an item at
// row 10 with 8 rows below and 2.5 revealed, that is 11 to 13 from the start and 16 to 18 from the
// end. With nothing revealed hi is below lo, an empty range.
bool QZTreeView::revealWindowOf(const TreeExpandAnim* anim, int32_t& itemRow, int32_t& lo, int32_t& hi) {
    if (anim->node.isEmpty() || !anim->item.isValid()) return false;
    const ListviewTreeNodeState& s = nodeStates.state(anim->node);
    const double full = double(s.expandedRowCount());
    const double revealed = std::clamp(double(s.animatedRows), 0.0, full);
    itemRow = nodeStates.rowOfItem(anim->item.index());
    if (s.revealFromEnd) {
        lo = itemRow + int32_t(std::floor(full - revealed)) + 1;
        hi = itemRow + int32_t(full);
    } else {
        lo = itemRow + 1;
        hi = itemRow + int32_t(std::ceil(revealed));
    }
    return true;
}

// Adds rows, which may be negative, to the animations enclosing item whose visible range contains
// flatRow. A change in a part that is still hidden leaves the visible count alone. The result
// stays between 0 and the cap or the full count.
void QZTreeView::addRowsToReveals(const ItemIndex& item, int32_t flatRow, double rows, bool includeSelf) {
    for (TreeExpandAnim* a : expandAnims) {
        const ItemIndex& other = a->item.index();
        if (!other.isValid() || a->node.isEmpty() || !ItemSource::isSameOrDescendant(item, other)) continue;
        if (!includeSelf && other == item) continue;
        int32_t c = 0, lo = 0, hi = 0;
        if (!revealWindowOf(a, c, lo, hi) || flatRow < lo || flatRow > hi) continue;
        ListviewTreeNodeState& s = nodeStates.value(a->node);
        const double full = double(s.expandedRowCount());
        const double limit = a->capRows > 0.0 ? std::min(a->capRows, full) : full;
        s.animatedRows = float(std::clamp(double(s.animatedRows) + rows, 0.0, std::max(limit, 0.0)));
    }
}

void QZTreeView::propagateRevealDelta(TreeExpandAnim* anim, double d) {
    if (!anim->item.isValid()) return;
    // The animation's own count was already written by its frame, so the item itself is left out.
    addRowsToReveals(anim->item.index(), nodeStates.rowOfItem(anim->item.index()), d, false);
}

void QZTreeView::propagateEndDelta(const ItemIndex& item, double d) {
    addRowsToReveals(item, nodeStates.rowOfItem(item), d, true);
    // The jump changed what the enclosing animations show. Each gets a new starting progress from
    // its present rows and a new run, so it continues from there instead of leaping to its old
    // curve.
    for (size_t i = 0; i < expandAnims.size(); ++i) {
        TreeExpandAnim* a = expandAnims[i];
        if (!a->item.isValid() || a->node.isEmpty() || !ItemSource::isSameOrDescendant(item, a->item.index()))
            continue;
        a->startProgress =
            progressForRevealedRows(a, std::max(double(nodeStates.state(a->node).animatedRows), 0.0));
        restartExpandTiming(a);
    }
}

// Lets rows inserted into the visible part of a reveal show at once, and keeps those inserted
// further on hidden until the reveal reaches them. The node states must already count the new
// rows, since the earlier count is found by subtracting them.
void QZTreeView::addInsertedRowsToReveals(const ItemIndex& parent, const IndexRangeSet& ranges) {
    if (expandAnims.empty() || !parent.isValid()) return;
    bool added = false;
    for (TreeExpandAnim* a : expandAnims) {
        const ItemIndex& other = a->item.index();
        if (!other.isValid() || a->node.isEmpty() || !ItemSource::isSameOrDescendant(parent, other)) continue;
        // A closed item between parent and the animated one hides the new rows, so they do not
        // belong to the reveal.
        bool open = true;
        for (ItemIndex p = parent; p.isValid() && p != other; p = p.source->parent(p))
            open = open && isItemExpanded(p);
        if (!open) continue;
        ListviewTreeNodeState& s = nodeStates.value(a->node);
        const double inserted = double(ranges.totalCount());
        // The window as it stood before the insertion.
        const double full = double(s.expandedRowCount()) - inserted;
        const double revealed = std::clamp(double(s.animatedRows), 0.0, std::max(full, 0.0));
        const int32_t c = nodeStates.rowOfItem(other);
        const int32_t lo = s.revealFromEnd ? c + int32_t(std::floor(full - revealed)) + 1 : c + 1;
        const int32_t hi = s.revealFromEnd ? c + int32_t(full) : c + int32_t(std::ceil(revealed));
        int32_t before = 0;
        double add = 0.0;
        // {at, count} pairs in old positions: the first new item sits after the rows inserted before it.
        for (const IndexRange& r : ranges) {
            const ItemIndex first = parent.source->child(r.first + before, parent);
            // The new row number less the rows inserted before it gives the position in the old
            // numbering, in which lo and hi are expressed.
            const int32_t at = first.isValid() ? nodeStates.rowOfItem(first) - before : -1;
            before += r.second;
            // The row just after the visible range counts too. With 11 to 13 visible and 2.5 rows
            // revealed, 3 rows inserted at 12 raise the count to 5.5, while at 16 they change
            // nothing.
            if (at >= lo && at <= hi + 1) add += r.second;
        }
        if (add <= 0.0) continue;
        const double limit = a->capRows > 0.0 ? std::min(a->capRows, full + inserted) : full + inserted;
        s.animatedRows = float(std::clamp(double(s.animatedRows) + add, 0.0, std::max(limit, 0.0)));
        added = true;
    }
    if (added) markAnimationsDirty();
}

void QZTreeView::deferAutoExpand(const ItemIndex& item) {
    for (const ItemReference& r : deferredAutoExpand)
        if (r.index() == item) return;
    deferredAutoExpand.emplace_back(ItemReference::fromIndex(item));
    markAnimationsDirty();
}

void QZTreeView::processDeferredAutoExpands() {
    if (deferredAutoExpand.empty() || engine.fullRebuildPending) return;
    // Taken out first: opening a row may defer more items, which wait for the next frame.
    std::vector<ItemReference> items;
    items.swap(deferredAutoExpand);
    for (ItemReference& r : items) {
        const ItemIndex index = r.index();
        // An item that already has a node state was dealt with in the meantime and is left as it
        // is.
        if (!index.isValid() || !nodeStates.find(index).isEmpty()) continue;
        QZVirtualTreeRow* row = rowForItem(index);
        if (!row) {
            // Without a row widget there is nothing to animate: only the state changes, and the
            // raised counter makes running animations take up the new row count.
            setNodeExpanded(index, true);
            ++changeCounter;
            continue;
        }
        TreeExpandAnim* enclosing = nullptr;
        for (TreeExpandAnim* a : expandAnims)
            if (a->item.isValid() && a->item.index() != index &&
                ItemSource::isSameOrDescendant(index, a->item.index()))
                enclosing = a;
        const bool drawer =
            enclosing && !enclosing->node.isEmpty() && nodeStates.state(enclosing->node).revealFromEnd;
        // Inside a reveal from the start, the row is opened by a call of its own kind. In a drawer
        // it is opened the other way and its rows are added to the enclosing reveals at once, so
        // the visible part grows by what was opened.
        if (enclosing && !drawer) {
            row->setExpanded(true, true);
            continue;
        }
        row->setExpanded(true, false);
        if (drawer) addRowsToReveals(index, nodeStates.rowOfItem(index), subtreeRowsOf(index), false);
    }
    items.clear();
    // Gives the emptied vector back to reuse its storage, unless new items were deferred during
    // the loop.
    if (deferredAutoExpand.empty()) deferredAutoExpand.swap(items);
}

// Reports what the layout needs to place a child container. A listed animation gives the full
// picture. A node whose state still holds animated rows without one gives its counts and the rows
// revealed. Otherwise valid is not set, and at most the counts and flags of the node are filled
// in.
TreeExpandState QZTreeView::expandAnimationState(const QZTreeViewContainer* c) const {
    TreeExpandState out;
    if (!c || c->isRoot) return out;
    const ItemIndex item = c->itemIndex();
    const NodeRef node = item.isValid() ? nodeStates.find(item) : NodeRef{};
    if (TreeExpandAnim* a = findExpandAnimationOfContainer(c)) {
        out.total = subtreeRowsOf(item);
        out.animated = animatedTotalRows(a);
        out.revealed =
            node.isEmpty() ? 0.0 : std::clamp(double(nodeStates.state(node).animatedRows), 0.0, out.total);
        out.expanding = a->expanding != 0;
        // Fewer rows take part than exist: a total of 200 with 50 animated is capped.
        out.capped = out.total > out.animated;
        out.fromEnd = !node.isEmpty() && nodeStates.state(node).revealFromEnd;
        out.loading = item.isValid() && (item.source->itemFlags(item) & kChildrenNotLoaded) != 0;
        out.valid = true;
        return out;
    }
    if (node.isEmpty()) return out;
    const ListviewTreeNodeState& s = nodeStates.state(node);
    out.total = out.animated = double(s.expandedRowCount());
    out.expanding = s.expanded != 0;
    out.fromEnd = s.revealFromEnd != 0;
    if (s.isAnimating()) {
        out.revealed = std::clamp(double(s.animatedRows), 0.0, out.total);
        out.valid = true;
    }
    return out;
}

} // namespace qz
