// The keyword table and the named colours of style-sheet values: static sorted tables searched by
// binary search in any ASCII letter case, without allocation.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qz::css {

enum CSSKeywordClass : uint8_t {
    KeywordOrdinary = 0,
    KeywordInherit = 1,
    KeywordTransparent = 2,
    KeywordBorderWidth = 3, // thin, medium, thick: the id is the width in px
};

// Ids the parsers and property code compare against.
enum CSSKeywordId : uint8_t {
    KwNone = 0,
    KwAuto = 1,
    KwSolid = 2,
    KwDashed = 3,
    KwDotted = 4,
    KwLeft = 5,
    KwCenter = 6,
    KwRight = 7,
    KwNormal = 8,
    KwBold = 9,
    KwItalic = 10,
    KwUnderline = 11,
    KwOverline = 18,
    KwLineThrough = 19,
    KwDouble = 20,
    KwZigzag = 21,
    KwStretch = 22,
    KwRepeat = 23,
    KwRepeatX = 24,
    KwRepeatY = 25,
    KwNoRepeat = 26,
    KwCurrentColor = 27,
    KwContentBox = 28,
    KwBorderBox = 29,
    KwInitial = 30,
    KwUnset = 31,
    KwStatic = 32,
    KwRelative = 33,
    KwAbsolute = 34,
    KwFixed = 35,
    KwHidden = 36,
    KwVisible = 37,
    KwUppercase = 38,
    KwLowercase = 39,
    KwCapitalize = 40,
    KwGroove = 41,
    KwRidge = 42,
    KwInset = 43,
    KwOutset = 44,
    KwPaddingBox = 45,
    KwCover = 46,
    KwContain = 47,
    KwRound = 48,
    KwSpace = 49,
};

struct CSSKeyword {
    std::string_view name;
    uint8_t keywordClass = KeywordOrdinary;
    uint8_t id = 0;
};

struct NamedColor {
    std::string_view name;
    uint32_t color = 0; // 0xAABBGGRR
};

// The entry for the name in any letter case, or null.
const CSSKeyword* findKeyword(std::string_view name);
// The colour of a lower-case colour name; false when there is none ("transparent" is a keyword).
bool findNamedColor(std::string_view lowerCaseName, uint32_t& color);
std::span<const NamedColor> namedColors();
std::span<const CSSKeyword> keywords();

// ASCII case-insensitive equality, for keyword, unit and function names.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

} // namespace qz::css
