// Subsequence scoring of a typed query against a candidate text: consecutive runs, matches at the start,
// after word separators and on camel-case humps, and exact case score higher. Works on bytes, folding
// A-Z only. Application thread (the buffers belong to their caller).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// The score and run matrices (query length x candidate length cells), grown and never shrunk.
struct FuzzyMatchBuffers {
    void reserve(size_t rows, size_t columns);

    std::vector<int32_t> scores;
    std::vector<int32_t> runs;
};

// Positions are 16-bit: a candidate of this many bytes or more cannot report them.
inline constexpr size_t kFuzzyMaxPositionCandidate = 65536;

// 0 for no match, higher for a better one. The lower forms come from toLowerAsciiCopy. With `positions`,
// it is emptied and, on a match, filled with the matched candidate byte of every query byte, ascending;
// a candidate too long for 16-bit positions then answers 0.
int32_t fuzzyMatch(std::string_view query, std::string_view lowerQuery, std::string_view candidate,
                   std::string_view lowerCandidate, FuzzyMatchBuffers& buffers,
                   std::vector<uint16_t>* positions);
// Every query byte occurs in the candidate in order (exact bytes); true for an empty query.
bool isSubsequence(std::string_view query, std::string_view candidate);
std::string toLowerAsciiCopy(std::string_view text);

} // namespace qz
