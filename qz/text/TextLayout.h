// Text layout: UTF-8 text and a TextDrawParams record become positioned glyphs (pen x and face glyph
// handle, whitespace as 0xFFFF), and drawText records them into a draw list as one glyph run. Glyph
// vectors live on the thread's scratch arena; layout takes nothing from the heap. Application thread.
#pragma once

#include "jx/Arena.h"
#include "qz/graphics/render/DrawCommands.h"
#include "qz/text/TextDrawParams.h"

#include <cstdint>
#include <string_view>

namespace qz {

class DrawList;

// A glyph vector on an arena (the thread's scratch arena unless given), freed by its destructor.
class GlyphVector {
public:
    explicit GlyphVector(jx::Arena* arena = jx::Arena::current()) : arena_(arena) {}
    ~GlyphVector() { release(); }
    GlyphVector(const GlyphVector&) = delete;
    GlyphVector& operator=(const GlyphVector&) = delete;

    bool reserve(uint32_t n);
    bool push(float x, uint16_t handle) {
        if (size_ == capacity_ && !reserve(capacity_ ? capacity_ * 2 : 16)) return false;
        data_[size_++] = pmw::GlyphPlacement{x, handle, 0};
        return true;
    }
    void clear() { size_ = 0; }
    void release();

    const pmw::GlyphPlacement* data() const { return data_; }
    uint32_t size() const { return size_; }
    const pmw::GlyphPlacement& operator[](uint32_t i) const { return data_[i]; }

    float endX = 0.0f; // the final pen position

private:
    jx::Arena* arena_;
    pmw::GlyphPlacement* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

// {first visible map position, byte offset after the last visible character}, both -1 at start.
struct VisibleRange {
    int32_t first = -1;
    int32_t end = -1;
};

// Appends the glyphs of `text` laid out from startX. `charMap`, when given, has text.size() + 1
// entries: each byte's instance index, then the instance count.
void layoutTextRun(GlyphVector& out, const TextDrawParams& params, float startX, std::string_view text,
                   int32_t* charMap, VisibleRange* visible);
inline void layoutText(GlyphVector& out, const TextDrawParams& params, float startX, std::string_view text) {
    layoutTextRun(out, params, startX, text, nullptr, nullptr);
}
// Clears the vector and lays out with shaping: multi-code-point clusters (and, with shaping 2, ligature
// ranges) are kept whole. Without a platform shaper every range is laid out plainly.
void layoutTextShaped(GlyphVector& out, const TextDrawParams& params, float startX, std::string_view text,
                      int32_t* charMap, const int32_t* breaks, uint32_t breakCount);

// Lays the text out and records one glyph run (nothing when it lies outside the clip vertically).
void drawText(DrawList& list, const TextDrawParams& params, float x, float y, std::string_view text);
// Records glyphs laid out by the caller at (x, y + baseline offset), without alignment.
void drawGlyphRun(DrawList& list, float x, float y, const TextDrawParams& params, const GlyphVector& run);

// One decoration line: top-left (x, y), width, thickness, colour and style (0 single .. 4 wavy).
struct DecorationLine {
    float x = 0.0f, y = 0.0f, width = 0.0f, thickness = 0.0f;
    uint32_t color = 0;
    uint32_t style = 0;
};
// The underline, line-through and overline of a laid-out run, in that order; returns the count (0-3).
uint32_t decorationLines(float x, float y, const TextDrawParams& params, const GlyphVector& run,
                         DecorationLine out[3]);
void drawTextDecorations(DrawList& list, float x, float y, const TextDrawParams& params,
                         const GlyphVector& run);
void drawTextDecoration(DrawList& list, const DecorationLine& line);

} // namespace qz
