// The colour picker and its three controls: drags through each control with their in-progress bytes, hue
// retention, the opacity and hex switches, out-of-range values through the setters, and preferred sizes.
#include "ControlsFixture.h"
#include "qz/widgets/QZColorPicker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace qz::testing {
namespace {

// Runs scripted pointer and setter steps against the controls and compares one text that mixes the
// events sent with the values read between them. In that text a plus after Changed marks a change
// still in progress, and a Changed without it is final. Because events and values share one trace,
// an expected string fixes their order too, and a missing event, an extra one or a late value all
// fail. Within most tests the cases share their widgets, so each starts from the state the
// previous one left and their order must be kept.
class ColorPickers : public ControlsFixture {
public:
    void SetUp() override {
        ControlsFixture::SetUp();
        // Limits the record to Changed, so the pointer events that drive the drags stay out of the
        // expected texts.
        panel->recorded = {EventType::Changed};
    }
    // The getter is called when the step runs, not when it is built, so one step can be listed
    // several times in a script and shows the value of each moment. %g prints six significant
    // digits, which turns 128/255 into 0.501961. Only the label's pointer is kept, so it must
    // outlive the step.
    Step hsvaOf(const char* label, std::function<jx::ColorF()> get) {
        return [=, this] {
            const jx::ColorF c = get();
            char text[96];
            std::snprintf(text, sizeof text, "%s=%g,%g,%g,%g", label, c.r, c.g, c.b, c.a);
            trace.push_back(text);
        };
    }
};

// Four decimals hide float noise while still telling neighbouring byte values apart, as 1/255 is
// about 0.0039.
std::string pickerHsvaText(jx::ColorF c) {
    char text[96];
    std::snprintf(text, sizeof text, "%.4f %.4f %.4f %.4f", c.r, c.g, c.b, c.a);
    return text;
}

// Each control at a known rect, dragged from a press through a move inside and one far outside to the
// release; the square and the hue strip also take a plain click.
TEST_F(ColorPickers, DragsMapThePointerAndEndWithOneFinalEvent) {
    auto* sv = place(new QZColorSaturationValueSelector, "sv", {10, 10, 200, 100});
    auto* hue = place(new QZColorHueSlider, "hue", {250, 10, 20, 200});
    auto* alpha = place(new QZColorOpacitySlider, "alpha", {300, 10, 20, 200});
    auto svIs = hsvaOf("sv", [=] { return sv->getColor(); });
    auto hueIs = hsvaOf("hue", [=] { return jx::ColorF(hue->getHue(), 0, 0, 0); });
    auto alphaIs = hsvaOf("alpha", [=] { return alpha->getColor(); });
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* expected;
    };
    // Positions are taken relative to the control's rect. In the square at 10, 10 a press at 60,
    // 35 gives saturation 50/200 = 0.25 and value 1 - 25/100 = 0.75, and the point 400, 290 is
    // clamped to 1 and 0. The hue strip grows downwards, so y 60 gives 50/200 = 0.25, and its
    // lower end stays 1 instead of wrapping to 0. The opacity strip is 1 at the top, so y 160
    // gives 1 - 150/200 = 0.25. A move that leaves the value as it was sends nothing, as after the
    // press at the corner.
    const Case cases[] = {
        {"square drag",
         {down(60, 35), svIs, move(110, 60), svIs, move(400, 290), svIs, up(400, 290), svIs},
         "sv:Changed+ sv=0,0.25,0.75,1 sv:Changed+ sv=0,0.5,0.5,1 sv:Changed+ sv=0,1,0,1 sv:Changed "
         "sv=0,1,0,1"},
        {"square press above the left edge clamps",
         {down(10, 10), svIs, move(0, 0), svIs, up(0, 0)},
         "sv:Changed+ sv=0,0,1,1 sv=0,0,1,1 sv:Changed"},
        {"square click", {click(160, 85), svIs}, "sv:Changed+ sv:Changed sv=0,0.75,0.25,1"},
        {"hue drag",
         {down(260, 10), hueIs, move(260, 60), hueIs, move(260, 299), hueIs, up(260, 299), hueIs},
         "hue:Changed+ hue=0,0,0,0 hue:Changed+ hue=0.25,0,0,0 hue:Changed+ hue=1,0,0,0 hue:Changed "
         "hue=1,0,0,0"},
        {"hue click at the top", {click(260, 10), hueIs}, "hue:Changed+ hue:Changed hue=0,0,0,0"},
        {"opacity drag",
         {down(310, 10), alphaIs, move(310, 160), alphaIs, move(310, 299), alphaIs, up(310, 299), alphaIs},
         "alpha:Changed+ alpha=0,0,0,1 alpha:Changed+ alpha=0,0,0,0.25 alpha:Changed+ alpha=0,0,0,0 "
         "alpha:Changed "
         "alpha=0,0,0,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runScript(c.steps), c.expected);
        // Moves the backend's time on, so the next press does not come at the same instant as the
        // last release.
        backend.now += 2.0;
    }
}

// Values entering through setters are clamped to 0..1 (NaN gives 0), so they compare equal afterwards and
// paint inside the strips.
TEST_F(ColorPickers, SettersClampOutOfRangeComponents) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto* hue = place(new QZColorHueSlider, "hue", {0, 0, 20, 200});
    auto* alpha = place(new QZColorOpacitySlider, "alpha", {30, 0, 20, 200});
    auto* sv = place(new QZColorSaturationValueSelector, "sv", {60, 0, 200, 200});
    EXPECT_EQ(hue->getValueKind(), 2);
    EXPECT_EQ(alpha->getValueKind(), 2);
    struct Case {
        const char* name;
        Step step;
        const char* expected;
    };
    // Each repeated value must stay silent. A stored NaN would break this, since NaN never equals
    // itself and every set would look like a change. The order matters: hue NaN reports because it
    // moves 0.25 to 0, and alpha NaN is silent because -3 has already brought alpha to 0.
    const Case cases[] = {
        {"hue 0.25", [=] { hue->setValueDouble(0.25); }, "hue:Changed"},
        {"hue NaN", [=] { hue->setValueDouble(std::nan("")); }, "hue:Changed"},
        {"hue NaN again", [=] { hue->setValueDouble(std::nan("")); }, ""},
        {"hue 5", [=] { hue->setValueDouble(5.0); }, "hue:Changed"},
        {"hue 5 again", [=] { hue->setValueDouble(5.0); }, ""},
        {"alpha -3", [=] { alpha->setValueDouble(-3.0); }, "alpha:Changed"},
        {"alpha NaN", [=] { alpha->setValueDouble(std::nan("")); }, ""},
        {"square NaN", [=] { sv->setColor(jx::ColorF(nan, 5.0f, nan, -1.0f), false); }, "sv:Changed"},
        {"square NaN again", [=] { sv->setColor(jx::ColorF(nan, 5.0f, nan, -1.0f), false); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runScript({c.step}), c.expected);
    }
    EXPECT_EQ(hue->getHue(), 1.0f);
    EXPECT_EQ(hue->getValueDouble(), 1.0);
    EXPECT_EQ(alpha->getValueDouble(), 0.0);
    EXPECT_EQ(pickerHsvaText(sv->getColor()), "0.0000 1.0000 0.0000 0.0000");

    // The picker's own setter must clamp as well: 7 becomes 1, -2 becomes 0 and both NaN
    // components become 0.
    QZColorPicker picker;
    picker.setColorHsv(jx::ColorF(nan, 7.0f, -2.0f, nan), false);
    EXPECT_EQ(pickerHsvaText(picker.getColorHsv()), "0.0000 1.0000 0.0000 0.0000");
}

TEST_F(ColorPickers, PackedColoursKeepTheHueAndSaturationTheyCannotCarry) {
    struct Case {
        jx::ColorF current;
        uint32_t packed;
        const char* expected;
    };
    // Red is the low byte of the packed word. A grey has no hue and black has no saturation
    // either, so those parts come from the current colour and the rest from the packed one: 0x80
    // gives 128/255 = 0.5020. One step of red alone, 0xff000001, is already fully saturated and so
    // replaces the hue with 0.
    const Case cases[] = {
        {{0.6f, 0.8f, 0.9f, 1.0f},
         0xff000000u,
         "0.6000 0.8000 0.0000 1.0000"}, // black keeps hue and saturation
        {{0.6f, 0.8f, 0.9f, 1.0f}, 0xff808080u, "0.6000 0.0000 0.5020 1.0000"}, // grey keeps the hue
        {{0.6f, 0.8f, 0.9f, 1.0f}, 0x80010101u, "0.6000 0.0000 0.0039 0.5020"}, // the darkest grey is a grey
        {{0.6f, 0.8f, 0.9f, 1.0f}, 0xff000001u, "0.0000 1.0000 0.0039 1.0000"}, // the darkest red is a colour
        {{0.6f, 0.8f, 0.9f, 1.0f}, 0xffffffffu, "0.6000 0.0000 1.0000 1.0000"},
        {{0.6f, 0.8f, 0.9f, 1.0f}, 0xff0000ffu, "0.0000 1.0000 1.0000 1.0000"},
    };
    for (const Case& c : cases) {
        // A new picker for each case, so that nothing retained from the previous colour can carry
        // over.
        QZColorPicker picker;
        picker.setColorHsv(c.current, false);
        picker.setColor(jx::Color::fromWord(c.packed));
        EXPECT_EQ(pickerHsvaText(picker.getColorHsv()), c.expected) << std::hex << c.packed;
    }
}

TEST_F(ColorPickers, SettersAndSwitchesReportChangesOnlyWhenSomethingChanged) {
    auto* picker = place(new QZColorPicker, "picker", {0, 0, 300, 280});
    // Named so that an event from the slider itself would appear in the trace; the expected texts
    // contain none.
    name(&picker->getOpacitySlider(), "alpha");
    auto pickerIs = hsvaOf("picker", [=] { return picker->getColorHsv(); });
    // Reads the text even while the field is hidden, which is how the cases below see that a
    // hidden field keeps its old text.
    auto hexIs = [=, this] {
        return [=, this] {
            trace.push_back(std::string(picker->getHexField().isGone() ? "hex gone " : "hex ") +
                            std::string(picker->getHexField().getText().view()));
        };
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* expected;
    };
    // The cases build on each other. Alpha 0.5 packs to 0x80, which reads back as about 0.502, yet
    // setting that packed form must report nothing. Turning opacity off forces alpha to 1, which
    // counts as a change, and drops the last two hex digits. Turning it on again does not bring
    // the old alpha back, so there is no event. Showing the hex field or changing its letter case
    // is no change of colour and is silent too.
    const Case cases[] = {
        {"new colour",
         {[=] {
              picker->setColorHsv({0.5f, 1.0f, 1.0f, 0.5f}, false);
          },
          pickerIs},
         "picker:Changed picker=0.5,1,1,0.5"},
        {"its packed form", {[=] { picker->setColor(jx::hsvToColor(picker->getColorHsv())); }}, ""},
        {"hidden hex field is not kept in step", {hexIs()}, "hex gone #000000FF"},
        {"show hex", {[=] { picker->setShowHex(true); }, hexIs()}, "hex #00FFFF80"},
        {"opacity off",
         {[=] { picker->setShowOpacity(false); }, pickerIs, hexIs()},
         "picker:Changed picker=0.5,1,1,1 hex #00FFFF"},
        {"opacity off again", {[=] { picker->setShowOpacity(false); }}, ""},
        {"alpha stays 1 while hidden",
         {[=] { picker->setColor(jx::Color(255, 0, 0, 64)); }, pickerIs},
         "picker:Changed picker=0,1,1,1"},
        {"opacity on",
         {[=] { picker->setShowOpacity(true); }, pickerIs, hexIs()},
         "picker=0,1,1,1 hex #FF0000FF"},
        {"lower case",
         {[=] { picker->setHexUppercase(false); }, [=] { picker->setColor(jx::Color(171, 205, 239)); },
          hexIs()},
         "picker:Changed hex #abcdefff"},
        {"hide hex",
         {[=] { picker->setShowHex(false); }, [=] { picker->setColor(jx::Color(1, 2, 3)); }, hexIs()},
         "picker:Changed hex gone #abcdefff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runScript(c.steps), c.expected);
    }
    EXPECT_FALSE(picker->getOpacitySlider().isGone());
    picker->setShowOpacity(false);
    EXPECT_TRUE(picker->getOpacitySlider().isGone());
}

// A drag in the square of a laid-out picker: the picker's events carry the selector's in-progress byte (the
// picker consumes the selector's own), and the release ends with one final event; a committed hex text
// becomes the colour.
TEST_F(ColorPickers, ChildChangesBecomeThePickersColour) {
    auto* picker = place(new QZColorPicker, "picker", {0, 0, 300, 280});
    picker->setColorHsv({0.25f, 0.5f, 0.5f, 1.0f}, false);
    picker->setShowHex(true);
    // The children's rects read below depend on a finished layout with the hex field shown.
    settle();
    QZColorSaturationValueSelector& sv = picker->getSelector();
    name(&sv, "sv");
    name(&picker->getHueSlider(), "hue");
    name(&picker->getHexField(), "hex");
    const jx::RectT<int32_t> s = sv.getRootRect();
    // Stops the test if the layout collapsed the square, since the pointer positions are computed
    // from its size.
    ASSERT_GT(s.w, 100);
    ASSERT_GT(s.h, 100);
    auto pickerIs = hsvaOf("picker", [=] { return picker->getColorHsv(); });
    // The top left corner is saturation 0 and value 1, the far corner saturation 1 and value 0.
    // Hue 0.25 survives both, although neither white nor black could carry it in packed form.
    EXPECT_EQ(runScript({down(s.x, s.y), pickerIs, move(s.x + s.w, s.y + s.h), pickerIs,
                         up(s.x + s.w, s.y + s.h), pickerIs}),
              "picker:Changed+ picker=0.25,0,1,1 picker:Changed+ picker=0.25,1,0,1 picker:Changed "
              "picker=0.25,1,0,1");

    const jx::RectT<int32_t> h = picker->getHueSlider().getRootRect();
    // Half the strip's height gives hue 0.5. The value is still 0, so the colour is black before
    // and after, and the picker must report the change all the same.
    EXPECT_EQ(runScript({click(h.x + 2, h.y + h.h / 2), pickerIs}),
              "picker:Changed+ picker:Changed picker=0.5,1,0,1");

    // Black from the hex field keeps the hue and saturation; a grey keeps the hue.
    QZHexColorEditField& hex = picker->getHexField();
    // The grey brings value 128/255 = 0.501961 and saturation 0, while hue 0.5 remains from the
    // click above. A commit sends a single final event with no in-progress one before it.
    EXPECT_EQ(runScript({[&] {
                             hex.setText("#808080");
                             hex.commit(false);
                         },
                         pickerIs}),
              "picker:Changed picker=0.5,0,0.501961,1");
}

TEST_F(ColorPickers, PreferredSizesScaleWithTheDpiRatio) {
    struct Case {
        float scale;
        int32_t square, stripWidth, stripHeight;
    };
    // The base sizes are a 200 px square and a strip of 20 by 200, multiplied by the scale: at 1.5
    // they become 300, 30 and 300.
    const Case cases[] = {{1.0f, 200, 20, 200}, {2.0f, 400, 40, 400}, {1.5f, 300, 30, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        QZColorSaturationValueSelector sv;
        QZColorHueSlider hue;
        QZColorOpacitySlider alpha;
        // The scale is set directly on widgets that are in no tree, so the sizes can't be
        // influenced by a parent or a layout.
        sv.scale = hue.scale = alpha.scale = c.scale;
        const PreferredSize square =
            sv.getPreferredContentSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
        EXPECT_EQ(square.prefWidth, c.square);
        EXPECT_EQ(square.prefHeight, c.square);
        // A large maximum lets a layout stretch the square both ways; for the strips only the
        // height is checked.
        EXPECT_GE(square.maxWidth, 10000);
        EXPECT_GE(square.maxHeight, 10000);
        // The casts give both list entries one type, without which the loop's range could not be
        // deduced.
        for (QZWidget* strip : {static_cast<QZWidget*>(&hue), static_cast<QZWidget*>(&alpha)}) {
            const PreferredSize p =
                strip->getPreferredContentSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
            EXPECT_EQ(p.prefWidth, c.stripWidth);
            EXPECT_EQ(p.prefHeight, c.stripHeight);
            EXPECT_GE(p.maxHeight, 10000);
        }
    }
}

} // namespace
} // namespace qz::testing
