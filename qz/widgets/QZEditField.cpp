// The edit field's text, its Changed report, and the rows of a wrapping field.
#include "qz/widgets/QZEditField.h"

#include "qz/core/PaintProps.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextLayout.h"
#include "qz/text/TextMeasure.h"
#include "qz/widgets/ChangedEvent.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace qz {

namespace {

constexpr int32_t kRowBatch = 32;

// Calls `row` for each row of the text broken at `width` (no limit when not positive); rows end at line
// breaks too.
template <typename F>
void forEachRow(const TextDrawParams& params, std::string_view text, float width, F&& row) {
    const float limit = width > 0.0f ? width : 1e9f;
    TextRow rows[kRowBatch];
    while (!text.empty()) {
        const int32_t n = breakTextLines(params, text, limit, rows, kRowBatch);
        if (n <= 0) break;
        for (int32_t i = 0; i < n; ++i) row(rows[i]);
        const char* next = rows[n - 1].next;
        if (!next || next <= text.data()) break;
        text.remove_prefix(size_t(std::min<ptrdiff_t>(next - text.data(), ptrdiff_t(text.size()))));
    }
}

} // namespace

QZEditFieldCustom::~QZEditFieldCustom() { Font::release(font); }

void QZEditFieldCustom::setText(const jx::ImmutableString& value) {
    if (text.equals(value.view())) return;
    text = value;
    if (options & EditFieldOptions::AdaptToContent) invalidate(3, true);
    invalidatePaint();
}

void QZEditFieldCustom::edit(const jx::ImmutableString& value) {
    setText(value);
    sendChanged(this, false);
}

void QZEditFieldCustom::setOptions(uint32_t value) {
    if (value == options) return;
    options = value;
    invalidate(3, true);
}

void QZEditFieldCustom::onFontChanged() {
    Font::release(font);
    font = nullptr;
    invalidate(3, true);
}

Font* QZEditFieldCustom::ensureFont() {
    if (font) return font;
    FontRegistry* registry = fontRegistry();
    if (!registry) return nullptr;
    if (!(flags & WidgetFlags::FontResolved)) resolveFont();
    font = registry->getFont(resolvedFont,
                             FontRegistry::kCreate | FontRegistry::kFallBackToDefault | FontRegistry::kDummyLastResort);
    return font;
}

int32_t QZEditFieldCustom::getLineHeight() {
    Font* f = ensureFont();
    return f ? int32_t(std::lround(f->lineHeight)) : 0;
}

PreferredSize QZEditFieldCustom::getPreferredContentSize(uint32_t available) {
    Font* f = ensureFont();
    if (!f || text.view().empty()) return {};
    const TextDrawParams params(f);
    const int32_t limit = int16_t(available & 0xFFFF);
    const bool wraps = (options & EditFieldOptions::Multiline) && (options & EditFieldOptions::Wrap);
    const float width = wraps && limit > 0 && limit < kUnrestrictedSize ? float(limit) : 0.0f;
    float widest = 0.0f;
    int32_t rowCount = 0;
    forEachRow(params, text.view(), width, [&](const TextRow& row) {
        widest = std::max(widest, row.maxX);
        ++rowCount;
    });
    int32_t w = int32_t(std::ceil(widest));
    if (width > 0.0f && !(options & EditFieldOptions::TightWrap) && rowCount > 1) w = int32_t(width);
    const int32_t h = rowCount * getLineHeight();
    PreferredSize s;
    s.prefWidth = w;
    s.prefHeight = s.minHeight = h;
    s.dependency = wraps ? 2 : 0;
    return s;
}

void QZEditFieldCustom::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>&) {
    Font* f = ensureFont();
    if (!f || !list || text.view().empty()) return;
    const TextDrawParams params(f, props.textColor, TextDrawParams::kAlignLeft | TextDrawParams::kLineBoxTop);
    const jx::RectT<int32_t> r = getPaddingRect();
    const bool wraps = (options & EditFieldOptions::Multiline) && (options & EditFieldOptions::Wrap);
    const float lineHeight = float(getLineHeight());
    float y = float(r.y);
    forEachRow(params, text.view(), wraps ? float(r.w) : 0.0f, [&](const TextRow& row) {
        drawText(*list, params, float(r.x), y, std::string_view(row.start, size_t(row.end - row.start)));
        y += lineHeight;
    });
}

} // namespace qz
