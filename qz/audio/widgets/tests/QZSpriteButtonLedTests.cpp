// The sprite button's press and release traces in both modes, and what the button and the LED draw from
// their strips (frames, glow intensity) or, for the LED without one, procedurally.
#include "qz/audio/widgets/QZLed.h"
#include "qz/audio/widgets/QZSpriteButton.h"

#include "qz/core/tests/StyleTestSupport.h"
#include "qz/css/BitmapFragmentTable.h"
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/ImageDecoder.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <cstdio>
#include <limits>
#include <string_view>

namespace qz::testing {
namespace {

// ---- Input of the sprite button.

class SpriteButtons : public ControlsFixture {};

// In toggle mode the press itself flips the state and sends Changed, so a release elsewhere cannot
// undo it. In momentary mode the button is on only while held and sends no Changed. In both modes
// Click needs a release over the button.
TEST_F(SpriteButtons, PressAndReleaseTraces) {
    struct Case {
        const char* what;
        bool toggle;
        // One pair encodes both position and kind of event: {100, -100} is a release at (100,
        // 100). A release at y = 0 cannot be written this way, because 0 counts as a press.
        std::vector<std::pair<int32_t, int32_t>> downsAndUps; // (x, y): down when y ≥ 0 else up at (x, -y)
        const char* trace;
        // The state after the last event of the script. The momentary case with two presses ends
        // on because its script holds no release.
        bool onAfter;
    };
    // The button sits at 10, 10, 40 × 40; (100, 100) is outside.
    const Case cases[] = {
        {"toggle, release over it", true, {{20, 20}, {20, -20}}, "btn:Changed btn:Click", true},
        {"toggle, release outside", true, {{20, 20}, {100, -100}}, "btn:Changed", true},
        {"toggle, twice",
         true,
         {{20, 20}, {20, -20}, {20, 20}, {20, -20}},
         "btn:Changed btn:Click btn:Changed btn:Click",
         false},
        {"momentary, release over it", false, {{20, 20}, {20, -20}}, "btn:Click", false},
        {"momentary, release outside", false, {{20, 20}, {100, -100}}, "", false},
        {"momentary, pressed twice", false, {{20, 20}, {20, 20}}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* b = place(new QZSpriteButton, "btn", {10, 10, 40, 40});
        b->setToggle(c.toggle);
        std::vector<Step> steps;
        for (auto [x, y] : c.downsAndUps)
            steps.push_back(y >= 0 ? down(x, y) : up(x, -y));
        EXPECT_EQ(runScript(steps), c.trace);
        EXPECT_EQ(b->isOn(), c.onAfter);
        resetPanel();
    }
}

// Toggle mode makes an accepted press visible at once through isOn, so the check can sit between
// press and release and no trace is needed.
TEST_F(SpriteButtons, WhichPressesCount) {
    struct Case {
        int32_t button;
        uint32_t modifiers;
        bool press;
    };
    constexpr uint32_t both = KeyModifier::Ctrl | KeyModifier::Shift;
    const Case cases[] = {
        {1, 0, true},
        {2, both, true}, // ctrl and shift held: the input router's flag makes it count like button 1
        {3, both, true},
        {2, KeyModifier::Ctrl, false},
        {2, KeyModifier::Shift, false},
        {3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.button << " with modifiers " << c.modifiers);
        auto* b = place(new QZSpriteButton, "btn", {10, 10, 40, 40});
        b->setToggle(true);
        settle();
        // Through the input router, which sets the event's flag from the modifiers.
        Viewport* viewport = b->getViewport();
        ASSERT_NE(viewport, nullptr);
        // The centre of the 40 × 40 button in its own coordinates, converted because the toolkit
        // is given positions relative to the root.
        const jx::Vec2T<int32_t> at = b->convertToRoot({20, 20});
        toolkit->addMouseButton(viewport, at, c.button, true, c.modifiers);
        // The queue has to be drained before isOn is read, otherwise the check would see the state
        // from before the press.
        toolkit->drainInput();
        EXPECT_EQ(b->isOn(), c.press);
        // The matching release ends the press with the same button and modifiers, so nothing stays
        // held when the panel is reset for the next case.
        toolkit->addMouseButton(viewport, at, c.button, false, c.modifiers);
        toolkit->drainInput();
        resetPanel();
    }
}

// Any non-zero value is stored as 1 here: 5 reads back as 1, so setting 1 afterwards is no change
// and stays silent. The first 0 sends the second Changed and the repeated 0 sends nothing.
TEST_F(SpriteButtons, ValueSetterSendsOneChangedPerChange) {
    auto* b = place(new QZSpriteButton, "btn", {10, 10, 40, 40});
    EXPECT_EQ(b->getValueKind(), 4);
    settle();
    trace.clear();
    b->setValue(5);
    EXPECT_EQ(b->getValue(), 1);
    b->setValue(1);
    b->setValue(0);
    b->setValue(0);
    EXPECT_EQ(take(), "btn:Changed btn:Changed");
}

// The comparison with the old value comes after clamping: 3.0 becomes 1.0 and sends Changed, then
// 2.0 also becomes 1.0 and sends nothing. Negative infinity is clamped to 0 like any other low
// value, unlike NaN.
TEST_F(SpriteButtons, LedValueSetterClampsAndIgnoresNaN) {
    auto* led = place(new QZLed, "led", {10, 10, 10, 10});
    EXPECT_EQ(led->getValueKind(), 2);
    settle();
    trace.clear();
    led->setValueDouble(3.0);
    EXPECT_EQ(led->getValueDouble(), 1.0);
    led->setValueDouble(2.0);
    EXPECT_EQ(take(), "led:Changed");
    led->setValueDouble(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(led->getValueDouble(), 1.0) << "a NaN changes nothing";
    EXPECT_EQ(take(), "");
    led->setValueDouble(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(led->getValueDouble(), 0.0);
    EXPECT_EQ(take(), "led:Changed");
    // The point is the centre of the 10 × 10 LED, so the miss comes from the widget refusing hits
    // and not from the position.
    EXPECT_EQ(led->hitTest({5, 5}, false), HitCode::Miss);
    EXPECT_FALSE(led->getFlags() & WidgetFlags::Focusable);
    EXPECT_EQ(runScript({down(15, 15), up(15, 15)}), "") << "pointer input passes through";
}

// ---- Painting.

// Stands in for the image decoder: "sprite<w>x<h>.png" decodes to w × h pixels.
int decodeSpriteStrip(std::string_view path, uint32_t, BitmapData& out, uint64_t) {
    // Searching from the end skips any directories in front of the file name, so the size is found
    // however the style's URL was resolved.
    const size_t at = path.rfind("sprite");
    if (at == std::string_view::npos) return kImageUndecodable;
    int32_t w = 0, h = 0;
    // sscanf needs a terminated string, which a string_view does not promise, hence the copy. A
    // result of 2 means that both width and height were read.
    if (std::sscanf(std::string(path.substr(at)).c_str(), "sprite%dx%d.png", &w, &h) != 2)
        return kImageUndecodable;
    if (!out.resize(w, h, 0)) return kImageUndecodable;
    // The pixel content does not matter to these tests, which compare image sizes and printed draw
    // commands.
    for (int64_t i = 0; i < out.byteSize(); ++i)
        out.pixels[i] = 0xFF;
    return kImageDecoded;
}

class SpritePaint : public PaintedTreeFixture {
protected:
    void SetUp() override {
        PaintedTreeFixture::SetUp();
        setStyleImageLoader(&decodeSpriteStrip);
    }
    // The loader is removed only after the tree is gone, and it must be removed because it is set
    // outside the fixture and would otherwise reach later tests.
    void TearDown() override {
        PaintedTreeFixture::TearDown();
        setStyleImageLoader(nullptr);
    }
    // `w` with the class "sprite", styled with `image` (none when null) under a fresh root.
    template <typename T>
    T* styled(T* w, const char* image, jx::RectT<int32_t> r) {
        // Zero padding lets the expected commands use the whole widget rectangle as the
        // destination. The image comes from the style, so restyle has to run before the size is
        // taken from it. Each call makes a new root, so use a returned widget only until the next
        // call.
        std::string sheet = ".sprite{padding:0}";
        if (image) sheet = std::string(".sprite{padding:0;background-image:url(") + image + ")}";
        replaceSheets(sheet);
        makeRoot();
        w->addCssClass(jx::hashId("sprite"));
        root->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        w->rect = r;
        restyle();
        w->onScaleFactorChanged(1.0f); // the size from the image
        return w;
    }
    // Region (sy, fh) of the full-width strip drawn over the whole widget with `color`.
    void region(QZWidget* w, float sy, float fh, uint32_t color = 0xffffffffu) {
        const BitmapFragment* image = w->getStateImage();
        list.drawImageRegion(image->imageHandle(), 0, 0, float(w->getRect().w), float(w->getRect().h), 0, sy,
                             float(image->width), fh, color, 0);
    }
    // The glow is the third frame of the strip, starting at 2 · f. The multiplication copies the
    // level into all four colour bytes, so 128 gives 0x80808080. Save and restore keep the blend
    // mode from reaching later commands.
    void glow(QZWidget* w, float f, uint32_t level) {
        list.save();
        list.setBlendMode(2);
        region(w, 2 * f, f, level * 0x01010101u);
        list.restore();
    }
};

// Equal minimum, preferred and maximum sizes pin the widget to exactly one frame of its strip.
LayoutParams spriteFrameParams(int32_t w, int32_t h) {
    LayoutParams lp;
    lp.minWidth = lp.prefWidth = lp.maxWidth = w;
    lp.minHeight = lp.prefHeight = lp.maxHeight = h;
    return lp;
}

// A button strip holds two frames stacked vertically, off above on, so 40 × 80 gives a 40 × 40
// button. An odd height is halved with integer division: 41 gives 20.
TEST_F(SpritePaint, ButtonFramesAndSize) {
    auto* b = styled(new QZSpriteButton, "sprite40x80.png", {0, 0, 40, 40});
    EXPECT_TRUE(b->getFlags() & WidgetFlags::NoBackground);
    ASSERT_NE(b->getLayoutParams(), nullptr);
    EXPECT_EQ(*b->getLayoutParams(), spriteFrameParams(40, 40));
    const std::string off = painted(b);
    region(b, 0, 40);
    EXPECT_EQ(off, printed());
    b->setValue(1);
    const std::string on = painted(b);
    region(b, 40, 40);
    EXPECT_EQ(on, printed()) << "the on frame is the lower half";

    auto* odd = styled(new QZSpriteButton, "sprite30x41.png", {0, 0, 30, 20});
    EXPECT_EQ(*odd->getLayoutParams(), spriteFrameParams(30, 20)) << "integer halves";

    auto* bare = styled(new QZSpriteButton, nullptr, {0, 0, 40, 40});
    EXPECT_EQ(painted(bare), "");
    EXPECT_FALSE(bare->getFlags() & WidgetFlags::NoBackground) << "no image: the CSS box paints";
    EXPECT_EQ(bare->getLayoutParams(), nullptr) << "no image: the layout parameters stay";
}

TEST_F(SpritePaint, LedStripFramesAndGlow) {
    struct Case {
        double value;
        float glowGain;
        bool onFrame;
        uint32_t glowLevel; // 0: no glow
    };
    const Case cases[] = {
        {0.5, 1.0f, true, 128},   // inclusive threshold; trunc(127.5 + 0.5)
        {0.49, 1.0f, false, 125}, // trunc(124.95 + 0.5)
        {0.6, 2.0f, true, 255},   // 1.2 clamps to 1
        {0.0, 1.0f, false, 0},    {0.8, 0.0f, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto* led = styled(new QZLed, "sprite20x60.png", {0, 0, 20, 20});
        EXPECT_EQ(*led->getLayoutParams(), spriteFrameParams(20, 20));
        EXPECT_TRUE(led->getFlags() & WidgetFlags::NoBackground);
        led->setGlowGain(c.glowGain);
        led->setValueDouble(c.value);
        const std::string got = painted(led);
        region(led, c.onFrame ? 20 : 0, 20);
        // At level 0 the glow must be left out altogether, since even an invisible draw would
        // change the printed commands.
        if (c.glowLevel) glow(led, 20, c.glowLevel);
        EXPECT_EQ(got, printed());
    }
}

TEST_F(SpritePaint, ProceduralLed) {
    auto* led = styled(new QZLed, nullptr, {0, 0, 10, 30});
    EXPECT_FALSE(led->getFlags() & WidgetFlags::NoBackground);
    EXPECT_EQ(led->getLayoutParams(), nullptr);
    // r 5, rim 1.1, disc 4.45; at 0 the off colour and no glow.
    const std::string dark = painted(led);
    // The radius is half the shorter side, centred in the 10 × 30 widget. The disc stops half a
    // rim width short, 5 − 0.55 = 4.45, so the stroke's outer edge lands exactly on radius 5.
    list.beginPath();
    list.circle(5, 15, 4.45f);
    list.fill(0xff2a2422u, 4);
    list.beginPath();
    list.circle(5, 15, 4.45f);
    list.stroke(0xff141110u, 1.1f, 25);
    EXPECT_EQ(dark, printed());

    // Halfway: each channel trunc(off + (on − off) · 0.5 + 0.5); the glow of radius 6.75 with alpha 55.
    led->setValueDouble(0.5);
    const std::string half = painted(led);
    list.beginPath();
    list.circle(5, 15, 4.45f);
    // Colours are packed with alpha in the top byte, then blue, green and red. Red is (34 + 255) /
    // 2 = 144.5, which rounds up to 145, or 0x91.
    list.fill(0xff2d6291u, 4); // r (0x22+0xff)/2, g (0x24+0xa0)/2, b (0x2a+0x30)/2, rounded half up
    list.beginPath();
    list.circle(5, 15, 4.45f);
    // The rim keeps the colour it had at 0; only the disc's fill follows the value.
    list.stroke(0xff141110u, 1.1f, 25);
    list.save();
    list.setBlendMode(2);
    list.beginPath();
    list.circle(5, 15, 6.75f);
    // The glow takes the full on colour, red 0xff, green 0xa0 and blue 0x30, and not the halfway
    // mix of the disc. Its alpha 0x37 is 55.
    list.fill(0x3730a0ffu, 4);
    list.restore();
    EXPECT_EQ(half, printed());

    auto* tiny = styled(new QZLed, nullptr, {0, 0, 2, 30});
    // Full value shows that size alone suppresses the drawing; an LED of normal size paints its
    // disc and rim even at 0.
    tiny->setValueDouble(1.0);
    EXPECT_EQ(painted(tiny), "") << "nothing at 2 px or less";
}

} // namespace
} // namespace qz::testing
