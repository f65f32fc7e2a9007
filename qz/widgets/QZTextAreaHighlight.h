// qz::HighlightSet: sorted, non-overlapping spans of a text area's text drawn in one of two highlight
// styles; the context highlight marks the words of the enclosing list's query. Application thread.
#pragma once

#include "qz/core/PaintProps.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qz {

class Font;

struct HighlightSpan {
    int32_t start = 0;
    int32_t end = 0;
    uint8_t style = 0; // bit 0: style 0 or 1
};

struct HighlightStyle {
    uint32_t textColor = 0;
    uint32_t backgroundColor = 0;
    TextDecoration decoration{};
    uint32_t fontStyleMask = 0; // weight bits 0-4, style bits 5-6, stretch bits 7-10; non-zero fields replace
    Font* font = nullptr;       // created on first paint, one use held
};

class HighlightSet {
public:
    // The text colour of both styles until a widget sets its own.
    static constexpr uint32_t kDefaultTextColor = 0xff000000u;

    // The context highlight's styles: bold italic on yellow, and underlined on red.
    HighlightSet();
    ~HighlightSet();
    HighlightSet(const HighlightSet&) = delete;
    HighlightSet& operator=(const HighlightSet&) = delete;

    // Follows the innermost list-item context's query; recomputes only when its generation changed.
    void updateFromContext(std::string_view text);
    // The whole query's occurrences, else each space- or tab-separated token's; sorted and merged.
    void computeForQuery(std::string_view text, std::string_view query);
    // Every occurrence, left to right without overlap, A-Z folded; answers whether there was one.
    bool addSubstringMatches(std::string_view text, std::string_view needle);
    // The fuzzy matcher's positions of the token as whole-character spans; answers whether it matched.
    bool addFuzzyMatches(std::string_view text, std::string_view token);
    // The first span ending at or after the offset (spans.size() when none).
    size_t firstSpanFrom(int32_t offset) const;
    // Appends a span that starts at or after the last one's end (an owner that finds its own matches).
    void appendSpan(HighlightSpan span) { spans.push_back(span); }
    // No spans, no query.
    void clear();
    void dropFonts();

    const std::vector<HighlightSpan>& getSpans() const { return spans; }
    int32_t getGeneration() const { return generation; }
    HighlightStyle styles[2];
    bool fuzzy = false;

private:
    // Appends [start, end), extending the last span when it starts inside it or at its end.
    void addSpan(int32_t start, int32_t end);
    void sortAndMerge();

    std::vector<HighlightSpan> spans;
    int32_t generation = -1;
};

} // namespace qz
