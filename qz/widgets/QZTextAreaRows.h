// The text area's lines and rows: a text split into lines at once, lines measured on demand, and lines
// wrapped into rows only around the visible part, with the row count of every line in a Fenwick tree so
// that a long text (a log) scrolls without wrapping all of it. Application thread only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qz {

struct TextDrawParams;

// Rows per line as a Fenwick tree: prefix sums, updates and row-to-line in O(log n).
class RowCountTree {
public:
    // Every line one row.
    void reset(int32_t lineCount);
    void add(int32_t line, int32_t delta);
    void setCount(int32_t line, int32_t count) { add(line, count - counts_[size_t(line)]); }
    int32_t count(int32_t line) const { return counts_[size_t(line)]; }
    // Rows of the lines before `line` (0..lineCount).
    int32_t rowsBefore(int32_t line) const;
    int32_t total() const { return total_; }
    int32_t lineCount() const { return lines_; }
    // The line whose rows hold `row`: 0 for negative rows, lineCount at or past the total.
    int32_t lineOfRow(int32_t row) const;

private:
    std::vector<int32_t> tree_;   // 1-based, lineCount + 1 slots
    std::vector<int32_t> counts_; // rows per line
    int32_t lines_ = 0;
    int32_t total_ = 0;
};

struct TextAreaLine {
    int32_t start = 0;
    float width = 0.0f; // font units; 0 = not measured, at least 0.001 once measured
    int32_t rows = 1;   // when wrapped with `wrapKey`
    uint32_t wrapKey = 0;
};

struct TextAreaRow {
    int32_t start = 0;  // byte offset into the text
    int32_t length = 0; // up to where the next row starts (the line's span end for the last)
    int32_t line = 0;
    int32_t width = 0; // pixels
};

// The font-dependent inputs of measuring and wrapping.
struct TextAreaMetrics {
    const TextDrawParams* params = nullptr;
    float scale = 1.0f;  // pixels per font unit
    float fontPx = 0.0f; // font size in pixels
};

// (wrap width x 0x08B35B68 - round(10 x font px) x 0x61C8864F), wrapping in 32 bits.
uint32_t textAreaWrapKey(int32_t wrapWidth, float fontPx);

class TextAreaRows {
public:
    // Lines start at 0, after LF, CR LF and a lone CR; a break ending the text opens no line. Measures the
    // first ten lines when metrics are given; resets the tree, the cache and the wrap width.
    void split(std::string_view text, const TextAreaMetrics* metrics);
    // As split over `source`, copying its bytes to `target` (room for source.size() bytes) in the same
    // pass; the lines then refer to `target`.
    void copyAndSplit(std::string_view source, char* target, const TextAreaMetrics* metrics);
    void clear();
    bool empty() const { return lines_.empty(); }
    int32_t lineCount() const { return int32_t(lines_.size()); }
    const TextAreaLine& line(int32_t i) const { return lines_[size_t(i)]; }
    // The line's text without its break (LF, then CR, stripped once each).
    std::string_view span(int32_t i) const;

    // Measures the line when not measured yet; answers whether it measured.
    bool measureLine(const TextAreaMetrics& m, int32_t i);
    // Lines 0..9 when none is measured yet.
    void ensureMeasured(const TextAreaMetrics& m);
    // Measures first..last (clamped); answers whether the widest width or glyph count changed.
    bool measureRange(const TextAreaMetrics& m, int32_t first, int32_t last);
    void forgetMeasurements();
    bool allMeasured() const { return measured_ == lineCount(); }
    int32_t measuredCount() const { return measured_; }
    float widestWidth() const { return widest_; }
    int32_t widestGlyphs() const { return widestGlyphs_; }
    // ceil(scale x widest width + 0.25 x widest glyph count).
    int32_t textWidth(float scale) const;

    // Wraps the lines around rows top..bottom at wrapWidth (at least 1) so that the cache holds them; a
    // no-op when the cache already does at this width.
    void layoutRowWindow(const TextAreaMetrics& m, int32_t wrapWidth, int32_t top, int32_t bottom);
    // Every line back to one row; the cache emptied, the wrap width 0.
    void resetRows();
    void dropWrapWidth() { wrapWidth_ = 0; }
    int32_t wrapWidth() const { return wrapWidth_; }
    const std::vector<TextAreaRow>& rowCache() const { return cache_; }
    // The first row index the cache holds (rows before its first line).
    int32_t cacheFirstRow() const;
    const RowCountTree& tree() const { return tree_; }
    int32_t lineOfRow(int32_t row) const { return tree_.lineOfRow(row); }
    int32_t rowsBefore(int32_t line) const { return tree_.rowsBefore(line); }
    // The cached row `row`, or null when the cache does not hold it.
    const TextAreaRow* cachedRow(int32_t row) const;

    // Without wrap the line holding the offset; with wrap (wrapWidth > 0) the line is wrapped on the spot
    // and the answer is its rows before plus the last of its rows starting at or before the offset. -1
    // without lines.
    int32_t rowOfOffset(const TextAreaMetrics* m, int32_t wrapWidth, int32_t offset);

private:
    // Appends the line starts of the n bytes at `data`, storing them to `target` too when kCopy.
    template <bool kCopy>
    void findLineStarts(const char* data, char* target, size_t n);
    void finishSplit(const TextAreaMetrics* metrics);
    // Wraps one line into `out` (appending), reusing the old cache's rows when the key matches; updates
    // the line's key, its count and the tree. Answers the row count.
    int32_t wrapLine(const TextAreaMetrics& m, int32_t i, int32_t wrapWidth, uint32_t key,
                     std::vector<TextAreaRow>& out);
    void noteMeasured(int32_t i, float width, int32_t glyphs);

    std::string_view text_;
    std::vector<TextAreaLine> lines_;
    std::vector<TextAreaRow> cache_;
    // Scratch of layoutRowWindow and rowOfOffset, kept for their capacity.
    std::vector<TextAreaRow> forward_, backward_, next_, spot_;
    RowCountTree tree_;
    int32_t measured_ = 0;
    int32_t wrapWidth_ = 0;
    float widest_ = 0.0f;
    float widestWeight_ = -1.0f;
    int32_t widestGlyphs_ = 0;
};

} // namespace qz
