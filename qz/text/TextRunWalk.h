// The per-glyph rules that layout, measuring and line breaking share: glyph lookup, kerning and letter
// spacing between glyphs, tab stops, word spacing, zero-width handling and pixel snapping.
#pragma once

#include "qz/text/Face.h"
#include "qz/text/FontRendererI.h"
#include "qz/text/TextDrawParams.h"

#include "jx/Utf8.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace qz {

inline int32_t clampedLength(std::string_view text) {
    return int32_t(std::min<size_t>(text.size(), 0x7FFFFFFF));
}

// std::round (halves away from zero) without its library call, which was a quarter of a text area's paint:
// the fraction of |v| is exact in a float, so comparing it with 0.5 rounds exactly. Floats from 2^23 up
// (and NaN) are already whole and pass through.
inline float roundHalfAwayFromZero(float v) {
    constexpr float kWholeFrom = 8388608.0f; // 2^23
    const float magnitude = std::fabs(v);
    if (!(magnitude < kWholeFrom)) return v;
    const float whole = float(int32_t(magnitude));
    return std::copysign(magnitude - whole >= 0.5f ? whole + 1.0f : whole, v);
}

// The code point at text[at], advancing `at`: ASCII inline, anything else through the decoder.
inline uint32_t nextCodePoint(const char* text, int32_t& at, int32_t n) {
    if (at >= 0 && at < n) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte - 1u < 0x7Fu) {
            ++at;
            return byte;
        }
    }
    return jx::decodeUtf8At(text, at, n);
}

class TextRunWalk {
public:
    struct Step {
        float start = 0.0f; // pen where the glyph starts (after its gap)
        float next = 0.0f;  // pen after it
        GlyphHandle handle = kNoGlyph;
        bool whitespace = false;
        bool skipped = false; // advanced by the space width and draws nothing
    };

    TextRunWalk(const TextDrawParams& params, float startX)
        : font_(*params.font), face_(*params.font->face), letter_(params.letterSpacing),
          word_(params.wordSpacing), snapping_(params.pixelSnapping) {
        kern_ = face_.hasKerning && !(params.flags & TextDrawParams::kNoKerning) && face_.renderer;
        scale_ = font_.scale;
        const bool hasSpace = face_.ensureSpaceGlyph();
        space_ = face_.spaceAdvance * scale_;
        tabWidth_ = params.tabSize && hasSpace ? (space_ + letter_) * float(params.tabSize) : 0.0f;
        tabOrigin_ = std::min(params.tabOrigin, startX);
        zeroWidth_ = (params.flags & TextDrawParams::kZeroWidthAsSpace) && hasSpace;
    }

    // Variations of the measuring functions.
    void setTabOrigin(float origin) { tabOrigin_ = origin; }
    void setWordSpacing(float spacing) { word_ = spacing; }
    void setSnapping(uint32_t snapping) { snapping_ = snapping; }
    void disableKerning() { kern_ = false; }
    void disableZeroWidth() { zeroWidth_ = false; }
    void forgetPrevious() { previous_ = kNoGlyph; }

    static float roundHalfAway(float v) { return roundHalfAwayFromZero(v); }
    float snapPen(float v) const { return snapping_ == 2 ? roundHalfAwayFromZero(v) : v; }
    float snapGlyph(float v) const { return snapping_ >= 1 ? roundHalfAwayFromZero(v) : v; }
    float scale() const { return scale_; }
    float tabWidth() const { return tabWidth_; }

    Step step(uint32_t cp, float pen) {
        Step s;
        s.handle = face_.handleFor(cp);
        const FaceGlyphRecord& record = face_.glyphs[s.handle];
        const float advance = float(record.advanceUnits()) * scale_;
        if (zeroWidth_ && (s.handle == 0 || snapPen(advance) < 0.5f)) {
            s.skipped = true;
            s.start = pen;
            s.next = pen + snapPen(space_);
            previous_ = kNoGlyph;
            return s;
        }
        if (previous_ != kNoGlyph) pen = snapPen(pen + gap(previous_, s.handle));
        s.start = pen;
        s.whitespace = record.isWhitespace();
        if (cp == 9 && tabWidth_ > 0) {
            s.next = std::trunc((pen + 1 - tabOrigin_) / tabWidth_) * tabWidth_ + tabOrigin_ + tabWidth_;
            previous_ = kNoGlyph;
        } else {
            s.next = pen + snapPen(advance) + (cp == 32 ? word_ : 0.0f);
            previous_ = s.handle;
        }
        return s;
    }

    // Kerning (when used) plus letter spacing between two glyphs, in pixels.
    float gap(GlyphHandle left, GlyphHandle right) const {
        float g = letter_;
        if (kern_)
            g += float(face_.renderer->kerning(&face_, face_.glyphs[left].glyph, face_.glyphs[right].glyph)) *
                 scale_;
        return g;
    }

private:
    Font& font_;
    Face& face_;
    float letter_, word_;
    uint32_t snapping_;
    bool kern_ = false, zeroWidth_ = false;
    float scale_ = 1.0f, space_ = 0.0f, tabWidth_ = 0.0f, tabOrigin_ = 0.0f;
    GlyphHandle previous_ = kNoGlyph;
};

} // namespace qz
