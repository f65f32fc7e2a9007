// The keyboard half of the input router: held-key repeat, the codes a release takes from its press,
// keys named by their physical position, the text-input target and the input method's marked text.
#include "BackendTestSupport.h"

#include "qz/core/QZWidget.h"
#include "qz/core/WidgetEvent.h"

#include <string>

namespace qz::testing {
namespace {

struct KeySeen {
    bool down;
    int32_t key;
    uint8_t repeat;
    uint32_t modifiers;
    int32_t extra;
    int32_t character;
    int32_t physical;
    bool operator==(const KeySeen&) const = default;
};

struct ImeSeen {
    int32_t replaced;
    std::string text;
    bool operator==(const ImeSeen&) const = default;
};

class KeyWidget : public QZWidget {
public:
    bool onEvent(const WidgetEvent& event) override {
        if (event.type == EventType::KeyDown || event.type == EventType::KeyUp)
            keys.push_back({event.type == EventType::KeyDown, int32_t(event.specialKey), event.keyFlags,
                            event.modifiers, event.keyValues[0], event.keyValues[1], event.keyValue3});
        if (event.type == EventType::KeyChar) {
            chars.push_back(event.keyValues[0]);
            return handlesChars;
        }
        return QZWidget::onEvent(event);
    }
    bool acceptsTextInput() const override { return takesText; }
    jx::RectT<int32_t> getTextInputRect() const override { return caret; }
    void onImeText(int32_t replaceBytes, const char* text, int32_t length) override {
        ime.push_back({replaceBytes, std::string(text, size_t(length))});
    }
    std::vector<KeySeen> keys;
    std::vector<ImeSeen> ime;
    std::vector<int32_t> chars;
    bool takesText = true;
    bool handlesChars = true;
    jx::RectT<int32_t> caret{};
};

// A backend on a clock the test sets, and a focused widget that takes text.
class KeyboardFixture : public ClockedBackendFixture {
protected:
    void SetUp() override {
        seconds = 100.0;
        ClockedBackendFixture::SetUp();
        widget = new KeyWidget;
        widget->changeFlags(WidgetFlags::Focusable, 0);
        main->root->insertChildRelative(widget, ChildRelation::Before, nullptr, 0);
        ASSERT_TRUE(QZWidget::setFocus(widget, FocusReason::None, false));
        toolkit->inputQueue.clear();
    }
    // The key codes of the repeats a frame at this time queues.
    std::vector<int32_t> repeatsAt(double time) {
        seconds = time;
        toolkit->inputQueue.clear();
        ui->repeatHeldKeys();
        std::vector<int32_t> keys;
        for (const InputRecord& r : toolkit->inputQueue) {
            EXPECT_EQ(r.viewport, main);
            EXPECT_EQ(r.repeat, 1);
            EXPECT_EQ(r.modifiers, 0u);
            keys.push_back(r.value);
        }
        toolkit->drainInput();
        return keys;
    }
    void key(int32_t code, bool down, uint32_t modifiers = 0, int32_t extra = 0, int32_t character = 0,
             int32_t physical = 0) {
        toolkit->addKey(main, code, false, modifiers, down, extra, character, physical);
        toolkit->drainInput();
    }

    KeyWidget* widget = nullptr;
};

using Keys = std::vector<int32_t>;

TEST_F(KeyboardFixture, HeldRepeatingKeyRepeatsAfterTheDelayThenEachInterval) {
    ui->keyRepeatDelay = 0.5;
    ui->keyRepeatInterval = 0.1;
    key(95, true, KeyModifier::Shift);
    struct Step {
        double time;
        Keys repeats;
    };
    const Step steps[] = {
        {100.5, {}}, // exactly the delay is not yet later than the due time
        {100.51, {95}}, {100.55, {}},
        {100.62, {95}}, {105.0, {95}}, // a late frame repeats once, not once per missed interval
        {105.05, {}},
    };
    for (const Step& step : steps)
        EXPECT_EQ(repeatsAt(step.time), step.repeats) << "at " << step.time;
    // A repeat is a press of its own that leaves the timer alone.
    EXPECT_EQ(widget->keys.back(), (KeySeen{true, 95, 1, 0, 0, 0, 0}));
    key(95, false);
    EXPECT_EQ(repeatsAt(200.0), Keys{}) << "a release stops the repeats";
    key(40, true);
    EXPECT_EQ(repeatsAt(300.0), Keys{}) << "keys outside 95..109 are repeated by the platform";
}

TEST_F(KeyboardFixture, TimersFallDueInOrderAndTheLaterOfEqualTimesFirst) {
    ui->keyRepeatDelay = 1.0;
    ui->keyRepeatInterval = 10.0;
    key(100, true);
    key(96, true); // same due time, scheduled later: goes first
    seconds = 100.5;
    key(109, true); // due later
    EXPECT_EQ(repeatsAt(101.2), (Keys{96, 100}));
    EXPECT_EQ(repeatsAt(101.6), (Keys{109}));
    key(96, true); // pressed again: rescheduled from now
    EXPECT_EQ(repeatsAt(102.7), (Keys{96}));
    toolkit->addReleaseHeldKeys(main);
    toolkit->drainInput();
    EXPECT_EQ(repeatsAt(1000.0), Keys{}) << "losing the held keys unlinks every timer";
}

TEST_F(KeyboardFixture, ReleaseTakesTheCodesOfItsPressAndControlCharactersAreNone) {
    struct Case {
        const char* name;
        KeySeen press;
        KeySeen release; // as given
        KeySeen heard;   // the release the widget hears
    };
    const Case cases[] = {
        {"bare release",
         {true, 69, 0, 0, 7, 'a', 30},
         {false, 69, 0, 0, 0, 0, 0},
         {false, 69, 0, 0, 7, 'a', 30}},
        {"release with its own character",
         {true, 69, 0, 0, 7, 'a', 30},
         {false, 69, 0, 0, 0, 'b', 0},
         {false, 69, 0, 0, 0, 'b', 30}},
        {"control character",
         {true, 12, 0, 0, 0, 0x09, 0},
         {false, 12, 0, 0, 0, 0, 0},
         {false, 12, 0, 0, 0, 0, 0}},
        {"delete character",
         {true, 14, 0, 0, 0, 0x7F, 0},
         {false, 14, 0, 0, 0, 0, 0},
         {false, 14, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        widget->keys.clear();
        key(c.press.key, true, 0, c.press.extra, c.press.character, c.press.physical);
        key(c.release.key, false, 0, c.release.extra, c.release.character, c.release.physical);
        ASSERT_EQ(widget->keys.size(), 2u);
        EXPECT_EQ(widget->keys[0].character,
                  c.press.character < 0x20 || c.press.character == 0x7F ? 0 : c.press.character);
        EXPECT_EQ(widget->keys[1], c.heard);
    }
}

TEST_F(KeyboardFixture, LosingHeldKeysReleasesEachWithItsPressModifiers) {
    key(5, true, KeyModifier::Shift, 0, 0, 42);
    key(69, true, KeyModifier::Shift, 0, 'a', 30);
    widget->keys.clear();
    toolkit->addReleaseHeldKeys(main);
    toolkit->drainInput();
    const std::vector<KeySeen> expected = {{false, 5, 0, KeyModifier::Shift, 0, 0, 42},
                                           {false, 69, 0, KeyModifier::Shift, 0, 'a', 30}};
    EXPECT_EQ(widget->keys, expected);
}

TEST_F(KeyboardFixture, PhysicalKeyIsSentAsTheKeyOfItsCharacter) {
    // A layout whose letter keys give their letters and whose punctuation key 30 gives 'q' too.
    toolkit->platform.keyCharacter = [](int32_t code) {
        if (code == 30) return int32_t('q');
        if (code >= 69 && code <= 94) return int32_t('a' + code - 69);
        return 0;
    };
    toolkit->addKeyForPhysicalKey(main, 30, false, 0, true);
    toolkit->addKeyForPhysicalKey(main, 37, false, 0, true); // F1 gives no character: sent as itself
    toolkit->addKeyForPhysicalKey(main, 85, false, 0, false);
    toolkit->drainInput();
    const std::vector<KeySeen> expected = {
        {true, 85, 0, 0, 0, 'q', 30}, {true, 37, 0, 0, 0, 0, 37}, {false, 85, 0, 0, 0, 'q', 85}};
    EXPECT_EQ(widget->keys, expected);
}

TEST_F(KeyboardFixture, MarkedTextSendsOnlyWhatChanged) {
    struct Step {
        const char* text;
        std::vector<ImeSeen> sent;
    };
    const Step steps[] = {
        {"ab", {{0, "ab"}}},
        {"ab", {}},                         // the same text twice sends nothing
        {"ac", {{1, "c"}}},                 // only the second character is replaced
        {"a\xC3\xA9", {{1, "\xC3\xA9"}}},   // é after a: a whole sequence
        {"a\xC3\xA8z", {{2, "\xC3\xA8z"}}}, // è shares é's lead byte: the whole sequence goes
        {"", {{4, ""}}},                    // an empty text removes the whole composition
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        widget->ime.clear();
        toolkit->setMarkedText(main, step.text, int32_t(std::char_traits<char>::length(step.text)));
        EXPECT_EQ(widget->ime, step.sent);
    }
    EXPECT_EQ(toolkit->textInputTarget(main), widget);
    widget->takesText = false;
    widget->ime.clear();
    EXPECT_EQ(toolkit->textInputTarget(main), nullptr);
    toolkit->setMarkedText(main, "x", 1);
    EXPECT_TRUE(widget->ime.empty()) << "without a text-input target the text goes nowhere";
}

// With nothing focused, the field that had the focus last in the viewport is the text-input target: the
// characters nobody handled and the input method's text reach it.
TEST_F(KeyboardFixture, TextWithNothingFocusedGoesToTheRememberedField) {
    auto* other = new KeyWidget;
    other->changeFlags(WidgetFlags::Focusable, 0);
    other->takesText = false;
    other->handlesChars = false;
    main->root->insertChildRelative(other, ChildRelation::Before, nullptr, 0);
    struct Case {
        const char* name;
        KeyWidget* focus;  // focused before the character (null: focus taken away after `widget` had it)
        bool takesText;    // whether `widget` takes text
        bool handlesChars; // whether `widget` handles characters
        std::vector<int32_t> widgetChars;
        std::vector<int32_t> otherChars;
        bool widgetIsTarget;
    };
    const Case cases[] = {
        {"focused field", widget, true, true, {'k'}, {}, true},
        {"focused field that leaves it unhandled: sent once", widget, true, false, {'k'}, {}, true},
        {"nothing focused: the remembered field", nullptr, true, true, {'k'}, {}, true},
        {"nothing focused, remembered widget takes no text", nullptr, false, true, {}, {}, false},
        {"another widget focused that takes no text", other, true, true, {}, {'k'}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        widget->takesText = c.takesText;
        widget->handlesChars = c.handlesChars;
        ASSERT_TRUE(QZWidget::setFocus(widget, FocusReason::None, false));
        if (c.focus != widget) QZWidget::setFocus(c.focus, FocusReason::None, false);
        ASSERT_EQ(ui->focused, c.focus);
        widget->chars.clear();
        other->chars.clear();
        widget->ime.clear();
        toolkit->addChar(main, 'k', false, 0);
        toolkit->drainInput();
        EXPECT_EQ(widget->chars, c.widgetChars);
        EXPECT_EQ(other->chars, c.otherChars);
        EXPECT_EQ(toolkit->textInputTarget(main), c.widgetIsTarget ? widget : nullptr);
        toolkit->setMarkedText(main, "k", 1);
        toolkit->setMarkedText(main, "", 0);
        EXPECT_EQ(widget->ime,
                  c.widgetIsTarget ? (std::vector<ImeSeen>{{0, "k"}, {1, ""}}) : std::vector<ImeSeen>{});
    }
}

TEST_F(KeyboardFixture, FrameHandsOnTheCaretClippedToTheFramebuffer) {
    using Rect = jx::RectT<int32_t>;
    struct Case {
        const char* name;
        Rect caret;
        bool takesText;
        uint8_t active;
        Rect handed;
    };
    // The main viewport's framebuffer is 400 x 300.
    const Case cases[] = {
        {"inside", {10, 20, 2, 16}, true, 1, {10, 20, 2, 16}},
        {"across the right edge", {395, 20, 10, 16}, true, 1, {395, 20, 5, 16}},
        {"across the top left", {-4, -6, 10, 10}, true, 1, {0, 0, 6, 4}},
        {"outside", {500, 20, 2, 16}, true, 1, {500, 20, 0, 0}},
        {"no width", {10, 20, 0, 16}, true, 1, {10, 20, 0, 0}},
        {"widget takes no text", {10, 20, 2, 16}, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        widget->caret = c.caret;
        widget->takesText = c.takesText;
        stepNow();
        EXPECT_EQ(toolkit->textInputActive, c.active);
        EXPECT_EQ(toolkit->textInputRect, c.handed);
        EXPECT_EQ(fake.imeEnabled, c.active != 0);
        EXPECT_EQ(fake.imeCaret, c.handed);
    }
}

} // namespace
} // namespace qz::testing
