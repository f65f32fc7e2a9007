// The fuzzy matcher: the listed scores and positions, the subsequence pre-test, the 16-bit position limit,
// no allocation once reserved, and random pairs against a Python transcription of the scoring rules.
#include "qz/widgets/FuzzyMatch.h"

#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz {
namespace {

// Joins the positions with commas, as in "0,4". No positions give "-", the same mark the generated
// cases use, since a field read with >> can't be empty.
std::string fuzzyPositionsText(const std::vector<uint16_t>& positions) {
    std::string out;
    for (uint16_t p : positions)
        out += (out.empty() ? "" : ",") + std::to_string(p);
    return out.empty() ? "-" : out;
}

// The matcher takes both strings as written and in lower case. The lower copies let letters match
// whatever their case, while the originals still count for the score: "abc" gets 32 against "abc"
// but 29 against "ABC".
int32_t scoreWithPositions(std::string_view query, std::string_view candidate, FuzzyMatchBuffers& buffers,
                           std::vector<uint16_t>& positions) {
    const std::string lq = toLowerAsciiCopy(query), lc = toLowerAsciiCopy(candidate);
    return fuzzyMatch(query, lq, candidate, lc, buffers, &positions);
}

TEST(FuzzyMatch, ListedScoresAndPositions) {
    struct Case {
        const char* query;
        const char* candidate;
        int32_t score;
        const char* positions;
    };
    // A score of 0 means no match and goes with empty positions. That includes the empty query,
    // which isSubsequence accepts.
    const Case cases[] = {
        {"ab", "ab", 18, "0,1"},
        {"a", "a", 10, "0"},
        {"abc", "abc", 32, "0,1,2"},
        {"abcd", "abcd", 52, "0,1,2,3"},
        {"abc", "ABC", 29, "0,1,2"},
        {"ab", "xab", 10, "1,2"},
        {"fb", "foo_bar", 16, "0,4"},
        {"fb", "FooBar", 12, "0,3"},
        {"fb", "fabric", 12, "0,2"},
        {"ff", "f/f", 17, "0,2"},
        {"ob", "foobar", 10, "2,3"},
        {"x", "abc", 0, "-"},
        {"", "abc", 0, "-"},
        {"abcd", "abc", 0, "-"},
        {"a", "", 0, "-"},
    };
    FuzzyMatchBuffers buffers;
    // Starts with a stray entry, and both vectors are reused across the cases, so a match must
    // replace old positions and a miss must clear them.
    std::vector<uint16_t> positions{99};
    for (const Case& c : cases) {
        EXPECT_EQ(scoreWithPositions(c.query, c.candidate, buffers, positions), c.score)
            << c.query << " / " << c.candidate;
        EXPECT_EQ(fuzzyPositionsText(positions), c.positions) << c.query << " / " << c.candidate;
        const std::string lq = toLowerAsciiCopy(c.query), lc = toLowerAsciiCopy(c.candidate);
        // Asking for no positions must not change the score.
        EXPECT_EQ(fuzzyMatch(c.query, lq, c.candidate, lc, buffers, nullptr), c.score);
    }
}

TEST(FuzzyMatch, SubsequenceTestAndLowerCopy) {
    struct Case {
        const char* query;
        const char* candidate;
        bool expected;
    };
    // The test compares bytes as they are, so "A" is not found in "a" and callers lower both sides
    // first. Each candidate byte serves once: "aa" is not in "a".
    const Case cases[] = {{"", "abc", true},    {"", "", true},         {"ac", "abc", true},
                          {"ca", "abc", false}, {"abcd", "abc", false}, {"A", "a", false},
                          {"aa", "a", false},   {"ab", "xaxb", true}};
    for (const Case& c : cases)
        EXPECT_EQ(isSubsequence(c.query, c.candidate), c.expected) << c.query << "/" << c.candidate;
    // '@' and '[' are the neighbours of 'A' and 'Z' and must stay, as must the two UTF-8 bytes of
    // É: only ASCII letters are lowered.
    EXPECT_EQ(toLowerAsciiCopy("AbZ[@\xc3\x89"), "abz[@\xc3\x89");
    EXPECT_EQ(toLowerAsciiCopy(""), "");
}

// 16-bit positions would wrap past 65535: such a candidate answers 0 with positions, and scores without.
TEST(FuzzyMatch, CandidatesTooLongForPositionsAnswerZeroWithPositions) {
    FuzzyMatchBuffers buffers;
    std::vector<uint16_t> positions;
    for (size_t size : {size_t(65535), size_t(65536), size_t(70000)}) {
        std::string candidate(size, 'x');
        // The single 'z' at the very end forces the match to the highest index the candidate has.
        candidate.back() = 'z';
        const int32_t withPositions = scoreWithPositions("z", candidate, buffers, positions);
        const int32_t without = fuzzyMatch("z", "z", candidate, candidate, buffers, nullptr);
        EXPECT_GT(without, 0) << size;
        if (size < kFuzzyMaxPositionCandidate) {
            EXPECT_EQ(withPositions, without);
            EXPECT_EQ(fuzzyPositionsText(positions), std::to_string(size - 1));
        } else {
            EXPECT_EQ(withPositions, 0) << size;
            // The vector is reused between sizes, so a position left by a shorter candidate must
            // be cleared as well.
            EXPECT_TRUE(positions.empty()) << size;
        }
    }
}

TEST(FuzzyMatch, ReservedBuffersAllocateNothing) {
    FuzzyMatchBuffers buffers;
    buffers.reserve(8, 64);
    std::vector<uint16_t> positions;
    positions.reserve(8);
    const std::string candidate = "src/widgets/QZTextAreaScroll.cpp", lower = toLowerAsciiCopy(candidate);
    // Counting starts after the strings are built and the buffers reserved, as those allocate
    // themselves. The 3-byte query and the 32-byte candidate fit the reserved sizes.
    test::ScopedAllocationCounter counter;
    const int32_t score = fuzzyMatch("tas", "tas", candidate, lower, buffers, &positions);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_GT(score, 0);
    EXPECT_EQ(positions.size(), 3u);
}

// Two hex digits make a byte, so "6162" gives "ab", and "-" stands for an empty string. Hex keeps
// spaces and other bytes of the strings from breaking the fields of a line.
std::string unhexFuzzy(const std::string& hex) {
    if (hex == "-") return {};
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(FuzzyMatch, RandomPairsMatchThePythonTranscription) {
    std::ifstream in(QZ_FUZZY_MATCH_CASES);
    ASSERT_TRUE(in) << "the fuzzy cases were not generated";
    FuzzyMatchBuffers buffers;
    std::vector<uint16_t> positions;
    std::string line;
    int count = 0, failures = 0;
    // Gives up after ten mismatches to keep the output short; the count checked at the end then
    // falls short too.
    while (std::getline(in, line) && failures < 10) {
        std::istringstream f(line);
        std::string tag, qHex, cHex, expectedPositions;
        int32_t expectedScore = 0;
        f >> tag >> qHex >> cHex >> expectedScore >> expectedPositions;
        const std::string query = unhexFuzzy(qHex), candidate = unhexFuzzy(cHex);
        const int32_t score = scoreWithPositions(query, candidate, buffers, positions);
        const bool subsequence = isSubsequence(toLowerAsciiCopy(query), toLowerAsciiCopy(candidate));
        // For a nonempty query the pre-test must agree with the matcher exactly: a subsequence
        // scores above 0, anything else 0. The empty query is left out, being a subsequence that
        // scores 0.
        if (score != expectedScore || fuzzyPositionsText(positions) != expectedPositions ||
            (!query.empty() && subsequence != (score > 0))) {
            ++failures;
            ADD_FAILURE() << line << "\n got " << score << " " << fuzzyPositionsText(positions)
                          << " subsequence " << subsequence;
        }
        ++count;
    }
    // Catches a case file that is cut short, which would otherwise pass with fewer comparisons.
    EXPECT_EQ(count, 20000);
}

} // namespace
} // namespace qz
