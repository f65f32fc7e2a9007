// The highlight set's spans: substring and token occurrences of a query, fuzzy positions, sorting and
// merging, and the list-item context that supplies the query.
#include "qz/widgets/QZTextAreaHighlight.h"

#include "qz/base/ThreadState.h"
#include "qz/core/UIContext.h"
#include "qz/text/Font.h"
#include "qz/widgets/FuzzyMatch.h"

#include <algorithm>
#include <string>

namespace qz {

namespace {

// Turns a query into byte spans of a text that the painter can look up by offset.
// updateFromContext takes the query from the innermost list-item context and hands it to
// computeForQuery when the generation differs from the stored one. That collects spans through the
// substring search and, if switched on, the fuzzy one, both adding through addSpan, and finishes
// with sortAndMerge. firstSpanFrom is a binary search, so it depends on that final order.
constexpr uint32_t kHighlightBoldItalicMask = 104; // weight 8, style 3

uint8_t highlightFold(char c) {
    const auto b = uint8_t(c);
    return b >= 'A' && b <= 'Z' ? uint8_t(b + 32) : b;
}

// A stray continuation byte (0x80-0xBF) or a byte from 0xF8 up counts as 1, so a span built from
// it is never empty.
int32_t utf8LengthAt(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC0 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    return 1;
}

} // namespace

HighlightSet::HighlightSet() {
    styles[0].textColor = kDefaultTextColor;
    styles[0].backgroundColor = 0xc800ffffu;
    // Not 0, which buildSegments takes as "keep the run's own decoration"; 1 replaces it and draws
    // no line.
    styles[0].decoration.lines = 1;
    styles[0].fontStyleMask = kHighlightBoldItalicMask;
    styles[1].textColor = kDefaultTextColor;
    styles[1].backgroundColor = 0x640000ffu;
    styles[1].decoration.lines = 2;
    styles[1].fontStyleMask = kHighlightBoldItalicMask;
}

HighlightSet::~HighlightSet() {
    dropFonts();
}

// Gives back the one use held per style; the null afterwards lets the destructor run this again
// without a second release.
void HighlightSet::dropFonts() {
    for (HighlightStyle& s : styles) {
        if (s.font) GlyphRunSource::release(s.font);
        s.font = nullptr;
    }
}

void HighlightSet::clear() {
    spans.clear();
    generation = -1;
}

void HighlightSet::updateFromContext(std::string_view text) {
    const std::vector<ListItemContext>* stack = currentUIContext() ? &currentListItemContextStack() : nullptr;
    if (!stack || stack->empty() || stack->back().text.view().empty()) {
        clear();
        return;
    }
    const ListItemContext& top = stack->back();
    // The text itself is not compared: new text under an unchanged generation needs clear() first,
    // which resets the stored value to -1.
    if (top.generation == generation) return;
    generation = top.generation;
    computeForQuery(text, top.text.view());
}

void HighlightSet::addSpan(int32_t start, int32_t end) {
    if (!spans.empty()) {
        HighlightSpan& last = spans.back();
        if (start >= last.start && start <= last.end) {
            last.end = std::max(last.end, end);
            return;
        }
    }
    spans.push_back({start, end, 0});
}

bool HighlightSet::addSubstringMatches(std::string_view text, std::string_view needle) {
    // An empty needle would match with n = 0 and keep the loop below at the same position forever.
    if (needle.empty() || needle.size() > text.size()) return false;
    bool found = false;
    const size_t n = needle.size();
    size_t at = 0;
    while (at + n <= text.size()) {
        size_t k = 0;
        while (k < n && highlightFold(text[at + k]) == highlightFold(needle[k]))
            ++k;
        if (k < n) {
            ++at;
            continue;
        }
        addSpan(int32_t(at), int32_t(at + n));
        found = true;
        // Resumes behind the match: "aa" in "aaa" gives only [0, 2), and in "aaaa" gives [0, 2)
        // and [2, 4), which addSpan joins to [0, 4).
        at += n;
    }
    return found;
}

bool HighlightSet::addFuzzyMatches(std::string_view text, std::string_view token) {
    static std::string lowerText, lowerToken;
    static FuzzyMatchBuffers buffers;
    static std::vector<uint16_t> positions;
    lowerText = toLowerAsciiCopy(text);
    lowerToken = toLowerAsciiCopy(token);
    if (fuzzyMatch(token, lowerToken, text, lowerText, buffers, &positions) <= 0) return false;
    for (uint16_t p : positions) {
        if (p >= text.size()) continue;
        addSpan(p, p + utf8LengthAt(uint8_t(text[p])));
    }
    return true;
}

void HighlightSet::sortAndMerge() {
    // Stable insertion sort: spans arrive nearly ordered.
    for (size_t i = 1; i < spans.size(); ++i) {
        const HighlightSpan s = spans[i];
        size_t j = i;
        for (; j > 0 && spans[j - 1].start > s.start; --j)
            spans[j] = spans[j - 1];
        spans[j] = s;
    }
    // Compacts in place, as out never passes i. Touching spans join too: [0, 2), [2, 3), [4, 6)
    // become [0, 3), [4, 6), and the earlier span's style stays.
    size_t out = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        if (out > 0 && spans[i].start <= spans[out - 1].end) {
            spans[out - 1].end = std::max(spans[out - 1].end, spans[i].end);
            continue;
        }
        spans[out++] = spans[i];
    }
    spans.resize(out);
}

void HighlightSet::computeForQuery(std::string_view text, std::string_view query) {
    spans.clear();
    if (query.empty()) return;
    // Tokens count only when the whole query is absent. "blue red" on "red blue" adds [4, 8) and
    // then [0, 3), hence the sort at the end.
    if (!addSubstringMatches(text, query)) {
        size_t at = 0;
        while (at < query.size()) {
            while (at < query.size() && (query[at] == ' ' || query[at] == '\t'))
                ++at;
            size_t end = at;
            while (end < query.size() && query[end] != ' ' && query[end] != '\t')
                ++end;
            if (end > at) {
                const std::string_view token = query.substr(at, end - at);
                if (!addSubstringMatches(text, token) && fuzzy) addFuzzyMatches(text, token);
            }
            at = end;
        }
    }
    sortAndMerge();
}

// Disjoint sorted spans have ascending ends too, which the search needs. A span ending exactly at
// the offset is returned, so callers must skip it themselves.
size_t HighlightSet::firstSpanFrom(int32_t offset) const {
    return size_t(std::lower_bound(spans.begin(), spans.end(), offset,
                                   [](const HighlightSpan& s, int32_t at) { return s.end < at; }) -
                  spans.begin());
}

} // namespace qz
