// The colour button and the colour swatch: setters and their events, the picker popup (open, close by a
// second click, by an outside press and by "close"), drags in the popup's picker, the packed round trip of
// picker colours, and preferred sizes.
#include "ControlsFixture.h"
#include "jx/Hash.h"
#include "qz/widgets/QZColorButton.h"
#include "qz/widgets/QZColorPicker.h"
#include "qz/widgets/QZPopupWindow.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

// Searches the tree depth first and returns the first picker, or null. A null widget is accepted,
// so the result of getPopup can be passed without a check.
QZColorPicker* pickerInPopup(QZWidget* w) {
    if (!w) return nullptr;
    if (auto* picker = typedCast<QZColorPicker>(w)) return picker;
    for (QZWidget* c = w->firstChild(); c; c = c->nextInList())
        if (QZColorPicker* found = pickerInPopup(c)) return found;
    return nullptr;
}

class ColorButtons : public ControlsFixture {
public:
    // The base SetUp runs first because it provides the panel. Recording only Changed keeps other
    // events out of the expected traces.
    void SetUp() override {
        ControlsFixture::SetUp();
        panel->recorded = {EventType::Changed};
    }
    // Returns a step that calls get when the script reaches it, not when the script is built, so
    // one step can be used several times in a script and report the state at each point.
    Step popupIs(const char* label, std::function<QZPopupWindow*()> get) {
        return [=, this] { trace.push_back(std::string(label) + (get() ? "=open" : "=closed")); };
    }
    // Sends the "close" shortcut straight to the widget, without a key press.
    Step closeCommandTo(QZWidget* w) {
        return [=] {
            WidgetEvent shortcut(EventType::Shortcut);
            shortcut.id = jx::hashId("close");
            dispatchEvent(w, shortcut);
        };
    }
};

TEST_F(ColorButtons, SettersReportOnlyRealChanges) {
    auto* button = place(new QZColorButton, "button", {10, 10, 60, 24});
    auto* swatch = place(new QZColorSwatch, "swatch", {100, 10, 60, 24});
    EXPECT_EQ(button->getColor(), jx::Color(0, 0, 0, 255));
    EXPECT_EQ(swatch->getColor(), jx::Color(0, 0, 0, 255));
    struct Case {
        const char* name;
        Step step;
        const char* expected;
    };
    // The cases build on each other: the third sets the colour the second has stored, so it must
    // stay silent. The swatch takes a new colour without an event, unlike the button.
    const Case cases[] = {
        {"button, current colour", [=] { button->setColor(jx::Color(0, 0, 0)); }, ""},
        {"button, new colour", [=] { button->setColor(jx::Color(10, 20, 30, 40)); }, "button:Changed"},
        {"button, same hsva", [=] { button->setColorHsv(jx::colorToHsv(jx::Color(10, 20, 30, 40))); }, ""},
        {"swatch, new colour", [=] { swatch->setColor(jx::Color(10, 20, 30, 40)); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runScript({c.step}), c.expected);
    }
    EXPECT_EQ(button->getColor(), jx::Color(10, 20, 30, 40));
    EXPECT_EQ(swatch->getColor(), jx::Color(10, 20, 30, 40));
    EXPECT_EQ(button->getValueKind(), 0);
}

// The comparison comes before the packed round trip: a change below 8-bit precision reports Changed but
// leaves the stored colour.
TEST_F(ColorButtons, PickerColoursGoThroughThePackedForm) {
    auto* button = place(new QZColorButton, "button", {10, 10, 60, 24});
    button->setColor(jx::Color(200, 100, 50, 255));
    // Read back after setColor, so it already has the form the button stores. The ColorF carries
    // hue, saturation and value in r, g and b.
    const jx::ColorF stored = button->getColorHsv();
    struct Case {
        const char* name;
        jx::ColorF picked;
        bool force;
        const char* expected;
    };
    // One step of 8 bits is 1/255, about 0.004, so a hue moved by 0.0001 compares as different but
    // packs to the same colour. The forced case reports even an equal colour.
    const Case cases[] = {
        {"equal", stored, false, ""},
        {"equal, forced", stored, true, "button:Changed"},
        {"below 8 bits", {stored.r + 1e-4f, stored.g, stored.b, stored.a}, false, "button:Changed"},
        {"out of range", {stored.r, 7.0f, stored.b, -1.0f}, false, "button:Changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runScript({[=] { button->takePickerColor(c.picked, c.force); }}), c.expected);
        // Leaves out the case with a saturation of 7, the one that changes the stored colour.
        if (c.picked.g <= 1.0f) {
            EXPECT_EQ(button->getColor(), jx::Color(200, 100, 50, 255));
        }
    }
    // Saturation 7 is held at 1 and opacity -1 at 0, while hue and value stay.
    EXPECT_EQ(button->getColor(), jx::hsvToColor(jx::ColorF(stored.r, 1.0f, stored.b, 0.0f)));
}

TEST_F(ColorButtons, ButtonPopupOpensClosesAndCarriesDrags) {
    auto* button = place(new QZColorButton, "button", {10, 10, 60, 24});
    // Set before the popup opens, because the picker is expected to show these choices as soon as
    // it exists. The field then reads "#000000ff", in lower case and with the opacity at the end.
    button->setShowHex(true);
    button->setHexUppercase(false);
    button->setColor(jx::Color(0, 0, 0));
    auto open = popupIs("popup", [=] { return button->getPopup(); });
    EXPECT_EQ(runScript({click(30, 20), open}), "popup=open");
    QZPopupWindow* popup = button->getPopup();
    QZColorPicker* picker = pickerInPopup(popup);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->id, jx::hashId("color_picker"));
    EXPECT_EQ(popup->getTarget(), button);
    EXPECT_TRUE(picker->getShowOpacity());
    EXPECT_TRUE(picker->getShowHex());
    EXPECT_FALSE(picker->getHexUppercase());
    EXPECT_EQ(picker->getHexField().getText().view(), "#000000ff");
    EXPECT_EQ(popup->getPlacement().side, 3);
    EXPECT_EQ(popup->getPlacement().insets[1], 2);
    EXPECT_EQ(popup->getPlacement().insets[3], 2);
    EXPECT_FALSE(popup->getPlacement().hasPoint());

    // A drag in the popup's square reaches the button with the picker's in-progress byte.
    settle();
    // The selector has its place only after the popup has settled, and the drag needs its root
    // coordinates.
    const jx::RectT<int32_t> s = picker->getSelector().getRootRect();
    ASSERT_GT(s.w, 10);
    // The press lands on the top edge, where value is full, and the drag ends at the right edge,
    // where saturation is full. With black's hue of 0 this gives pure red. The plus sign marks
    // changes still in progress; the release sends the final one without it.
    EXPECT_EQ(runScript({down(s.x + s.w / 2, s.y), move(s.x + s.w, s.y), up(s.x + s.w, s.y), open}),
              "button:Changed+ button:Changed+ button:Changed popup=open");
    EXPECT_EQ(button->getColor(), jx::Color(255, 0, 0, 255));

    // A second press on the button only closes: its release makes no click that would reopen.
    // Closing popups fade out first; the weak pointer clears once they are gone.
    EXPECT_EQ(runScript({click(30, 20), wait(0.5), wait(0.5), open}), "popup=closed");
    // Starts from the closed popup the previous script left, opens it again and closes it with the
    // command. The waits before each check let the fade finish.
    EXPECT_EQ(runScript({click(30, 20), wait(0.5), wait(0.5), open, closeCommandTo(button), wait(0.5),
                         wait(0.5), open}),
              "popup=open popup=closed");
    // The same round once more, closed by a press at (390, 290), outside both the button and its
    // popup.
    EXPECT_EQ(
        runScript({click(30, 20), wait(0.5), wait(0.5), open, click(390, 290), wait(0.5), wait(0.5), open}),
        "popup=open popup=closed");
}

TEST_F(ColorButtons, OnlyAnEditableSwatchOpensAPicker) {
    // The swatch starts out not editable: a click opens nothing and it cannot take the focus.
    // setEditable switches both, and switching it off again removes the focus flag.
    auto* swatch = place(new QZColorSwatch, "swatch", {10, 10, 60, 24});
    swatch->setColor(jx::Color(0, 128, 0, 128));
    auto open = popupIs("popup", [=] { return swatch->getPopup(); });
    EXPECT_EQ(runScript({click(30, 20), open}), "popup=closed");
    EXPECT_FALSE(swatch->getFlags() & WidgetFlags::Focusable);
    swatch->setEditable(true);
    EXPECT_TRUE(swatch->getFlags() & WidgetFlags::Focusable);
    EXPECT_EQ(runScript({click(30, 20), open}), "popup=open");
    QZColorPicker* picker = pickerInPopup(swatch->getPopup());
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->getShowOpacity());
    EXPECT_FALSE(picker->getShowHex());
    EXPECT_TRUE(picker->getHexUppercase());
    EXPECT_EQ(picker->getColor(), jx::Color(0, 128, 0, 128));

    // The picker's colour is taken as it is, with no packed round trip.
    EXPECT_EQ(runScript({[=] {
                  // These fractions are exact in a float but not in 8 bits: 0.125 * 255 is 31.875.
                  // A packed round trip would therefore change them, and the exact comparison
                  // below would fail.
                  picker->setColorHsv({0.5f, 0.25f, 0.125f, 0.75f}, false);
              }}),
              "swatch:Changed");
    EXPECT_EQ(swatch->getColorHsv(), jx::ColorF(0.5f, 0.25f, 0.125f, 0.75f));
    EXPECT_EQ(runScript({closeCommandTo(swatch), wait(0.5), wait(0.5), open}), "popup=closed");
    swatch->setEditable(false);
    EXPECT_FALSE(swatch->getFlags() & WidgetFlags::Focusable);
}

// A Changed with the picker's id from something that is not a picker is left alone.
TEST_F(ColorButtons, ChangesFromAnImpostorAreIgnored) {
    auto* button = place(new QZColorButton, "button", {10, 10, 60, 24});
    auto* impostor = new QZWidget;
    // Placed inside the button with the picker's id, so only the type of the target tells it from
    // a real picker.
    button->addChildRelative(impostor, ChildRelation::Before, nullptr, 0);
    impostor->setId(jx::hashId("color_picker"));
    WidgetEvent changed(EventType::Changed);
    changed.target = impostor;
    // Calls onEvent directly to see its result: false means the button did not take the event.
    EXPECT_FALSE(button->onEvent(changed));
}

TEST_F(ColorButtons, PreferredSizesScaleWithTheDpiRatio) {
    struct Case {
        float scale;
        int32_t buttonWidth, buttonHeight, swatchSide;
    };
    // The preferred sizes are 40 by 20 for the button and 60 by 60 for the swatch, multiplied by
    // the scale. The button's minimum width of 0 and maximums of 10000 are checked unscaled.
    const Case cases[] = {{1.0f, 40, 20, 60}, {2.0f, 80, 40, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        QZColorButton button;
        QZColorSwatch swatch;
        // The widgets have no parent here, so the scale is set on them directly.
        button.scale = swatch.scale = c.scale;
        const uint32_t any = packAvailable(kUnrestrictedSize, kUnrestrictedSize);
        const PreferredSize b = button.getPreferredContentSize(any);
        EXPECT_EQ(b.prefWidth, c.buttonWidth);
        EXPECT_EQ(b.prefHeight, c.buttonHeight);
        EXPECT_EQ(b.minWidth, 0);
        EXPECT_EQ(b.maxWidth, 10000);
        EXPECT_EQ(b.maxHeight, 10000);
        const PreferredSize s = swatch.getPreferredContentSize(any);
        EXPECT_EQ(s.prefWidth, c.swatchSide);
        EXPECT_EQ(s.prefHeight, c.swatchSide);
    }
}

} // namespace
} // namespace qz::testing
