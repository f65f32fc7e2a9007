// The one-line text record: transform, measuring, alignment, elision and decorations.
#include "qz/widgets/LabelText.h"

#include "qz/core/ToolkitContext.h"
#include "qz/css/ValueHandles.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/Face.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"
#include "qz/text/TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <string>

namespace qz {

namespace {

constexpr std::string_view kEllipsis = "...";
// Shaping modes of the text-draw parameters, and the face's ligature state once its table is built.
constexpr uint8_t kNoLigatures = 0;
// Shaping mode and ligature state are separate scales that merely share the number 2.
constexpr uint8_t kWithLigatures = 2;
constexpr uint8_t kLigaturesReady = 2;
// Left-aligned, the line box's top at the given y.
constexpr uint32_t kTextFlags = TextDrawParams::kAlignLeft | TextDrawParams::kLineBoxTop;

// A plain range test ignores the locale, and bytes from 0x80 up fail it whether char is signed or
// not.
bool isAsciiLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool isAsciiUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool isWordBreak(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t roundToPixel(float v) {
    return int32_t(std::lround(v));
}

// Glyphs [first, end) of a laid-out run, keeping their pen positions.
void copyGlyphs(const GlyphVector& from, uint32_t first, uint32_t end, GlyphVector& to) {
    // The count is unsigned, so first must not exceed end.
    to.reserve(end - first);
    for (uint32_t i = first; i < end; ++i)
        to.push(from[i].x, from[i].glyph);
}

} // namespace

void applyTextTransformInPlace(char* bytes, size_t size, uint8_t keyword) {
    // Only ASCII letters change: bytes of multi-byte characters are never touched.
    bool wordStart = true;
    for (char& c : std::span<char>(bytes, size)) {
        if (keyword == TextTransformKeyword::Uppercase && isAsciiLower(c)) c = char(c - 'a' + 'A');
        if (keyword == TextTransformKeyword::Lowercase && isAsciiUpper(c)) c = char(c - 'A' + 'a');
        if (keyword == TextTransformKeyword::Capitalize) {
            if (wordStart && isAsciiLower(c)) c = char(c - 'a' + 'A');
            // Any character that is not a break ends the word start, so "2nd day-trip" becomes
            // "2nd Day-trip": neither the n after the digit nor the t after the hyphen changes.
            wordStart = isWordBreak(c);
        }
    }
}

jx::ImmutableString applyTextTransform(const jx::ImmutableString& text, uint8_t keyword) {
    if (!isTextTransform(keyword)) return text;
    std::string out(text.view());
    applyTextTransformInPlace(out.data(), out.size(), keyword);
    return jx::ImmutableString(out.data(), out.size());
}

// Gives back the one font reference the record holds, taken in setFont.
LabelText::~LabelText() {
    Font::release(font);
}

bool LabelText::setText(const jx::ImmutableString& text) {
    if (text == source) return false;
    dropCache();
    source = text;
    // Stays empty without a transform, and displayedText then falls back to the source, so plain
    // text is not stored twice.
    transformed =
        transform && !source.empty() ? applyTextTransform(source, transform) : jx::ImmutableString();
    return true;
}

bool LabelText::setTransform(uint8_t keyword) {
    if (keyword == transform) return false;
    transform = keyword;
    transformed =
        transform && !source.empty() ? applyTextTransform(source, transform) : jx::ImmutableString();
    dropCache();
    return true;
}

bool LabelText::setFont(FontDescription description) {
    FontRegistry* registry = fontRegistry();
    if (!registry) return false;
    Font* next = registry->getFont(description, FontRegistry::kCreate | FontRegistry::kFallBackToDefault |
                                                    FontRegistry::kDummyLastResort);
    // The lookup returned another reference to the font already held; it is given back, and the
    // measured size stays valid.
    if (next == font) {
        Font::release(next);
        return false;
    }
    dropCache();
    Font::release(font);
    font = next;
    // The new font may have another face, whose ligature table this record has not been measured
    // with yet.
    sawLigatures = 0;
    requestLigaturesIfWanted();
    return true;
}

void LabelText::setLigatureMode(uint8_t mode) {
    if (mode == ligatureMode) return;
    ligatureMode = mode;
    dropCache();
    requestLigaturesIfWanted();
}

uint8_t LabelText::effectiveLigatureMode() const {
    // A nonzero mode set on the record wins over the feature settings; these count only if their
    // handle resolves to at least one entry.
    if (ligatureMode != kNoLigatures || featureHandle == 0) return ligatureMode;
    uint8_t count = 0;
    return css::lookupValueHandle(featureHandle, count) && count > 0 ? kWithLigatures : ligatureMode;
}

bool LabelText::setFeatureHandle(uint16_t handle) {
    if (handle == featureHandle) return false;
    featureHandle = handle;
    dropCache();
    requestLigaturesIfWanted();
    return true;
}

// Called after each change of font, mode or feature handle, so the setters may come in any order:
// the request goes out once both a face and the wish for ligatures are there.
void LabelText::requestLigaturesIfWanted() const {
    if (font && font->face && effectiveLigatureMode() == kWithLigatures) font->face->requestLigatures();
}

bool LabelText::ligaturesArrived() const {
    return !sawLigatures && font && font->face && font->face->ligatureState == kLigaturesReady &&
           effectiveLigatureMode() == kWithLigatures;
}

// The view points into the record's own strings, so don't keep it across setText or setTransform.
// With start-at-newline on, "a\nb" shows "b", and text without a line feed shows whole.
std::string_view LabelText::displayedText() const {
    std::string_view text =
        (transform && !source.empty() && !transformed.empty()) ? transformed.view() : source.view();
    if (!font) return text;
    if (startAtNewline) {
        const size_t lf = text.find('\n');
        if (lf != std::string_view::npos) text.remove_prefix(lf + 1);
    }
    return text;
}

// Measuring and painting both fill their parameters here; if they differed, the cached width would
// not match the drawn run.
void LabelText::fillParams(TextDrawParams& params) const {
    params.pixelSnapping = uint32_t(snapping);
    params.shaping = effectiveLigatureMode();
    params.letterSpacing = letterSpacing;
    params.wordSpacing = wordSpacing;
}

void LabelText::measure() {
    // The table arrives once: the text is measured again with it.
    if (ligaturesArrived()) {
        sawLigatures = 1;
        dropCache();
    }
    // Height 0 marks a dropped cache, so empty text still counts as measured through its font
    // height. The public fields read below (spacing, line height, vertical fit, start-at-newline)
    // don't drop the cache themselves: whoever changes one must call dropCache.
    if (measuredHeight != 0) return;
    if (!font) {
        measuredWidth = measuredHeight = 0;
        return;
    }
    TextDrawParams params(font, 0xFF000000u, kTextFlags);
    fillParams(params);
    measuredWidth = int32_t(std::ceil(measureText(params, displayedText())));
    float box = font->lineHeight;
    if (vertFit == TextVertFitValue::DescentAscent) box = font->ascent - font->descent;
    if (vertFit == TextVertFitValue::BaselineAscent) box = font->ascent;
    measuredHeight = lineHeight > 0.0f ? roundToPixel(lineHeight * box) : roundToPixel(box);
    // Half the difference between the glyph box and the line height, which textOrigin subtracts to
    // centre the box in its line. A 16 pixel box with factor 1.5 measures 24 and gives -4, so the
    // text starts 4 pixels lower.
    verticalOffset = (roundToPixel(box) - measuredHeight) / 2;
}

jx::Vec2T<int32_t> LabelText::textOrigin(const jx::RectT<int32_t>& r, const jx::RectT<int32_t>& a,
                                         int32_t defaultAlign) const {
    int32_t align = textAlign != TextAlignValue::Undefined ? textAlign : defaultAlign;
    if (align == TextAlignValue::Undefined) align = TextAlignValue::Center;
    const bool horizontal = textDirection == TextDirectionValue::Horizontal;
    // Text elided at its start keeps its end visible, so it is held to the right edge whatever
    // alignment was set.
    if (ellipsisMode == 1 && horizontal) align = TextAlignValue::Right;
    const int32_t w = measuredWidth, h = measuredHeight;
    // Along the run: aligned in `a`, kept inside `r` with its start winning.
    auto along = [&](int32_t aStart, int32_t aLength, int32_t rStart, int32_t rLength) {
        int32_t p = aStart;
        if (align == TextAlignValue::Right) p += aLength - w;
        if (align == TextAlignValue::Center) p += (aLength - w) / 2;
        // With r from 0 to 100, a starting at 40 with length 80, and a run of 50, centring gives
        // 55 and the end of r pulls it back to 50. A run of 120 would end up at -20, so the start
        // of r wins and it begins at 0.
        return std::max(std::min(p, rStart + rLength - w), rStart);
    };
    if (horizontal) return {along(a.x, a.w, r.x, r.w), (r.h - h) / 2 + r.y - verticalOffset};
    int32_t y = along(a.y, a.h, r.y, r.h);
    // Upward text begins at its lower end, so the origin moves down by the run's length.
    if (textDirection == TextDirectionValue::Up) y += w;
    return {(r.w - h) / 2 + r.x, y};
}

void LabelText::drawDirected(DrawList& list, const TextDrawParams& params, jx::Vec2T<int32_t> at,
                             std::string_view text) const {
    if (textDirection == TextDirectionValue::Horizontal) {
        drawText(list, params, float(at.x), float(at.y), text);
        return;
    }
    const bool up = textDirection == TextDirectionValue::Up;
    // Turned downward, the line's height extends to the left of the pivot, so the pivot moves
    // right by one line height to keep the text right of at.x.
    const float x = float(at.x) + (up ? 0.0f : font->lineHeight);
    list.save();
    list.translate(x, float(at.y));
    list.rotate(up ? -std::numbers::pi_v<float> / 2 : std::numbers::pi_v<float> / 2);
    drawText(list, params, 0.0f, 0.0f, text);
    list.restore();
}

void LabelText::paint(DrawList& list, const jx::RectT<int32_t>& r, const jx::RectT<int32_t>& a,
                      uint32_t color, const TextDecoration& decoration, int32_t defaultAlign,
                      int32_t snappingMode) {
    if (!font) return;
    // Snapping changes the glyph advances and with them the width, so the cache has to go before
    // measure() runs.
    if (snappingMode != snapping) {
        snapping = snappingMode;
        dropCache();
    }
    measure();
    TextDrawParams params(font, color, kTextFlags);
    fillParams(params);
    params.setBounds(r);
    const std::string_view text = displayedText();
    const jx::Vec2T<int32_t> origin = textOrigin(r, a, defaultAlign);
    const bool horizontal = textDirection == TextDirectionValue::Horizontal;
    const int32_t available = horizontal ? r.w : r.h;
    if (measuredWidth <= available) {
        drawDirected(list, params, origin, text);
        drawDecorations(list, origin, available, color, decoration);
        return;
    }
    const float e = measureText(params, kEllipsis);
    // Every glyph's position, not only those inside the clip.
    TextDrawParams unclipped = params;
    unclipped.flags |= TextDrawParams::kNoClip;
    GlyphVector run;
    layoutText(run, unclipped, 0.0f, text);
    const float total = run.endX;
    // Room left for text beside the ellipsis, 0 when the ellipsis alone is too wide; in that case
    // ellipsisFits is false and no dots are drawn either.
    const float space = std::max(float(available) - e, 0.0f);
    const uint32_t count = run.size();
    const int32_t limit = horizontal ? r.w : r.h;
    const bool ellipsisFits = e <= float(limit);
    if (ellipsisMode == 1 && horizontal) {
        uint32_t k = 0;
        // Drops glyphs from the front until the rest fits. With pens at 0, 10, 20, 30, total 40,
        // ellipsis 12 and 35 available, space is 23 and k stops at 2: the tail of 20 starts at 15
        // and the ellipsis at 3.
        while (k < count && total - run[k].x > space)
            ++k;
        const float tail = k < count ? total - run[k].x : 0.0f;
        const float right = float(r.x + r.w);
        if (ellipsisFits) drawText(list, params, right - tail - e, float(origin.y), kEllipsis);
        if (k < count) {
            GlyphVector kept;
            copyGlyphs(run, k, count, kept);
            // The copied glyphs keep their old pen positions, so subtracting run[k].x brings the
            // first kept one to the start of the tail.
            drawGlyphRun(list, right - tail - run[k].x, float(origin.y), params, kept);
        }
    } else {
        uint32_t n = 0;
        // A glyph ends where the next one starts, the last one at total. With the same numbers the
        // ends 10 and 20 fit into 23 and 30 does not, so n is 2 and the ellipsis follows at 20.
        while (n < count && (n + 1 < count ? run[n + 1].x : total) <= space)
            ++n;
        const float head = n == 0 ? 0.0f : n < count ? run[n].x : total;
        if (horizontal) {
            if (n > 0) {
                GlyphVector kept;
                copyGlyphs(run, 0, n, kept);
                drawGlyphRun(list, float(origin.x), float(origin.y), params, kept);
            }
            if (ellipsisFits) drawText(list, params, float(origin.x) + head, float(origin.y), kEllipsis);
        } else if (textDirection == TextDirectionValue::Down) {
            drawDirected(list, params, origin, text);
            if (ellipsisFits) drawDirected(list, params, {origin.x, origin.y + int32_t(head)}, kEllipsis);
        } else {
            // For a run too long for r, textOrigin gives r.y plus the measured width. Taking the
            // width off again and adding r.h lands on the bottom edge, where upward text starts;
            // the ellipsis starts at r.y + e and so ends at the top edge.
            drawDirected(list, params, {origin.x, origin.y - measuredWidth + r.h}, text);
            if (ellipsisFits)
                drawDirected(list, params, {origin.x, origin.y - measuredWidth + int32_t(e)}, kEllipsis);
        }
    }
    drawDecorations(list, origin, available, color, decoration);
}

void LabelText::drawDecorations(DrawList& list, jx::Vec2T<int32_t> origin, int32_t available, uint32_t color,
                                const TextDecoration& decoration) const {
    const uint32_t lines = decoration.lines & 0xF;
    // Bit 0x1 draws nothing, so a value of 0 or 1 has no line to paint.
    if (lines <= 1) return;
    const float length = float(std::min(available, measuredWidth));
    const float fontHeight = font->lineHeight;
    // Without a set thickness it is a fourteenth of the font height but at least one pixel: height
    // 28 gives 2, height 10 gives 1.
    const float thickness =
        decoration.thickness > 0.0f ? decoration.thickness : std::max(fontHeight / 14.0f, 1.0f);
    // A decoration colour with zero alpha counts as unset and takes the text's colour.
    const uint32_t lineColor = (decoration.color >> 24) != 0 ? decoration.color : color;
    // The style sits above the four line bits: 0x22 means line bit 0x2 with style 2. Only
    // horizontal text passes it on; vertical lines are plain filled rectangles.
    const uint32_t style = (decoration.lines >> 4) & 0x7;
    struct Line {
        uint32_t bit;
        float at; // across the run, from the origin
    };
    const Line order[] = {{0x2, fontHeight}, {0x8, fontHeight / 2}, {0x4, 0.0f}};
    for (const Line& line : order) {
        if (!(lines & line.bit)) continue;
        if (textDirection == TextDirectionValue::Horizontal) {
            drawTextDecoration(
                list, {float(origin.x), float(origin.y) + line.at, length, thickness, lineColor, style});
        } else if (textDirection == TextDirectionValue::Up) {
            // Rotated up, the run's top edge faces left: the underline lies at the right.
            list.fillRect(float(origin.x) + (line.bit == 0x4   ? 0.0f
                                             : line.bit == 0x2 ? fontHeight
                                                               : fontHeight / 2),
                          float(origin.y) - length, thickness, length, lineColor);
        } else {
            // Turned down, the run's top edge faces right, so the offsets mirror those of upward
            // text: bit 0x4 lies at the font height and bit 0x2 at 0.
            list.fillRect(float(origin.x) + (line.bit == 0x4   ? fontHeight
                                             : line.bit == 0x2 ? 0.0f
                                                               : fontHeight / 2),
                          float(origin.y), thickness, length, lineColor);
        }
    }
}

} // namespace qz
