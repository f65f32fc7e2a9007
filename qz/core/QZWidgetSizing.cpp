// Size constraints: the layout parameters, the constraint cache and the base measuring of a widget whose
// children are placed by gravity in its padding rectangle.
#include "qz/core/QZWidget.h"

#include "qz/base/HandlePool.h"
#include "qz/base/ThreadState.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/UIContext.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/StyleContext.h"

#include <algorithm>
#include <mutex>

namespace qz {

namespace {

// Widgets hold a 16-bit handle into this shared pool instead of the record itself. One lock guards
// the records of all widgets.
struct LayoutParamsPool {
    std::mutex lock;
    GrowableHandlePool<LayoutParams> records;
};

LayoutParamsPool& layoutParamsPool() {
    static LayoutParamsPool instance; // created on first use; its destructor only frees memory
    return instance;
}

bool isSet(int32_t value) {
    // kUnsetSize and anything below it mean that no value was given.
    return value > kUnsetSize;
}

int32_t clampToAvailableRange(int32_t value) {
    // Keeps the value within what an available size may hold; the top of the range stands for no
    // limit.
    return std::clamp(value, 0, kUnrestrictedSize);
}

// Available width or height less the padding, unless unrestricted.
int32_t shrinkAvailable(int32_t available, int32_t padding) {
    // The marker must pass through untouched, as subtracting from it would turn no limit into a
    // large finite one. Otherwise 100 less 30 gives 70, and 20 less 30 gives 0.
    if (available == kUnrestrictedSize) return kUnrestrictedSize;
    return clampToAvailableRange(available - padding);
}

void settleAxis(int32_t& minimum, int32_t& preferred, int32_t& maximum) {
    // The minimum wins over a smaller maximum: 50, 20, 40 (minimum, preferred, maximum) settles to
    // 50, 50, 50. Raising the maximum first also gives std::clamp a valid range.
    maximum = std::max(minimum, maximum);
    preferred = std::clamp(preferred, minimum, maximum);
}

void applyPreferred(int32_t p, int32_t& minimum, int32_t& preferred, int32_t& maximum) {
    if (!isSet(p)) return;
    // Widens the range until it holds the new preferred size: 0, 50, 60 with p 80 becomes 0, 80,
    // 80.
    preferred = p;
    minimum = std::min(minimum, p);
    maximum = std::max(maximum, p);
}

void applyMaximum(int32_t m, int32_t& minimum, int32_t& preferred, int32_t& maximum) {
    if (!isSet(m)) return;
    // Pulls the other two down to the new maximum, the minimum included.
    maximum = m;
    preferred = std::min(preferred, m);
    minimum = std::min(minimum, m);
}

void applyMinimum(int32_t n, int32_t& minimum, int32_t& preferred, int32_t& maximum) {
    if (!isSet(n)) return;
    // Pushes the other two up, so a minimum applied last overrides an earlier maximum.
    minimum = n;
    preferred = std::max(preferred, n);
    maximum = std::max(maximum, n);
}

bool cacheAnswers(uint32_t cached, uint32_t available, uint32_t dependency) {
    if (cached == available) return true;
    // Dependency is a pair of bits: 1 when the result varies with the available height, 2 when it
    // varies with the width. A result with dependency 2 measured at width 300 thus serves any
    // height at that width; with both bits only an identical offer matches.
    switch (dependency) {
    case 0:
        return true;
    case 1:
        return availableHeight(cached) == availableHeight(available);
    case 2:
        return availableWidth(cached) == availableWidth(available);
    default:
        return false;
    }
}

// Whether the widget's style context was rebuilt since the widget last resolved its style.
bool styleGenerationStale(const QZWidget* widget) {
    const css::StyleContext* context = widget->styleKey.context;
    // A widget without a style context is not stale.
    return context && widget->styleKey.appliedGeneration != context->generation;
}

// Pending style of the widget or of the ancestors its pass would cover, resolved from the outermost one.
void resolvePendingStyle(QZWidget* widget) {
    constexpr uint32_t kDirty = WidgetFlags::StyleDirty | WidgetFlags::RestyleChildren;
    // For the widget itself, RestyleChildren alone is not enough; for ancestors it is, since the
    // widget is among their descendants.
    QZWidget* candidate =
        ((widget->getFlags() & WidgetFlags::StyleDirty) || styleGenerationStale(widget)) ? widget : nullptr;
    if (!(widget->getFlags2() & WidgetFlags2::PassBarrier)) {
        for (QZWidget* a = widget->getParent(); a; a = a->getParent()) {
            // Each hit replaces the former one, so the outermost pending ancestor remains. A
            // barrier ancestor is still examined before the walk stops.
            if ((a->getFlags() & kDirty) || styleGenerationStale(a)) candidate = a;
            if (a->getFlags2() & WidgetFlags2::PassBarrier) break;
        }
    }
    if (!candidate || !candidate->styleKey.context) return;
    const QZWidget* parent = candidate->getParent();
    if (!parent) {
        // With no parent there is nothing to inherit, so resolving starts from empty values.
        candidate->resolveStyle(nullptr, FontDescription{}, 0.0f, 0.0f, 0, 0.0f);
        return;
    }
    // Stays at its defaults when the parent has no style context.
    css::TextStyle text;
    if (const css::StyleContext* style = parent->styleKey.context)
        text = style->textStyle(parent->styleKey.textStyle);
    candidate->resolveStyle(parent->defaultStyleEntry(), parent->cssFont, text.letterSpacing, text.lineHeight,
                            text.textTransform, text.wordSpacing);
}

// A CSS size in device pixels as the box of the padding rectangle counts it; -1 when unused.
int32_t cssBoxSize(float css, bool percent, float scale, int32_t paddingSum, int32_t borderSum,
                   bool borderBox) {
    if (percent || css < 0) return -1;
    const int32_t v = roundToInt32(double(css) * scale);
    if (v < 0) return -1;
    // The result covers content and padding but no border. For a CSS size of 100 at scale 1.5 with
    // padding 20 and border 4, a border box gives 150 - 4 = 146 and a content box 150 + 20 = 170.
    return borderBox ? std::max(0, v - borderSum) : v + paddingSum;
}

} // namespace

bool QZWidget::setLayoutParams(const LayoutParams& params) {
    {
        // This block limits the lock to the record update; it must end before the invalidation
        // below.
        LayoutParamsPool& pool = layoutParamsPool();
        std::lock_guard<std::mutex> guard(pool.lock);
        LayoutParams* own = pool.records.get(static_cast<uint16_t>(layoutParamsHandle));
        if (!own) {
            const uint16_t handle = pool.records.allocate();
            own = pool.records.get(handle);
            // If no record can be had, the widget keeps its old handle and is not invalidated.
            if (!own) return false;
            layoutParamsHandle = static_cast<int16_t>(handle);
        }
        // Setting equal values again succeeds without costing a new layout.
        if (*own == params) return true;
        *own = params;
    }
    // Unlocked: the invalidation reaches ancestors that may measure their children (and read their
    // layout params) at once.
    invalidate(3, true);
    return true;
}

const LayoutParams* QZWidget::getLayoutParams() const {
    if (layoutParamsHandle == -1) return nullptr;
    LayoutParamsPool& pool = layoutParamsPool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return pool.records.get(static_cast<uint16_t>(layoutParamsHandle));
}

void QZWidget::releaseLayoutParams() {
    if (layoutParamsHandle == -1) return;
    LayoutParamsPool& pool = layoutParamsPool();
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.records.release(static_cast<uint16_t>(layoutParamsHandle));
    // Marks the widget as having no params, so a second release does nothing and the handle is not
    // used after its record is gone.
    layoutParamsHandle = -1;
}

LayoutParams QZWidget::scaleLayoutParams(const LayoutParams& params, int32_t dpi) {
    if (dpi == 96) return params;
    // Params are given for 96 dpi: at 144 dpi a width of 100 becomes 150. The clamp keeps dpi
    // within the 16 bits of the ratio.
    const DpiRatio ratio{96, static_cast<uint16_t>(std::clamp(dpi, 0, 0xFFFF))};
    return {ratio.scale(params.minWidth),  ratio.scale(params.prefWidth),  ratio.scale(params.maxWidth),
            ratio.scale(params.minHeight), ratio.scale(params.prefHeight), ratio.scale(params.maxHeight)};
}

int32_t QZWidget::clampAvailable(int32_t available, int32_t minimum, int32_t maximum) {
    // No limit can only be narrowed by a maximum; a minimum has nothing to raise.
    if (available == kUnrestrictedSize) return isSet(maximum) ? maximum : kUnrestrictedSize;
    if (isSet(minimum) && minimum > available) available = minimum;
    // Checked last, so here the maximum wins a conflict: available 50 with minimum 200 and maximum
    // 100 goes to 200 and then to 100.
    if (isSet(maximum) && maximum < available) available = maximum;
    return available;
}

PreferredSize QZWidget::getSizeConstraints(uint32_t available) {
    if (flags3 & WidgetFlags3::AbsolutelyPositioned) {
        // Such a widget takes no room in its parent's measuring. The zero dependency lets the
        // cached answer serve any offer.
        sizeCache = PreferredSize{0, 0, 0, 0, 0, 0, 0};
        sizeCacheAvailable = available;
        flags |= WidgetFlags::SizeCacheValid;
        return sizeCache;
    }
    LayoutParams params;
    const bool hasParams = layoutParamsHandle != -1 && getLayoutParams();
    if (hasParams) {
        params = *getLayoutParams();
        if (getScaleFactor() != 1.0f) params = scaleLayoutParams(params, getDpiRatio().to);
        // The limited size is also the cache key, so offers that end up equal share one entry:
        // with a maximum width of 100, offers of 300 and 500 are both looked up as 100.
        available = packAvailable(clampToAvailableRange(clampAvailable(availableWidth(available),
                                                                       params.minWidth, params.maxWidth)),
                                  clampToAvailableRange(clampAvailable(availableHeight(available),
                                                                       params.minHeight, params.maxHeight)));
    }
    if ((flags & WidgetFlags::SizeCacheValid) &&
        cacheAnswers(sizeCacheAvailable, available, sizeCache.dependency))
        return sizeCache;

    // Style, then font, then measuring: each step relies on the one before. A cache hit skips all
    // three.
    resolvePendingStyle(this);
    if (!(flags & WidgetFlags::FontResolved) || (flags & WidgetFlags::DescendantFontDirty)) {
        UIContext* context = currentUIContext();
        // Fonts come down from the parent; a widget without one starts from the context's current
        // font.
        const FontDescription from =
            parent ? parent->resolvedFont : (context ? context->currentFont : FontDescription{});
        resolveFontFrom(from, false);
    }

    // Set before measuring, so that if measuring invalidates this widget the cleared flag is not
    // overwritten afterwards.
    flags |= WidgetFlags::SizeCacheValid;
    sizeCache = getPreferredSize(available);
    sizeCacheAvailable = available;
    // A reference, so the adjustments below end up in the cache and are not repeated on a hit.
    PreferredSize& c = sizeCache;
    if (hasParams) {
        // The order decides conflicts: preferred, then maximum, then minimum. Starting from 0, 50,
        // 1000 with preferred 300, maximum 200 and minimum 250, the steps give 0, 300, 1000, then
        // 0, 200, 200, then 250, 250, 250.
        applyPreferred(params.prefWidth, c.minWidth, c.prefWidth, c.maxWidth);
        applyMaximum(params.maxWidth, c.minWidth, c.prefWidth, c.maxWidth);
        applyMinimum(params.minWidth, c.minWidth, c.prefWidth, c.maxWidth);
        applyPreferred(params.prefHeight, c.minHeight, c.prefHeight, c.maxHeight);
        applyMaximum(params.maxHeight, c.minHeight, c.prefHeight, c.maxHeight);
        applyMinimum(params.minHeight, c.minHeight, c.prefHeight, c.maxHeight);
        settleAxis(c.minWidth, c.prefWidth, c.maxWidth);
        settleAxis(c.minHeight, c.prefHeight, c.maxHeight);
    }
    const SkinMargins m = getSkinMargins();
    if (!m.isZero()) {
        // Skin margins come on top of the layout params: a width fixed at 100 with margins of 5 on
        // each side is reported as 110.
        const int32_t dw = m.left + m.right;
        const int32_t dh = m.top + m.bottom;
        c.minWidth += dw;
        c.prefWidth += dw;
        c.maxWidth += dw;
        c.minHeight += dh;
        c.prefHeight += dh;
        c.maxHeight += dh;
    }
    return c;
}

void QZWidget::applyCssSizes(PreferredSize& r) const {
    const css::StyleTable* table = styleKey.styleNode;
    if (!table) return;
    // The entry for the current state is looked up only when states differ in their size
    // constraints; otherwise the default entry serves.
    const bool byState = (table->changeFlags & css::StyleTable::SizeConstraintsDiffer) != 0;
    const css::ComputedStyle* entry = byState ? getCurrentStyleEntry() : defaultStyleEntry();
    if (!entry) return;
    const float s = getScaleFactor();
    const bool borderBox = entry->boxSizing == css::KwBorderBox;
    // Each border is rounded on its own before summing: two borders of 1 at scale 1.25 count as 1
    // + 1.
    auto scaledBorder = [s](float w) { return roundToInt32(double(w) * s); };
    const int32_t padW = padding[0] + padding[2];
    const int32_t padH = padding[1] + padding[3];
    // Border widths run top, right, bottom, left, unlike padding, which starts at the left.
    const int32_t borderW = scaledBorder(entry->borderWidth[1]) + scaledBorder(entry->borderWidth[3]);
    const int32_t borderH = scaledBorder(entry->borderWidth[0]) + scaledBorder(entry->borderWidth[2]);
    auto box = [&](float css, bool percent, bool horizontal) {
        return cssBoxSize(css, percent, s, horizontal ? padW : padH, horizontal ? borderW : borderH,
                          borderBox);
    };
    if (const int32_t w = box(entry->width, entry->widthPercent, true); w >= 0) {
        r.prefWidth = w;
        // An explicit size also raises the minimum, so the widget is not squeezed below it. The
        // maximum is left for settleAxis to lift if needed.
        r.minWidth = std::max(r.minWidth, w);
    }
    if (const int32_t h = box(entry->height, entry->heightPercent, false); h >= 0) {
        r.prefHeight = h;
        r.minHeight = std::max(r.minHeight, h);
    }
    if (const int32_t v = box(entry->maxWidth, false, true); v >= 0) {
        r.maxWidth = v;
        // Lowers a minimum that the explicit width may just have raised. With width 200 and
        // maximum 100 the minimum becomes 100, and settleAxis then brings the preferred width to
        // 100 too.
        r.minWidth = std::min(r.minWidth, v);
    }
    if (const int32_t v = box(entry->maxHeight, false, false); v >= 0) {
        r.maxHeight = v;
        r.minHeight = std::min(r.minHeight, v);
    }
    // Applied last so that a CSS minimum beats a CSS maximum: 150 against 100 settles at 150.
    if (const int32_t n = box(entry->minWidth, false, true); n >= 0) r.minWidth = std::max(r.minWidth, n);
    if (const int32_t n = box(entry->minHeight, false, false); n >= 0) r.minHeight = std::max(r.minHeight, n);
}

PreferredSize QZWidget::getPreferredSize(uint32_t available) {
    PreferredSize r = getPreferredContentSize(available);
    const bool noPadding = (padding[0] | padding[1] | padding[2] | padding[3]) == 0;
    // With no padding, style node or custom flag there is nothing to add, so the content size is
    // returned as it is.
    if (!(flags2 & WidgetFlags2::CustomPadding) && !styleKey.styleNode && noPadding) return r;
    const int32_t dw = padding[0] + padding[2];
    const int32_t dh = padding[1] + padding[3];
    // Puts back the padding that was taken off the available size when the children were measured.
    r.minWidth += dw;
    r.prefWidth += dw;
    r.maxWidth += dw;
    r.minHeight += dh;
    r.prefHeight += dh;
    r.maxHeight += dh;
    // Must follow the padding: CSS sizes already count it and replace the padded values.
    applyCssSizes(r);
    settleAxis(r.minWidth, r.prefWidth, r.maxWidth);
    settleAxis(r.minHeight, r.prefHeight, r.maxHeight);
    return r;
}

PreferredSize QZWidget::getPreferredContentSize(uint32_t available) {
    PreferredSize r{0, 0, kUnboundedSize, 0, 0, kUnboundedSize, 0};
    // Without children the widget needs no room and may grow without bound.
    if (!firstChild()) return r;
    const uint32_t inner =
        packAvailable(shrinkAvailable(availableWidth(available), padding[0] + padding[2]),
                      shrinkAvailable(availableHeight(available), padding[1] + padding[3]));
    const uint32_t gravity = getGravity();
    const bool stretchX =
        (gravity & (GravityBits::Left | GravityBits::Right)) == (GravityBits::Left | GravityBits::Right);
    const bool stretchY =
        (gravity & (GravityBits::Top | GravityBits::Bottom)) == (GravityBits::Top | GravityBits::Bottom);
    bool first = true;
    for (QZWidget* child = firstChild(); child; child = child->nextInList()) {
        if (child->isGone()) continue;
        // The maxima are reset only once a visible child turns up, so a widget whose children are
        // all gone measures like an empty one. A stretched axis keeps its unbounded maximum.
        if (first) {
            if (!stretchX) r.maxWidth = 0;
            if (!stretchY) r.maxHeight = 0;
            first = false;
        }
        const PreferredSize c = child->getSizeConstraints(inner);
        // Children share the same rectangle instead of standing in a row, so the largest counts:
        // preferred widths of 40 and 70 give 70.
        r.minWidth = std::max(r.minWidth, c.minWidth);
        r.minHeight = std::max(r.minHeight, c.minHeight);
        r.prefWidth = std::max(r.prefWidth, c.prefWidth);
        r.prefHeight = std::max(r.prefHeight, c.prefHeight);
        if (!stretchX) r.maxWidth = std::max(r.maxWidth, c.maxWidth);
        if (!stretchY) r.maxHeight = std::max(r.maxHeight, c.maxHeight);
        // The parent's result varies with whatever any measured child's does; 1 and 2 combine to
        // 3.
        r.dependency |= c.dependency;
    }
    r.maxWidth = std::max(r.prefWidth, r.maxWidth);
    r.maxHeight = std::max(r.prefHeight, r.maxHeight);
    return r;
}

} // namespace qz
