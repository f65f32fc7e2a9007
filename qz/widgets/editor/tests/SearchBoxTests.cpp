// The code editor's find bar: matches per line with and without match case (listed cases and seeded
// texts searched by Python's bytes.find), incremental search from the origin, wrapping of next and
// previous, markers following edits, the badge following the caret, and keys kept from the editor.
#include "TextEditorFixture.h"

#include "qz/widgets/QZEditField.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZToggleContainer.h"
#include "qz/widgets/SearchBox.h"
#include "qz/widgets/editor/QZTextEditor.h"

#include <fstream>
#include <sstream>

namespace qz::testing {
namespace {

// Most tests call the bar's methods directly instead of simulating keys, which lets them check
// markers, current match and badge after a single step.
class FindBar : public TextEditorFixture {
protected:
    QZTextEditor* editorWith(const char* text) {
        QZTextEditor* e = field<QZTextEditor>("editor", {0, 0, 400, 300});
        e->setText(jx::ImmutableString::fromView(text));
        settle();
        return e;
    }
    static SearchBox& bar(QZTextEditor* e) { return *e->getSearchBox(); }
    // The find field's text set as typing would leave it, then the search it triggers.
    static void findText(QZTextEditor* e, std::string_view query) {
        bar(e).getFindField()->setText(jx::ImmutableString::fromView(query));
        bar(e).updateSearch(true);
    }
    // Joins the offsets in marker order, so matches at 0 and 2 give "0,2". No markers give "-",
    // the same notation the case table and the generated file use.
    static std::string markerOffsets(QZTextEditor* e) {
        std::string out;
        for (const auto& m : bar(e).getMarkers().markers)
            out += (out.empty() ? "" : ",") + std::to_string(m.offset);
        return out.empty() ? "-" : out;
    }
    static std::string badge(QZTextEditor* e) {
        return std::string(bar(e).getCountLabel()->getText().view());
    }
};

// The bar stays closed here: runSearch is called directly, so only the matching is under test and
// not the selection or the badge.
TEST_F(FindBar, MatchesWithinLines) {
    struct Case {
        const char* text;
        const char* query;
        bool matchCase;
        const char* offsets;
    };
    // Offsets count bytes. In "aaaa" the search resumes after each match, giving 0,2 and not
    // 0,1,2. In the accented case the capital at byte 3 is not matched even without match case, so
    // only 0 and 6 remain. Line breaks count in full: "ab\n" is 3 bytes and "ab\r\n" is 4, which
    // puts the third "ab" at 7. A query containing a break finds nothing, since matches stay
    // within a line.
    const Case cases[] = {
        {"aaaa", "aa", false, "0,2"},
        {"Foo foo FOO", "Foo", false, "0,4,8"},
        {"Foo foo FOO", "Foo", true, "0"},
        {"\xC3\xA9 \xC3\x89 \xC3\xA9", "\xC3\xA9", false, "0,6"},
        {"ab\nab", "b\na", false, "-"},
        {"ab\nab", "b\n", false, "-"},
        {"ab\nab\r\nab", "ab", false, "0,3,7"},
        {"abc", "", false, "-"},
        {"abc", "abcd", false, "-"},
    };
    QZTextEditor* e = editorWith("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + std::string(" / ") + c.query);
        // One editor serves all cases, so text and match case are both set anew before each
        // search.
        e->setText(jx::ImmutableString::fromView(c.text));
        bar(e).setMatchCase(c.matchCase);
        bar(e).runSearch(c.query);
        EXPECT_EQ(markerOffsets(e), c.offsets);
        EXPECT_EQ(bar(e).getMatchCount(), int32_t(bar(e).getMarkers().markers.size()));
        // Checks each marker against itself: it starts and ends in one block, spans exactly the
        // query's bytes, and its stored offset agrees with the engine's conversion of its start
        // position.
        for (const auto& m : bar(e).getMarkers().markers) {
            EXPECT_EQ(m.start.block, m.end.block);
            EXPECT_EQ(m.end.offset - m.start.offset, int32_t(std::strlen(c.query)));
            EXPECT_EQ(e->getEngine().toOffset(m.start), m.offset);
        }
    }
}

// Turns pairs of hex digits into bytes, so "6162" becomes "ab". A lone "-" stands for the empty
// string, because a whitespace-separated field cannot be empty. An odd last digit is dropped.
std::string findUnhex(const std::string& hex) {
    std::string out;
    if (hex == "-") return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

TEST_F(FindBar, SeededTextsMatchPythonsLineByLineSearch) {
    std::ifstream in(QZ_FIND_BAR_CASES);
    // Stops at once when the file cannot be opened; otherwise the loop would read nothing and only
    // the count would fail.
    ASSERT_TRUE(in) << "the find bar cases were not generated";
    QZTextEditor* e = editorWith("");
    std::string line;
    int count = 0, failures = 0;
    // Ten mismatches end the loop to keep the log short. The count below then normally fails as
    // well, because the remaining lines were not read.
    while (std::getline(in, line) && failures < 10) {
        std::istringstream f(line);
        std::string tag, text, query, expected;
        int matchCase = 0;
        // Five fields per line; the tag is read only to step past it. Text and query are hex so
        // that spaces and line breaks in them do not split the fields.
        f >> tag >> text >> query >> matchCase >> expected;
        e->setText(jx::ImmutableString::fromView(findUnhex(text)));
        bar(e).setMatchCase(matchCase != 0);
        bar(e).runSearch(findUnhex(query));
        if (markerOffsets(e) != expected) {
            ++failures;
            ADD_FAILURE() << line << "\n got " << markerOffsets(e);
        }
        ++count;
    }
    // Guards against a truncated case file, which would otherwise pass with fewer comparisons.
    EXPECT_EQ(count, 1200);
}

TEST_F(FindBar, EmptyQueryClearsTheMarkersAndShowsNone) {
    QZTextEditor* e = editorWith("abc abc");
    bar(e).setOpen(true);
    findText(e, "abc");
    EXPECT_EQ(markerOffsets(e), "0,4");
    EXPECT_EQ(badge(e), "1 of 2");
    findText(e, "");
    EXPECT_EQ(markerOffsets(e), "-");
    EXPECT_EQ(badge(e), "None");
}

// The steps go back and forth on purpose. After "abe" selects 8-11, "abd" must select 4-7, which
// lies before it. "q" finds nothing and drops the selection, yet the origin stays 0, so "ab" finds
// 0-2 again.
TEST_F(FindBar, TypingMoreLettersSearchesFromTheOrigin) {
    struct Step {
        const char* query;
        const char* selection;
    };
    // Each search starts where the caret was when searching began (offset 0), not at the last match.
    const Step steps[] = {{"a", "0-1"},   {"ab", "0-2"}, {"abe", "8-11"},
                          {"abd", "4-7"}, {"q", "-"},    {"ab", "0-2"}};
    QZTextEditor* e = editorWith("abc abd abe");
    // The caret is placed before the bar opens because every step expects a search origin of 0.
    e->getEngine().placeCaretAtOffset(0, false, true);
    bar(e).setOpen(true);
    for (const Step& s : steps) {
        findText(e, s.query);
        EXPECT_EQ(selectionOf(e), s.selection) << s.query;
        EXPECT_EQ(bar(e).getSearchOrigin(), 0) << s.query;
    }
}

TEST_F(FindBar, NextAndPreviousWrap) {
    struct Step {
        bool next;
        int32_t current;
        const char* selection;
    };
    // Matches lie at 0, 2 and 4. Three steps forward from match 0 visit 1 and 2 and wrap to 0;
    // three steps back start by wrapping to 2.
    const Step steps[] = {{true, 1, "2-3"},  {true, 2, "4-5"},  {true, 0, "0-1"},
                          {false, 2, "4-5"}, {false, 1, "2-3"}, {false, 0, "0-1"}};
    QZTextEditor* e = editorWith("x x x");
    bar(e).setOpen(true);
    findText(e, "x");
    ASSERT_EQ(bar(e).getCurrentMatch(), 0);
    for (const Step& s : steps) {
        if (s.next)
            bar(e).nextMatch();
        else
            bar(e).previousMatch();
        EXPECT_EQ(bar(e).getCurrentMatch(), s.current);
        EXPECT_EQ(selectionOf(e), s.selection);
        // The index is zero-based and the badge one-based. No settle() is needed after nextMatch
        // or previousMatch for the badge to be current.
        EXPECT_EQ(badge(e), std::to_string(s.current + 1) + " of 3");
    }
}

// The matches 0-2 and 2-4 share offset 2, so a caret there touches both. The match that was chosen
// must remain current, and next must move on to the second one.
TEST_F(FindBar, AdjacentMatchesKeepTheChosenOneCurrent) {
    QZTextEditor* e = editorWith("aaaa");
    bar(e).setOpen(true);
    findText(e, "aa");
    EXPECT_EQ(markerOffsets(e), "0,2");
    EXPECT_EQ(bar(e).getCurrentMatch(), 0);
    EXPECT_EQ(badge(e), "1 of 2");
    bar(e).nextMatch();
    EXPECT_EQ(bar(e).getCurrentMatch(), 1);
    EXPECT_EQ(selectionOf(e), "2-4");
}

TEST_F(FindBar, MarkersFollowEditsAndTheBadgeFollowsTheCaret) {
    QZTextEditor* e = editorWith("ab ab ab");
    bar(e).setOpen(true);
    findText(e, "ab");
    EXPECT_EQ(markerOffsets(e), "0,3,6");
    // An edit at the start shifts every match.
    e->getEngine().selectNone();
    e->getEngine().placeCaretAtOffset(0, false, true);
    // The search left the first "ab" selected, hence the deselection above: this has to be a pure
    // insertion. Two bytes at the start move 0,3,6 to 2,5,8.
    e->getEngine().insertText("xx");
    e->getEngine().notifyChanged();
    EXPECT_EQ(markerOffsets(e), "2,5,8");
    // Moving the caret into the last match makes it current; the badge follows at the next layout.
    e->getEngine().placeCaretAtOffset(9, false, true);
    // The text is now "xxab ab ab" and its last match covers 8-10, so offset 9 is inside it. The
    // current match changes with this call, while the badge waits for settle().
    e->emitCaretEvents(false);
    EXPECT_EQ(bar(e).getCurrentMatch(), 2);
    settle();
    EXPECT_EQ(badge(e), "3 of 3");
}

// Typing "zq" after the find command shows that opening the bar moves the focus into its field.
// Enter must not add a line break to the editor's text either.
TEST_F(FindBar, KeysInsideTheBarNeverReachTheEditor) {
    QZTextEditor* e = editorWith("text");
    run({command(e, "find")});
    settle();
    ASSERT_EQ(bar(e).getToggle()->getValue(), 1);
    run({type("zq"), press(KeyCode::Enter)});
    EXPECT_EQ(textOf(e), "text");
    EXPECT_EQ(textOf(bar(e).getFindField()), "zq");
    // The bar has to report each kind of key event as handled, even a key it has no text for, so
    // that the event is not passed on to the editor around it.
    for (uint32_t type : {EventType::KeyDown, EventType::KeyUp, EventType::KeyPressed, EventType::KeyChar}) {
        WidgetEvent event(type);
        event.specialKey = KeyCode::Escape;
        EXPECT_TRUE(bar(e).onEvent(event)) << type;
    }
}

// The result of runCommand tells whether the command was handled. "close" is handled only while
// the bar is open, so a second one returns false.
TEST_F(FindBar, OpenAndCloseLinkTheMarkersAndMoveTheDrawer) {
    QZTextEditor* e = editorWith("ab");
    EXPECT_FALSE(runCommand(e, "close")); // already closed: not the editor's
    EXPECT_TRUE(runCommand(e, "find"));
    EXPECT_TRUE(bar(e).getMarkers().isLinked());
    EXPECT_EQ(bar(e).getToggle()->getValue(), 1);
    // The markers must be linked at the end of the engine's list, behind any other highlighter.
    EXPECT_EQ(e->getEngine().highlighters().last(), &bar(e).getMarkers());
    EXPECT_TRUE(runCommand(e, "close"));
    EXPECT_FALSE(bar(e).getMarkers().isLinked());
    EXPECT_EQ(bar(e).getToggle()->getValue(), 0);
    EXPECT_FALSE(runCommand(e, "close"));
}

TEST_F(FindBar, AMegabyteQueryFindsNothingAndKeepsTheTextWhole) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "abc \xC3\xA9 " + std::to_string(i) + "\n";
    QZTextEditor* e = editorWith(text.c_str());
    bar(e).setOpen(true);
    // The find field is one line: a pasted query keeps the part before its first line break.
    int32_t startingWithOne = 0;
    // Counts the numbers below 2000 that begin with 1: 1, 10-19, 100-199 and 1000-1999, which
    // makes 1111.
    for (int i = 0; i < 2000; ++i)
        startingWithOne += std::to_string(i)[0] == '1';
    struct Case {
        const char* name;
        std::string query;
        int32_t matches;
    };
    // The longest line has 11 bytes, so a megabyte of letters cannot match. The repeated text is
    // cut at its first break to "abc \xC3\xA9 1", which occurs once in each line whose number
    // begins with 1. In the text 0xC3 is always followed by 0xA9, so a run of 0xC3 alone finds
    // nothing.
    const Case cases[] = {
        {"letters", std::string(1 << 20, 'a'), 0},
        {"a line's text repeated",
         [] {
             std::string q;
             while (q.size() < (1u << 20))
                 q += "abc \xC3\xA9 1\n";
             return q;
         }(),
         startingWithOne},
        {"broken UTF-8", std::string(1 << 20, '\xC3'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        findText(e, c.query);
        EXPECT_EQ(bar(e).getMatchCount(), c.matches);
        EXPECT_EQ(badge(e), c.matches ? "1 of " + std::to_string(c.matches) : "None");
        // A query this long must not leak into or alter the editor's own text.
        EXPECT_EQ(textOf(e), text);
    }
    // An ordinary search must still work after the huge ones: "abc" occurs once in each of the
    // 2000 lines.
    findText(e, "abc");
    EXPECT_EQ(bar(e).getMatchCount(), 2000);
}

} // namespace
} // namespace qz::testing
