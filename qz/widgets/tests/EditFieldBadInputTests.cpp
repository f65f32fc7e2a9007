// Hostile input to the edit field, run under the sanitizers: input-method replace counts that do not fit
// the composition or the caret, megabyte lines pasted into a wrapping field, and hundreds of tags in styled
// text. Each case also checks the text or widgets that result.
#include "EditFieldFixture.h"

#include <climits>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using EditFieldBadInput = EditFieldFixture;

TEST_F(EditFieldBadInput, ImeCountsThatDoNotFitInsertOnly) {
    struct Ime {
        int32_t count;
        const char* text; // may be null
    };
    struct Case {
        const char* name;
        int32_t caret;
        std::vector<Ime> steps;
        const char* text;
    };
    // Each case starts from "abc".
    const Case cases[] = {
        {"the largest count", 3, {{INT_MAX, "x"}}, "abcx"},
        {"a negative count", 3, {{-7, "x"}}, "abcx"},
        {"a count above the caret in mid text", 1, {{0, "k"}, {9, "q"}}, "akqbc"},
        {"a count above the composition at the end", 3, {{0, "k"}, {2, "q"}}, "abckq"},
        {"a count that would cut a character",
         3,
         {{0, "\xc3\xa9"}, {1, "e"}},
         "abc\xc3\xa9"
         "e"},
        {"a count whose text is null", 3, {{0, "k"}, {1, nullptr}}, "abc"},
        {"a count at the caret offset", 0, {{0, "k"}, {1, "q"}}, "qabc"},
    };
    for (const Case& c : cases) {
        resetPanel();
        auto* f = field("f", {10, 10, 200, 24});
        f->setText("abc");
        f->getEngine().placeCaretAtOffset(c.caret, true, true);
        for (const Ime& step : c.steps)
            f->onImeText(step.count, step.text, step.text ? int32_t(std::string_view(step.text).size()) : 0);
        settle();
        EXPECT_EQ(textOf(f), c.text) << c.name;
    }
}

TEST_F(EditFieldBadInput, MegabyteLinesInAWrappingField) {
    struct Case {
        const char* name;
        char space;    // every 16th byte; 'x' for a line with no break opportunity
        bool sideways; // a long word is never broken, so it scrolls sideways
    };
    const Case cases[] = {{"words", ' ', false}, {"one unbroken word", 'x', true}};
    for (const Case& c : cases) {
        resetPanel();
        auto* f = field("f", {10, 10, 300, 200});
        f->setMultiline(true);
        f->setWrap(true);
        f->setOverflowFadeout(true);
        f->getEngine().setWhitespaceMode(WhiteSpaceVisibility::All);
        std::string line(1 << 20, 'x');
        for (size_t i = 16; i < line.size(); i += 16)
            line[i] = c.space;
        clipboard = "head\n" + line + "\ntail";
        QZWidget::setFocus(f, FocusReason::Programmatic, false);
        ASSERT_TRUE(runCommand(f, "paste")) << c.name;
        settle();
        EXPECT_EQ(f->getText().size(), clipboard.size()) << c.name;
        EXPECT_GT(f->getScrollInfo().maxY, 0) << c.name;
        EXPECT_EQ(f->getScrollInfo().maxX > 0, c.sideways) << c.name;
        ASSERT_TRUE(runCommand(f, "selectall")) << c.name;
        clipboard.clear();
        ASSERT_TRUE(runCommand(f, "copy")) << c.name;
        EXPECT_EQ(clipboard.size(), f->getText().size()) << c.name;
        f->getEngine().undo();
        settle();
        EXPECT_EQ(textOf(f), "") << c.name;
    }
}

TEST_F(EditFieldBadInput, HundredsOfTagsInStyledText) {
    constexpr int kTags = 300;
    std::string text;
    for (int i = 0; i < kTags; ++i)
        text += "w" + std::to_string(i) + " <widget QZButton> <widgetX> <unknown " + std::to_string(i) + "> ";
    text += "<widget QZButton"; // unterminated at the end
    auto* f = field("f", {10, 10, 300, 200});
    f->setMultiline(true);
    f->setWrap(true);
    f->setStyling(true);
    f->setText(text.c_str());
    settle();
    EXPECT_EQ(f->getScrollRoot().getChildCount(), kTags) << "one host for each closed program tag";
    // A pasted tag the program never set stays text.
    QZWidget::setFocus(f, FocusReason::Programmatic, false);
    std::string pasted;
    for (int i = 0; i < kTags; ++i)
        pasted += "<widget QZLabel>";
    clipboard = pasted;
    f->getEngine().placeCaretAtOffset(0, true, true);
    ASSERT_TRUE(runCommand(f, "paste"));
    settle();
    EXPECT_EQ(f->getScrollRoot().getChildCount(), kTags);
    // Deleting everything removes every host; undo brings the program's back.
    ASSERT_TRUE(runCommand(f, "selectall"));
    ASSERT_TRUE(runCommand(f, "delete"));
    settle();
    EXPECT_EQ(f->getScrollRoot().getChildCount(), 0);
    f->getEngine().undo();
    settle();
    EXPECT_EQ(f->getScrollRoot().getChildCount(), kTags);
    EXPECT_EQ(f->getText().size(), pasted.size() + text.size());
}

} // namespace
} // namespace qz::testing
