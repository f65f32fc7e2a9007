// The work one fuzzing input drives through the text markup parsers and the fuzzy matcher: the whole
// input through each of the four markup formats, and its first line as a query against the rest as the
// candidate. What the parsers promise about their runs, and the matcher about its positions, is checked
// as well; a broken promise traps. Shared by the libFuzzer target and the test that replays the seeds.
#pragma once

#include "qz/widgets/FuzzyMatch.h"
#include "qz/widgets/TextMarkup.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz::fuzzing {

// Runs are in order, non-empty, touching and cover the display text.
inline bool runsCoverDisplay(const std::vector<StyleRun>& runs, const jx::ImmutableString& display) {
    int32_t at = 0;
    for (const StyleRun& run : runs) {
        if (run.start != at || run.end <= run.start) return false;
        at = run.end;
    }
    return runs.empty() ? display.size() == 0 : size_t(at) == display.size();
}

inline char foldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

inline void runMarkupText(const uint8_t* data, size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    jx::ImmutableString display;
    std::vector<StyleRun> runs;
    for (const TextFormatType format :
         {TextFormatType::None, TextFormatType::Minecraft, TextFormatType::Bbcode, TextFormatType::Discord,
          TextFormatType::Ansi}) {
        parseMarkupText(format, raw, display, runs);
        if (format != TextFormatType::None && !runsCoverDisplay(runs, display)) __builtin_trap();
        // No format adds text: what it does not understand stays as written, the rest goes.
        if (display.size() > raw.size()) __builtin_trap();
    }

    const size_t newline = raw.find('\n');
    // Typed queries are short and candidates are names: the bounds keep the score matrices small.
    const std::string_view query =
        raw.substr(0, newline == std::string_view::npos ? 0 : std::min<size_t>(newline, 64));
    const std::string_view candidate =
        (newline == std::string_view::npos ? raw : raw.substr(newline + 1)).substr(0, 1024);
    const std::string lowerQuery = toLowerAsciiCopy(query);
    const std::string lowerCandidate = toLowerAsciiCopy(candidate);
    FuzzyMatchBuffers buffers;
    std::vector<uint16_t> positions;
    const int32_t score = fuzzyMatch(query, lowerQuery, candidate, lowerCandidate, buffers, &positions);
    const int32_t again = fuzzyMatch(query, lowerQuery, candidate, lowerCandidate, buffers, nullptr);
    if (score != again || score < 0) __builtin_trap();
    if (score > 0 && !isSubsequence(lowerQuery, lowerCandidate)) __builtin_trap();
    if (score == 0) return;
    // Every query byte sits on an equal candidate byte, ascending.
    if (positions.size() != query.size()) __builtin_trap();
    for (size_t i = 0; i < positions.size(); ++i) {
        if (positions[i] >= candidate.size() || (i > 0 && positions[i] <= positions[i - 1])) __builtin_trap();
        if (foldAscii(candidate[positions[i]]) != foldAscii(query[i])) __builtin_trap();
    }
}

} // namespace qz::fuzzing
