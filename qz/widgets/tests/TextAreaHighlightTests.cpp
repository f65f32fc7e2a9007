// The context highlight: the listed queries, fuzzy spans over whole characters, the list-item context's
// generation, and random texts and queries against spans found with Python's bytes.lower() and find.
#include "qz/widgets/QZTextAreaHighlight.h"

#include "qz/core/UIContext.h"
#include "qz/core/tests/ToolkitFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace qz::testing {
namespace {

// Joins the spans as "start-end" pairs with single spaces, so {0,2} and {4,6} give "0-2 4-6". An
// empty set gives "-", which keeps "no match" visible in failure messages.
std::string highlightSpansText(const HighlightSet& set) {
    std::string out;
    for (const HighlightSpan& s : set.getSpans())
        out += (out.empty() ? "" : " ") + std::to_string(s.start) + "-" + std::to_string(s.end);
    return out.empty() ? "-" : out;
}

TEST(TextAreaHighlight, ListedQueries) {
    struct Case {
        const char* text;
        const char* query;
        const char* spans;
    };
    // Offsets are bytes and ends are exclusive. A whole-query match covers its space (1-6), while
    // separately matched words leave the gap out. Case folds for ASCII only, so É is not matched
    // by é. Touching or overlapping spans merge: "ab" at 0-2 and 2-4 with "ba" at 1-3 give 0-4.
    const Case cases[] = {
        {"xab cdx", "ab cd", "1-6"},
        {"cd..ab", "ab cd", "0-2 4-6"},
        {"ab Ab AB", "AB", "0-2 3-5 6-8"},
        {"\xc3\x89\xc3\xa9", "\xc3\xa9", "2-4"},
        {"text", "", "-"},
        {"aaaa", "aa", "0-4"},
        {"abab", "ab ba", "0-4"},
        {"x\ty", "y\t\tx", "0-1 2-3"},
        {"short", "much longer", "-"},
    };
    // One set serves all cases, so each call must also drop the previous spans: the empty query
    // follows a case that left 2-4.
    HighlightSet set;
    for (const Case& c : cases) {
        set.computeForQuery(c.text, c.query);
        EXPECT_EQ(highlightSpansText(set), c.spans) << c.text << " / " << c.query;
    }
    // "two" is span 4-7. An offset equal to its end still finds it; from 8 on the result is 1, the
    // span count, meaning none is left.
    set.computeForQuery("one two three", "two");
    EXPECT_EQ(set.firstSpanFrom(0), 0u);
    EXPECT_EQ(set.firstSpanFrom(7), 0u);
    EXPECT_EQ(set.firstSpanFrom(8), 1u);
}

TEST(TextAreaHighlight, FuzzyTokensMarkWholeCharacters) {
    HighlightSet set;
    set.fuzzy = true;
    set.computeForQuery("f\xc3\xa9 bar", "f\xc3\xa9"
                                         "r zzz");
    // No occurrence of either token; the first matches fuzzily at f, the lead byte of é and r.
    EXPECT_EQ(highlightSpansText(set), "0-3 6-7");
    // The characters must occur in order, gaps allowed: "c" follows "a" here, but no "a" follows
    // "c".
    EXPECT_TRUE(set.addFuzzyMatches("abc", "ac"));
    EXPECT_FALSE(set.addFuzzyMatches("abc", "ca"));
}

class TextAreaHighlightContext : public ToolkitFixture {};

TEST_F(TextAreaHighlightContext, FollowsTheInnermostListItemContext) {
    HighlightSet set;
    set.updateFromContext("alpha beta");
    EXPECT_EQ(set.getGeneration(), -1);
    EXPECT_EQ(highlightSpansText(set), "-");
    std::vector<ListItemContext>& stack = currentListItemContextStack();
    stack.push_back({jx::ImmutableString::fromLiteral("beta"), 7});
    set.updateFromContext("alpha beta");
    EXPECT_EQ(set.getGeneration(), 7);
    EXPECT_EQ(highlightSpansText(set), "6-10");
    // The same generation keeps the spans even for another text; a new one recomputes.
    set.updateFromContext("beta");
    EXPECT_EQ(highlightSpansText(set), "6-10");
    stack.back().generation = 8;
    set.updateFromContext("beta");
    EXPECT_EQ(highlightSpansText(set), "0-4");
    // An empty query resets the set to -1 and no spans, although the entry's generation is still
    // 8.
    stack.back().text = jx::ImmutableString();
    set.updateFromContext("beta");
    EXPECT_EQ(set.getGeneration(), -1);
    EXPECT_EQ(highlightSpansText(set), "-");
    // The stack is held by reference and outlives this test's set, so the entry is removed here.
    stack.clear();
}

// Turns two hex digits into one byte, "6162" into "ab". "-" stands for empty text, since an empty
// field could not be read with >>.
std::string unhexHighlight(const std::string& hex) {
    if (hex == "-") return {};
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(TextAreaHighlight, RandomQueriesMatchPythonSearches) {
    std::ifstream in(QZ_TEXT_HIGHLIGHT_CASES);
    ASSERT_TRUE(in) << "the highlight cases were not generated";
    HighlightSet set;
    std::string line;
    int count = 0, failures = 0;
    // Stops after ten mismatches to keep the output short; the count check below then normally
    // fails too.
    while (std::getline(in, line) && failures < 10) {
        std::istringstream f(line);
        std::string tag, textHex, queryHex;
        size_t spans = 0;
        // Each line holds a tag, the text and query in hex, the span count, then that many start
        // and end pairs.
        f >> tag >> textHex >> queryHex >> spans;
        std::string expected;
        for (size_t k = 0; k < spans; ++k) {
            int32_t s = 0, e = 0;
            f >> s >> e;
            expected += (expected.empty() ? "" : " ") + std::to_string(s) + "-" + std::to_string(e);
        }
        if (expected.empty()) expected = "-";
        set.computeForQuery(unhexHighlight(textHex), unhexHighlight(queryHex));
        if (highlightSpansText(set) != expected) {
            ++failures;
            ADD_FAILURE() << line << "\n got " << highlightSpansText(set);
        }
        ++count;
    }
    // Catches a truncated or empty case file, which would otherwise pass without comparing
    // anything.
    EXPECT_EQ(count, 5000);
}

} // namespace
} // namespace qz::testing
