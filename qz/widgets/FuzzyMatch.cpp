// The fuzzy matcher's score matrix, filled row by row over the query.
#include "qz/widgets/FuzzyMatch.h"

#include <algorithm>

namespace qz {

namespace {

constexpr int32_t kFuzzySameCaseBonus = 1;
constexpr int32_t kFuzzyStartBonus = 8;
constexpr int32_t kFuzzyCamelBonus = 2;

// Bonus for a match right after the byte: word separators 4, path separators 5.
struct FuzzyBoundaryBonusTable {
    // Indexed by the byte before the match; 0 marks a byte that is no boundary.
    int8_t bonus[256] = {};
    constexpr FuzzyBoundaryBonusTable() {
        for (unsigned char c : {' ', '"', '\'', '-', '.', ':', '_'})
            bonus[c] = 4;
        bonus[unsigned('/')] = 5;
        bonus[unsigned('\\')] = 5;
    }
};
constexpr FuzzyBoundaryBonusTable kFuzzyBoundary;

// Worth of a match that follows `run` consecutive ones: 1, 7, 13, 19, then 3 more for each further
// one (22, 25). Both formulas give 19 at a run of 3, so the slope eases without a jump.
int32_t fuzzyRunValue(int32_t run) {
    if (run == 0) return 1;
    if (run <= 3) return 6 * run + 1;
    return 3 * run + 10;
}

} // namespace

// Cells keep old values from earlier calls, which is harmless because fuzzyMatch writes each cell
// of its q x n area before reading it.
void FuzzyMatchBuffers::reserve(size_t rows, size_t columns) {
    const size_t cells = rows * columns;
    if (scores.size() < cells) scores.resize(cells);
    if (runs.size() < cells) runs.resize(cells);
}

// A score cell holds the best total for the query up to row i within the candidate up to column j;
// a run cell is nonzero only where a match was taken. Query "ab" scores 10 + 8 = 18 on "ab", but
// 10 + 6 = 16 on "a_b".
int32_t fuzzyMatch(std::string_view query, std::string_view lowerQuery, std::string_view candidate,
                   std::string_view lowerCandidate, FuzzyMatchBuffers& buffers,
                   std::vector<uint16_t>* positions) {
    if (positions) positions->clear();
    const size_t q = query.size(), n = candidate.size();
    if (q == 0 || n == 0 || n < q) return 0;
    if (positions && n >= kFuzzyMaxPositionCandidate) return 0;
    buffers.reserve(q, n);
    int32_t* const scores = buffers.scores.data();
    int32_t* const runs = buffers.runs.data();
    // Unsigned bytes keep the bonus table index from going negative for bytes above 127.
    const auto* qs = reinterpret_cast<const uint8_t*>(query.data());
    // The lower forms share i and j with the originals, so they must have the same lengths.
    const auto* lq = reinterpret_cast<const uint8_t*>(lowerQuery.data());
    const auto* cs = reinterpret_cast<const uint8_t*>(candidate.data());
    const auto* lc = reinterpret_cast<const uint8_t*>(lowerCandidate.data());
    for (size_t i = 0; i < q; ++i) {
        int32_t* const rowScores = scores + i * n;
        int32_t* const rowRuns = runs + i * n;
        const int32_t* const upScores = i > 0 ? scores + (i - 1) * n : nullptr;
        const int32_t* const upRuns = i > 0 ? runs + (i - 1) * n : nullptr;
        for (size_t j = 0; j < n; ++j) {
            const int32_t left = j > 0 ? rowScores[j - 1] : 0;
            int32_t diag = 0, run = 0;
            if (i > 0) {
                // Without a match of the earlier query bytes before column j, this byte cannot
                // count.
                if (j == 0 || upScores[j - 1] == 0) {
                    rowScores[j] = left, rowRuns[j] = 0;
                    continue;
                }
                diag = upScores[j - 1];
                run = upRuns[j - 1];
            }
            if (lq[i] != lc[j]) {
                rowScores[j] = left, rowRuns[j] = 0;
                continue;
            }
            int32_t value = fuzzyRunValue(run);
            if (qs[i] == cs[j]) value += kFuzzySameCaseBonus;
            // At most one of these three bonuses applies, and a capital inside a run earns no
            // camel bonus.
            if (j == 0) {
                value += kFuzzyStartBonus;
            } else if (const int32_t bonus = kFuzzyBoundary.bonus[cs[j - 1]]; bonus > 0) {
                value += bonus;
            } else if (run == 0 && cs[j] >= 'A' && cs[j] <= 'Z') {
                value += kFuzzyCamelBonus;
            }
            // A tie takes the later match.
            if (diag + value >= left) {
                rowScores[j] = diag + value, rowRuns[j] = run + 1;
            } else {
                rowScores[j] = left, rowRuns[j] = 0;
            }
        }
    }
    const int32_t score = scores[(q - 1) * n + (n - 1)];
    if (score <= 0) return 0;
    if (positions) {
        ptrdiff_t i = ptrdiff_t(q) - 1;
        for (ptrdiff_t j = ptrdiff_t(n) - 1; j >= 0 && i >= 0; --j) {
            // The rightmost nonzero run in a row is the match its final score came from; cells
            // after it only carried that score along. Stepping both i and j then follows the
            // diagonal.
            if (runs[size_t(i) * n + size_t(j)] == 0) continue;
            positions->push_back(uint16_t(j));
            --i;
        }
        std::reverse(positions->begin(), positions->end());
    }
    return score;
}

// Taking the earliest occurrence of each byte is enough, since it leaves the longest remainder for
// the rest.
bool isSubsequence(std::string_view query, std::string_view candidate) {
    if (candidate.size() < query.size()) return false;
    size_t k = 0;
    for (size_t j = 0; j < candidate.size() && k < query.size(); ++j)
        if (candidate[j] == query[k]) ++k;
    return k == query.size();
}

// Changes bytes in place, so indices still line up with the source text.
std::string toLowerAsciiCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

} // namespace qz
