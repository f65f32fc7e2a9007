// The edit field: typing and the order of its reports, commands (and their refusal when read-only), Enter
// and Tab, focus reasons, the caret blink on the test clock, the edit type and the input method's
// replacements (including counts that do not match the text before the caret).
#include "EditFieldFixture.h"

#include <string>
#include <vector>

namespace qz::testing {
namespace {

using EditFields = EditFieldFixture;

bool sendKeyDownTo(QZWidget* w, uint32_t key, uint32_t modifiers = 0) {
    WidgetEvent event(EventType::KeyDown);
    event.specialKey = key;
    event.modifiers = modifiers;
    return dispatchEvent(w, event);
}

bool sendCommandTo(QZWidget* w, const char* id) {
    WidgetEvent event(EventType::Shortcut);
    event.id = jx::hashId(id);
    return dispatchEvent(w, event);
}

TEST_F(EditFields, TypingReportsChangedAndMovesReportCaretOrSelection) {
    auto* f = field("f", {10, 10, 200, 24});
    const std::string typed = runScript({focus(f), type("ab")});
    EXPECT_EQ(typed, "f:Changed f:Changed") << "an edit refreshes the reported caret without an Edit event";
    EXPECT_EQ(textOf(f), "ab");
    EXPECT_EQ(runScript({press(KeyCode::Left)}), "f:caret_changed");
    EXPECT_EQ(runScript({key(KeyCode::Left, true, KeyModifier::Shift)}), "f:selection_changed");
    EXPECT_EQ(selectionOf(f), "0-1");
    EXPECT_EQ(runScript({type("x")}), "f:Changed");
    EXPECT_EQ(textOf(f), "xb");
}

TEST_F(EditFields, CommandsAndReadOnlyRefusals) {
    struct Case {
        const char* command;
        bool readOnly;
        bool consumed;
        const char* text;      // after the command
        const char* clipboard; // after the command
    };
    // The text "hello" with "ell" selected and "X" on the clipboard.
    const Case cases[] = {
        {"cut", false, true, "ho", "ell"},       {"cut", true, false, "hello", "X"},
        {"copy", false, true, "hello", "ell"},   {"copy", true, true, "hello", "ell"},
        {"paste", false, true, "hXo", "X"},      {"paste", true, false, "hello", "X"},
        {"delete", false, true, "ho", "X"},      {"delete", true, false, "hello", "X"},
        {"undo", true, false, "hello", "X"},     {"redo", true, false, "hello", "X"},
        {"selectall", true, true, "hello", "X"}, {"unknown", false, false, "hello", "X"},
    };
    for (const Case& c : cases) {
        resetPanel();
        auto* f = field("f", {10, 10, 200, 24});
        f->setText("hello");
        f->setReadOnly(c.readOnly);
        f->getEngine().selectRange(1, 4);
        clipboard = "X";
        EXPECT_EQ(sendCommandTo(f, c.command), c.consumed) << c.command << " read-only " << c.readOnly;
        EXPECT_EQ(textOf(f), c.text) << c.command << " read-only " << c.readOnly;
        EXPECT_EQ(clipboard, c.clipboard) << c.command << " read-only " << c.readOnly;
    }
}

TEST_F(EditFields, UndoRestoresTypedTextAndReports) {
    auto* f = field("f", {10, 10, 200, 24});
    runScript({focus(f), type("abc")});
    EXPECT_EQ(runScript({command(f, "undo")}), "f:Changed");
    EXPECT_EQ(textOf(f), "");
    runScript({command(f, "redo")});
    EXPECT_EQ(textOf(f), "abc");
}

TEST_F(EditFields, EnterIsNeverConsumedAndTheNextTabMovesTheFocus) {
    struct Case {
        bool focusSelectAll;
        const char* selection; // after Enter
        int32_t caret;
    };
    const Case cases[] = {{false, "-", 5}, {true, "0-5", -1}}; // -1: the caret is not looked at
    for (const Case& c : cases) {
        resetPanel();
        auto* f = field("f", {10, 10, 200, 24});
        auto* next = field("next", {10, 40, 200, 24});
        f->setText("hello");
        f->setFocusSelectAll(c.focusSelectAll);
        QZWidget::setFocus(f, FocusReason::Programmatic, false);
        settle();
        EXPECT_FALSE(sendKeyDownTo(f, KeyCode::Enter)) << c.focusSelectAll;
        EXPECT_EQ(selectionOf(f), c.selection) << c.focusSelectAll;
        if (c.caret >= 0) {
            EXPECT_EQ(f->getEngine().getCaretOffset(), c.caret);
        }
        run({press(KeyCode::Tab)});
        EXPECT_EQ(QZWidget::getFocusedWidget(), next) << c.focusSelectAll;
        EXPECT_EQ(textOf(f), "hello");
    }
}

TEST_F(EditFields, CtrlTabPassesAndKeyUpIsConsumed) {
    auto* f = field("f", {10, 10, 200, 24});
    QZWidget::setFocus(f, FocusReason::Programmatic, false);
    EXPECT_FALSE(sendKeyDownTo(f, KeyCode::Tab, KeyModifier::Ctrl));
    WidgetEvent up(EventType::KeyUp);
    up.specialKey = KeyCode::LetterA;
    EXPECT_TRUE(dispatchEvent(f, up));
}

// A key press hands the field the character its key types, as the toolkit delivers it beside the key code
// (extra code, character, physical key): Ctrl+D duplicates the caret's line of a multi-line field.
TEST_F(EditFields, AKeysCharacterReachesTheEngine) {
    auto* f = field("f", {10, 10, 200, 80});
    f->setMultiline(true);
    f->setText("a\r\nb\r\nc");
    QZWidget::setFocus(f, FocusReason::Programmatic, false);
    f->getEngine().placeCaretAtOffset(3, true, true); // the start of the second line
    const int32_t d = int32_t(KeyCode::LetterA) + ('d' - 'a');
    root->invokeKey(root, d, 0, KeyModifier::Ctrl, true, 0, 'd', d);
    root->invokeKey(root, d, 0, KeyModifier::Ctrl, false, 0, 'd', d);
    EXPECT_EQ(textOf(f), "a\r\nb\r\nb\r\nc");
}

TEST_F(EditFields, FocusReasons) {
    struct Case {
        int32_t reason;
        bool multiline;
        int32_t caret;  // caret offset after focusing (text "abc", caret at 1 before)
        bool tabPasses; // a Tab right after focusing is left to the focus manager (enter navigation)
    };
    const Case cases[] = {
        {int32_t(FocusReason::Arrow), true, 1, true}, // 0x4 | 0x10: enter navigation
        {int32_t(FocusReason::Tab), true, 1, false},  // 0x4 without 0x10: a multi-line field takes the Tab
        {int32_t(FocusReason::Programmatic), true, 1, false},
        {int32_t(FocusReason::Arrow), false, 3, true}, // the keyboard bit: caret to the end of one line
        {int32_t(FocusReason::Tab), false, 3, true},
        {int32_t(FocusReason::Pointer), false, 1, true},
    };
    for (const Case& c : cases) {
        resetPanel();
        auto* f = field("f", {10, 10, 200, 60});
        f->setMultiline(c.multiline);
        f->setText("abc");
        f->getEngine().placeCaretAtOffset(1, true, true);
        f->onFocusChanged(true, c.reason);
        EXPECT_EQ(f->getEngine().getCaretOffset(), c.caret) << c.reason << " multiline " << c.multiline;
        EXPECT_EQ(!sendKeyDownTo(f, KeyCode::Tab), c.tabPasses) << c.reason << " multiline " << c.multiline;
    }
}

TEST_F(EditFields, LosingFocusClearsTheSelectionUnlessTheReasonIsOne) {
    struct Case {
        int32_t reason;
        const char* selection;
    };
    const Case cases[] = {{int32_t(FocusReason::Pointer), "-"}, {int32_t(FocusReason::Programmatic), "0-2"}};
    for (const Case& c : cases) {
        resetPanel();
        auto* f = field("f", {10, 10, 200, 24});
        f->setText("abc");
        f->getEngine().selectRange(0, 2);
        f->onFocusChanged(false, c.reason);
        EXPECT_EQ(selectionOf(f), c.selection) << c.reason;
    }
}

TEST_F(EditFields, CaretBlinksEveryFiftyFiveHundredthsUntilScrolledOutOfView) {
    auto* f = field("f", {10, 10, 100, 24});
    f->setText("abc");
    QZWidget::setFocus(f, FocusReason::Programmatic, false);
    settle();
    const bool start = f->getEngine().caretVisible;
    run({wait(0.5)});
    EXPECT_EQ(f->getEngine().caretVisible, start) << "not before 0.55 s";
    run({wait(0.06)});
    EXPECT_NE(f->getEngine().caretVisible, start);
    run({wait(0.55)});
    EXPECT_EQ(f->getEngine().caretVisible, start);
    // A long text scrolled so that the caret (at the start) lies out of view: the blink stops.
    f->setText(std::string(60, 'x').c_str());
    f->applyScrollPosition({300, 0}, true, false);
    ASSERT_FALSE(f->isCaretInView());
    run({wait(0.6)});
    const bool stopped = f->getEngine().caretVisible;
    run({wait(0.6), wait(0.6)});
    EXPECT_EQ(f->getEngine().caretVisible, stopped) << "no blink while out of view";
}

TEST_F(EditFields, EditTypeSwapsClassAndPasswordMode) {
    auto* f = field("f", {10, 10, 100, 24});
    f->setEditType(EditType::Password);
    EXPECT_TRUE(f->getEngine().isPassword());
    f->setEditType(EditType::Email);
    EXPECT_FALSE(f->getEngine().isPassword());
    EXPECT_EQ(f->getEditType(), EditType::Email);
}

TEST_F(EditFields, ImeReplacementRemovesOnlyTheComposedBytes) {
    struct Step {
        int32_t count;
        const char* text;
    };
    struct Case {
        const char* name;
        const char* start;   // text before composing, caret at its end
        int32_t moveCaretTo; // -1: the caret stays where composition leaves it
        std::vector<Step> steps;
        const char* text;
    };
    const Case cases[] = {
        {"revised composition", "ab", -1, {{0, "k"}, {1, "ka"}, {2, "\xe3\x81\x8b"}}, "ab\xe3\x81\x8b"},
        {"count above the caret", "", -1, {{5, "x"}}, "x"},
        {"caret moved meanwhile",
         "hello",
         -1,
         {{0, "\xc3\xa9"}, {2, "\xc3\xa9\xc3\xa9"}},
         "hello\xc3\xa9\xc3\xa9"},
        {"caret moved into other text", "hello", 0, {{0, "\xc3\xa9"}}, "\xc3\xa9hello"},
    };
    for (const Case& c : cases) {
        resetPanel();
        auto* f = field("f", {10, 10, 200, 24});
        f->setTextWithCaret(c.start, true);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            if (c.moveCaretTo >= 0 && i == 0) f->getEngine().placeCaretAtOffset(c.moveCaretTo, true, true);
            f->onImeText(c.steps[i].count, c.steps[i].text,
                         int32_t(std::string_view(c.steps[i].text).size()));
        }
        EXPECT_EQ(textOf(f), c.text) << c.name;
    }
    // A replace count after the caret moved: the bytes before the caret are not the composition, so nothing
    // is removed.
    resetPanel();
    auto* f = field("f", {10, 10, 200, 24});
    f->setTextWithCaret("ab", true);
    f->onImeText(0, "x", 1);
    f->getEngine().placeCaretAtOffset(1, true, true);
    f->onImeText(1, "y", 1);
    EXPECT_EQ(textOf(f), "aybx");
    // A composition on a later line of a multiline field replaces its own bytes there.
    resetPanel();
    auto* lines = field("lines", {10, 10, 200, 60});
    lines->setMultiline(true);
    lines->setTextWithCaret("one\ntwo", true);
    lines->onImeText(0, "k", 1);
    lines->onImeText(1, "ka", 2);
    EXPECT_EQ(textOf(lines), "one\ntwoka");
}

TEST_F(EditFields, ImeTextIsRefusedWhenReadOnly) {
    auto* f = field("f", {10, 10, 200, 24});
    f->setText("ab");
    f->setReadOnly(true);
    EXPECT_FALSE(f->acceptsTextInput());
    f->onImeText(0, "x", 1);
    EXPECT_EQ(textOf(f), "ab");
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

bool sendWheelTo(QZWidget* w, float deltaY, uint32_t modifiers) {
    WidgetEvent event(EventType::Wheel);
    event.deltaY = deltaY;
    event.modifiers = modifiers;
    return dispatchEvent(w, event);
}

TEST_F(EditFields, CtrlWheelZoomsByNotchesWithinBounds) {
    struct Case {
        bool wheelZoom;
        std::vector<float> notches; // wheel delta y of each Ctrl + wheel event
        bool consumed;
        float zoom;
        int32_t lineHeight;
    };
    const Case cases[] = {
        {false, {-24.0f}, false, 1.0f, 20},
        {true, {-24.0f}, true, 2.0f, 40},
        {true, {24.0f}, true, 0.5f, 10},
        {true, {-24.0f, -24.0f, -24.0f, -24.0f}, true, 8.0f, 160}, // at most 8
        {true, {24.0f, 24.0f, 24.0f, 24.0f}, true, 0.125f, 0}, // at least 0.125 (row height not looked at)
    };
    for (const Case& c : cases) {
        resetPanel();
        auto* f = field("f", {10, 10, 200, 24});
        f->setText("abc");
        f->setWheelZoom(c.wheelZoom);
        bool consumed = true;
        for (float d : c.notches) {
            consumed = sendWheelTo(f, d, KeyModifier::Ctrl) && consumed;
            settle();
        }
        EXPECT_EQ(consumed, c.consumed) << c.wheelZoom << " " << c.zoom;
        EXPECT_FLOAT_EQ(f->getFontZoom(), c.zoom);
        if (c.lineHeight >= 10) {
            EXPECT_EQ(f->getLineHeight(), c.lineHeight) << c.zoom;
        }
    }
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

TEST_F(EditFields, PastingAOneMegabyteLine) {
    auto* f = field("f", {10, 10, 200, 24});
    std::string line(1 << 20, 'x');
    for (size_t i = 64; i < line.size(); i += 64)
        line[i] = ' ';
    clipboard = line;
    QZWidget::setFocus(f, FocusReason::Programmatic, false);
    EXPECT_TRUE(sendCommandTo(f, "paste"));
    EXPECT_EQ(f->getText().size(), line.size());
    settle();
    EXPECT_EQ(f->getScrollInfo().x, f->getScrollInfo().maxX) << "the caret at the end is scrolled into view";
    EXPECT_GT(f->getScrollInfo().maxX, 0);
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

TEST_F(EditFields, FocusSelectAllHoldsUntilThePointerReallyMoves) {
    struct Case {
        int32_t moveBy;        // pointer travel after the press, in px along x
        const char* selection; // after the move
    };
    const Case cases[] = {{3, "0-10"}, {5, "0-10"}, {40, "2-6"}}; // 5 px is the threshold: 25 squared
    for (const Case& c : cases) {
        resetPanel();
        auto* f = field("f", {10, 10, 200, 24});
        f->setText("abcdefghij");
        f->setFocusSelectAll(true);
        // Press at offset 2 (x 10 + 2 * 10), which focuses the field and selects everything next frame.
        run({down(30, 20), wait(0.02)});
        ASSERT_EQ(selectionOf(f), "0-10") << c.moveBy;
        run({move(30 + c.moveBy, 20), wait(0.02), up(30 + c.moveBy, 20)});
        EXPECT_EQ(selectionOf(f), c.selection) << c.moveBy;
    }
}

} // namespace
} // namespace qz::testing
