// Damaged GSUB bytes: every truncation of a hand-built table that holds each structure the reader knows
// gives a consistent table (possibly without lookups) that applies without reading outside anything.
#include "GsubBytes.h"
#include "PoolBuild.h"
#include "TableChecks.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace gsubtest;

namespace {

// Lookups 2 to 6 are named by the two calt records. Lookups 0 and 1 are in neither and act only
// through the {position, lookup} pairs of the chaining rules. With "qaxz", the extension lookup
// finds q behind, a and x as input and z ahead, so lookup 0 turns a into b and lookup 1 turns x
// into X. In the reverse lookup's second range, coverage index 3 follows c to e (0 to 2), and the
// range ends at 0xFFFF, the highest 16-bit glyph id.
std::vector<uint8_t> everyStructure() {
    return serialize(gsub(
        {{"calt", {2, 3, 4, 5}}, {"calt", {6}}},
        {
            lookup(1, {single1(coverage2({{'a', 'f', 0}}), 1)}),
            lookup(1, {single2(coverage1({'x', 'y'}), {'X', 'Y'})}),
            lookup(6, {chain1(coverage1({'a', 'b'}),
                              {RuleSet{{Rule{{'x'}, {'b'}, {'c', 'd'}, {{0, 0}, {1, 1}}}}}, std::nullopt})}),
            lookup(6, {chain2(coverage2({{'a', 'z', 0}}), classDef1('a', {1, 2, 0, 1}),
                              classDef2({{'a', 'c', 1}, {'x', 'z', 2}}), classDef1('b', {0, 3}),
                              {std::nullopt, RuleSet{{Rule{{1}, {2}, {3}, {{0, 1}}}}}})}),
            extensionLookup(6, {chain3({coverage1({'q'})}, {coverage2({{'a', 'c', 0}}), coverage1({'x'})},
                                       {coverage1({'z'})}, {{0, 0}, {1, 1}})}),
            lookup(8, {reverse1(coverage1({'a', 'b'}), {coverage1({'x'})},
                                {coverage2({{'c', 'e', 0}, {0xFFF0, 0xFFFF, 3}})}, {'A'})}),
            lookup(4, {blob()}),
        },
        1));
}

TEST(LigatureFuzz, EveryTruncationOfAHandBuiltTable) {
    const std::vector<uint8_t> full = everyStructure();
    // The second text opens with a two-byte character, so its byte offsets and glyph positions
    // differ.
    const char* texts[] = {"qaxz xbcd abc xaxbcd", "\xc3\xa9xax", ""};
    std::vector<qz::LigatureSpan> spans;
    bool fullTableUsable = false;
    for (size_t n = 0; n <= full.size(); ++n) {
        // A copy of just n bytes, so that the cut-off tail is not sitting behind the data when the
        // builder reads it.
        const std::vector<uint8_t> bytes(full.begin(), full.begin() + n);
        qz::LigatureTable table;
        qz::buildLigatureTable(table, bytes.data(), bytes.size());
        texttest::expectConsistent(table);
        // A fatal assertion inside expectConsistent only leaves that helper, so the test has to
        // stop itself before it applies a broken table.
        if (::testing::Test::HasFatalFailure()) FAIL() << "at length " << n;
        for (const char* text : texts) {
            qz::applyLigatures(table, text, texttest::identityGlyph, nullptr, spans);
            for (const qz::LigatureSpan& s : spans)
                ASSERT_TRUE(s.start >= 0 && s.start < s.end && s.end <= int32_t(strlen(text))) << n;
        }
        if (n == full.size()) fullTableUsable = table.usable();
    }
    // Without this, a builder that rejected every input would pass, since an empty table is
    // consistent too.
    EXPECT_TRUE(fullTableUsable);
}

} // namespace
