// The log search over a log view's records: non-overlapping matches, ASCII-only case folding, the scan
// budget per step, stepping with and without wrap, records dropped under a scan, following the user's
// selection, no allocation once warm, and seeded scripts run through a Python model of the search.
#include "qz/widgets/listviews/LogSearch.h"

#include "qz/core/tests/ToolkitFixture.h"
#include "qz/widgets/listviews/QZLogWidget.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// A memory sink drained by hand.
class SearchedLogSink : public LogSinkMemory {
public:
    // Trace is the level passed to the base, while add() writes Info records.
    SearchedLogSink() : LogSinkMemory(nullptr, LogLevel::Trace) {}
    void add(std::string_view text) {
        LogRecord record;
        record.level = LogLevel::Info;
        record.message = jx::ImmutableString::fromView(text);
        // A written record still needs a drain() before the tests look for it in the view. Loops
        // that call add() directly therefore drain once after the loop.
        write(record);
    }
    void addAll(std::initializer_list<std::string_view> texts) {
        for (std::string_view t : texts)
            add(t);
        drain();
    }

protected:
    // Left empty so that a write schedules no drain of its own. The test decides when records
    // arrive, which keeps the expected scan positions exact.
    void postDrainMessage() override {}
};

// Gives each test a fresh log widget attached to a sink that the test fills itself. Nothing scans
// in the background here, so a scan step happens where the test asks for one.
class LogSearchTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        view = std::make_unique<QZLogWidget>();
        view->setMemorySink(&sink);
    }
    void TearDown() override {
        // The widget goes before the toolkit is torn down, and also before the sink it was given a
        // pointer to.
        view.reset();
        ToolkitFixture::TearDown();
    }
    LogSearch& search() { return view->getSearch(); }
    // Writes the matches as record:offset pairs separated by spaces, so a whole result compares as
    // one string. Matches at offsets 0 and 2 of record 0 read "0:0 0:2", and no matches give an
    // empty string.
    std::string matchText() {
        std::string out;
        for (const LogMatch& m : search().getMatches())
            out += (out.empty() ? "" : " ") + std::to_string(m.record) + ":" + std::to_string(m.offset);
        return out;
    }

    // Declared before the view so that it is destroyed after it, since the view holds a pointer to
    // this sink.
    SearchedLogSink sink;
    std::unique_ptr<QZLogWidget> view;
};

TEST_F(LogSearchTest, MatchesNeverOverlapAndFoldOnlyAsciiLetters) {
    sink.addAll({"abab", "aaaa", "error Error ERROR", "\xc4rger \xe4rger", "", "xabx"});
    struct Case {
        const char* query;
        bool caseSensitive;
        const char* matches;
    };
    // In "aaaa" the query "aa" matches at 0 and 2 but not at 1, because the search resumes after
    // the end of a match. In the fourth record the second word starts at byte 6, and the bytes c4
    // and e4 stay distinct even when case is folded.
    const Case cases[] = {
        {"ab", true, "0:0 0:2 5:1"},      {"aa", true, "1:0 1:2"},
        {"ERROR", false, "2:0 2:6 2:12"}, {"ERROR", true, "2:12"},
        {"Error", true, "2:6"},           {"\xc4rger", false, "3:0"}, // bytes above 127 compare exactly
        {"\xe4RGER", false, "3:6"},       {"AB", false, "0:0 0:2 5:1"},
        {"abababa", false, ""},
    };
    for (const Case& c : cases) {
        view->setSearch(c.query, c.caseSensitive);
        EXPECT_EQ(matchText(), c.matches) << c.query << (c.caseSensitive ? " exact" : " folded");
        // All six records, the empty one included, count as scanned as soon as setSearch returns,
        // even when the query matches nothing.
        EXPECT_EQ(search().getNextRecord(), 6) << c.query;
    }
}

TEST_F(LogSearchTest, TenThousandRecordsOfOneKibScanInStepsOf2048) {
    std::string record(1024, '.');
    // Six bytes replace six bytes, so the record stays at exactly 1024 bytes and 2048 of them fill
    // a 2 MiB step.
    record.replace(100, 6, "needle");
    for (int i = 0; i < 10000; ++i)
        sink.add(record);
    sink.drain();
    view->setSearch("NEEDLE", false);
    // Scan position after each step. The last step is short: 10000 - 8192 leaves 1808 records.
    // Each record holds one match, so the same numbers serve as match counts.
    const int32_t steps[] = {2048, 4096, 6144, 8192, 10000};
    EXPECT_EQ(search().getNextRecord(), steps[0]) << "2 MiB at once";
    EXPECT_EQ(search().getMatchCount(), steps[0]);
    EXPECT_EQ(search().getCurrent(), 0) << "the first match is current at once";
    for (size_t i = 1; i < std::size(steps); ++i) {
        EXPECT_TRUE(search().continueScan());
        EXPECT_EQ(search().getNextRecord(), steps[i]);
        EXPECT_EQ(search().getMatchCount(), steps[i]) << "the count grows while the scan proceeds";
    }
    EXPECT_FALSE(search().continueScan()) << "nothing left to scan";
    // A record longer than the budget is still scanned whole in one step.
    sink.addAll({std::string(3 << 20, 'n') + "needle", "needle"});
    // Records that arrive after a finished scan are picked up without setting the query again.
    // Record 10000 is over 3 MiB and uses up the step alone, so the short record 10001 has to wait
    // for the next one.
    EXPECT_TRUE(search().continueScan());
    EXPECT_EQ(search().getNextRecord(), 10001);
    EXPECT_TRUE(search().continueScan());
    EXPECT_EQ(search().getNextRecord(), 10002);
}

TEST_F(LogSearchTest, EachLayoutPassContinuesTheScan) {
    std::string record(1024, '.');
    record.replace(500, 3, "hit");
    for (int i = 0; i < 5000; ++i)
        sink.add(record);
    sink.drain();
    view->setSearch("hit", true);
    EXPECT_EQ(search().getNextRecord(), 2048);
    // setSearch covers 2048 records, the first pass reaches 4096, the second takes the remaining
    // 904, and the third finds nothing left and must not move the position.
    const int32_t afterPass[] = {4096, 5000, 5000};
    for (int32_t expected : afterPass) {
        view->onLayout(LayoutArea{0, 0, 300, 200, 0, 0}, true, false);
        EXPECT_EQ(search().getNextRecord(), expected);
    }
    EXPECT_EQ(view->getMatchCount(), 5000);
}

TEST_F(LogSearchTest, SteppingPastEitherEndWrapsOrStays) {
    sink.addAll({"one x", "two", "x three x", "four x"});
    view->setSearch("x", true);
    ASSERT_EQ(matchText(), "0:4 2:0 2:8 3:5");
    struct Step {
        bool forward, wrap;
        int32_t current;
        bool generationRaised;
    };
    // Starts from match 0, which setSearch made current. A step without wrap at either end keeps
    // the current match and leaves the generation alone; with wrap it goes from 3 to 0 or from 0
    // to 3.
    const Step steps[] = {
        {true, true, 1, true}, {true, true, 2, true},    {true, true, 3, true},  {true, false, 3, false},
        {true, true, 0, true}, {false, false, 0, false}, {false, true, 3, true}, {false, true, 2, true},
    };
    for (const Step& s : steps) {
        const int32_t before = search().getGeneration();
        if (s.forward)
            search().next(s.wrap);
        else
            search().previous(s.wrap);
        EXPECT_EQ(search().getCurrent(), s.current);
        EXPECT_EQ(search().getGeneration() != before, s.generationRaised) << s.current;
        EXPECT_EQ(search().getPosition(), search().getMatches()[size_t(s.current)]);
    }
    // The table ends on match index 2, which is the second x of "x three x": record 2, offset 8.
    EXPECT_EQ(view->getPendingMatch(), (LogMatch{2, 8})) << "the owner scrolls to the current match";
}

TEST_F(LogSearchTest, DroppedRecordsRestartTheScan) {
    sink.addAll({"a1", "a2", "a3"});
    view->setSearch("a", true);
    EXPECT_EQ(search().getMatchCount(), 3);
    sink.clear();
    // The search learns of the cleared sink in this step, which returns true although there is
    // nothing to scan, because the match count went from 3 to 0.
    EXPECT_TRUE(search().continueScan()) << "the emptied count is news";
    EXPECT_EQ(search().getMatchCount(), 0);
    EXPECT_EQ(search().getCurrent(), -1);
    EXPECT_EQ(search().getNextRecord(), 0);
    // The query outlives the clear, and record numbers start again at 0, so the new match is
    // reported as 0:1.
    sink.addAll({"xa"});
    EXPECT_TRUE(search().continueScan());
    EXPECT_EQ(matchText(), "0:1");
}

TEST_F(LogSearchTest, FollowingTheSelectionPicksTheNextMatchWithoutTheHighlight) {
    sink.addAll({"hit", "none", "none", "hit"});
    view->setSearch("hit", true);
    ASSERT_EQ(search().getCurrent(), 0);
    // The matches are 0:0 and 3:0. Position 1:2 lies past the first, so the pick moves on to index
    // 1.
    search().followSelection({1, 2}); // between the two matches
    EXPECT_EQ(search().getCurrent(), 1);
    EXPECT_FALSE(search().isNavigated()) << "no current-match highlight";
    const int32_t generation = search().getGeneration();
    search().followSelection({2, 0});
    EXPECT_EQ(search().getGeneration(), generation) << "the same match again changes nothing";
    // Stepping starts from the match that the selection picked, so going back from index 1 lands
    // on 0, and an explicit step turns the highlight on.
    search().previous(true);
    EXPECT_EQ(search().getCurrent(), 0);
    EXPECT_TRUE(search().isNavigated());
    search().followSelection({3, 1}); // past the last match: the last stays the pick
    EXPECT_EQ(search().getCurrent(), 1);
}

TEST_F(LogSearchTest, BadInputEndsQuietly) {
    // No sink: nothing to search.
    QZLogWidget bare;
    bare.setSearch("x", false);
    EXPECT_EQ(bare.getMatchCount(), 0);
    EXPECT_FALSE(bare.getSearch().continueScan());
    EXPECT_FALSE(bare.findNext());
    // With no matches, neither following a selection nor wrapping backwards may produce an index;
    // the current match stays at -1.
    bare.getSearch().followSelection({5, 5});
    bare.getSearch().previous(true);
    EXPECT_EQ(bare.getCurrentMatchIndex(), -1);
    // An empty query scans nothing and never walks an empty needle.
    sink.addAll({"abc", ""});
    // No query has been set on this view yet. Both records are still passed over, so the scan
    // position advances without recording a match.
    EXPECT_EQ(search().scanRecords(0, 2), 2);
    EXPECT_EQ(search().getMatchCount(), 0);
    // A one-mebibyte record of a repeated pattern.
    sink.addAll({std::string(1 << 20, 'a')});
    view->setSearch("aa", true);
    // Non-overlapping pairs give 524288 matches; counting overlaps would give 1048575. The record
    // is below the 2 MiB budget, so setSearch finishes it in one step.
    EXPECT_EQ(search().getMatchCount(), (1 << 20) / 2);
    view->setSearch("", true);
    EXPECT_EQ(search().getMatchCount(), 0);
    EXPECT_EQ(search().getQuery().view(), "");
}

TEST_F(LogSearchTest, AWarmScanStepAllocatesNothing) {
    std::string record(1024, '.');
    record.replace(10, 2, "Ab");
    for (int i = 0; i < 5000; ++i)
        sink.add(record);
    sink.drain();
    view->setSearch("ab", false); // the first steps size the storage
    while (search().continueScan()) {
    }
    ASSERT_EQ(search().getMatchCount(), 5000);
    // The new query folds to the same text and finds the same matches, so storage grown by the
    // first search is large enough. It is set before the counter starts, which keeps the cost of
    // storing the query out of the measurement.
    view->setSearch("aB", false);
    test::ScopedAllocationCounter counter;
    // One full step, from record 2048 to 4096, is measured along with a step in each direction.
    EXPECT_TRUE(search().continueScan());
    search().next(true);
    search().previous(false);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(search().getNextRecord(), 4096);
}

// Reduces a match list to one 64-bit FNV-1a value, so a state line can check every match without
// listing them. Order matters: the same matches in another order give a different hash.
uint64_t hashMatches(const std::vector<LogMatch>& matches) {
    uint64_t h = 0xcbf29ce484222325ull;
    // Feeds the value in as four bytes, lowest first, whatever the byte order of the host: 258
    // goes in as 2, 1, 0, 0. The expected hashes in the case file depend on this order.
    auto mix = [&](int32_t v) {
        for (int i = 0; i < 4; ++i)
            h = (h ^ ((uint32_t(v) >> (8 * i)) & 0xff)) * 0x100000001b3ull;
    };
    for (const LogMatch& m : matches) {
        mix(m.record);
        mix(m.offset);
    }
    return h;
}

// Decodes two hex digits per byte, so "6162" becomes "ab". A dash stands for the empty string,
// because reading fields split at whitespace cannot yield an empty one. An odd last digit is
// dropped.
std::string fromHexOrDash(const std::string& hex) {
    std::string out;
    if (hex == "-") return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

// Counts the owner's scroll requests by watching the pending match and the pending flag.
TEST_F(LogSearchTest, SeededScriptsMatchThePythonModel) {
    std::ifstream in(QZ_LOG_SEARCH_CASES);
    ASSERT_TRUE(in) << "the log search scripts were not generated";
    std::string line, tag;
    int scripts = 0, states = 0, failures = 0;
    bool result = false;
    std::string last;
    // Gives up after five mismatched states, since one divergence usually spoils the states that
    // follow it.
    while (std::getline(in, line) && failures < 5) {
        std::istringstream f(line);
        f >> tag;
        if (tag == "script") {
            // The sink is shared by all scripts, so it is emptied, and a new view resets the
            // search state and the scroll count.
            sink.clear();
            view = std::make_unique<QZLogWidget>();
            view->setMemorySink(&sink);
            ++scripts;
            continue;
        }
        if (tag == "state") {
            ++states;
            const LogSearch& s = search();
            std::ostringstream got;
            // The comparison is on the whole line as text, so field order, single spaces and
            // booleans written as 0 or 1 must agree exactly with the generated file.
            got << "state " << int(result) << ' ' << s.getCurrent() << ' ' << s.getMatchCount() << ' '
                << s.getNextRecord() << ' ' << s.getGeneration() << ' ' << int(s.isNavigated()) << ' '
                << int(s.isJumpPending()) << ' ' << view->getPendingMatch().record << ' '
                << view->getPendingMatch().offset << ' ' << view->getScrollRequests() << ' '
                << hashMatches(s.getMatches());
            if (got.str() != line) {
                ++failures;
                ADD_FAILURE() << "script " << scripts << " after \"" << last << "\"\n got  " << got.str()
                              << "\n want " << line;
            }
            // A state line reports the outcome of a scan made since the previous state line;
            // without one the field is 0.
            result = false;
            continue;
        }
        last = line;
        if (tag == "rec") {
            std::string hex;
            int repeat = 0;
            f >> hex >> repeat;
            // A record is stored as a piece and a repeat count, which keeps long records short in
            // the file: "6162" with 3 becomes "ababab".
            const std::string piece = fromHexOrDash(hex);
            std::string text;
            text.reserve(piece.size() * size_t(repeat));
            for (int i = 0; i < repeat; ++i)
                text += piece;
            sink.addAll({text});
        } else if (tag == "clear") {
            sink.clear();
        } else if (tag == "query") {
            std::string hex;
            int cs = 0;
            f >> hex >> cs;
            search().setQuery(fromHexOrDash(hex), cs != 0);
        } else if (tag == "qclear") {
            search().clear();
        } else if (tag == "scan") {
            // The one command whose return value is kept for the next state line.
            result = search().continueScan();
        } else if (tag == "next" || tag == "prev") {
            int wrap = 0;
            f >> wrap;
            if (tag == "next")
                search().next(wrap != 0);
            else
                search().previous(wrap != 0);
        } else if (tag == "follow") {
            LogMatch at;
            f >> at.record >> at.offset;
            search().followSelection(at);
        }
    }
    // An empty or truncated case file would otherwise pass without checking anything. Stopping
    // early after five failures can make these counts fail too.
    EXPECT_EQ(scripts, 120);
    EXPECT_GT(states, 3000);
}

} // namespace
} // namespace qz::testing
