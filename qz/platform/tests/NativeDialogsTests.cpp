// The portable halves of drag and drop and the native dialogs: drop-effect choice, file-type patterns,
// message-box button sets with their defaults and result codes, and the MessageBoxW fallback's words.
#include "qz/platform/DropFiles.h"
#include "qz/platform/NativeDialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::platform {
namespace {

// The cases cover three rules: an effect must be both allowed by the window and offered by the
// source, a modifier picks between copy and move, and the other of the two steps in when the
// picked one is unavailable. Link alone therefore ends as None, even with every effect allowed.
TEST(DropEffectChoice, KeysAndOfferedEffects) {
    using namespace DropEffect;
    struct Case {
        const char* name;
        uint32_t allowed, offered, keys, expected;
    };
    // With no key held, move is preferred over copy: Copy | Move offered gives Move, while Copy
    // alone gives Copy. The last case holds shift but the window allows copy alone, so the wish
    // for a move falls back to Copy.
    const Case cases[] = {
        {"no key, move allowed", All, Copy | Move, 0, Move},
        {"no key, copy only", All, Copy, 0, Copy},
        {"control copies", All, Copy | Move, DragKeyState::Control, Copy},
        {"shift moves", All, Copy | Move, DragKeyState::Shift, Move},
        {"control and shift: control wins", All, Copy | Move, DragKeyState::Control | DragKeyState::Shift,
         Copy},
        {"control without copy falls back to move", All, Move, DragKeyState::Control, Move},
        {"shift without move falls back to copy", All, Copy, DragKeyState::Shift, Copy},
        {"link only gives none", All, Link, 0, None},
        {"link never chosen beside copy", All, Copy | Link, 0, Copy},
        {"window allows nothing", 0, All, 0, None},
        {"window allows copy only", Copy, Copy | Move, DragKeyState::Shift, Copy},
    };
    // The left button is added to every key state because it is held down during a real drag; it
    // must not count as a modifier.
    for (const Case& c : cases)
        EXPECT_EQ(chooseDropEffect(c.allowed, c.offered, c.keys | DragKeyState::LeftButton), c.expected)
            << c.name;
}

// No paths must give no block at all, rather than a header followed by an empty list.
TEST(DropFilesBlock, EmptyListGivesNothing) {
    EXPECT_TRUE(buildDropFiles({}, 1, 2).empty());
}

std::vector<jx::ImmutableString> ndStrings(std::initializer_list<const char*> texts) {
    std::vector<jx::ImmutableString> out;
    for (const char* t : texts)
        out.push_back(jx::ImmutableString::fromView(t));
    return out;
}

TEST(FileTypePatterns, FiltersThenEverything) {
    struct Case {
        const char* name;
        std::vector<FileDialogFilter> filters;
        std::vector<std::string> expected; // name|pattern
    };
    // Whole lists are compared, so order counts: the filters keep their places and a nameless *.*
    // entry follows them, even when there are no filters. A filter without extensions is kept with
    // an empty pattern, which is why two filters give three entries.
    const Case cases[] = {
        {"images",
         {{jx::ImmutableString::fromView("Images"), ndStrings({"png", "jpg"})}},
         {"Images|*.png;*.jpg", "|*.*"}},
        {"no filters", {}, {"|*.*"}},
        {"two filters, one without extensions",
         {{jx::ImmutableString::fromView("Presets"), ndStrings({"qzp"})},
          {jx::ImmutableString::fromView("Empty"), {}}},
         {"Presets|*.qzp", "Empty|", "|*.*"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const FileTypeSpec& spec : fileTypeSpecs(c.filters))
            got.push_back(spec.name + "|" + spec.pattern);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(MessageBoxButtonSets, IdentifiersTextsAndResults) {
    struct Case {
        int32_t set;
        std::string expected; // identifier:text:result per button
    };
    // Sets just outside the known range, 5 and -1, must give no buttons instead of falling back to
    // OK.
    const Case cases[] = {
        {0, "1001:OK:1 "},
        {1, "1001:OK:1 1002:Cancel:2 "},
        {2, "1003:Yes:3 1004:No:4 "},
        {3, "1003:Yes:3 1004:No:4 1002:Cancel:2 "},
        {4, "1005:Save:5 1006:Don't Save:6 1002:Cancel:2 "},
        {5, ""},
        {-1, ""},
    };
    for (const Case& c : cases) {
        // Joining all buttons into one string lets a single comparison check their number, order,
        // identifiers, texts and results. Each button ends in a space, so the expected strings do
        // too.
        std::string got;
        for (const MessageBoxButton& b : messageBoxButtons(c.set))
            got += std::to_string(b.identifier) + ":" + b.text + ":" + std::to_string(b.result) + " ";
        EXPECT_EQ(got, c.expected) << "set " << c.set;
    }
}

TEST(MessageBoxButtonSets, DefaultButtonAndTaskDialogAnswers) {
    struct Case {
        const char* name;
        int32_t set, defaultResult;
        size_t defaultIndex;
        int32_t pressed, result;
    };
    // Pressed value 2 is IDCANCEL, which a task dialog reports for escape or closing, and not one
    // of the sets' own identifiers from 1001 up. It becomes Cancel only where the set has a Cancel
    // button: set 3 gives Cancel, set 2 gives None.
    const Case cases[] = {
        {"default no", 2, MessageBoxResult::No, 1, 1004, MessageBoxResult::No},
        {"default matching no button: the first", 2, MessageBoxResult::Save, 0, 1003, MessageBoxResult::Yes},
        {"save set, cancel default", 4, MessageBoxResult::Cancel, 2, 1006, MessageBoxResult::DontSave},
        {"escape on yes/no gives none", 2, 0, 0, 2, MessageBoxResult::None},
        {"escape on yes/no/cancel gives cancel", 3, 0, 0, 2, MessageBoxResult::Cancel},
        {"escape on ok/cancel gives cancel", 1, 0, 0, 2, MessageBoxResult::Cancel},
        {"unknown identifier gives none", 3, 0, 0, 77, MessageBoxResult::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MessageBoxButton> buttons = messageBoxButtons(c.set);
        EXPECT_EQ(defaultButtonIndex(buttons, c.defaultResult), c.defaultIndex);
        EXPECT_EQ(taskDialogResult(buttons, c.pressed), c.result);
    }
}

TEST(MessageBoxFallback, StylesAndAnswers) {
    // MB_OK 0, MB_OKCANCEL 1, MB_YESNOCANCEL 3, MB_YESNO 4; icons 0x40, 0x30, 0x10, 0x20.
    struct StyleCase {
        int32_t set, icon;
        uint32_t style;
    };
    // The style is the button set combined with the icon bits: set 2 is MB_YESNO 4 and icon 2 is
    // 0x30, giving 0x34. Set 4 borrows MB_YESNOCANCEL, so with icon 4 it gives 3 + 0x20 = 0x23.
    // Unknown values add nothing, so 9/7 gives 0.
    const StyleCase styles[] = {{0, 0, 0x0},  {1, 1, 0x41}, {2, 2, 0x34},
                                {3, 3, 0x13}, {4, 4, 0x23}, {9, 7, 0x0}};
    for (const StyleCase& c : styles)
        EXPECT_EQ(messageBoxStyle(c.set, c.icon), c.style) << c.set << "/" << c.icon;
    // IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7: the save set is shown as Yes/No/Cancel and answers 5, 6, 2.
    struct AnswerCase {
        int32_t set, answer, result;
    };
    // The set is needed to read an answer: IDYES 6 means 5 in the save set but 3 in yes/no/cancel.
    // Answer 3 belongs to no button of set 2, so it gives 0.
    const AnswerCase answers[] = {{4, 6, 5}, {4, 7, 6}, {4, 2, 2}, {3, 6, 3},
                                  {3, 7, 4}, {0, 1, 1}, {2, 3, 0}};
    for (const AnswerCase& c : answers)
        EXPECT_EQ(messageBoxAnswerResult(c.set, c.answer), c.result) << c.set << "/" << c.answer;
}

} // namespace
} // namespace qz::platform
