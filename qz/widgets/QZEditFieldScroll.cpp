// The edit field's scroll state, scroll bars, inner layout, preferred sizes, auto-scroll while selecting,
// and the scroll root that paints the text, the placeholder and the overflow fades.
#include "qz/base/ThreadState.h"
#include "qz/core/PaintProps.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetScrolling.h"
#include "qz/core/qz_scroll_fade.h"
#include "qz/css/ComputedStyle.h"
#include "qz/css/StyleContext.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/QZEditField.h"
#include "qz/widgets/TextSelectArea.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// Sides from this value up count as unbounded. Sizes travel as two 16-bit halves read back as
// int16_t, so it must not exceed 32767.
constexpr int32_t kUnlimited = 30000;
// Reported as the maximum size when the scroll root sets no limit of its own.
constexpr int32_t kUnboundedMax = 10000;

// Brings a side into the range that can be packed: -5 becomes 0, and 40000 becomes 30000, which
// then counts as unlimited.
int32_t clampSide(int32_t v) {
    return std::clamp(v, 0, kUnlimited);
}

// The style's "placeholder-color" when set, else the text colour faded by the second opacity.
uint32_t placeholderColor(const QZWidget* field, uint32_t textColor) {
    const css::ComputedStyle* style = field->getCurrentStyleEntry();
    // The top byte is alpha, and zero alpha means "not set", so a fully transparent placeholder
    // colour also falls through to the faded text colour.
    if (style && (style->placeholderColor >> 24)) return style->placeholderColor;
    const float opacity = style ? field->getComputedTextStyle().secondOpacity : 0.3f;
    // Only alpha is scaled. With no style, 0xC8202020 gives 200 * 0.3 = 60 and so 0x3C202020; the
    // clamp covers opacities outside 0 to 1.
    const long alpha = std::clamp(std::lround(float(textColor >> 24) * opacity), 0l, 255l);
    return (textColor & 0x00ffffffu) | uint32_t(alpha) << 24;
}

} // namespace

// ---- Scroll position ----

void QZEditFieldCustom::setScrollPosition(int64_t x, int64_t y, bool clamp) {
    applyScrollPosition({x, y}, clamp, false);
}

// Works out the scroll limits from the content and the visible size, then brings the scroll state,
// both bars and the engine to the same position.
void QZEditFieldCustom::applyScrollPosition(jx::Vec2T<int64_t> position, bool clamp, bool force) {
    // Calls that arrive while the bars are being updated below are dropped, so a bar change cannot
    // start a second pass.
    if (scrollUpdateDepth > 0) return;
    applyFont();
    // The gutter does not show scrolled text. With a root 300 wide, a gutter of 40 and content of
    // 500, 260 is visible and maxX is 240.
    const int64_t visibleW = scrollRoot.getRect().w - engine.getGutterWidth();
    const int64_t visibleH = scrollRoot.getRect().h;
    const jx::Vec2T<int32_t> content = engine.getContentSize();
    const int64_t maxX = std::max<int64_t>(content.x - visibleW, 0);
    const int64_t maxY = std::max<int64_t>(content.y - visibleH, 0);
    int64_t x = position.x, y = position.y;
    if (clamp) {
        x = std::clamp<int64_t>(x, 0, maxX);
        y = std::clamp<int64_t>(y, 0, maxY);
    }
    // The limits and the engine's copy are compared too, so a changed content size still updates
    // the bars when the position stays the same.
    if (!force && x == scroll.x && y == scroll.y && maxX == scroll.maxX && maxY == scroll.maxY &&
        engine.scrollX == x && engine.scrollY == y)
        return;
    ++scrollUpdateDepth;
    scroll.x = x;
    scroll.y = y;
    scroll.maxX = maxX;
    scroll.maxY = maxY;
    // Without clamping, x may lie outside the content, but the bar gets a clamped value and a
    // shorter page. With content 500 and 260 visible, x = -20 gives value 0 and page 240.
    const int64_t cx = std::clamp<int64_t>(x, 0, content.x);
    hbar.setLimits(0.0, double(maxX), double(std::min<int64_t>(x + visibleW, content.x) - cx));
    hbar.setValueDouble(double(cx));
    const int64_t cy = std::clamp<int64_t>(y, 0, content.y);
    vbar.setLimits(0.0, double(maxY), double(std::min<int64_t>(y + visibleH, content.y) - cy));
    vbar.setValueDouble(double(cy));
    engine.scrollX = int32_t(x);
    engine.scrollY = int32_t(y);
    --scrollUpdateDepth;
    invalidatePaint();
    scrollRoot.invalidatePaint();
    if (getFocusedWidget() == this && isCaretInView()) startCaretBlink();
}

// Padding is added to bring the caret into scroll coordinates. A caret lying just before the edge
// still counts: with scroll.x 100 and a caret 2 wide, x = 98 passes and 97 does not.
bool QZEditFieldCustom::isCaretInView() const {
    if (engine.isReadOnly()) return false;
    const jx::RectT<int> c = engine.getCaretRect();
    const int64_t x = c.x + engine.paddingLeft, y = c.y + engine.paddingTop;
    const int64_t visibleW = scrollRoot.getRect().w - engine.getGutterWidth();
    return scroll.x - c.w <= x && x <= scroll.x + visibleW && scroll.y - c.h <= y &&
           y <= scroll.y + scrollRoot.getRect().h;
}

// Visibility 2 is the state in which the layout and size code gives a bar no room, so the inner
// layout is placed again right after the change.
void QZEditFieldCustom::updateScrollbarVisibility(bool multiline) {
    const bool gone = hideScrollbar || !multiline || isAdaptToContent();
    vbar.setVisibility(gone ? 2 : 0);
    placeInnerLayout(true);
}

void QZEditFieldCustom::placeInnerLayout(bool lessBars) {
    jx::RectT<int32_t> r = getPaddingRect();
    if (lessBars) {
        if (vbar.getVisibility() != 2) r.w -= vbar.getRect().w;
        if (hbar.getVisibility() != 2) r.h -= hbar.getRect().h;
    }
    // A field narrower than its bar would give a negative side: 10 minus 16 becomes 0.
    r.w = std::max(r.w, 0);
    r.h = std::max(r.h, 0);
    innerLayout.setOuterRect(r);
}

void QZEditFieldCustom::onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) {
    QZWidget::onPaddingRectChanged(oldPaddingRect);
    // The inner layout is already placed at the padding rect, so padding kept in the engine would
    // count twice.
    engine.paddingLeft = engine.paddingTop = engine.paddingRight = engine.paddingBottom = 0;
    invalidateScrollRoot();
    placeInnerLayout(false);
}

// The order matters: the inner layout must be placed and laid out before the scroll root's rect is
// final, the engine takes its view size from that rect, and the old position is then clamped to
// the new limits.
void QZEditFieldCustom::onResized(int32_t oldWidth, int32_t oldHeight) {
    QZWidget::onResized(oldWidth, oldHeight);
    applyFont();
    placeInnerLayout(true);
    const jx::RectT<int32_t> inner = innerLayout.getRect();
    innerLayout.performLayout(packAvailable(clampSide(inner.w), clampSide(inner.h)));
    engine.setViewSize(scrollRoot.getRect().w, scrollRoot.getRect().h);
    applyScrollPosition({scroll.x, scroll.y}, true, false);
    emitCaretEvents(true);
}

// The bars are measured and placed first because placeInnerLayout subtracts their rects. onResized
// is called by hand, since a scale change need not change the field's size.
void QZEditFieldCustom::onScaleFactorChanged(float oldScale) {
    QZWidget::onScaleFactorChanged(oldScale);
    engine.setDpi(uint16_t(std::lround(getScaleFactor() * 96.0f)));
    const int32_t b = vbar.getSizeConstraints(packAvailable(kUnlimited, kUnlimited)).prefWidth;
    const int32_t e = hbar.getSizeConstraints(packAvailable(kUnlimited, kUnlimited)).prefHeight;
    const jx::RectT<int32_t> r = getRect();
    hbar.setOuterRect({0, r.h - e, r.w - b, e});
    vbar.setOuterRect({r.w - b, 0, b, r.h});
    onResized(r.w, r.h);
}

void QZEditFieldCustom::onLayout(const LayoutArea& area, bool force, bool transformed) {
    if (useSelectArea) joinInnermostArea();
    QZWidget::onLayout(area, force, transformed);
    // While a selection drag holds the capture, each layout asks for another, so scrolling goes on
    // even if the pointer rests.
    if (getCapturedWidget() == this && engine.dragMode != StyleEdit::DragMode::None && !selectAllHold) {
        autoScrollWhileDragging();
        QZWidget::invalidate(1, true);
    }
}

void QZEditFieldCustom::autoScrollWhileDragging() {
    QZWidget* scrollable = nullptr;
    // The search starts at the field itself, so its own scrolling is preferred to that of an outer
    // widget.
    for (QZWidget* w = this; w; w = w->getParent()) {
        const ScrollInfo info = w->getScrollInfo();
        if (info.canScrollX() || info.canScrollY()) {
            scrollable = w->getScrollOwner();
            break;
        }
    }
    if (!scrollable) return;
    const UIContext* context = currentUIContext();
    if (!context) return;
    jx::Vec2T<int32_t> p = scrollable->convertFromRoot(context->pointerRootPosition);
    // Adding the child offset turns a content position into one within the visible box: 350 with
    // an offset of -100 gives 250, which can be compared with the range from 0 to the width.
    const jx::Vec2T<int32_t> offset = scrollable->getChildOffset();
    p.x += offset.x;
    p.y += offset.y;
    const int32_t dpi = int32_t(std::lround(getScaleFactor() * 96.0f));
    const int32_t sx = autoScrollSpeed(p.x, 0, scrollable->getRect().w, dpi);
    const int32_t sy = autoScrollSpeed(p.y, 0, scrollable->getRect().h, dpi);
    if (sx == 0 && sy == 0) return;
    scrollIntoViewChain(this, {sx, sy});
    QZWidget::invalidate(1, true);
    // Converted only after scrolling. The text has moved under a still pointer, so the engine gets
    // the new position and extends the selection to it.
    const jx::Vec2T<int32_t> local = convertFromRoot(context->pointerRootPosition);
    engine.onMouseMove(toView(local.x, local.y));
}

// ---- Preferred sizes ----

PreferredSize QZEditFieldCustom::getPreferredContentSize(uint32_t available) {
    const jx::RectT<int32_t> pad = getPaddingRect();
    int32_t aw = int16_t(available & 0xFFFF), ah = int16_t(available >> 16);
    const int32_t padW = getRect().w - pad.w, padH = getRect().h - pad.h;
    // An unlimited side must stay unlimited; taking 10 off 30000 would turn it into a real bound
    // of 29990.
    if (aw < kUnlimited) aw = std::max(aw - padW, 0);
    if (ah < kUnlimited) ah = std::max(ah - padH, 0);
    PreferredSize s = innerLayout.getSizeConstraints(packAvailable(aw, ah));
    if (vbar.getVisibility() != 2) {
        const PreferredSize b = vbar.getSizeConstraints(packAvailable(kUnlimited, kUnlimited));
        s.prefWidth += b.prefWidth;
        s.minWidth += b.minWidth;
        s.maxWidth += b.maxWidth;
    }
    if (hbar.getVisibility() != 2) {
        const PreferredSize b = hbar.getSizeConstraints(packAvailable(kUnlimited, kUnlimited));
        s.prefHeight += b.prefHeight;
        s.minHeight += b.minHeight;
        s.maxHeight += b.maxHeight;
    }
    return s;
}

// The field is the grandparent, reached through the inner layout. The result is null while the
// root is detached or sits under another class, so callers check it.
QZEditFieldCustom* QZEditFieldScrollRoot::field() const {
    QZWidget* layout = getParent();
    return layout ? typedCast<QZEditFieldCustom>(layout->getParent()) : nullptr;
}

PreferredSize QZEditFieldScrollRoot::getPreferredContentSize(uint32_t available) {
    PreferredSize s;
    s.maxWidth = s.maxHeight = kUnboundedMax;
    QZEditFieldCustom* f = field();
    if (!f) return s;
    StyleEdit& e = f->engine;
    f->applyFont();
    const int32_t r = e.firstBlock() && e.getFont() ? e.getLineHeight(e.getFont()) : 0;
    const int32_t pl = e.paddingLeft, pt = e.paddingTop, pr = e.paddingRight, pb = e.paddingBottom;
    const int32_t g = e.getGutterWidth();
    const int32_t aw = int16_t(available & 0xFFFF);
    if (f->isAdaptToContent()) {
        const bool wrap = f->isWrap();
        // Wrapped height depends on the width, so the engine is measured at a trial width and
        // these values are put back afterwards. Without that, measuring would change the live
        // view.
        const int32_t oldWidth = e.getViewWidth(), oldHeight = e.getViewHeight();
        if (wrap) {
            e.setViewSize(aw >= kUnlimited ? f->virtualWidth : aw, oldHeight);
            s.dependency = 2;
        }
        jx::Vec2T<int32_t> c = e.getContentSize();
        if (wrap && aw < kUnlimited) {
            const int32_t fitted = std::min(c.x, aw);
            // When rows wrap and tight wrap is off, the full available width is taken: with 200
            // available and content 150 wide the result is 200, otherwise 150. The flags are read
            // while the trial width is still set.
            c.x = !f->tightWrap && (e.getFlags() & StyleEdit::Flags::MultiRowBlocks) ? aw : fitted;
        }
        if (wrap) e.setViewSize(oldWidth, oldHeight);
        // Equal minimum, preferred and maximum fix the height to the content, with at least one
        // row, so an empty field does not collapse.
        s.minHeight = s.prefHeight = s.maxHeight = std::max(c.y, r + pt + pb);
        s.minWidth = 1;
        s.prefWidth = std::max(1, c.x) + g;
        s.maxWidth = g + kUnboundedMax;
        return s;
    }
    s.minHeight = s.prefHeight = r + pt + pb;
    int32_t prefW = 0;
    // With a row height of 20 and padding of 4 on each side, a multiline field prefers 208 by 108
    // plus the gutter, while a single line is fixed at 28 high.
    if (e.isMultiline()) {
        prefW = pl + pr + 10 * r;
        s.prefHeight = pt + pb + 5 * r;
    } else {
        s.maxHeight = r + pt + pb;
    }
    s.minWidth = pl + pr;
    s.prefWidth = std::max(pl + pr, prefW) + g;
    s.maxWidth = g + kUnboundedMax;
    return s;
}

// ---- Scroll root ----

jx::Vec2T<int32_t> QZEditFieldScrollRoot::getChildOffset() const {
    const QZEditFieldCustom* f = field();
    if (!f) return {0, 0};
    return {int32_t(-f->scroll.x), int32_t(-f->scroll.y)};
}

int32_t QZEditFieldScrollRoot::hitTest(jx::Vec2T<int32_t> point, bool flag) {
    (void)flag;
    // Only child widgets count as hits; over plain text the result is 0.
    return findChildAt(point, false, nullptr) ? 1 : 0;
}

void QZEditFieldScrollRoot::paintChildrenOffset(DrawList* list, const PaintProps& props,
                                                const jx::RectT<int32_t>& clip, QZWidget* first) {
    if (getChildCount() == 0) return;
    list->save();
    // Children move with the scroll offset, so without this clip they could paint outside the
    // root.
    list->intersectClipI(getPaddingRect());
    QZWidget::paintChildrenOffset(list, props, clip, first);
    list->restore();
}

void QZEditFieldScrollRoot::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) {
    QZEditFieldCustom* f = field();
    if (!f || !list) return;
    StyleEdit& e = f->engine;
    f->applyFont();
    // Colours are copied once, and only when a style entry exists; until then each paint tries
    // again. Clearing the flag makes the next paint read them anew.
    if (!f->styleSettingsApplied && f->getCurrentStyleEntry()) {
        e.caretColor = f->getCurrentStyleEntry()->caretColor;
        e.selectionColor = f->getCSSVarColor("--edit-selection-bg", 0);
        f->styleSettingsApplied = true;
    }
    const jx::Vec2T<int32_t> content = e.getContentSize();
    const int32_t w = getRect().w, h = getRect().h;
    const bool clipped = w < content.x || h < content.y;
    if (clipped) {
        list->save();
        list->intersectClipI({0, 0, w, h});
    }
    const bool markers =
        e.getWhitespaceMode() != WhiteSpaceVisibility::None && !(e.whitespaceMarkerColor >> 24);
    // With no marker colour set, half the text's alpha is lent for this paint (255 gives 127). It
    // is reset to 0 afterwards so the next paint follows the text colour of that time.
    if (markers) {
        const uint32_t alpha = (props.textColor >> 24) / 2;
        e.whitespaceMarkerColor = (props.textColor & 0x00ffffffu) | alpha << 24;
    }
    e.paint(list, clip, f->resolvedFont, props.textColor);
    if (markers) e.whitespaceMarkerColor = 0;
    if (e.isEmpty() && !f->placeholder.getText().view().empty()) {
        const int32_t r = e.getFont() ? e.getLineHeight(e.getFont()) : 0;
        const jx::RectT<int32_t> area{e.paddingLeft, e.paddingTop, w - e.paddingLeft, r};
        f->placeholder.paintSimple(*list, area, placeholderColor(f, props.textColor), TextDecoration{}, 0, 0);
    }
    if (clipped) list->restore();
    // Drawn after the restore, so the fades lie over the text and the placeholder.
    if (f->overflowFadeout) {
        const ScrollFadeStyle style = getScrollFadeStyle(f);
        const int32_t g = e.getGutterWidth();
        // The gutter does not scroll sideways, so it gets a copy of the scroll state with the
        // horizontal range zeroed and shows only vertical fades.
        if (g > 0 && f->scroll.canScrollX()) {
            drawScrollFade(list, {g, 0, w - g, h}, f->scroll, style);
            ScrollInfo vertical = f->scroll;
            vertical.minX = vertical.maxX = vertical.x = 0;
            drawScrollFade(list, {0, 0, g, h}, vertical, style);
        } else {
            drawScrollFade(list, {0, 0, w, h}, f->scroll, style);
        }
    }
}

} // namespace qz
