// qz::LabelText: one line of text with its font, alignment, direction, ellipsis, spacing and transform,
// measured once and cached until something that changes its size changes. QZLabel shows one; edit fields
// use one for their placeholder text.
#pragma once

#include "jx/Geometry.h"
#include "jx/ImmutableString.h"
#include "qz/core/PaintProps.h"
#include "qz/text/FontDescription.h"

#include <cstdint>
#include <string_view>

namespace qz {

class DrawList;
class Font;
struct TextDrawParams;

namespace TextAlignValue {
inline constexpr int32_t Undefined = 0;
inline constexpr int32_t Left = 1;
inline constexpr int32_t Center = 2;
inline constexpr int32_t Right = 3;
} // namespace TextAlignValue

namespace TextDirectionValue {
inline constexpr int32_t Horizontal = 0;
inline constexpr int32_t Up = 1;
inline constexpr int32_t Down = 2;
} // namespace TextDirectionValue

namespace TextVertFitValue {
inline constexpr int32_t Full = 0;
inline constexpr int32_t DescentAscent = 1;
inline constexpr int32_t BaselineAscent = 2;
} // namespace TextVertFitValue

// The CSS "text-transform" keywords a label applies.
namespace TextTransformKeyword {
inline constexpr uint8_t Uppercase = 38;
inline constexpr uint8_t Lowercase = 39;
inline constexpr uint8_t Capitalize = 40;
} // namespace TextTransformKeyword

// True for the keywords that change text.
inline bool isTextTransform(uint8_t keyword) {
    return keyword == TextTransformKeyword::Uppercase || keyword == TextTransformKeyword::Lowercase ||
           keyword == TextTransformKeyword::Capitalize;
}

// The text under a transform keyword: ASCII letters upper- or lower-cased, or the first letter of each
// word upper-cased when it is an ASCII letter; other bytes (UTF-8 sequences among them) stay. Any other
// keyword gives the text unchanged.
jx::ImmutableString applyTextTransform(const jx::ImmutableString& text, uint8_t keyword);
// The same over `size` bytes in place, for callers that keep their own buffer; the length never changes.
void applyTextTransformInPlace(char* bytes, size_t size, uint8_t keyword);

class LabelText {
public:
    LabelText() = default;
    ~LabelText();
    LabelText(const LabelText&) = delete;
    LabelText& operator=(const LabelText&) = delete;

    // Stores the text (dropping the cache) and re-derives the transformed text; false when unchanged.
    bool setText(const jx::ImmutableString& text);
    const jx::ImmutableString& getText() const noexcept { return source; }
    // Takes the registry's font for the description (created when missing); a different font drops the
    // cache. False when the font stayed.
    bool setFont(FontDescription description);
    Font* getFont() const noexcept { return font; }
    // Stores a keyword; false when unchanged.
    bool setTransform(uint8_t keyword);
    uint8_t getTransform() const noexcept { return transform; }

    // 2 asks for the face's ligatures (requested now when the record has a font, else with its font).
    void setLigatureMode(uint8_t mode);
    uint8_t getLigatureMode() const noexcept { return ligatureMode; }
    // The mode text is shaped with: the record's, or 2 while CSS font-feature settings are in force.
    uint8_t effectiveLigatureMode() const;
    // Stores the font-feature settings' style-value handle; false when unchanged. Settings that want
    // ligatures ask the face for them.
    bool setFeatureHandle(uint16_t handle);
    // Ligatures are wanted and the face's table became ready since the text was last measured with it.
    bool ligaturesArrived() const;
    bool ligaturesSeen() const noexcept { return sawLigatures != 0; }

    void dropCache() noexcept { measuredWidth = measuredHeight = 0; }
    // Measures the displayed text when the cache was dropped (or never filled).
    void measure();
    bool isMeasured() const noexcept { return measuredHeight != 0; }
    int32_t width() const noexcept { return measuredWidth; }
    int32_t height() const noexcept { return measuredHeight; }
    // The text shown: the transformed text when there is one, from the character after the first line
    // feed while start-at-newline is on.
    std::string_view displayedText() const;

    // Where the text starts in the text rect `r`, aligned in `a` (see the alignment rules of the label).
    jx::Vec2T<int32_t> textOrigin(const jx::RectT<int32_t>& r, const jx::RectT<int32_t>& a,
                                  int32_t defaultAlign) const;
    // Draws the text (elided with "..." when it does not fit) and its decorations.
    void paint(DrawList& list, const jx::RectT<int32_t>& r, const jx::RectT<int32_t>& a, uint32_t color,
               const TextDecoration& decoration, int32_t defaultAlign, int32_t snapping);
    void paintSimple(DrawList& list, const jx::RectT<int32_t>& r, uint32_t color,
                     const TextDecoration& decoration, int32_t defaultAlign, int32_t snapping) {
        paint(list, r, r, color, decoration, defaultAlign, snapping);
    }

    int32_t textAlign = TextAlignValue::Undefined;
    int32_t textDirection = TextDirectionValue::Horizontal;
    int32_t vertFit = TextVertFitValue::Full;
    uint8_t ellipsisMode = 0; // 0 "abc...", 1 "...xyz"
    uint8_t startAtNewline = 0;
    uint16_t featureHandle = 0;
    int32_t verticalOffset = 0;
    float letterSpacing = 0.0f; // device pixels
    float wordSpacing = 0.0f;
    int32_t snapping = 2;    // 1 fractional advances, 2 whole-pixel advances
    float lineHeight = 0.0f; // a factor; 0 or less: the font's own height

private:
    void fillParams(TextDrawParams& params) const;
    void requestLigaturesIfWanted() const;
    void drawDirected(DrawList& list, const TextDrawParams& params, jx::Vec2T<int32_t> at,
                      std::string_view text) const;
    void drawDecorations(DrawList& list, jx::Vec2T<int32_t> origin, int32_t available, uint32_t color,
                         const TextDecoration& decoration) const;

    Font* font = nullptr;
    jx::ImmutableString source;
    jx::ImmutableString transformed;
    int32_t measuredWidth = 0;
    int32_t measuredHeight = 0;
    uint8_t transform = 0;
    uint8_t ligatureMode = 0;
    uint8_t sawLigatures = 0;
};

} // namespace qz
