// Inserted rows growing in: the switch, which insertions animate, the animation's frames and end, and the
// animated height and effect row layout asks for each row.
#include "qz/widgets/listviews/TreeRowAnim.h"

#include "qz/core/RenderTransform.h"
#include "qz/core/UIContext.h"
#include "qz/core/base/ThreadState.h"
#include "qz/widgets/listviews/QZTreeView.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

constexpr float kZoomFrom = 0.6f; // zoom-fade grows the row from 60 % of its size

} // namespace

double insertedRowShare(double revealed, int32_t offset) { return std::clamp(revealed - double(offset), 0.0, 1.0); }

void TreeRowAnim::onAnimationUpdate(double p) {
    if (!view)
        return;
    lastProgress = p;
    const double a = capRows > 0.0 ? std::min(rowCount, capRows) : rowCount;
    revealed = std::clamp(a * p, 0.0, std::max(a, 0.0));
    view->markAnimationsDirty();
}

void TreeRowAnim::onAnimationStop(bool aborted) {
    if (!view || (aborted && starting))
        return;
    // Only a listed animation acts: a finish has already taken it out.
    if (!view->listsRowAnimation(this))
        return;
    view->removeRowAnimation(this);
}

bool QZTreeView::rowAnimationsEnabled(bool forInsert) const {
    if (!(forInsert ? insertAnim : removeAnim))
        return false;
    if (!(usableDuration(rowAnimDuration) > 0.0) && !(usableDuration(expandAnimDuration) > 0.0) &&
        !(defaultListAnimationDuration() > 0.0))
        return false;
    AnimationManager* m = currentAnimationManagerOrNull();
    return m && !m->isSuspended();
}

bool QZTreeView::listsRowAnimation(const TreeRowAnim* anim) const {
    return std::find(rowAnims.begin(), rowAnims.end(), anim) != rowAnims.end();
}

bool QZTreeView::startInsertAnimation(const ItemIndex& first, const ItemIndex& last, int32_t count) {
    AnimationManager* m = currentAnimationManagerOrNull();
    if (!m || count <= 0 || rowAnims.size() + expandAnims.size() >= kMaxAnimations)
        return false;
    const double viewport = std::max(double(container.getRect().h), 1.0);
    const double h = std::max(estimatedRowHeight, 1.0);
    const int32_t fit = capRowsFitting(double(expandAnimMaxHeight), viewport, h);
    auto* anim = new TreeRowAnim();
    anim->view = this;
    anim->effect = uint8_t(rowAnimEffect);
    anim->counterSnapshot = changeCounter;
    anim->rowCount = count;
    anim->capRows = fit > 0 && count > fit ? double(std::max(fit, 1)) : 0.0;
    anim->firstItem.assign(first);
    anim->lastItem.assign(last);
    rowAnims.push_back(anim);
    const double rowSetting = usableDuration(rowAnimDuration), expandSetting = usableDuration(expandAnimDuration);
    const double base = rowSetting > 0.0 ? rowSetting : expandSetting > 0.0 ? expandSetting : defaultListAnimationDuration();
    const jx::Easing easing = rowAnimEasing != jx::Easing::Default      ? rowAnimEasing
                              : expandAnimEasing != jx::Easing::Default ? expandAnimEasing
                                                                         : jx::Easing(jx::Easing::EaseOutQuad);
    anim->starting = 1;
    m->startAnimation(anim, easing, base * expandSizeFactor(h, anim->rowCount, viewport), AnimationTiming::AtFirstUpdate);
    anim->starting = 0;
    markAnimationsDirty();
    return true;
}

void QZTreeView::removeRowAnimation(TreeRowAnim* anim) {
    auto it = std::find(rowAnims.begin(), rowAnims.end(), anim);
    if (it == rowAnims.end())
        return;
    *it = rowAnims.back();
    rowAnims.pop_back();
    markAnimationsDirty();
}

void QZTreeView::finishRowAnimation(TreeRowAnim* anim) {
    if (!listsRowAnimation(anim))
        return;
    removeRowAnimation(anim);
    anim->lastProgress = 1.0;
    anim->revealed = anim->rowCount;
    if (AnimationManager* m = AnimationManager::findManagerOf(anim)) {
        m->abortAnimation(anim, true);
        return;
    }
    delete anim;
}

void QZTreeView::finishAllRowAnimations() {
    while (!rowAnims.empty())
        finishRowAnimation(rowAnims.back());
}

int32_t QZTreeView::insertAnimationRowHeight(QZVirtualTreeRow* row, int32_t naturalHeight) {
    double share = 1.0;
    uint8_t effect = 0;
    if (!rowAnims.empty() && row->index.isValid()) {
        const int32_t r = tree ? nodeStates.rowOfItem(row->index) : row->index.row;
        bool found = false;
        for (TreeRowAnim* a : rowAnims) {
            if (a->ghost || !a->firstItem.isValid())
                continue;
            const ItemIndex& first = a->firstItem.index();
            if (first.source->parent(first) != row->index.source->parent(row->index))
                continue;
            a->firstRow = tree ? nodeStates.rowOfItem(first) : first.row;
            const int32_t offset = r - a->firstRow;
            if (offset < 0 || double(offset) >= a->rowCount)
                continue;
            const double c = insertedRowShare(a->revealed, offset);
            if (!found || c < share) {
                share = c;
                effect = a->effect;
                found = true;
            }
        }
    }
    if (share < 1.0) {
        row->animatedHeight = int32_t(std::lround(double(naturalHeight) * share));
        if (effect != uint8_t(RowAnimEffect::Collapse))
            row->setOpacity(float(share));
        RenderTransform t;
        t.relativeCenter = {0.5f, 0.5f};
        if (effect == uint8_t(RowAnimEffect::ZoomFade))
            t.scale = kZoomFrom + (1.0f - kZoomFrom) * float(share);
        row->setRenderTransform(t);
        return row->animatedHeight;
    }
    if (row->animatedHeight >= 0) {
        row->animatedHeight = -1;
        row->setOpacity(1.0f);
        RenderTransform t;
        t.relativeCenter = {0.5f, 0.5f};
        row->setRenderTransform(t);
    }
    return -1;
}

} // namespace qz
