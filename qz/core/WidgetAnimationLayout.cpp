// The layout animation: item bookkeeping, item animations with re-anchoring, the envelope, and the
// animated part of the box layout's pass (targets at each end time, then the sizes at the current time).
#include "qz/core/WidgetAnimationLayout.h"

#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace qz {

namespace {

// Seconds the whole animation is kept running past an item's end, so that an update still comes to
// carry out that end in advance().
constexpr double kEnvelopeTail = 5.0;

bool isUnset(double v) {
    return v == kLayoutUnset;
}

double axisExtent(const jx::RectT<int32_t>& r, int32_t axis) {
    return axis == 0 ? r.w : r.h;
}

double axisPadding(const QZWidget* w, int32_t axis) {
    return axis == 0 ? double(w->padding[0]) + w->padding[2] : double(w->padding[1]) + w->padding[3];
}

// Two gravity bits per axis, the low pair for axis 0: gravity 13 gives 1 on axis 0 and 3 on axis
// 1. The value 3 lets an item grow in the Gravity distribution, see mayGrow().
uint32_t axisGravity(const QZWidget* w, int32_t axis) {
    const uint32_t g = w->getGravity();
    return axis == 0 ? (g & 3u) : ((g >> 2) & 3u);
}

LayoutAnimationHost* hostOf(QZWidget* w) {
    return w ? queryInterfaceAs<LayoutAnimationHost>(w) : nullptr;
}

} // namespace

// Times count from the layout animation's start. The end test comes before the division, so a zero
// duration gives 1 at once, and the result at the end is exactly 1 whatever the easing returns
// there.
double LayoutItemAnimation::progressAt(double t) const {
    const double since = t - start;
    if (since < 0.0) return 0.0;
    if (since >= duration) return 1.0;
    return easing ? easing(since / duration) : since / duration;
}

// Runs from fromPresence to 0 for a hide and to 1 for a show: a hide that began at 0.4 stands at
// 0.2 when half done.
double LayoutItemAnimation::presenceAt(double t) const {
    return fromPresence + ((hide ? 0.0 : 1.0) - fromPresence) * progressAt(t);
}

// The size, spacing included, as a curve through the anchor (a, B), the progress and size stored
// by reanchor(), so a changed target bends the curve from there on instead of making the item
// jump. With S 0, B 30 at a 0.5 and T 100, progress 0.75 gives 30 + 70 * 0.25 / 0.5 = 65.
double LayoutItemAnimation::sizeAt(double t) const {
    const double e = progressAt(t);
    const double S = startSize, T = targetSize, a = anchorProgress, B = anchorSize;
    // Without an anchor, or with one at the very end where 1 - a would be a zero divisor, the
    // plain line from S to T is used.
    if (isUnset(a) || std::fabs(a - 1.0) < 1e-9) return S + (T - S) * e;
    if (a >= 0.1 && a <= 1.0) {
        if (e < a) return S + (B - S) * e / a;
        return B + (T - B) * (e - a) / (1.0 - a);
    }
    // For an anchor this close to the start, dividing by a would blow up or fail at 0, so the part
    // before it is a line of slope T - S through the anchor.
    if (a < 0.1) {
        if (e < a) return B + (S - T) * (a - e);
        return B + (T - B) * (e - a) / (1.0 - a);
    }
    // The anchor was taken while the easing overshot 1. Past it the size goes on with slope T - S,
    // between 1 and a it runs from T to B, and below 1 it is the plain line.
    if (e > a) return B + (T - S) * (e - a);
    if (e >= 1.0) return T + (B - T) * (e - 1.0) / (a - 1.0);
    return S + (T - S) * e;
}

// Takes over the children's attachedValue for the item index. With dragResize that slot held the
// weight, so the weight is read first; onAnimationStop() puts it back. Sizes start from the
// current rectangles plus one spacing each, the form used for all item sizes here.
WidgetAnimationLayout::WidgetAnimationLayout(QZWidget* box, LayoutAnimationHost* host)
    : WidgetAnimationObject(box), host(host) {
    layoutParams = host->getLayoutParams();
    const int32_t axis = layoutParams.axis;
    for (QZWidget* child = box->firstChild(); child; child = child->nextInList()) {
        LayoutAnimItem item;
        item.widget = child;
        item.gone = child->isGone();
        item.weight = layoutParams.dragResize ? child->attachedValue.getDouble() : 0.0;
        child->attachedValue.setInt(int32_t(items.size()));
        items.push_back(item);
        currentSizes.push_back(axisExtent(child->rect, axis) + layoutParams.spacing);
    }
    if (layoutParams.dragResize == 1) host->redistributeCurrentSizes(currentSizes);
    sizeRecords.resize(items.size());
    // Room for every present child to leave, so a child removed at the end of its hide does not allocate.
    freeItems.reserve(items.size());
}

double WidgetAnimationLayout::frameNow() const {
    UIContext* context = currentUIContext();
    return context ? context->now : 0.0;
}

// The index in attachedValue is only a hint: the slot must also point back to this widget, so a
// stale or foreign value gives -1 rather than another widget's item.
int32_t WidgetAnimationLayout::getItemIndex(const QZWidget* widget) const {
    if (!widget) return -1;
    const int32_t index = widget->attachedValue.getInt();
    if (index < 0 || index >= int32_t(items.size()) || items[size_t(index)].widget != widget) return -1;
    return index;
}

void WidgetAnimationLayout::measureItem(int32_t index) {
    LayoutAnimItem& item = items[size_t(index)];
    item.gone = !item.widget || item.widget->isGone();
    // A gone item keeps its previous size record.
    if (item.gone) return;
    const PreferredSize c = item.widget->getSizeConstraints(
        packAvailable(layoutParams.constraintWidth, layoutParams.constraintHeight));
    const uint32_t gravity = axisGravity(item.widget, layoutParams.axis);
    const MainAxisSizes m = measureBoxChild(c, layoutParams, gravity, item.weight);
    sizeRecords[size_t(index)] = {m.minimum, m.preferred, m.maximum, gravity};
}

// Freed slots are used again and slots are never erased, since widgets and animation records refer
// to items by index. The new item starts at size 0.
int32_t WidgetAnimationLayout::addItem(QZWidget* widget, double weight) {
    int32_t index;
    if (!freeItems.empty()) {
        index = freeItems.back();
        freeItems.pop_back();
    } else {
        index = int32_t(items.size());
        items.emplace_back();
        currentSizes.push_back(0.0);
        sizeRecords.emplace_back();
    }
    LayoutAnimItem& item = items[size_t(index)];
    item = {widget, -1, widget->isGone(), weight};
    currentSizes[size_t(index)] = 0.0;
    widget->attachedValue.setInt(index);
    // Once a layout pass has measured the items, a newcomer is measured at once, so its record is
    // not left blank among valid ones until the next pass.
    if (sizesCurrent_ && widget->getParent() && hostOf(widget->getParent())) measureItem(index);
    return index;
}

// Breaks the link between item and record on both sides. The record stays in itemAnimations with
// itemIndex -1, because erasing it would shift the indices held by endOrder and the other items;
// loops over records skip such entries.
void WidgetAnimationLayout::detach(int32_t index) {
    LayoutAnimItem& item = items[size_t(index)];
    if (item.animIndex < 0) return;
    itemAnimations[size_t(item.animIndex)].itemIndex = -1;
    item.animIndex = -1;
    --activeCount;
}

bool WidgetAnimationLayout::removeItem(QZWidget* widget) {
    const int32_t index = getItemIndex(widget);
    if (index < 0) return false;
    widget->attachedValue = Value();
    // The record is dropped without its end action, and the slot is blanked before it is offered
    // for reuse.
    if (items[size_t(index)].animIndex >= 0) {
        detach(index);
        orderDirty = true;
    }
    items[size_t(index)] = LayoutAnimItem{};
    freeItems.push_back(index);
    return true;
}

// The replacement inherits the slot with its weight and current size, but not the running
// animation, which is dropped without its end action.
void WidgetAnimationLayout::replaceItem(QZWidget* replacement, QZWidget* old) {
    const int32_t index = getItemIndex(old);
    if (index < 0 || !replacement) return;
    if (items[size_t(index)].animIndex >= 0) {
        detach(index);
        orderDirty = true;
    }
    old->attachedValue.setInt(-1);
    items[size_t(index)].widget = replacement;
    items[size_t(index)].gone = replacement->isGone();
    replacement->attachedValue.setInt(index);
}

// Drops the animation without carrying out its end, so a cancelled hide leaves the widget visible
// and the next layout pass sizes it as a still item.
void WidgetAnimationLayout::cancelItem(QZWidget* widget) {
    const int32_t index = getItemIndex(widget);
    if (index < 0 || items[size_t(index)].animIndex < 0) return;
    detach(index);
    orderDirty = true;
}

double WidgetAnimationLayout::getItemWeight(QZWidget* widget) {
    const int32_t index = getItemIndex(widget);
    return index < 0 ? 0.0 : items[size_t(index)].weight;
}

// Returns true only if the stored weight changed, so a caller can tell when there is something to
// lay out again.
bool WidgetAnimationLayout::setItemWeight(QZWidget* widget, double weight) {
    const int32_t index = getItemIndex(widget);
    if (index < 0 || items[size_t(index)].weight == weight) return false;
    items[size_t(index)].weight = weight;
    return true;
}

void WidgetAnimationLayout::setAllItemWeights(double weight) {
    for (LayoutAnimItem& item : items) {
        if (item.widget) item.weight = weight;
    }
}

bool WidgetAnimationLayout::hasItemState(QZWidget* widget) {
    const int32_t index = getItemIndex(widget);
    return index >= 0 && items[size_t(index)].animIndex >= 0;
}

// Either output may be null. A widget that is not animating, or not an item at all, reports hide
// false and presence 1. The presence is that of the last advance(), not of the present clock time.
bool WidgetAnimationLayout::getItemHidingAndPresence(QZWidget* widget, bool* hide, double* presence) {
    const int32_t index = getItemIndex(widget);
    const bool animating = index >= 0 && items[size_t(index)].animIndex >= 0;
    const LayoutItemAnimation* record =
        animating ? &itemAnimations[size_t(items[size_t(index)].animIndex)] : nullptr;
    if (hide) *hide = record && record->hide;
    if (presence) *presence = record ? record->presenceAt(time) : 1.0;
    return animating;
}

bool WidgetAnimationLayout::getItemPresence(QZWidget* widget, double* presence) {
    return getItemHidingAndPresence(widget, nullptr, presence);
}

bool WidgetAnimationLayout::getItemHiding(QZWidget* widget, bool* hide) {
    return getItemHidingAndPresence(widget, hide, nullptr);
}

LayoutItemState WidgetAnimationLayout::getItemState(QZWidget* widget) {
    const int32_t index = getItemIndex(widget);
    LayoutItemState s;
    if (index < 0) return s;
    s.currentSize = currentSizes[size_t(index)];
    const int32_t anim = items[size_t(index)].animIndex;
    // A still item reports only its current size; the other fields keep their defaults.
    if (anim < 0) return s;
    const LayoutItemAnimation& r = itemAnimations[size_t(anim)];
    s = {time - r.start, r.duration, r.presenceAt(time), s.currentSize, r.startSize, r.targetSize,
         true,           r.hide};
    return s;
}

// Starts a show or hide from whatever size the item has now, replacing its running animation if
// there is one. The target size is not known here; computeTargets() sets it in the next layout
// pass.
void WidgetAnimationLayout::startItemAnimation(QZWidget* widget, double duration, jx::Easing easing,
                                               bool hide, bool restartFromZero, int32_t endAction) {
    const int32_t index = getItemIndex(widget);
    if (index < 0) return;
    AnimationManager* manager = currentAnimationManagerOrNull();
    // While animations are suspended the duration is 0, so the item reaches its end at the next
    // advance().
    if (manager && manager->isSuspended()) duration = 0.0;
    duration = std::max(duration, 0.0);

    // The envelope ends at least 5 s after this item animation.
    const double end = frameNow() + duration + kEnvelopeTail;
    // Only ever lengthens. The end is clock time while the duration counts from startTime: start
    // 10, now 12 and 0.3 s give an end of 17.3 and a duration of 7.3.
    if (end > startTime + this->duration) this->duration = end - startTime;

    // The new record will change the others' targets, so their present sizes are pinned first.
    reanchor(time);
    LayoutAnimItem& item = items[size_t(index)];
    double fromPresence = hide ? 1.0 : 0.0;
    if (item.animIndex >= 0) {
        const LayoutItemAnimation& old = itemAnimations[size_t(item.animIndex)];
        // Read before detach(), which cuts the link to the old record. A show that interrupts a
        // hide at presence 0.6 goes on from 0.6, unless it is to restart from zero.
        fromPresence = (hide || !restartFromZero) ? old.presenceAt(time) : 0.0;
        detach(index);
    }
    if (!hide && restartFromZero) currentSizes[size_t(index)] = 0.0;

    LayoutItemAnimation record;
    record.easing = jx::easingFunction(easing);
    record.itemIndex = index;
    // The layout's own time, not the clock: this is the moment currentSizes belongs to, so start
    // size and start time match.
    record.start = time;
    record.duration = duration;
    record.hide = hide;
    record.fromPresence = fromPresence;
    record.endAction = endAction;
    record.startSize = currentSizes[size_t(index)];
    item.animIndex = int32_t(itemAnimations.size());
    itemAnimations.push_back(record);
    ++activeCount;
    orderDirty = true;
}

// Pins each running item's current size to its progress at t, for sizeAt() to pass through. It
// acts once per moment, and currentSizes must still hold the sizes of t. A record without a target
// has not been laid out yet and needs no anchor.
void WidgetAnimationLayout::reanchor(double t) {
    if (!(t > anchorTime)) return;
    anchorTime = t;
    for (size_t rank = endOrder.size(); rank-- > 0;) {
        LayoutItemAnimation& r = itemAnimations[size_t(endOrder[rank])];
        r.orderRank = int32_t(rank);
        if (r.itemIndex < 0 || isUnset(r.targetSize)) continue;
        r.anchorSize = currentSizes[size_t(r.itemIndex)];
        r.anchorProgress = r.progressAt(t);
    }
}

// Moves the layout to time t: sorts the records by end time if any changed, then finishes those
// that have ended. It computes no sizes; that is left to layout().
void WidgetAnimationLayout::advance(const BoxLayoutParams&, double t) {
    const bool wasDirty = orderDirty;
    if (orderDirty) {
        endOrder.resize(itemAnimations.size());
        for (size_t i = 0; i < endOrder.size(); ++i)
            endOrder[i] = int32_t(i);
        // Detached records are sorted along with the rest; equal end times keep their order of
        // creation.
        std::stable_sort(endOrder.begin(), endOrder.end(), [this](int32_t a, int32_t b) {
            return itemAnimations[size_t(a)].endTime() < itemAnimations[size_t(b)].endTime();
        });
        orderDirty = false;
        reanchor(time);
    }
    bool ended = false;
    // The first live record ends earliest, so if it is still running, none has ended.
    for (int32_t i : endOrder) {
        const LayoutItemAnimation& r = itemAnimations[size_t(i)];
        if (r.itemIndex < 0) continue;
        ended = t >= r.endTime();
        break;
    }
    if (wasDirty || ended) {
        // The member time is set to t only at the end of this method, so the anchors are taken at
        // the previous step.
        if (sizesCurrent_) reanchor(time);
        for (size_t k = 0; ended && k < endOrder.size(); ++k) {
            LayoutItemAnimation& r = itemAnimations[size_t(endOrder[k])];
            if (r.itemIndex < 0) continue;
            if (t < r.endTime()) break;
            LayoutAnimItem& item = items[size_t(r.itemIndex)];
            // Both links are cleared before the widget is touched, so code reached from
            // setVisibility() already sees the item as not animating.
            item.animIndex = -1;
            r.itemIndex = -1;
            --activeCount;
            // A finished show needs nothing more: from here on the item is sized as a still one.
            if (!r.hide || !item.widget) continue;
            item.gone = true;
            item.widget->setVisibility(2);
            if (r.endAction == LayoutEndAction::Remove)
                currentWidgetAnimationManager().scheduleWidgetRemove(item.widget);
            if (r.endAction == LayoutEndAction::Delete)
                currentWidgetAnimationManager().scheduleWidgetDelete(item.widget);
        }
    }
    time = t;
}

bool WidgetAnimationLayout::mayGrow(const LayoutItemSizes& s) const {
    const LayoutDistribution mode = layoutParams.distribution;
    return mode == LayoutDistribution::Available || mode == LayoutDistribution::EqualAvailable ||
           (mode == LayoutDistribution::Gravity && s.gravity == 3);
}

// How far an item can grow, limited by the available size so that a huge maximum does not swallow
// the whole surplus. Preferred 100, maximum 100000 and available 300 give 200; with available 50
// it is 1, so an item with a free maximum always has some share.
double WidgetAnimationLayout::growRoom(const LayoutItemSizes& s) const {
    return std::max(
        std::min(s.maximum, std::max(s.preferred + 1.0, double(layoutParams.available))) - s.preferred, 0.0);
}

double WidgetAnimationLayout::shrinkRoom(const LayoutItemSizes& s) const {
    return std::max(s.preferred - s.minimum, 0.0);
}

// Predicts the main-axis size this box will have at a clock time. If the nearest ancestor host on
// the same axis is itself animating its layout, the box's share is worked out from that animation;
// otherwise the present size inside the padding is used.
double WidgetAnimationLayout::availableSizeAt(double frameTime) {
    QZWidget* box = target;
    const int32_t axis = layoutParams.axis;
    QZWidget* onTheWay = box;
    LayoutAnimationHost* ancestor = nullptr;
    // onTheWay ends as the ancestor's direct child that contains the box, the only widget the
    // ancestor's layout knows as an item.
    for (QZWidget* a = box->getParent(); a; onTheWay = a, a = a->getParent()) {
        LayoutAnimationHost* h = hostOf(a);
        if (!h) continue;
        if (h->getLayoutParams().axis != axis) continue;
        ancestor = h;
        break;
    }
    const double own = axisExtent(box->getPaddingRect(), axis);
    WidgetAnimationLayout* outer = ancestor ? ancestor->getLayoutAnimation() : nullptr;
    if (!outer) return own;
    const int32_t index = outer->getItemIndex(onTheWay);
    if (index < 0) return own;
    const double s = outer->layoutParams.spacing;
    // Each layout animation counts from its own start, so the clock time is converted for the
    // ancestor.
    const double t = frameTime - outer->startTime;
    const LayoutAnimItem& item = outer->items[size_t(index)];
    double portion = 0.0;
    if (!item.gone) {
        if (item.animIndex >= 0) {
            portion = outer->itemAnimations[size_t(item.animIndex)].sizeAt(t);
        } else {
            // The item's share of what the ancestor's animating items leave at that time.
            double room = outer->availableSizeAt(frameTime);
            for (const LayoutAnimItem& other : outer->items) {
                if (other.animIndex >= 0) room -= outer->itemAnimations[size_t(other.animIndex)].sizeAt(t);
            }
            const LayoutItemSizes& sizes = outer->sizeRecords[size_t(index)];
            // The same sharing as in computeSizes(), using the totals of the ancestor's last
            // computeTargets(). With shortage 30, an item holding 40 of 80 units of shrink room
            // loses 15.
            const double shortage = std::max(outer->totalPreferred_ - room, 0.0);
            const double surplus = std::max(room - outer->totalPreferred_, 0.0);
            double size = sizes.preferred;
            if (shortage > 0.0 && outer->totalShrink_ > 0.0) {
                const double r = outer->shrinkRoom(sizes);
                size -= std::min(r / outer->totalShrink_ * shortage, r);
            } else if (surplus > 0.0 && outer->totalGrow_ > 0.0 && outer->mayGrow(sizes)) {
                const double g = outer->growRoom(sizes);
                size += std::min(g / outer->totalGrow_ * surplus, g);
            }
            portion = size + s;
        }
    }
    // Both ways of finding the portion include one spacing, which is taken off again here.
    return portion - s - axisPadding(onTheWay, axis);
}

// Sets the size each running record is heading for, and the totals over still items that
// computeSizes() shares out. The available entry with a record's index is the room at that
// record's end time.
void WidgetAnimationLayout::computeTargets(const std::vector<double>& available) {
    const double s = layoutParams.spacing;
    const double A = layoutParams.available;
    // P, R and G add up preferred sizes, shrink room and grow room of the items that will remain,
    // still or being shown. Hiding items are left out; until they end, their size is taken off the
    // room instead.
    double P = 0.0, R = 0.0, G = 0.0;
    bool anyRunning = false;
    totalPreferred_ = totalShrink_ = totalGrow_ = 0.0;
    bool anyStill = false;
    for (size_t i = 0; i < items.size(); ++i) {
        const LayoutAnimItem& item = items[i];
        if (item.gone) continue;
        const LayoutItemSizes& sz = sizeRecords[i];
        const bool hiding = item.animIndex >= 0 && itemAnimations[size_t(item.animIndex)].hide;
        if (item.animIndex < 0) {
            totalPreferred_ += sz.preferred + s;
            totalShrink_ += shrinkRoom(sz);
            if (mayGrow(sz)) totalGrow_ += growRoom(sz);
            anyStill = true;
        }
        if (hiding) continue;
        P += sz.preferred + s;
        R += shrinkRoom(sz);
        if (mayGrow(sz)) G += growRoom(sz);
        anyRunning = true;
    }
    // Every item added one spacing, but n items have only n - 1 gaps.
    if (anyStill) totalPreferred_ -= s;
    if (anyRunning) P -= s;

    // Latest-ending first: each record's room is what the records ending after it leave at its end time.
    for (size_t k = endOrder.size(); k-- > 0;) {
        LayoutItemAnimation& r = itemAnimations[size_t(endOrder[k])];
        if (r.itemIndex < 0) continue;
        if (r.hide) {
            r.targetSize = 0.0; // a hidden item takes no room, its spacing included
            continue;
        }
        double room = available[size_t(endOrder[k])];
        // These records got their targets earlier in this loop, which is why it must run from the
        // last end to the first: sizeAt() needs them.
        for (size_t later = k + 1; later < endOrder.size(); ++later) {
            const LayoutItemAnimation& o = itemAnimations[size_t(endOrder[later])];
            if (o.itemIndex >= 0) room -= o.sizeAt(r.endTime());
        }
        const LayoutItemSizes& sz = sizeRecords[size_t(r.itemIndex)];
        double size = sz.preferred;
        // The lack or excess is shared in proportion to each item's room. With 300 available and
        // two items of preferred 200 that can each shrink by 100, the first target is 200 - 100 *
        // 100 / 200 = 150, without spacing.
        if (P > room && R > 0.0) {
            const double sr = shrinkRoom(sz);
            size = sz.preferred - std::min((P - room) * sr / R, sr);
            R -= sr;
        } else if (room > P && G > 0.0 && mayGrow(sz)) {
            const double g = growRoom(sz);
            size = sz.preferred + std::min(g / G * (room - P), g);
            G -= g;
        }
        r.targetSize = size + s;
        // The item leaves the pool, as its size is taken off the room of every record ending
        // earlier.
        P -= sz.preferred + s;
    }

    const LayoutDistribution mode = layoutParams.distribution;
    // The equal modes replace the show targets by one cell size common to the items present at the
    // record's end; hide targets stay 0.
    if (mode != LayoutDistribution::Equal && mode != LayoutDistribution::EqualAvailable) return;
    for (size_t k = endOrder.size(); k-- > 0;) {
        LayoutItemAnimation& r = itemAnimations[size_t(endOrder[k])];
        if (r.itemIndex < 0 || r.hide) continue;
        const double te = r.endTime();
        double e = 0.0, f = 0.0, m = 0.0;
        int32_t count = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            const LayoutAnimItem& item = items[i];
            if (item.gone) continue;
            const LayoutItemSizes& sz = sizeRecords[i];
            double w = 1.0;
            if (item.animIndex >= 0) {
                const LayoutItemAnimation& o = itemAnimations[size_t(item.animIndex)];
                // An item still in motion at te counts by its presence then, and a hide that is
                // nearly over not at all. One that has finished hiding before te is left out
                // below.
                if (o.endTime() > te + 1e-9) {
                    w = o.presenceAt(te);
                    if (o.hide && !(w > 0.001)) continue;
                } else if (o.endTime() < te - 1e-9 && o.hide) {
                    continue;
                }
            }
            // Raises a running largest value only by the present part of the excess: 100 meeting
            // 200 at weight 0.5 becomes 150, so the cell does not jump as an item comes or goes.
            auto raise = [w](double& largest, double v) {
                if (v > largest) largest += (v - largest) * w;
            };
            raise(e, sz.preferred);
            raise(f, sz.maximum);
            raise(m, sz.minimum);
            ++count;
        }
        if (count == 0) continue;
        const double h = available[size_t(endOrder[k])];
        const double total = (e + s) * count - s;
        double cell = e;
        // Too little room is split evenly down to the largest minimum: three cells of 100 with
        // spacing 10 need 320, so 290 gives 90 each.
        if (total > h && e > m) {
            cell = e - std::min((total - h) / count, e - m);
        } else if (mode == LayoutDistribution::EqualAvailable && h > total) {
            const double t = count * std::max(std::min(std::max(e + 1.0, h), std::max(f, e)) - e, 0.0);
            if (t > 0.0) {
                const double g = std::max(std::min(std::max(e + 1.0, A), std::max(f, e)) - e, 0.0);
                // If h equals the current available size, g / t is 1 / count and the surplus is
                // split evenly: 60 over three items adds 20 each, at most g.
                cell = e + std::min(g, g / t * (h - total));
            }
        }
        r.targetSize = cell + s;
    }
}

// Fills currentSizes for time t and returns the total extent. Animating items follow their curves,
// gone ones get 0, and the still ones share what is left, so computeTargets() must have run
// before.
double WidgetAnimationLayout::computeSizes(double t) {
    const double s = layoutParams.spacing;
    const double A = layoutParams.available;
    double sum = 0.0;
    int32_t still = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const LayoutAnimItem& item = items[i];
        if (item.animIndex >= 0) {
            currentSizes[i] = itemAnimations[size_t(item.animIndex)].sizeAt(t);
            sum += currentSizes[i];
        } else if (item.gone) {
            currentSizes[i] = 0.0;
        } else {
            ++still;
        }
    }
    const double rest = A - sum;
    if (still == 0) {
        // With nothing still to absorb a difference, the animating sizes are scaled to fill the
        // box. They hold one spacing more than there are gaps, hence A + s: two sizes of 110 with
        // spacing 10 and A 310 are scaled by 320 / 220. A zero sum cannot be scaled.
        if ((A > 0.01 || sum > 0.01) && std::fabs(sum - (A + s)) > 0.01 && sum != 0.0) {
            const double scale = (A + s) / sum;
            for (double& size : currentSizes)
                size *= scale;
            return A;
        }
        double extent = -s;
        for (size_t i = 0; i < items.size(); ++i)
            extent += currentSizes[i];
        return extent;
    }

    const LayoutDistribution mode = layoutParams.distribution;
    if (mode != LayoutDistribution::Equal && mode != LayoutDistribution::EqualAvailable) {
        double shortage = std::max(totalPreferred_ - rest, 0.0);
        double surplus = std::max(rest - totalPreferred_, 0.0);
        double shrinkLeft = totalShrink_, growLeft = totalGrow_;
        // The rest exceeds A only if the animating sizes sum to less than zero, which an
        // overshooting curve can cause; the still items are then stretched to match.
        const double q = (A > 0.0 && A < rest) ? rest / A : 1.0;
        for (size_t i = 0; i < items.size(); ++i) {
            const LayoutAnimItem& item = items[i];
            if (item.animIndex >= 0 || item.gone) continue;
            const LayoutItemSizes& sz = sizeRecords[i];
            double size = sz.preferred;
            if (shortage > 0.0 && shrinkLeft > 0.0) {
                const double r = shrinkRoom(sz);
                // Each share is taken of what remains, so rounding errors do not add up: shortage
                // 30 over rooms 40 and 20 takes 20, then 10 of the remaining 10.
                const double d = std::min(r / shrinkLeft * shortage, r);
                size -= d;
                shortage -= d;
                shrinkLeft -= r;
            } else if (surplus > 0.0 && growLeft > 0.0 && mayGrow(sz)) {
                const double g = growRoom(sz);
                const double d = std::min(g / growLeft * surplus, g);
                size += d;
                surplus -= d;
                growLeft -= g;
            }
            currentSizes[i] = (size + s) * q;
        }
    } else {
        double lMin = 0.0, lPref = 0.0, lMax = 0.0;
        for (size_t i = 0; i < items.size(); ++i) {
            const LayoutAnimItem& item = items[i];
            if (item.animIndex >= 0 || item.gone) continue;
            lMin = std::max(lMin, sizeRecords[i].minimum);
            lPref = std::max(lPref, sizeRecords[i].preferred);
            lMax = std::max(lMax, sizeRecords[i].maximum);
        }
        for (size_t i = 0; i < items.size(); ++i) {
            const LayoutAnimItem& item = items[i];
            if (item.animIndex < 0) continue;
            const double p = itemAnimations[size_t(item.animIndex)].presenceAt(t);
            const LayoutItemSizes& sz = sizeRecords[i];
            // Animating items raise the common cell by their presence and never lower it:
            // preferred 160 at presence 0.5 lifts 100 to 130.
            lMin = std::max(lMin, lMin + (sz.minimum - lMin) * p);
            lPref = std::max(lPref, lPref + (sz.preferred - lPref) * p);
            lMax = std::max(lMax, lMax + (sz.maximum - lMax) * p);
        }
        const double e = lPref;
        const double cellMax = std::max(lMax, e);
        const double cellMin = std::min(lMin, e);
        const double total = (e + s) * still - s;
        double cell = e;
        // The shortage is split evenly among the still items, but the cell does not fall below the
        // largest minimum.
        if (total > rest) {
            cell -= std::min((total - rest) / still, e - cellMin);
        } else if (mode == LayoutDistribution::EqualAvailable && rest > total) {
            const double g = std::max(std::min(std::max(e + 1.0, A), std::max(cellMax, e)) - e, 0.0);
            cell += std::min((rest - total) / still, g);
        }
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].animIndex < 0 && !items[i].gone) currentSizes[i] = cell + s;
        }
    }
    double extent = -s;
    for (double size : currentSizes)
        extent += size;
    return extent;
}

// The animated layout pass: measure, find the room at each end time, set the targets, then the
// sizes at the current time. The order matters, as each step reads what the one before stored.
double WidgetAnimationLayout::layout(const BoxLayoutParams& params) {
    // Records started since the last update are not in endOrder yet, and computeTargets() would
    // miss them.
    if (orderDirty) advance(layoutParams, elapsed);
    layoutParams = params;
    sizeRecords.resize(items.size());
    currentSizes.resize(items.size(), 0.0);
    for (int32_t i = 0; i < int32_t(items.size()); ++i)
        measureItem(i);
    sizesCurrent_ = true;

    // The room at each running record's end time: only the modes that fill the available size look ahead.
    std::vector<double>& available = availableScratch_;
    available.assign(itemAnimations.size(), params.available);
    const LayoutDistribution mode = params.distribution;
    if (mode == LayoutDistribution::Available || mode == LayoutDistribution::Gravity ||
        mode == LayoutDistribution::EqualAvailable) {
        // Records often end together, for instance when started in the same step with the same
        // duration, so the walk up the ancestors is made once per end time. Hides are skipped
        // because their target is always 0.
        std::map<double, double> byEndTime;
        for (int32_t index : endOrder) {
            const LayoutItemAnimation& r = itemAnimations[size_t(index)];
            if (r.itemIndex < 0 || r.hide) continue;
            const double when = r.endTime() + startTime;
            auto found = byEndTime.find(when);
            if (found == byEndTime.end()) found = byEndTime.emplace(when, availableSizeAt(when)).first;
            available[size_t(index)] = found->second;
        }
    }
    computeTargets(available);
    return computeSizes(time);
}

// Pausing only sets the flag; elapsed then stands still. On resuming, the record starts are moved
// by the time missed: with elapsed 2 and a resume at 5, a start of 1.8 becomes 4.8, so the item
// continues from 0.2 s. Moving all by the same amount keeps endOrder valid.
void WidgetAnimationLayout::setPaused(bool pause) {
    if (pause) {
        paused = true;
        return;
    }
    if (!paused) return;
    paused = false;
    if (startTime == 0.0) return;
    const double now = frameNow() - startTime;
    const double d = now - elapsed;
    if (d <= 0.0) return;
    for (LayoutItemAnimation& r : itemAnimations)
        r.start += d;
}

void WidgetAnimationLayout::onAnimationStart() {
    elapsed = frameNow() - startTime;
    target->invalidate(3, true);
}

void WidgetAnimationLayout::onAnimationUpdate(double) {
    const double now = frameNow();
    if (paused) {
        // The envelope cannot end while paused.
        duration += now - startTime - elapsed;
        return;
    }
    // The time comes from the frame clock, not from the progress argument, since each item has its
    // own start, duration and easing.
    elapsed = now - startTime;
    advance(layoutParams, elapsed);
    target->invalidate(3, true);
}

void WidgetAnimationLayout::onAnimationStop(bool) {
    if (layoutParams.dragResize) {
        for (const LayoutAnimItem& item : items) {
            // attachedValue held the item index during the animation; without this the weights
            // from dragging would be lost.
            if (item.widget) item.widget->attachedValue.setDouble(item.weight);
        }
    }
    // Clears the host's pointer only if it still names this animation, so one that has taken its
    // place is kept.
    if (host->getLayoutAnimation() == this) host->setLayoutAnimation(nullptr);
    target->invalidate(3, true);
}

} // namespace qz
