// Keyboard focus navigation: tab order inside a focus scope, and the directional search that collects
// candidates outward from the origin, measures them in a frame where the move always grows the primary
// coordinate, and tries the nearest first.
#include "qz/core/FocusNavigation.h"

#include "jx/Arena.h"
#include "qz/base/ThreadState.h"
#include "qz/core/QZBaseActivatingWidget.h"
#include "qz/core/QZWidget.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetServices.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace qz {

namespace {

using Rect = jx::RectT<int32_t>;

// moveFocusByKey tests the arrow keys as one range from kKeyUp to kKeyRight, so the Up code must
// stay the lowest of the four and the Right code the highest.
constexpr int32_t kKeyTab = int32_t(KeyCode::Tab);
constexpr int32_t kKeyUp = int32_t(KeyCode::Up);
constexpr int32_t kKeyDown = int32_t(KeyCode::Down);
constexpr int32_t kKeyLeft = int32_t(KeyCode::Left);
constexpr int32_t kKeyRight = int32_t(KeyCode::Right);
// These four codes must stay contiguous, Up first and Right last, because moveFocusByKey
// recognises a gamepad key by that range.
constexpr int32_t kGamepadUp = 103;
constexpr int32_t kGamepadDown = 104;
constexpr int32_t kGamepadLeft = 105;
constexpr int32_t kGamepadRight = 106;

// Tab order skips hidden subtrees, focus boundaries, and the children of no-key-focus-children widgets.
constexpr uint32_t kTabFilter = 1 | 2 | 8;

// Looks at the widget itself only; a hidden ancestor goes unnoticed here, which is why
// moveFocusInTree walks up the parents with this test.
bool shownForNavigation(const QZWidget* w) {
    return w->getVisibility() == 0 && w->opacity > 0.0f;
}
bool takesKeyFocus(const QZWidget* w) {
    return (w->getFlags() & WidgetFlags::Focusable) && !(w->getFlags2() & WidgetFlags2::NoKeyFocus);
}
bool isHorizontal(FocusDirection d) {
    return d == FocusDirection::Left || d == FocusDirection::Right;
}
bool isPositive(FocusDirection d) {
    return d == FocusDirection::Right || d == FocusDirection::Down;
}

// Asks whether there is any range on the move's axis, wherever the widget is scrolled to now;
// canScrollToward asks about the room left in one direction.
bool hasScrollRangeAlong(const QZWidget* w, FocusDirection d) {
    const ScrollInfo info = w->getScrollInfo();
    return isHorizontal(d) ? info.maxX > info.minX : info.maxY > info.minY;
}

// Whether the widget can still scroll toward the direction.
bool canScrollToward(const QZWidget* w, FocusDirection d) {
    // The comparisons are strict: a widget resting at its limit has no room left, so
    // scrollBoundary looks past it to the next ancestor.
    const ScrollInfo info = w->getScrollInfo();
    switch (d) {
    case FocusDirection::Left:
        return info.x > info.minX;
    case FocusDirection::Up:
        return info.y > info.minY;
    case FocusDirection::Right:
        return info.x < info.maxX;
    case FocusDirection::Down:
        return info.y < info.maxY;
    default:
        return false;
    }
}

QZBaseActivatingWidget* activatingAncestorOrSelf(QZWidget* w) {
    for (; w; w = w->getParent()) {
        if (auto* a = typedCast<QZBaseActivatingWidget>(w)) return a;
    }
    return nullptr;
}

// Runs after a move has been tried, so the stored rectangle belongs to whichever widget has the
// focus by then. With nothing focused the direction is reset to None and the rectangle emptied.
void recordDirection(FocusDirection direction) {
    UIContext* context = currentUIContext();
    if (!context) return;
    QZWidget* focused = context->focused;
    context->focusNavigation.direction = focused ? direction : FocusDirection::None;
    context->focusNavigation.rootRect = focused ? focused->getRootRect() : Rect{};
}

// A rectangle in the navigation frame: movement grows the primary position. 64-bit, so mirroring and
// the distances of far-apart widgets cannot overflow.
struct Frame {
    int64_t p, q, s, t; // primary position, cross position, primary size, cross size
};

// Left and Up are mirrored by negating the far edge, so ahead means a larger p in every direction.
// Moving Left, a widget at x 100 with width 50 gets p = -150 and one at x 20 with the same width
// gets p = -70, which is ahead of it.
Frame toFrame(const Rect& r, FocusDirection d) {
    Frame f = isHorizontal(d) ? Frame{r.x, r.y, r.w, r.h} : Frame{r.y, r.x, r.h, r.w};
    if (!isPositive(d)) f.p = -(f.p + f.s);
    return f;
}

int64_t roundHalfAway(double v) {
    return static_cast<int64_t>(std::round(v));
}

// One widget considered by a directional move.
struct FocusCandidate {
    // The candidate's rectangle in the navigation frame of the current move, comparable only with
    // frames built for the same direction.
    Frame candidate;
    int64_t distanceSquared;
    int64_t primaryDistance;
    int64_t crossDistance;
    double primaryOverlapRatio;
    double crossOverlapRatio;
    QZWidget* widget; // cleared once tried
    int32_t childIndex;
    // Copied from the origin, so all records of one move agree on it; comesFirst reads it from
    // just one of its two arguments and relies on that.
    bool positive;
    // Set when there is an origin widget and this one could take the focus or scroll along the
    // axis itself. Other candidates are only containers to open, and they skip the stricter
    // position tests in collectChildren.
    bool isStop;
};

// The navigation's origin: its frame and the widget, index and direction sign it orders by.
struct Origin {
    // Comes from the origin rectangle, or from entryLine when a container is entered without an
    // origin widget; in that case widget stays null.
    Frame frame;
    QZWidget* widget;
    int32_t childIndex;
    bool positive;
};

// Scores both axes on one scale, where span is the origin's larger side and at least 10.
// Overlapping costs at most span, and a gap costs span plus its width. With an origin at p 0, q 0,
// size 100 by 20, span is 100: a candidate at p 110 in the same row has primary distance 100 + 10
// = 110 and cross distance 0, while one at p 60 with size 100 overlaps by 40 and has primary
// distance 0.6 * 100 = 60.
void measureFocusCandidate(FocusCandidate& c, const Origin& o) {
    const Frame& a = o.frame;
    const Frame& b = c.candidate;
    const int64_t primaryOverlap = std::min(a.p + a.s, b.p + b.s) - std::max(a.p, b.p);
    // The ratio is the share of the smaller of the two extents, so it lies between 0 and 1. The
    // floor of 1 on the divisor prevents a division by zero when an extent is empty.
    c.primaryOverlapRatio =
        double(std::max<int64_t>(primaryOverlap, 0)) / double(std::max<int64_t>(std::min(a.s, b.s), 1));
    const int64_t crossOverlap = std::min(a.q + a.t, b.q + b.t) - std::max(a.q, b.q);
    c.crossOverlapRatio =
        double(std::max<int64_t>(crossOverlap, 0)) / double(std::max<int64_t>(std::min(a.t, b.t), 1));
    const int64_t span = std::max<int64_t>({a.s, a.t, 10});

    // A candidate starting level with or behind the origin keeps this raw zero or negative
    // difference. Squaring drops the sign, but comesFirst breaks equal totals on primaryDistance,
    // which puts the one starting behind first.
    c.primaryDistance = b.p - a.p;
    if (c.primaryDistance > 0) {
        c.primaryDistance = primaryOverlap > 0 ? roundHalfAway((1.0 - c.primaryOverlapRatio) * double(span))
                                               : span + (b.p - (a.p + a.s));
    }
    // The cross axis has no forward side, so a gap counts the same on either side of the origin.
    if (crossOverlap > 0) {
        c.crossDistance = roundHalfAway((1.0 - c.crossOverlapRatio) * double(span));
    } else {
        c.crossDistance = span + (b.q > a.q ? b.q - (a.q + a.t) : a.q - (b.q + b.t));
    }
    c.distanceSquared = c.crossDistance * c.crossDistance + c.primaryDistance * c.primaryDistance;
}

// Rules 3 and 4 of the ordering: primary size, then tree order, each reversed for the negative directions.
// Negative when `a` (widget, size, child index) comes first.
int compareSizeAndTreeOrder(QZWidget* aw, int64_t as, int32_t ai, QZWidget* bw, int64_t bs, int32_t bi,
                            bool positive) {
    // For Right and Down the smaller primary size comes first, for Left and Up the larger: sizes
    // 80 and 120 give -1 when positive and 1 otherwise.
    if (as != bs) return (as < bs) == positive ? -1 : 1;
    if (aw == bw) return 0;
    // Siblings are ordered by child index without a walk through the tree; only widgets with
    // different parents need isAbove.
    if (aw->getParent() == bw->getParent()) {
        if (ai == bi) return 0;
        return (ai < bi) == positive ? -1 : 1;
    }
    const bool aEarlier = QZWidget::isAbove(bw, aw);
    return aEarlier == positive ? -1 : 1;
}

// Records whose widget was cleared sort behind all others, so once the front record has no widget,
// every candidate has been tried.
bool comesFirst(const FocusCandidate& a, const FocusCandidate& b) {
    if (!a.widget || !b.widget) return a.widget && !b.widget;
    if (a.distanceSquared != b.distanceSquared) return a.distanceSquared < b.distanceSquared;
    if (a.primaryDistance != b.primaryDistance) return a.primaryDistance < b.primaryDistance;
    return compareSizeAndTreeOrder(a.widget, a.candidate.s, a.childIndex, b.widget, b.candidate.s,
                                   b.childIndex, a.positive) < 0;
}

// The candidate records of one move, in the thread's scratch arena; released when the move ends.
class CandidateArray {
public:
    // The first reserve runs with data_ still null and nothing to copy, so the arena's free must
    // accept null.
    CandidateArray() : arena_(jx::Arena::current()) { reserve(128); }
    ~CandidateArray() { arena_->free(data_); }
    CandidateArray(const CandidateArray&) = delete;
    CandidateArray& operator=(const CandidateArray&) = delete;

    // The reference is good only until the next append, which may move the whole block. The slot
    // is uninitialised, so the caller has to assign a complete record. Capacity grows by half:
    // 128, 192, 288.
    FocusCandidate& append() {
        if (count_ == capacity_) reserve(capacity_ + std::max<int64_t>(capacity_ / 2, 1));
        return data_[count_++];
    }
    FocusCandidate* begin() { return data_; }
    FocusCandidate* end() { return data_ + count_; }
    bool empty() const { return count_ == 0; }

private:
    void reserve(int64_t capacity) {
        // No widget tree comes near this; a larger array cannot be addressed.
        if (capacity > int64_t(std::numeric_limits<int32_t>::max() / sizeof(FocusCandidate))) std::abort();
        auto* grown =
            static_cast<FocusCandidate*>(arena_->alloc(uint64_t(capacity) * sizeof(FocusCandidate)));
        // A byte copy is enough because the records hold just numbers, flags and plain pointers; a
        // member with a constructor or destructor would break this. The old block has to stay
        // allocated until the copy is done.
        if (count_) std::memcpy(static_cast<void*>(grown), data_, size_t(count_) * sizeof(FocusCandidate));
        arena_->free(data_);
        data_ = grown;
        capacity_ = capacity;
    }
    jx::Arena* arena_;
    FocusCandidate* data_ = nullptr;
    int64_t count_ = 0;
    int64_t capacity_ = 0;
};

// Collects the children of `parent` that qualify, measured against the origin; `excluded` is skipped.
void collectChildren(CandidateArray& out, QZWidget* parent, const QZWidget* excluded, const Origin& origin,
                     FocusDirection direction) {
    // Counts the skipped children too, so an index is the child's real position among its siblings
    // and can be compared with the origin's.
    int32_t index = -1;
    for (QZWidget* child = parent->firstChild(); child; child = child->nextInList()) {
        ++index;
        if (child == excluded || !shownForNavigation(child) || child->isDisabledInTree() ||
            child->isDyingInTree())
            continue;
        const bool focusable = takesKeyFocus(child);
        // A container that cannot take the focus itself still qualifies, since its children may be
        // reached by opening it later.
        const bool enterable =
            child->firstChild() && !(child->getFlags2() & WidgetFlags2::NoKeyFocusChildren);
        if (!focusable && !enterable) continue;
        const Rect r = child->getRootRect();
        // An empty rectangle drops the child together with everything below it, even if a
        // descendant has a size.
        if (r.w <= 0 || r.h <= 0) continue;
        const Frame f = toFrame(r, direction);
        if (f.p + f.s < origin.frame.p) continue; // wholly behind the origin

        FocusCandidate c{};
        c.candidate = f;
        c.widget = child;
        c.childIndex = index;
        c.positive = origin.positive;
        // On entry without an origin widget nothing is a stop, so the three tests below do not
        // apply and each child not behind the entry line stays a candidate.
        c.isStop = origin.widget && (focusable || hasScrollRangeAlong(child, direction));
        measureFocusCandidate(c, origin);
        if (c.isStop) {
            // A stop must not start behind the origin. A plain container may, because its children
            // are tested one by one when it is opened.
            if (f.p < origin.frame.p) continue;
            // Overlapping along the move but not across it means the widget lies beside the path.
            // Moving Right from x 0 to 100, y 0 to 20, a stop at x 60 to 160, y 30 to 50 is
            // dropped.
            if (c.primaryOverlapRatio > 0.0 && !(c.crossOverlapRatio > 0.0)) continue;
            if (f.p == origin.frame.p) {
                if (!(c.crossOverlapRatio > 0.0)) continue;
                // Widgets starting level are ranked by size and tree order, and only those after
                // the origin remain. Moving Right from a width of 100, a width of 150 passes and
                // 80 does not. As the ranking is one-way, repeating the same key cannot bounce
                // between two such widgets.
                if (compareSizeAndTreeOrder(origin.widget, origin.frame.s, origin.childIndex, child, f.s,
                                            index, origin.positive) >= 0)
                    continue;
            }
        }
        out.append() = c;
    }
}

int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Without an origin widget: a one-pixel line along the container's far edge (its whole scrollable content
// counted), which every child lies beyond.
Rect entryLine(QZWidget* container, FocusDirection direction, const Rect* originRect) {
    const Rect r = container->getRootRect();
    const ScrollInfo info = container->getScrollInfo();
    // The scroll offsets are applied to the scroll owner's rectangle when the container has one,
    // otherwise to the container's own.
    QZWidget* owner = container->getScrollOwner();
    const Rect o = (owner ? owner : container)->getRootRect();
    int64_t cx = o.x, cy = o.y, cw = o.w, ch = o.h;
    switch (direction) {
    case FocusDirection::Left:
        cx = int64_t(o.x) - info.x + info.maxX, cw = info.maxX + o.w;
        break;
    case FocusDirection::Up:
        cy = int64_t(o.y) - info.y + info.maxY, ch = info.maxY + o.h;
        break;
    case FocusDirection::Right:
        // With the view at x 100, width 200, scrolled to 50 of at most 300, the content starts at
        // 100 - 50 = 50 and is 200 + 300 = 500 wide.
        cx = int64_t(o.x) - info.x, cw = int64_t(o.w) + info.maxX;
        break;
    case FocusDirection::Down:
        cy = int64_t(o.y) - info.y, ch = int64_t(o.h) + info.maxY;
        break;
    default:
        break;
    }
    const Rect content{clamp32(cx), clamp32(cy), clamp32(cw), clamp32(ch)};
    Rect base = content;
    // The base is the union of the container and its content, so the line lies outside both. If
    // either of them is empty, the other is used alone.
    if (r.w > 0 && r.h > 0) {
        base = r;
        if (content.w >= 1 && content.h >= 1) {
            const int64_t left = std::min(r.x, content.x), top = std::min(r.y, content.y);
            const int64_t right = std::max(int64_t(r.x) + r.w, int64_t(content.x) + content.w);
            const int64_t bottom = std::max(int64_t(r.y) + r.h, int64_t(content.y) + content.h);
            base = {clamp32(left), clamp32(top), clamp32(right - left), clamp32(bottom - top)};
        }
    }
    Rect line = base;
    switch (direction) {
    case FocusDirection::Left:
        // The line lies just past the edge, so children ending at that edge are still ahead: for a
        // right edge at 550 the line's p is -551 and such a child's p is -550.
        line = {clamp32(int64_t(base.x) + base.w), base.y, 1, base.h};
        break;
    case FocusDirection::Up:
        line = {base.x, clamp32(int64_t(base.y) + base.h), base.w, 1};
        break;
    case FocusDirection::Right:
        line = {clamp32(int64_t(base.x) - 1), base.y, 1, base.h};
        break;
    case FocusDirection::Down:
        line = {base.x, clamp32(int64_t(base.y) - 1), base.w, 1};
        break;
    default:
        break;
    }
    // Across the move the line takes the extent of the rectangle the focus came from, so a
    // container is entered in the same row or column instead of being measured against its full
    // breadth.
    if (originRect) {
        if (isHorizontal(direction)) {
            line.y = originRect->y, line.h = originRect->h;
        } else {
            line.x = originRect->x, line.w = originRect->w;
        }
    }
    return line;
}

// The nearest of `from` and its ancestors, up to `scope`, that can still scroll toward the direction;
// `scope` when none can.
QZWidget* scrollBoundary(QZWidget* from, QZWidget* scope, FocusDirection direction) {
    for (QZWidget* w = from; w; w = w->getParent()) {
        if (canScrollToward(w, direction)) return w;
        if (w == scope) break;
    }
    return scope;
}

} // namespace

// Any modifier rules out a direction. Gamepad codes count as directions only while
// gamepadTabNavigation is off; when it is on, moveFocusByKey uses Up and Down as backward and
// forward tab steps.
FocusDirection keyToFocusDirection(int32_t keyCode, uint32_t modifiers) {
    if (modifiers != 0) return FocusDirection::None;
    UIContext* context = currentUIContext();
    if (!context) return FocusDirection::None;
    const UIDefaults& defaults = context->defaults();
    if (!defaults.gamepadTabNavigation) {
        switch (keyCode) {
        case kGamepadUp:
            return FocusDirection::Up;
        case kGamepadDown:
            return FocusDirection::Down;
        case kGamepadLeft:
            return FocusDirection::Left;
        case kGamepadRight:
            return FocusDirection::Right;
        default:
            break;
        }
    }
    if (defaults.arrowKeyNavigation) {
        switch (keyCode) {
        case kKeyUp:
            return FocusDirection::Up;
        case kKeyDown:
            return FocusDirection::Down;
        case kKeyLeft:
            return FocusDirection::Left;
        case kKeyRight:
            return FocusDirection::Right;
        default:
            break;
        }
    }
    return FocusDirection::None;
}

// Tab counts with any modifiers here, although moveFocusByKey refuses Tab combined with anything
// but Shift.
bool WidgetEvent::isFocusNavigationKey() const {
    if (type != EventType::KeyDown) return false;
    if (specialKey == KeyCode::Tab) return true;
    return keyToFocusDirection(static_cast<int32_t>(specialKey), modifiers) != FocusDirection::None;
}

// Climbs from one activating widget to the next and ends at the outermost, or at the first
// floating one, so a floating part keeps navigation inside itself. Without any activating ancestor
// the root is the scope.
QZWidget* findFocusScope(QZWidget* widget) {
    if (!widget) return nullptr;
    QZBaseActivatingWidget* scope = activatingAncestorOrSelf(widget);
    if (!scope) return widget->getRoot();
    while (scope->getParent() && !scope->isFloating()) {
        QZBaseActivatingWidget* above = activatingAncestorOrSelf(scope->getParent());
        if (!above) break;
        scope = above;
    }
    return scope;
}

void clearFocusNavigationDirection() {
    if (UIContext* context = currentUIContext()) context->focusNavigation.direction = FocusDirection::None;
}

bool moveFocusByKey(QZWidget* widget, int32_t keyCode, uint32_t modifiers) {
    if (QZWidget::isFocusLocked()) return false;
    FocusReason reason = FocusReason::None;
    if (keyCode == kKeyTab) {
        reason = FocusReason::Tab;
    } else if (keyCode >= kKeyUp && keyCode <= kKeyRight) {
        reason = FocusReason::Arrow;
    } else if (keyCode >= kGamepadUp && keyCode <= kGamepadRight) {
        reason = FocusReason::Gamepad;
    }
    // The directional move comes first. If it finds nothing, the key falls through to the tab
    // handling, which matters only for Tab and, with gamepadTabNavigation on, for gamepad Up and
    // Down.
    const FocusDirection direction = keyToFocusDirection(keyCode, modifiers);
    if (direction != FocusDirection::None && widget) {
        const Rect origin = widget->getRootRect();
        if (moveFocusInDirection(widget->getParent(), widget, direction, findFocusScope(widget), &origin,
                                 reason))
            return true;
    }
    if (modifiers & ~KeyModifier::Shift) return false;
    if (keyCode == kKeyTab)
        return moveFocusInTree(widget, !(modifiers & KeyModifier::Shift), FocusReason::Tab);
    UIContext* context = currentUIContext();
    if (!context || !context->defaults().gamepadTabNavigation) return false;
    if (keyCode == kGamepadUp) return moveFocusInTree(widget, false, FocusReason::Tab);
    if (keyCode == kGamepadDown) return moveFocusInTree(widget, true, FocusReason::Tab);
    return false;
}

bool moveFocusInTree(QZWidget* widget, bool forward, FocusReason reason) {
    if (QZWidget::isFocusLocked() || !widget) return false;
    clearFocusNavigationDirection();
    QZWidget* scope = findFocusScope(widget);

    // A widget inside a hidden part, or under a no-key-focus-children container, starts from the top of
    // that part: its container precedes it in tab order.
    QZWidget* topmost = nullptr;
    // The loop runs on to the root without stopping at a match, so topmost ends up as the
    // outermost widget that tab order cannot reach.
    for (QZWidget* w = widget; w; w = w->getParent()) {
        if (!shownForNavigation(w) ||
            (w->getParent() && (w->getParent()->getFlags2() & WidgetFlags2::NoKeyFocusChildren)))
            topmost = w;
    }
    QZWidget* start = widget;
    if (topmost) {
        start = topmost->getParent();
        if (!start || !isAncestorOf(scope, start)) return false;
        // Going backward, the container is itself the previous stop and is tried before the walk.
        // Going forward, the walk starts after it.
        if (!forward && !(start->getFlags2() & WidgetFlags2::NoKeyFocus) &&
            QZWidget::setFocus(start, reason, false))
            return true;
    }

    QZWidget* first = nullptr;
    int wraps = 0;
    for (QZWidget* w = start;;) {
        QZWidget* next = forward ? QZWidget::nextInTreeOrder(w, scope, kTabFilter)
                                 : QZWidget::previousInTreeOrder(w, kTabFilter);
        if (!next || !isAncestorOf(scope, next)) {
            // The walk never returns the scope itself, so both directions wrap through it: forward from the
            // last widget to the scope and on to the first, backward from the first to the scope and on
            // to the last.
            if (++wraps == 3) return false;
            // Backward needs two steps to wrap: from the first widget to the scope, then from the
            // scope to the last widget. Forward always wraps to the scope.
            next = forward || w != scope ? scope : QZWidget::lastInTreeOrder(scope, kTabFilter);
            if (!next) next = scope;
        }
        // Reaching start means a full round. The first widget visited is remembered too, because
        // the filter can keep the walk from ever returning to start.
        if (next == start || next == first) return false;
        if (!first) first = next;
        if (!(next->getFlags2() & WidgetFlags2::NoKeyFocus) && QZWidget::setFocus(next, reason, false))
            return true;
        w = next;
    }
}

bool moveFocusInDirection(QZWidget* container, QZWidget* origin, FocusDirection direction, QZWidget* scope,
                          const Rect* originRect, FocusReason reason) {
    if (QZWidget::isFocusLocked() || direction == FocusDirection::None) return false;
    // The lambda gathers every exit of the search in one place, so the direction is recorded after
    // it whether or not the focus moved.
    const bool moved = [&] {
        // The origin's own contents are searched first. Passing it as both container and scope
        // keeps that inner move from climbing out of it.
        if (origin && moveFocusInDirection(origin, nullptr, direction, origin, originRect, reason))
            return true;
        if (!container) return false;

        Origin from{};
        from.positive = isPositive(direction);
        if (origin) {
            from.frame = toFrame(originRect ? *originRect : origin->getRootRect(), direction);
            from.widget = origin;
            from.childIndex = origin->getParent() ? origin->getParent()->indexOfChild(origin) : 0;
        } else {
            from.frame = toFrame(entryLine(container, direction, originRect), direction);
        }

        CandidateArray candidates;
        QZWidget* excluded = origin;
        for (;;) {
            // Collection: outward from the container to the nearest widget that can still scroll.
            QZWidget* boundary = scrollBoundary(container, scope, direction);
            QZWidget* current = container;
            for (;;) {
                collectChildren(candidates, current, excluded, from, direction);
                if (current == boundary || !current->getParent()) break;
                // The subtree just climbed out of has already been collected and must not be added
                // again from its parent.
                excluded = current;
                current = current->getParent();
            }
            // Trying: the nearest first; containers are opened in place and everything is sorted again.
            for (;;) {
                std::sort(candidates.begin(), candidates.end(), comesFirst);
                if (candidates.empty() || !candidates.begin()->widget) break;
                FocusCandidate& best = *candidates.begin();
                // The widget is copied out and the record cleared before anything else, because
                // collectChildren can move the array and leave best dangling. Clearing also
                // ensures that a refused widget is not tried twice.
                QZWidget* w = best.widget;
                best.widget = nullptr;
                if (takesKeyFocus(w) && QZWidget::setFocus(w, reason, false)) return true;
                // A scrolling container gets a move of its own, measured from its entry line, so
                // children scrolled out of view are judged within the content and not against the
                // distant origin. Other containers add their children to this array, where they
                // compete with the remaining candidates.
                if (hasScrollRangeAlong(w, direction)) {
                    const Rect line =
                        from.widget ? (originRect ? *originRect : from.widget->getRootRect()) : Rect{};
                    if (moveFocusInDirection(w, nullptr, direction, w, from.widget ? &line : originRect,
                                             reason))
                        return true;
                } else {
                    collectChildren(candidates, w, nullptr, from, direction);
                }
            }
            // Everything up to the boundary has failed, so the search goes on from the next parent
            // outward. The scope is the last container collected.
            if (!current || current == scope) return false;
            excluded = current;
            container = current->getParent();
            if (!container) return false;
        }
    }();
    if (origin || container) recordDirection(direction);
    return moved;
}

} // namespace qz
