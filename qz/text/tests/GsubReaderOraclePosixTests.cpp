// The GSUB reader against fontTools on real fonts: Fira Code (chaining formats 1-3 and a multiple
// substitution named by "calt"), JetBrains Mono (formats 1 and 2) and DejaVu Sans (GSUB without "calt").
// Both sides write the same compact JSON, one line for the "calt" indices and one per lookup.
#include "FontFiles.h"
#include "OracleToolsPosix.h"
#include "qz/text/GsubReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace {

using qz::ChainRuleSet;
using qz::ClassDef;
using qz::Coverage;

// An empty vector gives "[]" and {1, 3} gives "[1,3]". The result is compared as text with the
// other side's output, so even a space after a comma would fail the test.
std::string list(const std::vector<uint16_t>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? "," : "") + std::to_string(values[i]);
    return out + "]";
}

// `each` has to return a std::string: it is added to a `const char*` separator, and two C strings
// cannot be added.
template <typename T, typename F>
std::string listOf(const std::vector<T>& items, F each) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + each(items[i]);
    return out + "]";
}

// A std::map iterates in ascending key order, so the pairs come out sorted by glyph whatever the
// insertion order. The opening bracket makes the size 1, so a larger size means a pair is already
// there: {5: 7, 9: 2} gives "[[5,7],[9,2]]".
std::string pairs(const std::map<uint16_t, int32_t>& map) {
    std::string out = "[";
    for (const auto& [k, v] : map)
        out += (out.size() > 1 ? ",[" : "[") + std::to_string(k) + "," + std::to_string(v) + "]";
    return out + "]";
}

// Coverage glyphs in coverage-index order.
std::vector<uint16_t> coverageGlyphs(const Coverage& c) {
    // In format 1 the position in the array is the coverage index, so the stored order is already
    // the wanted one.
    if (c.format == 1) return c.glyphs;
    // The ranges may be stored in another order than their indices, so a copy is sorted. Ranges
    // 10-14 from index 3 and 20-20 from index 0 give 20, 10, 11, 12, 13, 14.
    std::vector<qz::CoverageRange> ranges = c.ranges;
    std::stable_sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) {
        return a.startCoverageIndex < b.startCoverageIndex;
    });
    std::vector<uint16_t> glyphs;
    for (const qz::CoverageRange& r : ranges)
        for (uint32_t g = r.startGlyphID; g <= r.endGlyphID; ++g)
            glyphs.push_back(static_cast<uint16_t>(g));
    return glyphs;
}

std::string coverage(const Coverage& c) {
    return list(coverageGlyphs(c));
}

// Flattens the ranges to one class per glyph. The class comes from classOf(), not from the range
// at hand, so overlaps resolve as they do for a real query. With 10-12 in class 0 and 11-20 in
// class 4, glyph 10 is left out, 11 is written as [11,0] and 13 as [13,4].
std::string classDef(const ClassDef& c) {
    std::map<uint16_t, int32_t> classes;
    for (const qz::ClassRange& r : c.ranges)
        for (uint32_t g = r.start; g <= r.end; ++g)
            if (r.cls != 0) classes.emplace(static_cast<uint16_t>(g), c.classOf(static_cast<uint16_t>(g)));
    return pairs(classes);
}

std::string records(const std::vector<qz::LookupRecord>& recs) {
    return listOf(recs, [](const qz::LookupRecord& r) {
        return "[" + std::to_string(r.sequenceIndex) + "," + std::to_string(r.lookupListIndex) + "]";
    });
}

std::string ruleSets(const std::vector<ChainRuleSet>& sets) {
    // The return type is spelled out because the two returns, a C string and a std::string, would
    // otherwise deduce different types.
    return listOf(sets, [](const ChainRuleSet& set) -> std::string {
        // An absent set is written as null and keeps its place in the array, which tells it apart
        // from a set that is present but has no rules, written as "[]".
        if (!set) return "null";
        return listOf(*set, [](const qz::ChainRule& r) {
            return "[" + list(r.backtrack) + "," + list(r.input) + "," + list(r.lookahead) + "," +
                   records(r.lookups) + "]";
        });
    });
}

// Each kind of subtable gets its array even when it is empty, so a subtable filed under the wrong
// kind shows up as a difference. The keys must keep this order, since the lines are compared as
// text.
std::string lookupJson(size_t index, const qz::GsubLookup& l) {
    std::ostringstream out;
    out << "{\"i\":" << index << ",\"type\":" << l.type
        << ",\"singles\":" << listOf(l.singles, [](const qz::SingleSubst& s) {
               // A negative result means no substitute, as for a covered glyph whose index lies
               // past the substitute array; such glyphs are left out.
               std::map<uint16_t, int32_t> map;
               for (uint16_t g : coverageGlyphs(s.coverage))
                   if (const int32_t sub = s.substitute(g); sub >= 0) map.emplace(g, sub);
               return pairs(map);
           });
    out << ",\"chain1\":" << listOf(l.chain1, [](const qz::ChainContextFormat1& s) {
        return "{\"cov\":" + coverage(s.coverage) + ",\"sets\":" + ruleSets(s.ruleSets) + "}";
    });
    out << ",\"chain2\":" << listOf(l.chain2, [](const qz::ChainContextFormat2& s) {
        return "{\"cov\":" + coverage(s.coverage) + ",\"bt\":" + classDef(s.backtrackClassDef) +
               ",\"in\":" + classDef(s.inputClassDef) + ",\"la\":" + classDef(s.lookaheadClassDef) +
               ",\"sets\":" + ruleSets(s.classSets) + "}";
    });
    out << ",\"chain3\":" << listOf(l.chain3, [](const qz::ChainContextFormat3& s) {
        // Here "in" starts with the coverage of the first glyph, whereas the rules of formats 1
        // and 2 store their input from the second glyph on.
        return "{\"bt\":" + listOf(s.backtrack, coverage) + ",\"in\":" + listOf(s.input, coverage) +
               ",\"la\":" + listOf(s.lookahead, coverage) + ",\"lookups\":" + records(s.lookups) + "}";
    });
    out << ",\"reverse\":" << listOf(l.reverse, [](const qz::ReverseChainSubst& s) {
        return "{\"cov\":" + coverage(s.coverage) + ",\"bt\":" + listOf(s.backtrack, coverage) +
               ",\"la\":" + listOf(s.lookahead, coverage) + ",\"subst\":" + list(s.substitutes) + "}";
    });
    out << "}";
    return out.str();
}

// A newline at the end of the text adds no empty last element, which the line count in the test
// relies on.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

struct FontCase {
    const char* font;
    size_t caltCount; // what the font is known to hold, so a silently empty read cannot pass
};

class GsubReaderOracle : public ::testing::TestWithParam<FontCase> {};

TEST_P(GsubReaderOracle, RecordsEqualFontTools) {
    const FontCase& c = GetParam();
    const std::vector<uint8_t> gsub = fonttest::fontTable(fonttest::readFileBytes(c.font), "GSUB");
    ASSERT_FALSE(gsub.empty()) << "missing font or GSUB table: " << c.font << " (Debian font packages)";
    std::vector<qz::GsubLookup> lookups;
    std::vector<uint16_t> calt;
    qz::readGsubTable(gsub.data(), gsub.size(), lookups, calt);
    // A wrong count does not end the test, so the comparison below can still show which indices
    // differ.
    EXPECT_EQ(calt.size(), c.caltCount);

    const oracle::CommandResult r = oracle::runCommand(oracle::fontOracleCommand("gsub", c.font));
    ASSERT_EQ(r.status, 0) << "fontTools (python3-fonttools) did not run:\n" << r.output;
    const std::vector<std::string> expected = lines(r.output);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ("{\"calt\":" + list(calt) + "}", expected[0]);
    // The extra one is the "calt" line. Without "calt" the reader must return no lookups, so the
    // right side is then 1 however many lines the oracle printed. Stopping here on a mismatch also
    // keeps expected[i + 1] within bounds.
    ASSERT_EQ(lookups.size() + 1, calt.empty() ? 1 : expected.size());
    for (size_t i = 0; i < lookups.size(); ++i)
        EXPECT_EQ(lookupJson(i, lookups[i]), expected[i + 1]) << "lookup " << i;
}

// The numbers count the merged indices, with duplicates removed. The font with 0 covers the case
// where the lookups have to stay empty too.
INSTANTIATE_TEST_SUITE_P(Fonts, GsubReaderOracle,
                         ::testing::Values(FontCase{fonttest::kFiraCode, 101},
                                           FontCase{fonttest::kJetBrainsMono, 144},
                                           FontCase{fonttest::kDejaVuSans, 0}));

} // namespace
