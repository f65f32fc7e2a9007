// The hex colour field: its four text forms, commits by Enter and by focus loss (invalid text kept on
// Enter, reverted on focus loss), the "close" command, and setters that report nothing.
#include "ControlsFixture.h"
#include "jx/Hash.h"
#include "qz/widgets/QZHexColorEditField.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace qz::testing {
namespace {

// Each helper returns a Step that acts only when runScript runs it. Changed events and the lines
// that state() appends end up in one trace, so an expected string checks both what was reported
// and when.
class HexColorFields : public ControlsFixture {
public:
    void SetUp() override {
        ControlsFixture::SetUp();
        panel->recorded = {EventType::Changed};
        field = place(new QZHexColorEditField, "hex", {10, 10, 200, 30});
        // Gives blur() a place to move the focus to. It is placed after the tested field so that
        // the panel's last child is not that field.
        place(new QZHexColorEditField, "other", {10, 50, 200, 30});
    }
    Step type(const char* text) {
        // The step copies the pointer, not the characters, so the text must outlive the script;
        // string literals do.
        return [=, this] { field->setText(text); };
    }
    Step state() {
        return [=, this] {
            char text[64];
            // The view is copied into a std::string because %s needs a terminated string. The
            // colour word has alpha in its top byte and red in its lowest, so #11223344 prints as
            // 44332211.
            std::snprintf(text, sizeof text, "[%s %08X]", std::string(field->getText().view()).c_str(),
                          field->getColor().toWord());
            trace.push_back(text);
        };
    }
    Step closeCommand() {
        return [=, this] {
            WidgetEvent shortcut(EventType::Shortcut);
            shortcut.id = jx::hashId("close");
            dispatchEvent(field, shortcut);
        };
    }
    Step blur() {
        // The commit on focus loss runs only if the edited field had the focus before this step.
        return [=, this] { QZWidget::setFocus(panel->lastChild(), FocusReason::None, false); };
    }

    QZHexColorEditField* field = nullptr;
};

TEST_F(HexColorFields, TextFormsFollowCaseAndAlpha) {
    // Checked before any setter runs, so this pins the defaults: opaque black, uppercase digits,
    // alpha shown.
    EXPECT_EQ(field->getText().view(), "#000000FF");
    struct Case {
        bool uppercase, showAlpha;
        uint32_t color;
        const char* text;
    };
    // Reading the word 0x0a3139f8 from its low byte up gives red f8, green 39, blue 31, alpha 0a,
    // hence "#f839310a". With alpha hidden the last two digits are left out.
    const Case cases[] = {
        {true, true, 0xff3139f8u, "#F83931FF"},
        {false, true, 0x0a3139f8u, "#f839310a"},
        {true, false, 0x0a3139f8u, "#F83931"},
        {false, false, 0xff3139f8u, "#f83931"},
    };
    for (const Case& c : cases) {
        // The setters run inside a script so that a Changed event from one of them would show up
        // in the returned trace.
        EXPECT_EQ(runScript({[&] {
                      field->setUppercase(c.uppercase);
                      field->setShowAlpha(c.showAlpha);
                      field->setColor(jx::Color::fromWord(c.color));
                  }}),
                  "")
            << "setters report nothing";
        EXPECT_EQ(std::string(field->getText().view()), c.text);
    }
}

TEST_F(HexColorFields, CommitsTakeValidTextsAndKeepOrRevertInvalidOnes) {
    struct Case {
        const char* name;
        bool showAlpha;
        std::vector<Step> steps;
        const char* expected;
    };
    // Three or four digits are doubled one by one, so #f80 becomes FF8800 with alpha FF. Without
    // alpha shown, the last two of eight digits are ignored and the colour stays opaque. #000
    // equals the current colour, so nothing is reported, yet the text is still rewritten in full.
    const Case cases[] = {
        {"eight digits without alpha",
         false,
         {type("#11223344"), press(KeyCode::Enter), state()},
         "hex:Changed [#112233 FF332211]"},
        {"eight digits with alpha",
         true,
         {type("#11223344"), press(KeyCode::Enter), state()},
         "hex:Changed [#11223344 44332211]"},
        {"three digits",
         true,
         {type("#f80"), press(KeyCode::Enter), state()},
         "hex:Changed [#FF8800FF FF0088FF]"},
        {"four digits",
         true,
         {type("#f808"), press(KeyCode::Enter), state()},
         "hex:Changed [#FF880088 880088FF]"},
        {"six digits",
         true,
         {type("#a1B2c3"), press(KeyCode::Enter), state()},
         "hex:Changed [#A1B2C3FF FFC3B2A1]"},
        {"the same colour rewritten",
         true,
         {type("#000"), press(KeyCode::Enter), state()},
         "[#000000FF FF000000]"},
        {"too short: kept on Enter, reverted on focus loss",
         true,
         {type("#12"), press(KeyCode::Enter), state(), blur(), state()},
         "[#12 FF000000] [#000000FF FF000000]"},
        {"valid text on focus loss",
         true,
         {type("#0000ff"), blur(), state()},
         "hex:Changed [#0000FFFF FFFF0000]"},
        {"non-hex digit", true, {type("#12345g"), press(KeyCode::Enter), state()}, "[#12345g FF000000]"},
        {"no number sign", true, {type("123456"), press(KeyCode::Enter), state()}, "[123456 FF000000]"},
        {"empty", true, {type(""), press(KeyCode::Enter), blur(), state()}, "[#000000FF FF000000]"},
        {"close drops the typing", true, {type("#ffffff"), closeCommand(), state()}, "[#000000FF FF000000]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->setShowAlpha(c.showAlpha);
        // All cases share one field, so each starts again from opaque black; "the same colour
        // rewritten" depends on that.
        field->setColor(jx::Color(0, 0, 0));
        // Focus comes first in every script, since blur() can only cause a commit or a revert in a
        // field that has it.
        std::vector<Step> steps{focus(field)};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        EXPECT_EQ(runScript(steps), c.expected);
    }
}

} // namespace
} // namespace qz::testing
