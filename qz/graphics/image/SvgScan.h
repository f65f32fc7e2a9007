// Pre-scans of raw SVG text for the SVG widget, which draws parsed shapes itself: the gradient
// definitions as written (the parser keeps only resolved gradients) and every <text>/<tspan> run with
// its position, font attributes, fill and the classes of the groups around it (the parser skips text).
// The scanners only read the text; they never fail and stop at the first tag without its '>'.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qz {

struct SvgGradientInfo {
    char id[40]; // at most 39 characters
    uint8_t radial;
    uint8_t userSpace;    // gradientUnits is exactly "userSpaceOnUse"
    float x1, y1, x2, y2; // linear only, plain numbers
    struct Stop {
        float offset;
        uint32_t color; // 0xAABBGGRR
    } stops[8];
    int32_t stopCount;
};

struct SvgTextRun {
    float x = 0.0f, y = 0.0f; // anchor in user units
    float fontSize = 12.0f;
    float letterSpacing = 0.0f;
    uint32_t fillColor = 0xff000000u; // 0xAABBGGRR
    int16_t gradientIndex = -1;       // into the gradient list, or -1
    int16_t fontWeight = 400;
    uint8_t textAnchor = 0; // 0 start, 1 middle, 2 end
    uint8_t italic = 0;
    uint8_t hasFill = 1;
    // Byte ranges in the string pool; a length of 0 means absent.
    int32_t textOffset = 0, textLength = 0;
    int32_t fontFamilyOffset = 0, fontFamilyLength = 0;
    int32_t classListOffset = 0, classListLength = 0;
};

// The runs' texts (UTF-8, entities decoded), raw font-family values and space-separated class lists,
// without separators or NULs between them.
using SvgStringPool = std::vector<char>;

// Clears `out` and lists every linearGradient/radialGradient element with an id.
void svgScanGradients(const char* text, int64_t length, std::vector<SvgGradientInfo>& out);
// Clears the runs and the pool and fills them; `gradients` (from svgScanGradients) resolves url() fills.
void svgScanClasses(const char* text, int64_t length, std::vector<SvgTextRun>& runs, SvgStringPool& pool,
                    const std::vector<SvgGradientInfo>& gradients);

// Updates a run from the attributes of one start tag (its text from '<' to before '>').
void svgReadTextAttributes(std::string_view tag, SvgTextRun& run, SvgStringPool& pool,
                           const std::vector<SvgGradientInfo>& gradients);
// Appends the text to `out` with the entities lt, gt, amp, quot, apos and decimal or hexadecimal
// character references decoded; anything else, including references to 0, to surrogates or beyond
// U+10FFFF, is copied as written.
void svgDecodeEntities(std::string_view text, SvgStringPool& out);
// Leading whitespace, sign, digits, '.' and digits; `fallback` when there is no digit.
float svgParseNumberSlice(std::string_view text, float fallback);
// The length of the container element name (defs, symbol, clipPath, mask, pattern) at `at` when it is
// followed by whitespace, '/' or '>' before `end`; 0 otherwise.
int svgContainerTagLength(const char* at, const char* end);

} // namespace qz
