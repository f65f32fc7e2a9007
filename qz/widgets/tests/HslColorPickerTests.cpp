// The HSL wheel and picker: ring or triangle by the press distance, the degenerate triangle, the drag's
// in-progress bytes, hue kept for achromatic colours from every field row, the fields' clamps, the
// disabled eyedropper, preferred sizes, and the field rows and triangle projection of a Python
// transcription (make_hsl_picker_cases.py).
#include "ControlsFixture.h"
#include "qz/core/InflateContext.h"
#include "qz/widgets/ChangedEvent.h"
#include "qz/widgets/QZHslColorPicker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace qz::testing {
namespace {

using Field = QZHslColorPicker::Field;

// Changed is the one event type recorded. In the expected traces "Changed+" marks a change still
// in progress during a drag, and a plain "Changed" marks a final one.
class HslPickers : public ControlsFixture {
public:
    void SetUp() override {
        ControlsFixture::SetUp();
        panel->recorded = {EventType::Changed};
    }
    Step hslaOf(QZHslColorWheel* wheel, int digits = 3) {
        return [=, this] {
            // The wheel returns hue, saturation and lightness in the r, g and b members, with hue
            // as a fraction of a turn. Fewer digits can be asked for where whole-pixel positions
            // make the hue inexact.
            const jx::ColorF c = wheel->getColor();
            char text[96];
            std::snprintf(text, sizeof text, "hsla=%.*f,%.*f,%.*f,%g", digits, c.r, digits, c.g, digits, c.b,
                          c.a);
            trace.push_back(text);
        };
    }
};

// The ten field values and the hex field's packed colour, as one line.
std::string shownBy(QZHslColorPicker& p) {
    std::string text;
    // The numbers follow the Field enumeration, which the expected strings show as R G B, H S L, C
    // M Y K.
    for (uint32_t f = 0; f < QZHslColorPicker::FieldCount; ++f)
        text += std::to_string(p.getField(Field(f)).getNumber()) + " ";
    // The hex colour is the last token, so a caller that wants just the ten fields can cut the
    // text at its last space.
    return text + std::to_string(p.getHexField().getColor().toWord());
}

// Sets the fields quietly, then reports a change from the first as typing would.
void typeInto(QZHslColorPicker& p, std::initializer_list<std::pair<Field, int>> values) {
    {
        // The quiet scope closes before the event is sent, so the picker sees a whole row at once.
        // Otherwise typing 128 into R, G and B could pass through colours that are not grey and
        // lose the hue under test.
        InflatingFlagScope quiet(&p);
        for (const auto& [field, value] : values)
            p.getField(field).setNumberValue(value, false, false);
    }
    // The first entry's field is the sender, so a list must not be empty and should name fields of
    // a single colour row.
    sendChanged(&p.getField(values.begin()->first), false);
}

// Works like typeInto for the hex field: the colour is set quietly, then one final change is sent.
void typeHex(QZHslColorPicker& p, uint32_t packed) {
    {
        InflatingFlagScope quiet(&p);
        p.getHexField().setColor(jx::Color::fromWord(packed));
    }
    sendChanged(&p.getHexField(), false);
}

TEST_F(HslPickers, NewPickerShowsPureRedAndADisabledEyedropper) {
    QZHslColorPicker p;
    // In the packed word 0xFF0000FF the top byte is alpha and the lowest is red, so this is opaque
    // red, not blue.
    EXPECT_EQ(shownBy(p), "255 0 0 0 100 50 0 100 100 0 " + std::to_string(0xFF0000FFu));
    EXPECT_EQ(p.getColor(), jx::ColorF(0.0f, 1.0f, 0.5f, 1.0f));
    EXPECT_EQ(p.getWheel().getColor(), jx::ColorF(0.0f, 1.0f, 0.5f, 1.0f));
    EXPECT_TRUE(p.getEyedropper().state & StateBits::Disabled);
    EXPECT_EQ(p.getChildCount(), 2);
}

TEST_F(HslPickers, FieldRowsProduceOneColourWrittenBackEverywhere) {
    // The type function edits a new picker, and wheelHue is in turns while the H field is in
    // degrees: 200 degrees is 200/360.
    struct Case {
        const char* name;
        std::function<void(QZHslColorPicker&)> type;
        const char* shown; // the ten fields
        float wheelHue;
    };
    const Case cases[] = {
        {"L 0 gives black, the hue stays",
         [](QZHslColorPicker& p) {
             // Saturation stays 100 here because it was typed in the HSL row and not derived from
             // black.
             typeInto(p, {{Field::H, 200}}), typeInto(p, {{Field::L, 0}});
         },
         "0 0 0 200 100 0 0 0 0 100", 200.0f / 360.0f},
        {"H 120 gives pure green",
         [](QZHslColorPicker& p) {
             typeInto(p, {{Field::H, 120}});
         },
         "0 255 0 120 100 50 100 0 100 0", 120.0f / 360.0f},
        {"H 400 is clamped to 360",
         [](QZHslColorPicker& p) {
             // The upper bound is kept as 360 and not wrapped to 0, so the wheel hue is 1.0
             // although the colour is the same red.
             typeInto(p, {{Field::H, 400}});
         },
         "255 0 0 360 100 50 0 100 100 0", 1.0f},
        {"grey from RGB keeps the hue",
         [](QZHslColorPicker& p) {
             typeInto(p, {{Field::H, 40}});
             // Grey has no hue of its own, so 40 must survive from the earlier edit. 128/255 is
             // about 0.502, which rounds to L 50 and K 50.
             typeInto(p, {{Field::R, 128}, {Field::G, 128}, {Field::B, 128}});
         },
         "128 128 128 40 0 50 0 0 0 50", 40.0f / 360.0f},
        {"S 0 from HSL keeps the hue",
         [](QZHslColorPicker& p) {
             // With S 0 and L 50 each channel is 0.5 * 255 = 127.5, shown as 128.
             typeInto(p, {{Field::H, 300}}), typeInto(p, {{Field::S, 0}});
         },
         "128 128 128 300 0 50 0 0 0 50", 300.0f / 360.0f},
        {"K 100 from CMYK keeps the hue",
         [](QZHslColorPicker& p) {
             // Black is derived from CMYK here, so saturation falls to 0, unlike black reached
             // through L; the hue 77 is kept in both fields and wheel.
             typeInto(p, {{Field::H, 77}}), typeInto(p, {{Field::K, 100}});
         },
         "0 0 0 77 0 0 0 0 0 100", 77.0f / 360.0f},
        {"white from hex keeps the hue",
         [](QZHslColorPicker& p) {
             typeInto(p, {{Field::H, 10}}), typeHex(p, 0xFFFFFFFFu);
         },
         "255 255 255 10 0 100 0 0 0 0", 10.0f / 360.0f},
        {"negative R clamps to 0",
         [](QZHslColorPicker& p) {
             // R counts as 0, which leaves pure blue at hue 240.
             typeInto(p, {{Field::R, -40}, {Field::G, 0}, {Field::B, 255}});
         },
         "0 0 255 240 100 50 100 100 0 0", 240.0f / 360.0f},
        {"CMYK of a mix",
         [](QZHslColorPicker& p) {
             // Red is 255 * 1.0 * 0.8 = 204, green 255 * 0.5 * 0.8 = 102 and blue 0. That gives
             // hue 60 * 102/204 = 30 and lightness (204 + 0) / 2 / 255 = 0.4.
             typeInto(p, {{Field::C, 0}, {Field::M, 50}, {Field::Y, 100}, {Field::K, 20}});
         },
         "204 102 0 30 100 40 0 50 100 20", 30.0f / 360.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new picker for each case keeps a hue remembered by one case from reaching the next.
        auto* p = place(new QZHslColorPicker, "picker", {0, 0, 400, 300});
        c.type(*p);
        const std::string shown = shownBy(*p);
        EXPECT_EQ(shown.substr(0, shown.rfind(' ')), c.shown);
        // The hex field is compared with the colour converted from the picker's own HSL value, so
        // the two cannot drift apart; alpha must be 255.
        const jx::Color rgb = jx::hslToColor(p->getColor());
        EXPECT_EQ(p->getHexField().getColor(), jx::Color(rgb.r, rgb.g, rgb.b, 255));
        EXPECT_NEAR(p->getWheel().getColor().r, c.wheelHue, 1e-6f);
        EXPECT_TRUE(p->getEyedropper().state & StateBits::Disabled);
        resetPanel();
    }
}

TEST_F(HslPickers, EveryAcceptedEditSendsOneFinalChanged) {
    auto* p = place(new QZHslColorPicker, "picker", {0, 0, 400, 300});
    // One edit rewrites the other rows as well, and those write-backs must not add events of their
    // own.
    EXPECT_EQ(runScript({[=] { typeInto(*p, {{Field::G, 255}}); }}), "picker:Changed");
    EXPECT_EQ(runScript({[=] { typeHex(*p, 0xFF123456u); }}), "picker:Changed");
    // Another widget's Changed inside the picker is not the picker's business.
    EXPECT_EQ(runScript({[=] { sendChanged(&p->getEyedropper(), false); }}), "");
}

TEST_F(HslPickers, PressDistanceChoosesTheRingOrTheTriangle) {
    // A 256 px wheel: centre (128, 128), ring 93.6 … 120, triangle radius 89.6.
    struct Case {
        const char* name;
        int32_t x, y;
        QZHslColorWheel::DragMode mode;
        const char* expected;
    };
    // Hue grows counterclockwise from the right, so a press above the centre gives 0.25 and one
    // below gives 0.75. In the triangle, saturation is the weight of the pure hue corner and
    // lightness is the white weight plus half of that. At the centre all weights are 1/3, giving S
    // 0.333 and L 1/3 + 1/6 = 0.5.
    const Case cases[] = {
        {"on the ring, at 90 degrees", 128, 20, QZHslColorWheel::DragMode::Ring, "hsla=0.250,0.500,0.500,1"},
        {"on the ring's outer edge", 248, 128, QZHslColorWheel::DragMode::Ring, "hsla=0.000,0.500,0.500,1"},
        {"on the ring, below", 128, 230, QZHslColorWheel::DragMode::Ring, "hsla=0.750,0.500,0.500,1"},
        {"in the hole: the centre", 128, 128, QZHslColorWheel::DragMode::Triangle,
         "hsla=0.000,0.333,0.500,1"},
        {"in a corner, outside the ring: white", 2, 2, QZHslColorWheel::DragMode::Triangle,
         "hsla=0.000,0.000,1.000,1"},
        {"in the opposite corner", 255, 255, QZHslColorWheel::DragMode::Triangle, "hsla=0.000,0.596,0.298,1"},
        {"at the pure hue corner", 218, 128, QZHslColorWheel::DragMode::Triangle, "hsla=0.000,1.000,0.500,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* wheel = place(new QZHslColorWheel, "wheel", {0, 0, 256, 256});
        // Starting from S and L of 0.5 shows that a ring press leaves both alone while a triangle
        // press replaces them.
        wheel->setHsla({0.0f, 0.5f, 0.5f, 1.0f}, false);
        std::string modeSeen;
        // The mode is read between press and release because ending the drag resets it. The press
        // at the outer edge leaves the colour as it was and still expects "Changed+", so a press
        // reports without comparing colours.
        EXPECT_EQ(runScript({down(c.x, c.y), [&] { modeSeen = std::to_string(int(wheel->getDragMode())); },
                             hslaOf(wheel), up(c.x, c.y)}),
                  std::string("wheel:Changed+ ") + c.expected + " wheel:Changed");
        EXPECT_EQ(modeSeen, std::to_string(int(c.mode)));
        EXPECT_EQ(QZWidget::getFocusedWidget(), wheel);
        resetPanel();
    }
}

TEST_F(HslPickers, RingDragChangesOnlyTheHueAndEndsWithTheClick) {
    auto* p = place(new QZHslColorPicker, "picker", {0, 0, 400, 300});
    // Layout has to be settled before the wheel's rect is read, as the mouse positions below are
    // computed from it.
    settle();
    QZHslColorWheel* wheel = &p->getWheel();
    const jx::RectT<int32_t> r = wheel->getPaddingRectInRoot();
    ASSERT_GT(r.w, 40);
    ASSERT_GT(r.h, 40);
    const int32_t cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    // The ring spans 0.78 to 1 of the outer radius, which is half the shorter side less 8, so 0.89
    // aims at the middle of the band. A 256 px wheel would give 0.89 * 120, about 106.
    const int32_t ring = int32_t(0.89f * (float(std::min(r.w, r.h)) * 0.5f - 8.0f));
    // Whole pixels sit up to half a pixel off the wheel's float centre: two digits of hue.
    EXPECT_EQ(runScript({down(cx + ring, cy), move(cx, cy - ring), hslaOf(wheel, 2), move(cx - ring, cy),
                         up(cx - ring, cy), hslaOf(wheel, 2)}),
              "picker:Changed+ picker:Changed+ hsla=0.25,1.00,0.50,1 picker:Changed+ picker:Changed "
              "hsla=0.50,1.00,0.50,1");
    // The drag ends left of the centre, half a turn, which is 180 degrees; S and L keep their
    // starting values.
    EXPECT_EQ(p->getField(Field::H).getNumber(), 180);
    EXPECT_EQ(p->getField(Field::S).getNumber(), 100);
    EXPECT_EQ(p->getField(Field::L).getNumber(), 50);
    EXPECT_TRUE(p->getEyedropper().state & StateBits::Disabled);
}

TEST_F(HslPickers, CaptureLossEndsADragAndSettersReportOnlyChanges) {
    auto* wheel = place(new QZHslColorWheel, "wheel", {0, 0, 256, 256});
    // The first capture loss ends the drag with a final change. The second finds no drag and must
    // report nothing.
    EXPECT_EQ(runScript({down(128, 20), [=] { wheel->onCaptureChanged(false); },
                         [=] { wheel->onCaptureChanged(false); }}),
              "wheel:Changed+ wheel:Changed");
    EXPECT_FALSE(wheel->isDragging());
    EXPECT_EQ(wheel->getDragMode(), QZHslColorWheel::DragMode::None);
    struct Case {
        const char* name;
        std::function<void()> set;
        const char* expected;
        float hue;
    };
    // The cases share one wheel and depend on their order: the press above left hue 0.25, and it
    // must last until the final case brings a chromatic colour with hue 0.7. The achromatic cases
    // still report, because saturation or lightness changes.
    const Case cases[] = {
        {"same colour", [=] { wheel->setHsla(wheel->getColor(), false); }, "", 0.25f},
        {"same colour forced", [=] { wheel->setHsla(wheel->getColor(), true); }, "wheel:Changed", 0.25f},
        {"keep hue: black",
         [=] {
             wheel->setColorKeepHue({0.7f, 0.5f, 0.0f, 1.0f});
         },
         "wheel:Changed", 0.25f},
        {"keep hue: almost white",
         [=] {
             // Lightness within a small margin of 1 counts as white, so the given hue 0.7 is
             // ignored; the saturation of 0.001 in the grey case is treated the same way.
             wheel->setColorKeepHue({0.7f, 0.5f, 0.999f, 1.0f});
         },
         "wheel:Changed", 0.25f},
        {"keep hue: grey",
         [=] {
             wheel->setColorKeepHue({0.7f, 0.001f, 0.5f, 1.0f});
         },
         "wheel:Changed", 0.25f},
        {"a chromatic colour takes its hue",
         [=] {
             wheel->setColorKeepHue({0.7f, 0.5f, 0.5f, 1.0f});
         },
         "wheel:Changed", 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runScript({c.set}), c.expected);
        EXPECT_EQ(wheel->getColor().r, c.hue);
    }
}

TEST_F(HslPickers, DegenerateTriangleGivesThePureHueCorner) {
    // 20 px: the ring's outer radius is 2 and the triangle has no size.
    auto* wheel = place(new QZHslColorWheel, "wheel", {0, 0, 20, 20});
    // Hue 0.4 and alpha 0.5 must survive the press, while S and L are replaced by the pure hue
    // corner's 1 and 0.5.
    wheel->setHsla({0.4f, 0.2f, 0.9f, 0.5f}, false);
    // The point is about 12.7 px from the centre, well outside the ring's radius of 2, so the
    // press goes to the triangle.
    EXPECT_EQ(runScript({down(19, 19), hslaOf(wheel), up(19, 19)}),
              "wheel:Changed+ hsla=0.400,1.000,0.500,0.5 wheel:Changed");
    const HslWheelGeometry g = HslWheelGeometry::of({0, 0, 20, 20}, 1.0f, 0.4f);
    EXPECT_EQ(g.triangle, 0.0f);
    // With a triangle radius of 0 the position must not matter, not even a far one, and the result
    // must stay finite.
    for (float x : {0.0f, 10.0f, 1e6f})
        EXPECT_EQ(g.project(x, 3.0f, 0.4f, 1.0f), jx::ColorF(0.4f, 1.0f, 0.5f, 1.0f));
    // A rect without width takes no event.
    auto* flat = place(new QZHslColorWheel, "flat", {0, 50, 0, 20});
    WidgetEvent press(EventType::MouseDown);
    EXPECT_FALSE(flat->onEvent(press));
    WidgetEvent key(EventType::KeyDown);
    EXPECT_FALSE(wheel->onEvent(key));
}

TEST_F(HslPickers, WheelPreferredSizeIsAtLeast256) {
    for (float scale : {1.0f, 2.0f}) {
        QZHslColorWheel wheel;
        wheel.scale = scale;
        const PreferredSize size = wheel.getPreferredContentSize(0);
        EXPECT_EQ(size.prefWidth, int32_t(256 * scale));
        EXPECT_EQ(size.prefHeight, int32_t(256 * scale));
        // The preferred size scales with the widget, but the maximum leaves the layout free to
        // stretch the wheel.
        EXPECT_GE(size.maxWidth, 10000);
        EXPECT_GE(size.maxHeight, 10000);
    }
    EXPECT_TRUE(QZHslColorWheel().getFlags() & WidgetFlags::Focusable);
}

// ---- The seeded rows of make_hsl_picker_cases.py ----

TEST_F(HslPickers, AgreeWithThePythonTranscription) {
    // The path comes from a macro that the build has to define. Stopping here when the file cannot
    // be opened gives a clearer message than failing row counts.
    std::ifstream file(QZ_HSL_PICKER_CASES);
    ASSERT_TRUE(file) << "the Python cases are missing: " << QZ_HSL_PICKER_CASES;
    int fieldRows = 0, triangleRows = 0;
    for (std::string line; std::getline(file, line);) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        // Triangle rows hold width, height, scale ratio, hue, the point, then the expected
        // saturation and lightness. The remaining kinds hold a starting hue, their inputs and the
        // expected output of shownBy.
        if (kind == "tri") {
            int32_t w = 0, h = 0;
            float ratio = 0, hue = 0, x = 0, y = 0;
            double s = 0, l = 0;
            in >> w >> h >> ratio >> hue >> x >> y >> s >> l;
            const jx::ColorF got = HslWheelGeometry::of({0, 0, w, h}, ratio, hue).project(x, y, hue, 1.0f);
            EXPECT_NEAR(got.g, s, 1e-5) << line;
            EXPECT_NEAR(got.b, l, 1e-5) << line;
            ++triangleRows;
            continue;
        }
        int h0 = 0;
        in >> h0;
        QZHslColorPicker p;
        // Sets a known hue first, so that rows ending in grey, black or white have one to keep.
        typeInto(p, {{Field::H, h0}});
        // Sixty-four bits are needed because a packed colour such as 0xFFFFFFFF does not fit a
        // signed 32-bit integer.
        std::vector<int64_t> inputs(kind == "rgb" || kind == "hsl" ? 3 : kind == "cmyk" ? 4 : 1);
        for (int64_t& v : inputs)
            in >> v;
        if (kind == "rgb")
            typeInto(p, {{Field::R, int(inputs[0])}, {Field::G, int(inputs[1])}, {Field::B, int(inputs[2])}});
        if (kind == "hsl")
            typeInto(p, {{Field::H, int(inputs[0])}, {Field::S, int(inputs[1])}, {Field::L, int(inputs[2])}});
        if (kind == "cmyk")
            typeInto(p, {{Field::C, int(inputs[0])},
                         {Field::M, int(inputs[1])},
                         {Field::Y, int(inputs[2])},
                         {Field::K, int(inputs[3])}});
        if (kind == "hex") typeHex(p, uint32_t(inputs[0]));
        std::string expected;
        // Joins the remaining numbers with single spaces to match shownBy exactly, the packed hex
        // colour included.
        for (std::string v; in >> v;)
            expected += (expected.empty() ? "" : " ") + v;
        EXPECT_EQ(shownBy(p), expected) << line;
        ++fieldRows;
        // Stops at the first field row reached after a failure, so one mistake does not print
        // thousands of rows; the count below then fails too.
        if (HasFailure()) break;
    }
    // The counts keep an empty or truncated case file from passing unnoticed.
    EXPECT_EQ(fieldRows, 2000);
    EXPECT_GT(triangleRows, 3000);
}

} // namespace
} // namespace qz::testing
