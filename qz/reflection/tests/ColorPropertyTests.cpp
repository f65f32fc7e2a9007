// The colour widgets' resource keys: a table of ".qzr" snippets and the state each leaves, "color" texts of
// every length and with bad digits, out-of-range values through "value" and the properties, and the
// button's primary value.
#include "qz/core/WidgetClassRegistry.h"
#include "qz/properties/PropertyT.h"
#include "qz/reflection/tests/ReflectionFixture.h"
#include "qz/widgets/QZColorButton.h"
#include "qz/widgets/QZColorPicker.h"
#include "qz/widgets/QZHexColorEditField.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

using qz::QZWidget;

// Texts are inflated through the fixture and the resulting colour is read back from the widget.
// Fixed colours are expected where a row shows one rule; the test of many lengths takes its
// expectation from jx::parseHexColor.
class ColorKeys : public qz::testing::HostedReflectionFixture {};

// Formats the four fields as one string, so a mismatch shows the whole colour at once and
// differences below the fourth decimal are ignored. For a result of getColorHsv the r, g and b
// fields carry hue, saturation and value.
std::string colorKeysHsva(jx::ColorF c) {
    char text[96];
    std::snprintf(text, sizeof text, "%.4f %.4f %.4f %.4f", c.r, c.g, c.b, c.a);
    return text;
}

TEST_F(ColorKeys, SnippetsLeaveTheExpectedState) {
    struct Case {
        const char* name;
        const char* text;
        std::function<void(QZWidget*)> check;
    };
    const auto swatch = [](QZWidget* w) { return qz::typedCast<qz::QZColorSwatch>(w); };
    const auto picker = [](QZWidget* w) { return qz::typedCast<qz::QZColorPicker>(w); };
    const auto button = [](QZWidget* w) { return qz::typedCast<qz::QZColorButton>(w); };
    const auto hex = [](QZWidget* w) { return qz::typedCast<qz::QZHexColorEditField>(w); };
    // Colours appear both quoted and bare, since the reader turns a bare #00ff0080 into a colour
    // itself. Short forms double each digit, so "#f00" is 255, 0, 0; a missing alpha is 255 and
    // "80" is 128. The slider rows at the end expect the range 0 to 1: 5 becomes 1, while -1e30
    // and NaN become 0.
    const Case cases[] = {
        {"swatch #f00", "QZColorSwatch\n\tcolor: \"#f00\"\n",
         [&](QZWidget* w) { EXPECT_EQ(swatch(w)->getColor(), jx::Color(255, 0, 0, 255)); }},
        {"swatch with alpha", "QZColorSwatch\n\tcolor: \"#ff000080\"\n",
         [&](QZWidget* w) { EXPECT_EQ(swatch(w)->getColor(), jx::Color(255, 0, 0, 128)); }},
        {"swatch colour typed by the reader", "QZColorSwatch\n\tcolor #00ff0080\n",
         [&](QZWidget* w) { EXPECT_EQ(swatch(w)->getColor(), jx::Color(0, 255, 0, 128)); }},
        {"picker colour typed by the reader", "QZColorPicker\n\tcolor #00f\n",
         [&](QZWidget* w) { EXPECT_EQ(picker(w)->getColor(), jx::Color(0, 0, 255, 255)); }},
        {"swatch red is not hex", "QZColorSwatch\n\tcolor red\n",
         [&](QZWidget* w) { EXPECT_EQ(swatch(w)->getColor(), jx::Color()); }},
        {"swatch circle and editable", "QZColorSwatch\n\tshape circle\n\teditable true\n",
         [&](QZWidget* w) {
             EXPECT_TRUE(swatch(w)->isCircle());
             EXPECT_TRUE(swatch(w)->isEditable());
             // An editable swatch must also take the focus, so "editable" has to set this widget
             // flag along with its own state.
             EXPECT_TRUE(w->getFlags() & qz::WidgetFlags::Focusable);
             EXPECT_EQ(swatch(w)->getColor(), jx::Color(0, 0, 0, 255)) << "no color key keeps the colour";
         }},
        {"swatch any other shape", "QZColorSwatch\n\tshape circles\n",
         [&](QZWidget* w) { EXPECT_FALSE(swatch(w)->isCircle()); }},
        {"picker without opacity", "QZColorPicker\n\tshow-opacity false\n\tcolor: \"#ff000080\"\n",
         [&](QZWidget* w) {
             // Pure red is hue 0 with saturation and value 1. The text's alpha of 0x80 would print
             // as 0.5020; the expected 1.0000 shows that a picker without opacity drops it.
             EXPECT_EQ(colorKeysHsva(picker(w)->getColorHsv()), "0.0000 1.0000 1.0000 1.0000");
             EXPECT_TRUE(picker(w)->getOpacitySlider().isGone());
         }},
        {"picker with hex field",
         "QZColorPicker\n\tshow-hex true\n\thex-uppercase false\n\tcolor: \"#abcdef\"\n",
         [&](QZWidget* w) {
             EXPECT_FALSE(picker(w)->getHexField().isGone());
             // The text gives no alpha, yet the field shows the full "ff" after the colour, in
             // lower case because of "hex-uppercase false".
             EXPECT_EQ(picker(w)->getHexField().getText().view(), "#abcdefff");
         }},
        {"picker red is not hex", "QZColorPicker\n\tcolor red\n",
         [&](QZWidget* w) { EXPECT_EQ(picker(w)->getColor(), jx::Color()); }},
        {"button switches and colour",
         "QZColorButton\n\tshow-opacity false\n\tshow-hex true\n\thex-uppercase no\n\tcolor: \"#123\"\n",
         [&](QZWidget* w) {
             EXPECT_FALSE(button(w)->getShowOpacity());
             EXPECT_TRUE(button(w)->getShowHex());
             EXPECT_FALSE(button(w)->getHexUppercase());
             // Each digit of "#123" is doubled: 1 becomes 0x11, 2 becomes 0x22 and 3 becomes 0x33.
             EXPECT_EQ(button(w)->getColor(), jx::Color(0x11, 0x22, 0x33, 255));
         }},
        {"button keeps the button's keys", "QZColorButton\n\tauto-repeat true\n",
         [&](QZWidget* w) { EXPECT_TRUE(button(w)->hasButtonFlag(qz::QZButton::kAutoRepeat)); }},
        {"hex field ignores the edit field's keys",
         "QZHexColorEditField\n\tmultiline true\n\tuppercase false\n\tshow-alpha false\n\tcolor: "
         "\"#A0B0C0D0\"\n",
         [&](QZWidget* w) {
             // Only "multiline" is ignored here; "uppercase" and "show-alpha" are the hex field's
             // own keys and do take effect in the text below.
             EXPECT_FALSE(hex(w)->isMultiline());
             EXPECT_EQ(hex(w)->getColor(), jx::Color(0xA0, 0xB0, 0xC0, 0xD0));
             // Hiding the alpha shortens only the text: the colour keeps its 0xD0.
             EXPECT_EQ(hex(w)->getText().view(), "#a0b0c0");
         }},
        {"hue value NaN", "QZColorHueSlider\n\tvalue nan\n",
         [&](QZWidget* w) { EXPECT_EQ(w->getValueDouble(), 0.0); }},
        {"hue value 5", "QZColorHueSlider\n\tvalue 5\n",
         [&](QZWidget* w) { EXPECT_EQ(w->getValueDouble(), 1.0); }},
        {"opacity value -1e30", "QZColorOpacitySlider\n\tvalue -1e30\n",
         [&](QZWidget* w) { EXPECT_EQ(w->getValueDouble(), 0.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZWidget* first = inflateFirst(c.text);
        ASSERT_NE(first, nullptr);
        c.check(first);
    }
}

// Every length of "color" text from 0 to 12 characters, with good and bad digits: a defined colour each
// time, and the empty text keeps the one before.
TEST_F(ColorKeys, ColourTextsOfEveryLength) {
    // Upper and lower case are mixed on purpose of the input: both must be read as the same
    // digits.
    const std::string digits = "#1a2B3c4D5e6F";
    for (size_t length = 0; length <= 12; ++length) {
        // The first text is a prefix of the digits, the second puts two bad digits in front of a
        // later piece. Length 4 gives "#1a2" and "#zz2B3c". The second text is three characters
        // longer than the piece, which stops growing at ten characters.
        for (const std::string& text :
             {digits.substr(0, length), std::string("#zz") + digits.substr(3, length)}) {
            SCOPED_TRACE(text);
            // For the empty text the whole "color" line is left out, so that round inflates a
            // widget without the key and expects its initial opaque black.
            const std::string body = text.empty() ? "" : "\tcolor: \"" + text + "\"\n";
            jx::Color expected = jx::Color(0, 0, 0, 255);
            // The expectation comes from the parser itself: the test shows that both widgets pass
            // the text on unchanged, bad digits and odd lengths included, and does not fix what
            // such a text parses to.
            if (!text.empty()) expected = jx::parseHexColor(text);
            QZWidget* w = inflateFirst("QZColorSwatch\n" + body);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(qz::typedCast<qz::QZColorSwatch>(w)->getColor(), expected);
            w = inflateFirst("QZHexColorEditField\n" + body);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(qz::typedCast<qz::QZHexColorEditField>(w)->getColor(), expected);
        }
    }
}

TEST_F(ColorKeys, ButtonHasNoPrimaryValueAndTheButtonsRowsInFront) {
    const qz::PropertyList& list = qz::QZColorButton::getClassProperties();
    const qz::PropertyList& buttons = qz::QZButton::getClassProperties();
    EXPECT_EQ(list.primaryValueKind, 0);
    EXPECT_EQ(buttons.primaryValueKind, 1);
    // Fatal on a mismatch, because the loop and the last check index the colour button's list by
    // the button's row count.
    ASSERT_EQ(list.regular().count(), buttons.regular().count() + 4);
    for (int32_t i = 0; i < buttons.regular().count(); ++i)
        EXPECT_EQ(list.regular().property(i), buttons.regular().property(i));
    // The button's rows fill the indexes below its count, so the colour button's first own row
    // sits exactly at that count.
    EXPECT_EQ(list.regular().property(buttons.regular().count())->getName(), "color");
}

} // namespace
