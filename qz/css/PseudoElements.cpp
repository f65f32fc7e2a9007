// Pseudo-element layout, box and text.
#include "qz/css/PseudoElements.h"

#include "jx/Hash.h"
#include "qz/core/ToolkitContext.h"
#include "qz/css/BoxGeometry.h"
#include "qz/css/BoxPainting.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/ComputedStyle.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"
#include "qz/text/TextMeasure.h"

#include <algorithm>
#include <cmath>

namespace qz::css {

namespace {

// One slot of a direct-mapped cache: the key's low five bits pick the slot, and a newcomer
// overwrites what was there. The used flag keeps an unfilled slot from matching a key of 0.
struct MeasuredWidth {
    uint32_t key = 0;
    bool used = false;
    float width = 0;
};
MeasuredWidth widthCache[32];

// The looked-up id is kept with the registry version it was found under; once the registry reports
// another version, the next call looks the family up again.
struct IconFamily {
    int32_t version = -1;
    uint16_t id = FontDescription::kNoFamily;
} iconFamily;

uint16_t iconFamilyId(FontRegistry& registry) {
    if (iconFamily.version != registry.familyVersion()) {
        iconFamily.id = registry.findFamily(kIconFontFamily);
        iconFamily.version = registry.familyVersion();
    }
    return iconFamily.id;
}

// Hashes the family version, family, size, font word and text into one running key, so a change in
// any of them leads to a new measurement. A key of 71 uses slot 7 (71 & 31).
float measuredWidth(const TextDrawParams& params, const FontDescription& font, int32_t familyVersion,
                    std::string_view text) {
    uint32_t key = jx::kFnv1aOffsetBasis;
    auto mix = [&key](const void* bytes, size_t n) {
        key = jx::fnv1aBytes(static_cast<const char*>(bytes), n, key);
    };
    mix(&familyVersion, sizeof familyVersion);
    mix(&font.family, sizeof font.family);
    const uint32_t size = font.sizeQuarterPixels();
    mix(&size, sizeof size);
    mix(&font.word, sizeof font.word);
    key = jx::fnv1aBytes(text.data(), text.size(), key);
    MeasuredWidth& slot = widthCache[key & 31];
    if (slot.used && slot.key == key) return slot.width;
    slot = {key, true, measureText(params, text)};
    return slot.width;
}

bool positioned(const ComputedStyle& s) {
    return s.position == KwAbsolute || s.position == KwFixed;
}

// inset: top, left, right, bottom
float insetOf(const ComputedStyle& s, int side, float reference, float scale) {
    return resolveLength(s.inset[side], s.insetPercent[side], reference, scale);
}

} // namespace

// Writes one to four bytes without a terminator and returns their count; 0 means nothing was
// written. For example, 0x20AC becomes E2 82 AC and returns 3.
uint32_t encodeUtf8(uint32_t c, char out[4]) {
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    // Surrogates lie inside the three-byte range, so they have to be turned away before that
    // branch.
    if (c >= 0xD800 && c <= 0xDFFF) return 0;
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    if (c > 0x10FFFF) return 0;
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

// The pseudo-element's own colour wins, then the owner's if there is an owner and it sets one,
// then the colour passed in for painting.
uint32_t pseudoTextColor(const ComputedStyle& pseudo, const ComputedStyle* owner, uint32_t paintColor) {
    if (pseudo.colorSet) return pseudo.textColor;
    if (owner && owner->colorSet) return owner->textColor;
    return paintColor;
}

// A left, center or right keyword in the style beats paintAlign; otherwise 2 means centre, 3 means
// right and every other value falls to left.
uint32_t pseudoTextAlign(const ComputedStyle& pseudo, int32_t paintAlign) {
    if (pseudo.textAlign == KwLeft) return TextDrawParams::kAlignLeft;
    if (pseudo.textAlign == KwCenter) return TextDrawParams::kAlignCenter;
    if (pseudo.textAlign == KwRight) return TextDrawParams::kAlignRight;
    if (paintAlign == 2) return TextDrawParams::kAlignCenter;
    if (paintAlign == 3) return TextDrawParams::kAlignRight;
    return TextDrawParams::kAlignLeft;
}

// Resolves text and font first, because the size of a positioned box can depend on them, then
// places the box, paints it and draws the text over it. Style lengths are multiplied by scale,
// while parent is already in scaled units. Each save on the list must meet its restore before the
// end.
void paintPseudoElement(DrawList& list, const jx::RectT<int>& parent, const ComputedStyle& s,
                        uint32_t textColor, uint32_t textAlign, BitmapFragmentTable* images, float scale,
                        std::string_view attributeText, const FontDescription& parentFont) {
    if (!s.hasContent || !(s.opacity > 0)) return;
    const bool faded = s.opacity < 1;
    if (faded) {
        list.save();
        list.multiplyAlpha(s.opacity);
    }
    // text may point into this buffer, so the buffer has to live until drawText has run.
    char encoded[4];
    std::string_view text = attributeText;
    // An attribute that yields no text falls back to the code point. With neither, text stays
    // empty, no font is fetched and just the box is painted.
    const bool codePoint = s.contentAttribute == 0 || attributeText.empty();
    if (codePoint)
        text = std::string_view(encoded, s.contentCodePoint ? encodeUtf8(s.contentCodePoint, encoded) : 0);

    FontRegistry& registry = *fontRegistry();
    FontDescription font{s.fontWord, s.fontFamily};
    const bool ownFamily = s.fontFamily != FontDescription::kNoFamily;
    font.applyDefaults(parentFont);
    // Kept unscaled because the height rule below multiplies it by scale itself; 12 stands in when
    // no size is set even after the defaults.
    const float cssSize = font.sizeQuarterPixels() ? font.sizePixels() : 12.0f;
    font.setSizePx(cssSize * scale);
    // The icon family replaces one inherited from the parent, so this must follow applyDefaults.
    // Attribute text keeps the inherited family.
    if (!ownFamily && codePoint) font.family = iconFamilyId(registry);
    Font* face = text.empty()
                     ? nullptr
                     : registry.getFont(font, FontRegistry::kFallBackToDefault | FontRegistry::kCreate |
                                                  FontRegistry::kDummyLastResort);
    TextDrawParams params(face, textColor, TextDrawParams::kMiddle | textAlign);
    // The switch falls at a scale of 1.5: 1.25 gives 120 and mode 2, 1.5 gives 144 and mode 1.
    params.pixelSnapping = std::lround(scale * 96) < 144 ? 2 : 1;

    const float pw = float(parent.w), ph = float(parent.h);
    // padding: left, top, right, bottom
    float width = pw, height = ph;
    // A negative width or preferred width counts as unset. With both unset, a positioned box
    // shrinks to its padding plus text, but not below the minimum width; any other box keeps the
    // parent's width.
    if (s.width >= 0)
        width = resolveLength(s.width, s.widthPercent, pw, scale);
    else if (s.prefWidth >= 0)
        width = s.prefWidth * scale;
    else if (positioned(s))
        width = std::max(s.minWidth * scale,
                         (s.padding[0] + s.padding[2]) * scale +
                             (face ? measuredWidth(params, font, registry.familyVersion(), text) : 0));
    // Content height comes from the font size, not from measured text: padding 2 and 2 with size
    // 12 at scale 1.5 gives 24. A positioned box without text keeps the parent's height.
    if (s.height >= 0)
        height = resolveLength(s.height, s.heightPercent, ph, scale);
    else if (s.prefHeight >= 0)
        height = s.prefHeight * scale;
    else if (positioned(s) && !text.empty())
        height = std::max(s.minHeight * scale, (s.padding[1] + s.padding[3] + cssSize) * scale);

    float x = float(parent.x) + (pw - width) / 2, y = float(parent.y) + (ph - height) / 2;
    if (positioned(s)) {
        // Left beats right when both are set, and right counts only when left is unset. With
        // parent x 10, parent width 100, width 20 and a right inset of 5 at scale 1, x is 85. Top
        // and bottom follow the same rule.
        x = s.insetSet[1] || !s.insetSet[2] ? float(parent.x) + insetOf(s, 1, pw, scale)
                                            : float(parent.x) + pw - width - insetOf(s, 2, pw, scale);
        y = s.insetSet[0] || !s.insetSet[3] ? float(parent.y) + insetOf(s, 0, ph, scale)
                                            : float(parent.y) + ph - height - insetOf(s, 3, ph, scale);
    }

    float tx = resolveLength(s.translate[0], s.translatePercent[0], width, scale);
    float ty = resolveLength(s.translate[1], s.translatePercent[1], height, scale);
    const float rotation = s.rotation;
    // Turns the offset along with the box, so the translation runs along the rotated axes: (10, 0)
    // at 90 degrees becomes (0, 10).
    if (rotation != 0 && (tx != 0 || ty != 0)) {
        const float a = rotation * kRadiansPerDegree, c = std::cos(a), sn = std::sin(a);
        const float rx = tx * c - ty * sn, ry = tx * sn + ty * c;
        tx = rx, ty = ry;
    }
    const bool centredOrigin =
        s.originPercent[0] && s.originPercent[1] && s.transformOrigin[0] == 50 && s.transformOrigin[1] == 50;
    // With no rotation, or one about the centre, the angle stays in boxStyle for paintBox; any
    // other origin needs the transform set on the list here.
    const bool ownRotation = rotation == 0 || centredOrigin;
    ComputedStyle boxStyle = s;
    boxStyle.scale[0] = boxStyle.scale[1] = 1;
    boxStyle.skew[0] = boxStyle.skew[1] = 0;
    jx::RectT<int> box;
    if (ownRotation) {
        box = {int(std::lround(x + tx)), int(std::lround(y + ty)), int(std::lround(width)),
               int(std::lround(height))};
    } else {
        const float ox = resolveLength(s.transformOrigin[0], s.originPercent[0], width, scale);
        const float oy = resolveLength(s.transformOrigin[1], s.originPercent[1], height, scale);
        list.save();
        // Moves the origin to the pivot plus the offset; the last translate takes the pivot back
        // out. The offset is thereby already in the transform, so the box below uses plain x and
        // y.
        list.translate(ox + x + tx, oy + y + ty);
        list.rotateDegrees(rotation);
        if (s.skew[0] != 0 || s.skew[1] != 0)
            list.skew(s.skew[0] * kRadiansPerDegree, s.skew[1] * kRadiansPerDegree);
        if (s.scale[0] != 1 || s.scale[1] != 1) list.scale(s.scale[0], s.scale[1]);
        list.translate(-(ox + x), -(oy + y));
        // The list already carries the rotation; leaving it in the style would turn the box twice.
        boxStyle.rotation = 0;
        box = {int(std::lround(x)), int(std::lround(y)), int(std::lround(width)), int(std::lround(height))};
    }
    paintBox(list, box, &boxStyle, images, scale);

    if (face) {
        const float cx = float(box.x) + float(box.w) / 2, cy = float(box.y) + float(box.h) / 2;
        const float textX = textAlign == TextDrawParams::kAlignLeft    ? float(box.x)
                            : textAlign == TextDrawParams::kAlignRight ? float(box.x + box.w)
                                                                       : cx;
        // The angle handed to paintBox does not reach the text, so the text gets the same turn
        // about the box centre. In the other branch the list's transform covers both.
        const bool turnGlyph = ownRotation && rotation != 0;
        if (turnGlyph) {
            list.save();
            list.translate(cx, cy);
            list.rotateDegrees(rotation);
            list.translate(-cx, -cy);
        }
        drawText(list, params, textX, cy, text);
        if (turnGlyph) list.restore();
        // Gives back the face obtained from getFont above; it must come after measuring and
        // drawing, which use it through params.
        Font::release(face);
    }
    // Closes the saves in reverse order, the transform first and then the opacity.
    if (!ownRotation) list.restore();
    if (faded) list.restore();
}

} // namespace qz::css
