// The command table and what its commands do: keyword matching, the widget queries and their reply
// texts, the input each input command injects (read from the router's queue before it is dispatched),
// the pointer overlay's drawing, and a table of malformed commands none of which may crash or go
// unanswered.
#include "DriverFixture.h"

#include "jx/Hash.h"
#include "qz/core/QZViewportRoot.h"
#include "qz/core/UIContext.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"

#include <random>

namespace qz::testing {
namespace {

// A widget with a text and a value, as the value widgets have.
class TextWidget : public QZWidget {
    QZOBJECT(TextWidget, QZWidget)

public:
    // The queries read text and value through these two overrides, so a test sets the public
    // fields directly and needs no setter.
    jx::ImmutableString getText() const override { return text; }
    int64_t getValue() const override { return value; }
    jx::ImmutableString text;
    int64_t value = 0;
};

class DriverCommands : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        ASSERT_NE(startDriver(), nullptr);
        // Whatever the start queued is thrown away here, so a later takeQueuedInput returns only
        // what the tested command injected.
        takeQueuedInput();
    }
    // A null id leaves the hash at 0, which replies show as an empty id. Inserting before a null
    // sibling puts the widget last, so children keep the order of the calls, and the tree dump
    // test depends on that.
    TextWidget* addText(QZWidget* parent, const char* id, jx::RectT<int32_t> rect, const char* text = "") {
        auto* widget = new TextWidget;
        widget->rect = rect;
        widget->text = jx::ImmutableString(text);
        if (id) widget->setId(jx::hashId(id));
        parent->insertChildRelative(widget, ChildRelation::Before, nullptr, 0);
        return widget;
    }
};

TEST_F(DriverCommands, KeywordsMatchWholeIgnoringCase) {
    struct Case {
        const char* line;
        const char* reply;
    };
    // The keyword ends at white space: extra words after a known one are ignored, and an unknown
    // one is echoed without its arguments, as "QUERY_WIDGETX a" shows. A mere prefix such as
    // "QUERY" does not match, and a leading tab is skipped. The quit case comes last, so no other
    // case runs after it.
    const Case cases[] = {
        {"query_focused", "OK none\n"},
        {"Query_Focused extra words", "OK none\n"},
        {"QUERY_FOCUSEDX", "ERROR unknown command: QUERY_FOCUSEDX\n"},
        {"QUERY_WIDGETX a", "ERROR unknown command: QUERY_WIDGETX\n"},
        {"QUERY", "ERROR unknown command: QUERY\n"},
        {"\tquit", "OK\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(std::string(c.line) + "\n"), c.reply);
    }
}

// Covers the single-widget queries with one fixed tree. The positions are worked out by adding
// offsets: box is at 5+10, 7+20 = 15,27 and ok at 15+10, 27+5 = 25,32.
TEST_F(DriverCommands, WidgetQueries) {
    root->rect = {5, 7, 400, 300}; // replies are in the window's coordinates: the root's offset counts
    // The name given to add is not a widget id: the expected line for box has an empty id and hash
    // 0.
    QZWidget* box = add(root, "box", {10, 20, 200, 100}, false);
    TextWidget* ok = addText(box, "ok", {10, 5, 50, 20}, "a\nb \"q\"");
    ok->value = 42;
    // The disabled bit makes the lookup at 30,35 skip this widget, although the point lies inside
    // its area of 25 to 75 by 32 to 52, and the answer is the box behind it.
    ok->state |= StateBits::Disabled;
    // This widget covers 115 to 145 by 32 to 62 in the window. With visibility 1 it is not found
    // at 120,35, so that query also answers the box.
    addText(box, nullptr, {100, 5, 30, 30})->setVisibility(1);
    TextWidget* hit = addText(box, "hit", {150, 5, 20, 20});
    // The text class is set first and the code class second, yet "a" is expected before "b": the
    // order of the reply comes from the two groups of the style key and not from the order of the
    // calls.
    hit->setCssClass(jx::ImmutableString("b"));
    hit->addCssClass(jx::hashId("a"));
    char classes[32];
    std::snprintf(classes, sizeof classes, "#%08x.#%08x", unsigned(jx::hashId("a")),
                  unsigned(jx::hashId("b")));
    const std::string boxLine = "type=RecordingWidget id= id_hash=0 text=\"\" value=0 rect=15,27,200,100 "
                                "visible=1 enabled=1 css_classes=\"\"";
    const std::string okLine =
        "type=TextWidget id=(unavailable) id_hash=" + std::to_string(jx::hashId("ok")) +
        " text=\"a\\nb \\\"q\\\"\" value=42 rect=25,32,50,20 visible=1 enabled=0 css_classes=\"\"";
    struct Case {
        const char* line;
        std::string reply;
    };
    const Case cases[] = {
        {"QUERY_WIDGET ok", "OK " + okLine},
        {"QUERY_WIDGET", "ERROR missing widget id"},
        {"QUERY_WIDGET nobody", "ERROR widget not found"},
        {"QUERY_TEXT ok", "OK text=\"a\\nb \\\"q\\\"\""},
        {"QUERY_TEXT", "ERROR missing widget id"},
        {"QUERY_VALUE ok", "OK value=42"},
        {"QUERY_RECT ok", "OK rect=25,32,50,20"},
        {"QUERY_RECT nobody", "ERROR widget not found"},
        {"QUERY_WIDGET_AT 30 35", "OK " + boxLine},  // a disabled widget is passed through
        {"QUERY_WIDGET_AT 120 35", "OK " + boxLine}, // so is an invisible one
        {"QUERY_WIDGET_AT 170 35",
         "OK type=TextWidget id=(unavailable) id_hash=" + std::to_string(jx::hashId("hit")) +
             " text=\"\" value=0 rect=165,32,20,20 visible=1 enabled=1 css_classes=\"" + classes + "\""},
        {"QUERY_WIDGET_AT -50 -50", "OK none"},
        {"QUERY_FOCUSED", "OK none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(std::string(c.line) + "\n"), c.reply + "\n");
    }
}

// The two replies are cut at different stages. QUERY_TEXT shortens the text before quoting it, so
// the closing quote survives, while QUERY_WIDGET cuts the finished line, which may end in the
// middle of the text.
TEST_F(DriverCommands, TextRepliesAreCutOnACharacterBoundary) {
    std::string text(510, 'x');
    for (int i = 0; i < 10; ++i)
        text += "\xe2\x82\xac"; // three-byte euro signs straddle the limit
    addText(root, "long", {0, 0, 10, 10}, text.c_str());
    const std::string reply = run("QUERY_TEXT long\n");
    // 510 bytes and a three-byte sign pass the limit of 512: the cut falls before the sign.
    EXPECT_EQ(reply, "OK text=\"" + std::string(510, 'x') + "\"\n");
    const std::string line = run("QUERY_WIDGET long\n");
    // Three bytes for "OK ", at most 512 for the description and one for the newline.
    EXPECT_LE(line.size(), 3u + 512u + 1u);
    EXPECT_EQ(line.back(), '\n');
    // The first newline is also the last byte, so the long text did not split the reply into two
    // lines.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
}

// Checks the whole dump as one string, including the echoed request line, the order of the
// children and the rectangles, which are each relative to the parent: the leaf shows 3,4 although
// its parent stands at 1,2.
TEST_F(DriverCommands, TreeDumpIndentsByDepthAndShortensTexts) {
    root->rect = {0, 0, 400, 300};
    QZWidget* child = add(root, "child", {1, 2, 30, 40}, false);
    // One class text with two words fills two slots of the text group, and they are printed in the
    // order of the words.
    child->setCssClass(jx::ImmutableString("one two"));
    addText(child, "leaf", {3, 4, 5, 6}, "0123456789012345678901234567890123456789X"); // 41 bytes
    addText(child, nullptr, {0, 0, 1, 1}, "0123456789012345678901234567890123456789"); // 40 bytes
    const std::string reply = run("#req 5\nQUERY_TREE\n");
    const std::string leafHash = std::to_string(jx::hashId("leaf"));
    const std::string rootLine =
        std::string(root->getClassNameString().c_str()) + " id= id_hash=0 rect=0,0,400,300 css=\"\"";
    char classes[64];
    std::snprintf(classes, sizeof classes, "#%08x.#%08x", unsigned(jx::hashId("one")),
                  unsigned(jx::hashId("two")));
    // The root's activation panel comes first, selected as the active panel.
    const jx::RectT<int32_t> panel = root->firstChild()->getRect();
    const std::string panelLine = "  QZWindowPanel id= id_hash=0 rect=0,0," + std::to_string(panel.w) + "," +
                                  std::to_string(panel.h) + " css=\"\" state=selected|parent-selected";
    const std::string expected =
        "#req 5\nOK\n" + rootLine + "\n" + panelLine + "\n" +
        "  RecordingWidget id= id_hash=0 rect=1,2,30,40 css=\"" + classes + "\"\n" +
        "    TextWidget id=(unavailable) id_hash=" + leafHash +
        " rect=3,4,5,6 css=\"\" text=\"0123456789012345678901234567890123456789...\"\n" +
        "    TextWidget id= id_hash=0 rect=0,0,1,1 css=\"\" "
        "text=\"0123456789012345678901234567890123456789\"\n";
    EXPECT_EQ(reply, expected);
    // rfind with position 0 only matches at the start, so this checks a prefix. The dump of a
    // subtree starts at depth 0 again, so the leaf has no indentation here.
    EXPECT_EQ(run("QUERY_TREE leaf\n").rfind("OK\nTextWidget id=(unavailable)", 0), 0u);
    EXPECT_EQ(run("QUERY_TREE nobody\n"), "ERROR widget not found\n");
}

TEST_F(DriverCommands, TreeDumpNamesStates) {
    RecordingWidget* focusable = add(root, "f", {0, 0, 10, 10});
    // The focus goes through setFocus and not through the state bit, so the core also derives the
    // bits that follow from it. Selected is then set directly.
    ASSERT_TRUE(QZWidget::setFocus(focusable, FocusReason(0), false));
    focusable->state |= StateBits::Selected;
    const std::string reply = run("QUERY_TREE\n");
    // Names in table order, joined by '|' (the core adds the bits it derives, such as parent-focused).
    const size_t line = reply.find("RecordingWidget id= id_hash=0 rect=0,0,10,10 css=\"\" state=focus|");
    ASSERT_NE(line, std::string::npos) << reply;
    // The search starts at the widget's line, and the check below requires the hit before the end
    // of that line; otherwise a "selected" of another widget would pass.
    const size_t selected = reply.find("|selected", line);
    EXPECT_NE(selected, std::string::npos) << reply;
    EXPECT_LT(selected, reply.find('\n', line));
    // The first "state=" after the start of the line must be the "state=focus|" already found, so
    // the label is not repeated for each name.
    EXPECT_EQ(reply.find("state=", line + 1), reply.find("state=focus|", line)) << "one state list per line";
    EXPECT_NE(run("QUERY_FOCUSED\n").find("OK type=RecordingWidget "), std::string::npos);
}

// A US keyboard layout: the letter keys type their lower-case letters, the digit keys their digits.
int32_t usLayoutCharacter(int32_t code) {
    // The codes run in order, so subtraction gives the character: 69 is 'a', 85 is 'q' because 85
    // - 69 = 16, and 66 is '7' because 66 - 59 = 7. Other codes give 0, which the tests read as a
    // key without a character.
    if (code >= 69 && code <= 94) return 'a' + (code - 69);
    if (code >= 59 && code <= 68) return '0' + (code - 59);
    return 0;
}

// One queued input record as text: what the driver asked the toolkit for.
std::string describe(const InputRecord& r) {
    char text[128];
    switch (r.type) {
    case InputType::PointerButton:
        std::snprintf(text, sizeof text, "button %d,%d b%d %s m%u", r.position.x, r.position.y, r.value,
                      r.down ? "down" : "up", r.modifiers);
        break;
    case InputType::PointerMove:
        std::snprintf(text, sizeof text, "move %d,%d m%u", r.position.x, r.position.y, r.modifiers);
        break;
    case InputType::Wheel:
        std::snprintf(text, sizeof text, "wheel %d,%d %g,%g m%u", r.position.x, r.position.y,
                      double(r.delta.x), double(r.delta.y), r.modifiers);
        break;
    case InputType::PanBegin:
        std::snprintf(text, sizeof text, "pan-begin %d,%d", r.position.x, r.position.y);
        break;
    case InputType::PanUpdate:
        std::snprintf(text, sizeof text, "pan-move %d,%d", r.position.x, r.position.y);
        break;
    case InputType::PanEnd:
        std::snprintf(text, sizeof text, "pan-end");
        break;
    case InputType::Key:
        std::snprintf(text, sizeof text, "key %d c%d p%d %s m%u", r.value, r.character, r.physicalKey,
                      r.down ? "down" : "up", r.modifiers);
        break;
    case InputType::Character:
        std::snprintf(text, sizeof text, "char %d m%u", r.value, r.modifiers);
        break;
    case InputType::TouchDown:
    case InputType::TouchUp:
    case InputType::TouchMove:
        // The three touch kinds share one format and differ only in the word after "touch-".
        std::snprintf(text, sizeof text, "touch-%s %d,%d id%d m%u",
                      r.type == InputType::TouchDown ? "down"
                      : r.type == InputType::TouchUp ? "up"
                                                     : "move",
                      r.position.x, r.position.y, r.value, r.modifiers);
        break;
    case InputType::TouchCancel:
        std::snprintf(text, sizeof text, "touch-cancel id%d", r.value);
        break;
    case InputType::CancelCapture:
        std::snprintf(text, sizeof text, "cancel-capture");
        break;
    // A type not listed above still gives a text, so an unexpected record makes the comparison
    // fail visibly and is not dropped.
    default:
        std::snprintf(text, sizeof text, "other %u", unsigned(r.type));
        break;
    }
    return text;
}

// Checks both the reply and the exact records each command queues. In the expected texts m is the
// modifier mask: ctrl is 1, shift 2 and alt 4, so "ctrl+shift" and "ctrl|shift" both give m3.
// Buttons are b1 for the default, b2 for middle and b3 for right; an unknown word such as "bogus"
// falls back to b1 and the modifiers after it still count.
TEST_F(DriverCommands, InputCommandsInjectThroughTheToolkitsEntries) {
    struct Case {
        const char* line;
        const char* reply;
        // All records of the command in queue order; an empty list means the command must inject
        // nothing, as with each refused command.
        std::vector<std::string> injected;
    };
    // Edge values to keep in mind: coordinates are limited to 16777216 either way, and nan or inf
    // becomes 0. A pan divides each distance by the step count in whole numbers, so 10,7 in 1000
    // steps gives 0,0 while 2002,-1001 in 1001 steps loses nothing. A step count of 0 acts as 1,
    // and a last argument of 0 leaves out the pan end. KEY_CHAR takes a single digit as that
    // character but "65" as a number; 1114111 is the last Unicode code point and 55296 the first
    // surrogate.
    const Case cases[] = {
        {"MOUSE_CLICK 10 20", "OK", {"button 10,20 b1 down m0", "button 10,20 b1 up m0"}},
        {"MOUSE_CLICK 10 20 RIGHT ctrl+shift", "OK", {"button 10,20 b3 down m3", "button 10,20 b3 up m3"}},
        {"MOUSE_DOUBLE_CLICK 1 2 middle",
         "OK",
         {"button 1,2 b2 down m0", "button 1,2 b2 up m0", "button 1,2 b2 down m0", "button 1,2 b2 up m0"}},
        {"MOUSE_DOWN 5 5 bogus alt", "OK", {"button 5,5 b1 down m4"}},
        {"MOUSE_UP", "OK", {"button 0,0 b1 up m0"}},
        {"MOUSE_MOVE 5 6 alt", "OK", {"move 5,6 m4"}},
        {"MOUSE_MOVE 99999999999 -99999999999", "OK", {"move 16777216,-16777216 m0"}},
        {"MOUSE_WHEEL 3 4 1.5 -2 shift", "OK", {"wheel 3,4 1.5,-2 m2"}},
        {"MOUSE_WHEEL 3 4 nan inf", "OK", {"wheel 3,4 0,0 m0"}},
        // Queued pan moves merge: three moves of (3, 2) arrive as one of (9, 6); the remainder is lost.
        {"TOUCHPAD_PAN 100 100 10 7 3", "OK", {"pan-begin 100,100", "pan-move 9,6", "pan-end"}},
        {"TOUCHPAD_PAN 100 100 10 7 3 0", "OK", {"pan-begin 100,100", "pan-move 9,6"}},
        {"TOUCHPAD_PAN 100 100 -10 7 0", "OK", {"pan-begin 100,100", "pan-move -10,7", "pan-end"}},
        {"TOUCHPAD_PAN 100 100 10 7 1000", "OK", {"pan-begin 100,100", "pan-move 0,0", "pan-end"}},
        {"TOUCHPAD_PAN 100 100 2002 -1001 1001",
         "OK",
         {"pan-begin 100,100", "pan-move 2002,-1001", "pan-end"}},
        {"TOUCHPAD_PAN 100 100 10 7 1000001", "ERROR too many steps", {}},
        {"TOUCHPAD_PAN 1 1 1 1 99999999999999999999999999", "ERROR too many steps", {}},
        {"TOUCHPAD_PAN_START 4 5", "OK", {"pan-begin 4,5"}},
        {"TOUCHPAD_PAN_MOVE -3 2", "OK", {"pan-move -3,2"}},
        {"TOUCHPAD_PAN_RELEASE", "OK", {"pan-end"}},
        // Keys go with the character their place types on the layout (97 a, 48 0), none for F12 and Tab.
        {"KEY_PRESS a", "OK", {"key 69 c97 p69 down m0", "key 69 c97 p69 up m0"}},
        {"KEY_PRESS A", "OK", {"key 69 c97 p69 down m0", "key 69 c97 p69 up m0"}},
        {"KEY_PRESS 0", "OK", {"key 59 c48 p59 down m0", "key 59 c48 p59 up m0"}},
        {"KEY_PRESS =", "ERROR unknown key: =", {}},
        {"KEY_PRESS", "ERROR unknown key: ", {}},
        {"KEY_DOWN F12", "OK", {"key 48 c0 p48 down m0"}},
        {"KEY_DOWN f13", "ERROR unknown key: f13", {}},
        {"KEY_UP tab ctrl|shift", "OK", {"key 12 c0 p12 up m3"}},
        {"KEY_CHAR 7", "OK", {"char 55 m0"}},
        {"KEY_CHAR 65 ctrl", "OK", {"char 65 m1"}},
        {"KEY_CHAR \xc3\xa9", "OK", {"char 233 m0"}},
        {"KEY_CHAR", "OK", {"char 0 m0"}},
        {"KEY_CHAR 1114111", "OK", {"char 1114111 m0"}},
        {"KEY_CHAR 1114112", "ERROR invalid character", {}},
        {"KEY_CHAR 55296", "ERROR invalid character", {}},
        {"KEY_CHAR 99999999999999999999999999999", "ERROR invalid character", {}},
        {"KEY_CHAR \xff\xfe", "OK", {"char 65535 m0"}}, // the decoder's value for a bad sequence
        {"TYPE  a b", "OK", {"char 97 m0", "char 32 m0", "char 98 m0"}},
        {"TYPE a\xff"
         "b",
         "OK",
         {"char 97 m0", "char 98 m0"}},
        {"TYPE", "OK", {}},
        {"TOUCH_DOWN 1 2 7 ctrl", "OK", {"touch-down 1,2 id7 m1"}},
        {"TOUCH_MOVE 3 4 7", "OK", {"touch-move 3,4 id7 m0"}},
        {"TOUCH_UP 3 4 7", "OK", {"touch-up 3,4 id7 m0"}},
        {"TOUCH_CANCEL 7", "OK", {"touch-cancel id7"}},
        {"TOUCH_CANCEL", "OK", {"cancel-capture"}},
    };
    // The expected characters c97 and c48 come from this layout, so it has to be set before the
    // first key command runs.
    toolkit->platform.keyCharacter = &usLayoutCharacter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(std::string(c.line) + "\n"), std::string(c.reply) + "\n");
        std::vector<std::string> injected;
        // Taking the queue also empties it, so a case never sees records of the one before. The
        // input is only read here and not dispatched.
        for (const InputRecord& record : takeQueuedInput()) {
            EXPECT_EQ(record.viewport, ui->viewports.getMainViewport());
            injected.push_back(describe(record));
        }
        EXPECT_EQ(injected, c.injected);
    }
}

// A recording widget that takes typed text.
class DriverTypingWidget : public RecordingWidget {
    QZOBJECT(DriverTypingWidget, RecordingWidget)

public:
    using RecordingWidget::RecordingWidget;
    // The answer can be switched per case, so one widget plays both a text field and a focusable
    // widget that takes no text.
    bool acceptsTextInput() const override { return takesText; }
    bool takesText = true;
};

// Key and text commands first give the focus to the viewport's keyboard target: the focused widget when it
// takes text, else the widget the viewport's root remembers; nothing else moves the focus.
TEST_F(DriverCommands, KeyAndTextCommandsFocusTheKeyboardTarget) {
    auto* field = new DriverTypingWidget("field", &trace);
    field->rect = {10, 10, 80, 20};
    // The first argument sets flags and the second clears them. Without Focusable the field could
    // not receive the focus the cases expect.
    field->changeFlags(WidgetFlags::Focusable, 0);
    root->insertChildRelative(field, ChildRelation::Before, nullptr, 0);
    RecordingWidget* button = add(root, "button", {10, 40, 80, 20});
    // The remembered widget belongs to the viewport root's own class, so the plain root pointer
    // has to be cast before rememberFocus can be called.
    auto* viewportRoot = typedCast<QZViewportRoot>(ui->viewports.getMainViewport()->root);
    ASSERT_NE(viewportRoot, nullptr);

    enum Start { kNothingFocused, kFieldFocused, kButtonFocused };
    struct Case {
        const char* name;
        const char* line;
        Start start;
        bool takesText;           // the field
        bool remembered;          // the root remembers the field
        bool dying;               // the field is dying
        const char* focusedAfter; // "field", "button" or "" for none
    };
    // The commands that must move nothing are those that deliver nothing: an empty TYPE, an
    // unknown key and an invalid character. They leave the focus empty although the field is
    // remembered and takes text, so the focus may only move after the arguments have been
    // accepted.
    const Case cases[] = {
        {"a key refocuses the remembered field", "KEY_PRESS a", kNothingFocused, true, true, false, "field"},
        {"a character too", "KEY_CHAR x", kNothingFocused, true, true, false, "field"},
        {"typed text too", "TYPE hello", kNothingFocused, true, true, false, "field"},
        {"key down", "KEY_DOWN tab", kNothingFocused, true, true, false, "field"},
        {"key up", "KEY_UP tab", kNothingFocused, true, true, false, "field"},
        {"empty text moves nothing", "TYPE", kNothingFocused, true, true, false, ""},
        {"an unknown key moves nothing", "KEY_PRESS =", kNothingFocused, true, true, false, ""},
        {"a bad character moves nothing", "KEY_CHAR 55296", kNothingFocused, true, true, false, ""},
        {"nothing remembered", "KEY_PRESS a", kNothingFocused, true, false, false, ""},
        {"a remembered widget that takes no text", "KEY_PRESS a", kNothingFocused, false, true, false, ""},
        {"a dying remembered widget", "KEY_CHAR x", kNothingFocused, true, true, true, ""},
        {"the focused field stays", "KEY_PRESS a", kFieldFocused, true, true, false, "field"},
        {"a focused button keeps the focus", "KEY_PRESS a", kButtonFocused, true, true, false, "button"},
        {"a mouse click is no key", "MOUSE_MOVE 1 1", kNothingFocused, true, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case sets its own starting focus, since the one before may have moved it. The
        // casts give the branches one common pointer type.
        QZWidget::setFocus(c.start == kFieldFocused    ? static_cast<QZWidget*>(field)
                           : c.start == kButtonFocused ? static_cast<QZWidget*>(button)
                                                       : nullptr,
                           FocusReason::Programmatic, false);
        // This comes after setFocus, so the remembered widget is the one the case names, whatever
        // the focus change did.
        viewportRoot->rememberFocus(c.remembered ? field : nullptr);
        field->takesText = c.takesText;
        if (c.dying) field->changeFlags(WidgetFlags::Dying, 0);
        run(std::string(c.line) + "\n");
        // The dying flag is removed again before the next case, which uses the same field;
        // clearing it when it was not set changes nothing.
        field->changeFlags(0, WidgetFlags::Dying);
        const QZWidget* focused = ui->focused;
        // The focus is turned into a name so a failure prints readable words; "other" would reveal
        // a widget the test does not know. The right side is a std::string, so the contents are
        // compared and not the pointers.
        EXPECT_EQ(focused == field    ? "field"
                  : focused == button ? "button"
                  : focused           ? "other"
                                      : "",
                  std::string(c.focusedAfter));
        // Input of the case is discarded undispatched, so the part after the loop dispatches only
        // what its own command queued.
        takeQueuedInput();
    }

    // The remembered field gets what the driver types once the queue is dispatched.
    QZWidget::setFocus(nullptr, FocusReason::Programmatic, false);
    // The last case left takesText true and the dying flag cleared, so the field qualifies as the
    // keyboard target here.
    viewportRoot->rememberFocus(field);
    field->recorded.insert(EventType::KeyChar);
    trace.clear();
    // Two letters queue two character records, so the trace must hold two KeyChar entries for the
    // field. The trace was cleared before, which leaves out events from the cases above.
    EXPECT_EQ(ask("TYPE ok"), "OK");
    for (const InputRecord& record : takeQueuedInput())
        toolkit->dispatchInput(record);
    EXPECT_EQ(trace, (std::vector<std::string>{"field:KeyChar", "field:KeyChar"}));
}

// A text field that notes the keys it hears: down or up, the key code and the character it carries.
class DriverKeyField : public DriverTypingWidget {
    QZOBJECT(DriverKeyField, DriverTypingWidget)

public:
    using DriverTypingWidget::DriverTypingWidget;
    // Only key events aimed at this field are noted, so events for other widgets that pass through
    // are left out. The event then goes on to the base class, whose result is returned unchanged,
    // so listening does not alter how keys are handled.
    bool onEvent(const WidgetEvent& event) override {
        if (event.target == this && (event.type == EventType::KeyDown || event.type == EventType::KeyUp))
            heard.push_back(std::string(event.type == EventType::KeyDown ? "down " : "up ") +
                            std::to_string(event.specialKey) + " c" + std::to_string(event.keyValues[1]));
        return DriverTypingWidget::onEvent(event);
    }
    std::vector<std::string> heard;
};

// A layout whose semicolon key types 'q' (as AZERTY's A key does): the letter keys as on a US layout.
int32_t semicolonTypesQ(int32_t code) {
    // Code 30 is the only place that differs, so the test can compare a moved letter with an
    // unmoved one on the same layout.
    return code == 30 ? int32_t('q') : usLayoutCharacter(code);
}

// The key commands name a key's place; the text field they reach hears the character that place types on
// the current layout, and a place whose character belongs to a letter key arrives as that letter's key.
TEST_F(DriverCommands, KeysReachTheTextFieldWithTheCharacterOfTheirPlace) {
    auto* field = new DriverKeyField("field", &trace);
    field->rect = {10, 10, 80, 20};
    field->changeFlags(WidgetFlags::Focusable, 0);
    root->insertChildRelative(field, ChildRelation::Before, nullptr, 0);
    auto* viewportRoot = typedCast<QZViewportRoot>(ui->viewports.getMainViewport()->root);
    ASSERT_NE(viewportRoot, nullptr);

    struct Case {
        const char* line;
        int32_t (*layout)(int32_t);
        std::vector<std::string> heard;
    };
    // With the second layout the semicolon place types 'q', which is character 113, and the field
    // hears key 85, the code of the letter q (69 + 16), and not the place's own code 30. The same
    // layout leaves "a" at 69. Shift does not change the character that is carried, which stays 97
    // for "A".
    const Case cases[] = {
        {"KEY_PRESS a", &usLayoutCharacter, {"down 69 c97", "up 69 c97"}},
        {"KEY_PRESS A shift", &usLayoutCharacter, {"down 69 c97", "up 69 c97"}},
        {"KEY_DOWN 7", &usLayoutCharacter, {"down 66 c55"}},
        {"KEY_PRESS F1", &usLayoutCharacter, {"down 37 c0", "up 37 c0"}},
        {"KEY_PRESS semicolon", &semicolonTypesQ, {"down 85 c113", "up 85 c113"}},
        {"KEY_PRESS a", &semicolonTypesQ, {"down 69 c97", "up 69 c97"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        toolkit->platform.keyCharacter = c.layout;
        // The focus is cleared and the field only remembered, so the command itself must bring the
        // focus back before its keys can be heard.
        QZWidget::setFocus(nullptr, FocusReason::Programmatic, false);
        viewportRoot->rememberFocus(field);
        field->heard.clear();
        EXPECT_EQ(ask(c.line), "OK");
        // Commands only queue their input; nothing reaches the field until the records are
        // dispatched here.
        for (const InputRecord& record : takeQueuedInput())
            toolkit->dispatchInput(record);
        EXPECT_EQ(ui->focused, field);
        EXPECT_EQ(field->heard, c.heard);
        // Releases nothing the next case could hear.
        toolkit->addReleaseHeldKeys(ui->viewports.getMainViewport());
        for (const InputRecord& record : takeQueuedInput())
            toolkit->dispatchInput(record);
    }
}

TEST_F(DriverCommands, WithoutAViewportInputIsRefusedAndQueriesFindNothing) {
    // Destroys all viewports while the context stays alive, so the commands have neither a target
    // for input nor a root to search.
    ui->viewports.destroyAll();
    struct Case {
        const char* line;
        const char* reply;
    };
    // TYPE without text is still answered OK, as it has nothing to deliver and so needs no
    // viewport. TOUCH_CANCEL without an id is refused, because its cancel would need one.
    const Case cases[] = {
        {"MOUSE_CLICK 1 1", "ERROR no target viewport"},
        {"KEY_PRESS a", "ERROR no target viewport"},
        {"TYPE x", "ERROR no target viewport"},
        {"TOUCH_CANCEL", "ERROR no target viewport"},
        {"TYPE", "OK"},
        {"QUERY_TREE", "ERROR no root widget"},
        {"QUERY_WIDGET_AT 1 1", "OK none"},
        {"QUERY_WIDGET a", "ERROR widget not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(std::string(c.line) + "\n"), std::string(c.reply) + "\n");
    }
    EXPECT_TRUE(takeQueuedInput().empty());
    EXPECT_EQ(run("CLOSE\n"), "OK\n"); // without a main viewport only a frame is asked for
    EXPECT_TRUE(takeQueuedInput().empty());
}

// Lines that are malformed in every way a hand or a broken script makes them: each gets one reply
// line starting with OK or ERROR, and none crashes or reads outside its line.
TEST_F(DriverCommands, MalformedCommandsAreAnsweredNotFatal) {
    add(root, "w", {0, 0, 10, 10});
    // The count at the end relies on each of these answering with exactly one line. QUERY_TREE is
    // not in the list because it answers with several, and a command added here must keep to one.
    const char* const keywords[] = {"MOUSE_MOVE",
                                    "MOUSE_DOWN",
                                    "MOUSE_UP",
                                    "MOUSE_CLICK",
                                    "MOUSE_DOUBLE_CLICK",
                                    "MOUSE_WHEEL",
                                    "TOUCHPAD_PAN",
                                    "TOUCHPAD_PAN_START",
                                    "TOUCHPAD_PAN_MOVE",
                                    "TOUCHPAD_PAN_RELEASE",
                                    "KEY_DOWN",
                                    "KEY_UP",
                                    "KEY_PRESS",
                                    "KEY_CHAR",
                                    "TYPE",
                                    "TOUCH_DOWN",
                                    "TOUCH_UP",
                                    "TOUCH_MOVE",
                                    "TOUCH_CANCEL",
                                    "QUERY_WIDGET",
                                    "QUERY_WIDGET_AT",
                                    "QUERY_FOCUSED",
                                    "QUERY_TEXT",
                                    "QUERY_VALUE",
                                    "QUERY_RECT",
                                    "NOT_A_COMMAND",
                                    "\x01\x02",
                                    "\xc3"};
    const std::string longToken(300, 'z');
    // Mixes numbers outside the 32-bit range, bare separators, broken and surrogate UTF-8, control
    // bytes and a 300-byte word. The empty token makes two separators follow each other. The list
    // keeps a pointer into longToken, so that string must live as long as the list.
    const char* const tokens[] = {"",
                                  "-",
                                  "+",
                                  "=",
                                  "\"",
                                  "key=\"",
                                  "2147483648",
                                  "-2147483649",
                                  "99999999999999999999999999999999999999",
                                  "1e308",
                                  "-nan",
                                  "0x10",
                                  "w",
                                  "ctrl+",
                                  "|",
                                  "+++",
                                  "right",
                                  "\xf0\x9f\x8e\xb5",
                                  "\xed\xa0\x80",
                                  "\xff",
                                  longToken.c_str(),
                                  "\x7f",
                                  "\x1b[2J"};
    // The seed is fixed and the standard defines the sequence of mt19937, so every run builds the
    // same file and a failure can be repeated.
    std::mt19937 random(52);
    std::string file;
    int lines = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string line = keywords[random() % std::size(keywords)];
        // Between 0 and 6 tokens follow the keyword, so commands also meet missing and surplus
        // arguments.
        const int count = int(random() % 7);
        for (int t = 0; t < count; ++t) {
            line += random() % 2 ? " " : "\t";
            line += tokens[random() % std::size(tokens)];
        }
        // Both line endings are mixed in one file; a carriage return must not add a reply or
        // change the count.
        file += line + (random() % 2 ? "\n" : "\r\n");
        ++lines;
    }
    // All 3000 lines go through a single run, so the commands also follow each other in one file
    // without a fresh state between them.
    const std::string reply = run(file);
    int replies = 0;
    // Splits the reply at its newlines. A last piece without one fails, and the next search starts
    // one byte after the newline, so an empty line would be seen and fail the prefix check.
    for (size_t at = 0; at < reply.size();) {
        const size_t end = reply.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = reply.substr(at, end - at);
        EXPECT_TRUE(line.rfind("OK", 0) == 0 || line.rfind("ERROR ", 0) == 0) << line;
        ++replies;
        at = end + 1;
    }
    // Fewer replies would mean an unanswered command, more would mean a reply that broke into two
    // lines.
    EXPECT_EQ(replies, lines);
    toolkit->drainInput(); // and the toolkit takes what was injected
}

// Compares the overlay with a reference drawing by printing both as text. Two lists in the same
// graphics context are used, one painted by the driver and one by the test.
class DriverOverlay : public DriverCommands {
protected:
    void SetUp() override {
        // The base set-up comes first, because the graphics context is taken from the UI context
        // it creates.
        DriverCommands::SetUp();
        graphics = ui->retainedLists.context();
        ASSERT_NE(graphics, nullptr);
        handle = graphics->createList(0);
        expectedHandle = graphics->createList(0);
        list.listHandle = handle;
        expectedList.listHandle = expectedHandle;
    }
    // Undoes the set-up in reverse: the lists are cleared while their handles still exist, then
    // the handles are destroyed, and the base goes last because the graphics context comes from
    // its UI context.
    void TearDown() override {
        list.clear();
        expectedList.clear();
        graphics->destroyList(handle);
        graphics->destroyList(expectedHandle);
        DriverCommands::TearDown();
    }
    std::string overlay(Viewport* viewport) {
        // Clearing first means the printed text holds this one paint only, and an empty string
        // proves that the driver drew nothing.
        list.clear();
        driver->onPaintOverlay(&list, viewport);
        return pmw::printCommands(*graphics, handle);
    }
    // The crosshair, ring and dot, drawn call by call as the overlay is meant to be.
    std::string expected(float x, float y, uint32_t dot) {
        expectedList.clear();
        // Each arm is drawn twice, a wider bar and then a narrower one over it. For x = 40 and y =
        // 50 the horizontal bars run from 25 to 55 and from 26 to 54. The texts are compared
        // command by command, so the order of the calls matters as much as their numbers.
        expectedList.fillRect(x - 15, y - 1, 30, 3, 0xb4000000);
        expectedList.fillRect(x - 1, y - 15, 3, 30, 0xb4000000);
        expectedList.fillRect(x - 14, y - 1, 28, 2, 0xdc000000);
        expectedList.fillRect(x - 1, y - 14, 2, 28, 0xdc000000);
        expectedList.beginPath();
        expectedList.circle(x, y, 9);
        expectedList.stroke(0xdc000000, 1.5f, pmw::kStrokeAntiAlias);
        expectedList.beginPath();
        expectedList.circle(x, y, 3.5f);
        expectedList.fill(dot, pmw::kFillAntiAlias);
        return pmw::printCommands(*graphics, expectedHandle);
    }

    pmw::Context* graphics = nullptr;
    uint16_t handle = 0xFFFF;
    uint16_t expectedHandle = 0xFFFF;
    DrawList list;
    DrawList expectedList;
};

// The cases form one sequence and can't be reordered, since position and button state carry over
// from one command to the next.
TEST_F(DriverOverlay, ThePointerOverlayFollowsThePointerCommands) {
    Viewport* main = ui->viewports.getMainViewport();
    EXPECT_EQ(overlay(main), "") << "no pointer command yet";
    constexpr uint32_t red = 0xe65050ff;
    constexpr uint32_t yellow = 0xe63cdcff;
    struct Case {
        const char* line;
        float x, y;
        uint32_t dot;
    };
    // The dot is red while a button is held and yellow otherwise. MOUSE_DOWN turns it red, and it
    // stays so through the move and the click until MOUSE_UP. TOUCHPAD_PAN moves the marker to its
    // start point 60,70 and not by its distance, while TOUCHPAD_PAN_MOVE carries only a distance
    // and leaves it at 5,6.
    const Case cases[] = {
        {"MOUSE_MOVE 40 50", 40, 50, yellow},
        {"MOUSE_DOWN 5 5 middle", 5, 5, red},
        {"MOUSE_MOVE 8 9", 8, 9, red},  // the button stays down until MOUSE_UP
        {"MOUSE_CLICK 7 7", 7, 7, red}, // a click leaves the button state alone
        {"MOUSE_UP 5 6", 5, 6, yellow},
        {"TOUCH_DOWN 90 90 1", 5, 6, yellow},      // touches leave the pointer where it was
        {"TOUCHPAD_PAN_MOVE 30 30", 5, 6, yellow}, // so do pan moves
        {"TOUCHPAD_PAN 60 70 1 1", 60, 70, yellow},
        {"MOUSE_WHEEL 11 12 0 1", 11, 12, yellow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        run(std::string(c.line) + "\n");
        EXPECT_EQ(overlay(main), expected(c.x, c.y, c.dot));
    }
    // Only into the target viewport's list, and only while the driver runs.
    EXPECT_EQ(overlay(nullptr), "");
    // A null list must simply be tolerated, so there is no result to compare. The driver pointer
    // is used again after stop, so stopping must leave the object itself alive.
    driver->onPaintOverlay(nullptr, main);
    driver->stop();
    EXPECT_EQ(overlay(main), "");
}

TEST_F(DriverOverlay, AFramePaintsTheOverlayIntoTheViewportsList) {
    run("MOUSE_MOVE 20 30\n");
    std::vector<DrawList*> lists;
    // A small listener that notes which list each viewport was painted into. It is declared after
    // the vector it points to, so it goes out of scope first.
    struct Recorder {
        void onPaint(DrawList* painted, Viewport*) { lists->push_back(painted); }
        std::vector<DrawList*>* lists;
        jx::Slot<DrawList*, Viewport*> slot;
    } recorder{&lists, {}};
    // The callback is set before the slot is connected, so a signal can't reach a slot that has no
    // target yet.
    recorder.slot.setCallback(&recorder, &Recorder::onPaint);
    recorder.slot.connect(&ui->signals.afterPaint);
    toolkit->frameTick();
    // One frame with one viewport must signal exactly once; the check also protects the access to
    // the first element below.
    ASSERT_EQ(lists.size(), 1u);
    const std::string painted = pmw::printCommands(*graphics, lists[0]->listHandle);
    const std::string overlayOnly = expected(20, 30, 0xe63cdcff);
    // The frame's list also holds what the widgets painted, so the overlay is looked for as one
    // unbroken piece of the printed text and not compared with the whole.
    EXPECT_NE(painted.find(overlayOnly), std::string::npos) << painted;
}

} // namespace
} // namespace qz::testing
