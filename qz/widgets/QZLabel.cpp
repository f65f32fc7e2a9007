// The label widget: font and DPI snapping, size, painting with shadows, hit testing and the tooltip.
#include "qz/widgets/QZLabel.h"

#include "qz/core/TooltipManager.h"
#include "qz/css/StyleStore.h"
#include "qz/graphics/render/DrawList.h"

#include <cmath>

namespace qz {

namespace {

// Turns changes of text, font and style into layout or paint requests, and sizes, paints and
// hit-tests the text through its LabelText member. Setters leave early when nothing changes; those
// that affect measuring also drop the cached measurement. Sizing, fit checks and hit tests call
// ensureFont before measure, because the font and the snapping must be in place first. Painting
// stores the alignment it used, and hit testing reads it back, so a point is judged against the
// text as last painted.
constexpr int32_t kHighDpi = 144;
constexpr int32_t kFractionalAdvances = 1;
constexpr int32_t kWholePixelAdvances = 2;

// Alpha is the top byte: 0x80000000 passes, 0x00ffffff does not.
bool hasAlpha(uint32_t color) {
    return (color >> 24) != 0;
}

jx::RectT<int32_t> moved(jx::RectT<int32_t> r, int32_t dx, int32_t dy) {
    return {r.x + dx, r.y + dy, r.w, r.h};
}

} // namespace

// An empty label asks for nothing here; setText requests the layout itself once the text changes.
void QZLabel::relayoutIfShown() {
    if (!text.getText().empty()) invalidate(3, true);
}

void QZLabel::setText(const jx::ImmutableString& value) {
    if (!text.setText(value)) return;
    invalidate(3, true);
}

// The spacing is stored scaled: 2 at a scale of 1.5 is kept as 3. Comparing after scaling means
// that the same spacing set again under a new scale still counts as a change.
void QZLabel::setLetterSpacing(float spacing) {
    spacing *= getScaleFactor();
    if (spacing == text.letterSpacing) return;
    text.letterSpacing = spacing;
    text.dropCache();
    relayoutIfShown();
}

// Scaled before the comparison, as for letter spacing.
void QZLabel::setWordSpacing(float spacing) {
    spacing *= getScaleFactor();
    if (spacing == text.wordSpacing) return;
    text.wordSpacing = spacing;
    text.dropCache();
    relayoutIfShown();
}

void QZLabel::setLineHeight(float factor) {
    if (factor == text.lineHeight) return;
    text.lineHeight = factor;
    text.dropCache(); // the width does not change, but a re-measure is cheap and keeps one cache rule
    relayoutIfShown();
}

void QZLabel::setTextTransform(int32_t keyword, uint16_t featureHandle) {
    bool changed = text.setTransform(uint8_t(keyword));
    // The call stands left of the || so that it runs even when the transform has already changed;
    // the other way round, short-circuiting would lose the new feature handle.
    changed = text.setFeatureHandle(featureHandle) || changed;
    if (changed) relayoutIfShown();
}

void QZLabel::setTextDirection(int32_t direction) {
    if (direction == text.textDirection) return;
    text.textDirection = direction;
    text.dropCache();
    relayoutIfShown();
}

// Requests layout directly and not through relayoutIfShown, so an empty label is laid out again
// too.
void QZLabel::setTextVertFit(int32_t fit) {
    if (fit == text.vertFit) return;
    invalidate(3, true);
    text.vertFit = fit;
    text.dropCache();
}

void QZLabel::setStartAtNewline(bool on) {
    if (uint8_t(on) == text.startAtNewline) return;
    text.startAtNewline = on ? 1 : 0;
    text.dropCache();
    invalidate(3, true);
}

void QZLabel::setSqueezable(bool on) {
    if (uint8_t(on) == squeezable) return;
    squeezable = on ? 1 : 0;
    invalidate(3, true);
}

// Repainting is enough, since the preferred size does not depend on the rect the text aligns in.
void QZLabel::setTextAlignToParent(bool on) {
    if (uint8_t(on) == alignToParent) return;
    alignToParent = on ? 1 : 0;
    invalidatePaint();
}

void QZLabel::setEllipsisMode(uint8_t mode) {
    if (mode == text.ellipsisMode) return;
    text.ellipsisMode = mode;
    invalidatePaint();
}

// Clearing the flag makes ensureFont hand the new resolvedFont to the text at once; with the flag
// still set it would return before that step.
void QZLabel::onFontChanged() {
    relayoutIfShown();
    fontResolved = 0;
    ensureFont();
}

void QZLabel::ensureFont() {
    const int32_t dpi = int32_t(std::lround(getScaleFactor() * 96.0f));
    // A scale of 1.25 gives 120 DPI and whole-pixel advances; 1.5 gives 144 and fractional ones.
    // This is checked before the fontResolved test because the scale can change while the font
    // flag stays set.
    const int32_t snapping = dpi < kHighDpi ? kWholePixelAdvances : kFractionalAdvances;
    if (snapping != text.snapping) {
        text.snapping = snapping;
        text.dropCache();
    }
    if (fontResolved) return;
    text.setFont(resolvedFont);
    fontResolved = 1;
}

bool QZLabel::textFits() {
    ensureFont();
    text.measure();
    return text.width() <= getPaddingRect().w;
}

// Here w runs along the text and h across it, so rotated text swaps the axes: a run measured as 80
// by 16 prefers 80 by 16 when horizontal and 16 by 80 when vertical. Across the text the maximum
// is h unless gravity holds both opposite sides, which leaves it unbounded so the label can
// stretch. Squeezable lowers only the minimum along the run, to 0.
PreferredSize QZLabel::getPreferredContentSize(uint32_t) {
    ensureFont();
    text.measure();
    const int32_t w = text.width(), h = text.height();
    PreferredSize s{0, 0, kUnboundedSize, 0, 0, kUnboundedSize, 0};
    const uint32_t gravity = getGravity();
    if (text.textDirection == TextDirectionValue::Horizontal) {
        s.prefWidth = w;
        s.minWidth = squeezable ? 0 : w;
        s.minHeight = s.prefHeight = h;
        if ((gravity & (GravityBits::Top | GravityBits::Bottom)) != (GravityBits::Top | GravityBits::Bottom))
            s.maxHeight = h;
    } else {
        s.prefWidth = s.minWidth = h;
        if ((gravity & (GravityBits::Left | GravityBits::Right)) != (GravityBits::Left | GravityBits::Right))
            s.maxWidth = h;
        s.prefHeight = w;
        s.minHeight = squeezable ? 0 : w;
    }
    const bool horizontal = text.textDirection == TextDirectionValue::Horizontal;
    // Keeps each maximum from ending up below the measured size on its axis.
    if (s.maxWidth < (horizontal ? w : h)) s.maxWidth = s.prefWidth;
    if (s.maxHeight < (horizontal ? h : w)) s.maxHeight = s.prefHeight;
    return s;
}

// Without a parent the label's own padding rect is used. The result may start outside the label:
// with the parent's padding at x 10 and the label at x 30, x is -20.
jx::RectT<int32_t> QZLabel::alignmentRect(const jx::RectT<int32_t>& padding) const {
    if (!alignToParent || !getParent()) return padding;
    const jx::RectT<int32_t> p = getParent()->getPaddingRect();
    // From the parent's content coordinates into the label's.
    return {p.x - rect.x, p.y - rect.y, p.w, p.h};
}

void QZLabel::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>&) {
    // Ligatures that arrived since the last layout can change the width: measured again in the next one.
    if (text.ligaturesArrived()) invalidate(3, true);
    ensureFont();
    // An alignment of 0 means none was set, so the default applies. The choice is kept in a field
    // because hitTest gets no paint properties.
    paintAlign = props.textAlign != 0 ? props.textAlign : defaultAlign;
    const jx::RectT<int32_t> r = getPaddingRect();
    const jx::RectT<int32_t> a = alignmentRect(r);
    const int32_t snapping = text.snapping;
    // Shadows are painted with this empty decoration, so an underline casts none.
    const TextDecoration none{};
    const TextShadowProps& shadow = props.textShadow;
    const float s = getScaleFactor();
    // The further layers first, the last one lowest, in CSS pixels.
    for (int i = int(shadow.moreCount) - 1; i >= 0 && shadow.more; --i) {
        const css::ShadowLayer& layer = shadow.more[i];
        if (!hasAlpha(layer.color) || (layer.x == 0 && layer.y == 0)) continue;
        // Rounds halves away from zero: an offset of 3 at a scale of 1.5 is 4.5 and becomes 5, and
        // -3 becomes -5.
        const int32_t dx = int32_t(std::lround(float(layer.x) * s)),
                      dy = int32_t(std::lround(float(layer.y) * s));
        // Both rects shift by the same amount, so the text keeps its place relative to them.
        text.paint(*list, moved(r, dx, dy), moved(a, dx, dy), layer.color, none, paintAlign, snapping);
    }
    // The first shadow is painted after the further layers and therefore lies above them. Its
    // offsets are used as given, without the scaling done in the loop.
    if (shadow.set && hasAlpha(shadow.color) && (shadow.x != 0 || shadow.y != 0))
        text.paint(*list, moved(r, shadow.x, shadow.y), moved(a, shadow.x, shadow.y), shadow.color, none,
                   paintAlign, snapping);
    text.paint(*list, r, a, props.textColor, props.textDecoration, paintAlign, snapping);
}

// Narrows only a WidgetAndChildren result from the base class; other codes pass through. The test
// looks along the run and not across it, and the far end is excluded: an origin at x 10 with width
// 50 is hit from 10 to 59.
int32_t QZLabel::hitTest(jx::Vec2T<int32_t> point, bool flag) {
    const int32_t base = QZWidget::hitTest(point, flag);
    if (!hitOnlyText || base != HitCode::WidgetAndChildren) return base;
    ensureFont();
    text.measure();
    const jx::RectT<int32_t> r = getPaddingRect();
    const jx::Vec2T<int32_t> origin = text.textOrigin(r, alignmentRect(r), paintAlign);
    if (text.textDirection == TextDirectionValue::Horizontal)
        return origin.x <= point.x && point.x < origin.x + text.width() ? HitCode::WidgetAndChildren
                                                                        : HitCode::ChildrenOnly;
    // A vertical run covers its measured width along y, from its top.
    const int32_t top = text.textDirection == TextDirectionValue::Up ? origin.y - text.width() : origin.y;
    // Upward text has its origin at the lower end: with origin.y 100 and a width of 60 it covers
    // 40 to 99.
    return top <= point.y && point.y < top + text.width() ? HitCode::WidgetAndChildren
                                                          : HitCode::ChildrenOnly;
}

// A tooltip found by the base class wins over the overflow text. Nothing is measured here, so the
// width is the one the text already holds. With a null out this part only reports whether the text
// is cut.
bool QZLabel::getTooltip(TooltipInfo* out) const {
    if (QZWidget::getTooltip(out)) return true;
    if (!overflowTooltip || text.width() <= getPaddingRect().w) return false;
    if (out) out->text = text.getText();
    return true;
}

} // namespace qz
