// Text measuring and line breaking with the rules of the run layout: a text's advance and ink box, the
// x position of every byte (caret stops), rows of a paragraph broken at a width, and a width in design
// units that holds at every size. Application thread only; nothing comes from the heap.
#pragma once

#include "jx/Geometry.h"
#include "qz/text/TextDrawParams.h"

#include <cstdint>
#include <string_view>

namespace qz {

// One row of a broken paragraph.
struct TextRow {
    const char* start = nullptr; // first byte
    const char* end = nullptr;   // after the last non-whitespace character
    const char* next = nullptr;  // where the following row starts
    float width = 0.0f;
    float minX = 0.0f; // first glyph's offset from the row's start x
    float maxX = 0.0f; // right end of the last non-whitespace glyph
};

// Advance in pixels; fills box {x, y, w, h} (left untouched for an empty text). The box spans the
// non-whitespace ink from x, shifted by the alignment flags.
float measureBox(const TextDrawParams& params, float x, float y, std::string_view text, float box[4]);
// round(advance); the box rounded to whole pixels.
int32_t measureRect(const TextDrawParams& params, float x, float y, std::string_view text,
                    jx::RectT<int>& rect);
inline int32_t measureRectAtOrigin(const TextDrawParams& params, std::string_view text,
                                   jx::RectT<int>& rect) {
    return measureRect(params, 0.0f, 0.0f, text, rect);
}
float measureText(const TextDrawParams& params, std::string_view text);
// Writes text.size() + 1 positions: each byte's character start, then the final pen, which is returned.
// Bytes after a NUL get the final pen too.
float measureCharPositions(const TextDrawParams& params, std::string_view text, float* positions);
// Writes up to maxRows rows; returns how many. A row still open at the end of the text is written only
// when it is the first; the caller continues from the last row's next pointer.
int32_t breakTextLines(const TextDrawParams& params, std::string_view text, float width, TextRow* rows,
                       int32_t maxRows);
// Advance in design units (unscaled, unsnapped); the glyph count when asked for.
float measureTextDesignUnits(const TextDrawParams& params, std::string_view text, int32_t* glyphCount);

} // namespace qz
