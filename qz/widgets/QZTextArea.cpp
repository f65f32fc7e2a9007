// The text area's rows: broken at the padding width, then drawn aligned in the padding rectangle.
#include "qz/widgets/QZTextArea.h"

#include "qz/core/PaintProps.h"
#include "qz/core/ToolkitContext.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"
#include "qz/text/TextMeasure.h"

#include <algorithm>
#include <string_view>

namespace qz {

namespace {

// Wide enough that no row breaks: text without wrapping.
constexpr float kNoWrapWidth = 1.0e9f;

} // namespace

QZTextArea::~QZTextArea() {
    if (font) GlyphRunSource::release(font);
}

Font* QZTextArea::textFont() {
    if (!font) font = toolkitContext()->fonts.getFont(resolvedFont, FontRegistry::kFallBackToDefault | FontRegistry::kCreate);
    return font;
}

void QZTextArea::onFontChanged() {
    QZWidget::onFontChanged();
    if (font) GlyphRunSource::release(font);
    font = nullptr;
    layoutPending = true;
    invalidatePaint();
}

void QZTextArea::setText(const jx::ImmutableString& t) {
    if (t.view() == text.view()) return;
    text = t;
    layoutPending = true;
    invalidate(1, false);
    invalidatePaint();
}

void QZTextArea::setTextAlign(int32_t align) {
    textAlign = align;
    invalidatePaint();
}

void QZTextArea::setMultiline(bool on) {
    multiline = on;
    layoutPending = true;
}

void QZTextArea::setWrap(bool on) {
    wrap = on;
    layoutPending = true;
}

void QZTextArea::setVerticalAlign(int32_t align) {
    verticalAlign = align;
    invalidatePaint();
}

void QZTextArea::layoutText() {
    const jx::RectT<int32_t> r = getPaddingRect();
    if (!layoutPending && laidOutWidth == r.w) return;
    layoutPending = false;
    laidOutWidth = r.w;
    rows.clear();
    Font* f = textFont();
    rowHeight = lineBoxHeight(f, 1.0f);
    const std::string_view all = text.view();
    if (!f || all.empty()) return;
    TextDrawParams params(f, 0, TextDrawParams::kLineBoxTop);
    // One row per line without multi-line; each line broken at the width with wrapping.
    const float width = wrap && multiline ? std::max(1.0f, float(r.w)) : kNoWrapWidth;
    std::string_view rest = multiline ? all : all.substr(0, std::min(all.size(), all.find('\n')));
    while (!rest.empty()) {
        TextRow found[16];
        const int32_t n = breakTextLines(params, rest, width, found, 16);
        if (n <= 0) break;
        for (int32_t i = 0; i < n; ++i)
            rows.push_back({uint32_t(found[i].start - all.data()), uint32_t(found[i].end - all.data())});
        const char* next = found[n - 1].next;
        if (!next || next <= rest.data() || next >= rest.data() + rest.size()) break;
        rest = rest.substr(size_t(next - rest.data()));
    }
}

void QZTextArea::onLayout(const LayoutArea& area, bool force, bool transformed) {
    QZWidget::onLayout(area, force, transformed);
    layoutText();
}

void QZTextArea::onResized(int32_t oldWidth, int32_t oldHeight) {
    QZWidget::onResized(oldWidth, oldHeight);
    layoutPending = true;
}

bool QZTextArea::onEvent(const WidgetEvent& event) { return QZWidget::onEvent(event); }

void QZTextArea::onInflate(InflateContext& context) { QZWidget::onInflate(context); }

void QZTextArea::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) {
    QZWidget::onPaint(list, props, clip);
    layoutText();
    Font* f = textFont();
    if (!f || rows.empty()) return;
    const jx::RectT<int32_t> r = getPaddingRect();
    const float block = rowHeight * float(rows.size());
    float y = float(r.y);
    if (verticalAlign == TextAreaVerticalAlign::Centre) y += (float(r.h) - block) / 2.0f;
    else if (verticalAlign == TextAreaVerticalAlign::Bottom) y += float(r.h) - block;
    uint32_t flags = TextDrawParams::kLineBoxTop;
    float x = float(r.x);
    if (textAlign == 2) {
        flags |= TextDrawParams::kAlignCenter;
        x += float(r.w) / 2.0f;
    } else if (textAlign == 3) {
        flags |= TextDrawParams::kAlignRight;
        x += float(r.w);
    } else {
        flags |= TextDrawParams::kAlignLeft;
    }
    const TextDrawParams params(f, props.textColor, flags);
    const std::string_view all = text.view();
    for (const Row& row : rows) {
        drawText(*list, params, x, y, all.substr(row.start, row.end - row.start));
        y += rowHeight;
    }
}

} // namespace qz
