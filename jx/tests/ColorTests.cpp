// Tests of jx::Color: hexadecimal text, the RGB/HSL/HSV/CMYK conversions, lightness and alpha changes,
// premultiplied interpolation, compositing and luminance/contrast choice.
#include "jx/Color.h"
#include "jx/ImmutableString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace {

using jx::Color;
using jx::ColorCMYK;
using jx::ColorF;

// Compares colour operations with fixed tables, mostly by exact bytes. Each table row is turned
// into colours, passed through the operation and checked with sameColor, which prints both colours
// on a mismatch. Rgba keeps channels as ints so that rows stay readable and convert to a Color on
// demand. The conversion tests check the model values against a shared table and then convert
// back, so an error in either direction shows. Packed words in the tables hold red in the lowest
// byte and alpha in the highest.
struct Rgba {
    int r, g, b, a;
    Color color() const {
        return Color(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                     static_cast<uint8_t>(a));
    }
};

::testing::AssertionResult sameColor(Color actual, Color expected) {
    // Equality covers all four channels, so a wrong alpha fails as well.
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b) << ", "
           << int(actual.a) << "), want (" << int(expected.r) << ", " << int(expected.g) << ", "
           << int(expected.b) << ", " << int(expected.a) << ")";
}

// --- Packed layout -----------------------------------------------------------------------------------

TEST(Color, WordLayoutIsRgbaInMemoryOrder) {
    const Color c(0xf8, 0x39, 0x31, 0xff);
    // Red f8 is the low byte, then green 39, blue 31 and alpha ff at the top, so the word reads in
    // the opposite order to the hex text.
    EXPECT_EQ(c.toWord(), 0xff3139f8u);
    unsigned char bytes[4];
    // Reads the object's own bytes, which pins the memory order separately from toWord; both
    // together hold on a little-endian machine.
    std::memcpy(bytes, &c, sizeof bytes);
    EXPECT_EQ(bytes[0], 0xf8);
    EXPECT_EQ(bytes[1], 0x39);
    EXPECT_EQ(bytes[2], 0x31);
    EXPECT_EQ(bytes[3], 0xff);
    // The reverse direction: 0x80402010 splits into red 10, green 20, blue 40 and alpha 80.
    EXPECT_TRUE(sameColor(Color::fromWord(0x80402010u), Color(0x10, 0x20, 0x40, 0x80)));
    EXPECT_EQ(Color().toWord(), 0u);
}

// --- Hexadecimal text --------------------------------------------------------------------------------

TEST(Color, ParseHexAcceptsTheFourForms) {
    struct Case {
        const char* text;
        uint32_t word;
    };
    // Short forms double each digit, and a missing alpha means opaque: #f008 is ff, 00, 00, 88, so
    // the word is 0x880000ff, and #123 gives 0xff332211.
    const Case cases[] = {
        {"#fff", 0xffffffffu},      {"#f008", 0x880000ffu},     {"#F83931", 0xff3139f8u},
        {"#f83931", 0xff3139f8u},   {"#F83931C0", 0xc03139f8u}, {"#000", 0xff000000u},
        {"#0000", 0x00000000u},     {"#123", 0xff332211u},      {"#AbCd", 0xddccbbaau},
        {"#00000000", 0x00000000u}, {"#01020304", 0x04030201u}, {"#9aBcDe", 0xffdebc9au},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(jx::parseHexColor(c.text).toWord(), c.word);
        // Starts with values that no row expects, so a parser that reports success without writing
        // the result is caught.
        Color out(1, 2, 3, 4);
        EXPECT_TRUE(jx::tryParseHexColor(c.text, out));
        EXPECT_EQ(out.toWord(), c.word);
    }
}

TEST(Color, ParseHexRejectsEverythingElse) {
    // Besides wrong lengths and non-digits: whitespace, signs and "0x" prefixes inside a field, and a
    // field cut short by a non-digit, are all refused rather than read as a partial number.
    const char* const cases[] = {
        "",          "#",      "#f",      "#ff",     "#12345",  "#1234567",  "#123456789",
        "#ggg",      "fff",    "ffff",    "ffffff",  "fffffff", "ffffffff",  " #fff",
        "#ff ",      "# ff",   "#-1-1-1", "#+1+1+1", "# 1 2 3", "#0x0x0x",   "#12345g",
        "#1234 678", "#fff\n", "#ffg",    "##fff",   "#GGGGGG", "#zzzzzzzz", "#f0f0f0f ",
    };
    for (const char* text : cases) {
        // The quotes make leading and trailing blanks visible in the failure message.
        SCOPED_TRACE(std::string("\"") + text + "\"");
        // The direct form has no way to report failure: transparent black stands for it, the same
        // word as the valid #0000.
        EXPECT_EQ(jx::parseHexColor(text).toWord(), 0u);
        Color out(1, 2, 3, 4);
        EXPECT_FALSE(jx::tryParseHexColor(text, out));
        EXPECT_EQ(out.toWord(), 0u) << "a failed parse must leave transparent black";
    }
}

TEST(Color, ParseHexReadsOnlyTheView) {
    // The views below are prefixes of a longer text whose next characters are hex digits: a parser that
    // read past the view's end would produce a different colour or reject the length.
    const std::string_view longer = "#abcdef1234";
    struct Case {
        size_t length;
        bool ok;
        uint32_t word;
    };
    // Lengths 4, 5, 7 and 9 are complete forms of the same text: 7 reads ab, cd, ef and is opaque,
    // while 9 takes the following 12 as alpha. Lengths 6 and 10 have no form.
    const Case cases[] = {
        {4, true, 0xffccbbaau}, {5, true, 0xddccbbaau}, {6, false, 0u},
        {7, true, 0xffefcdabu}, {9, true, 0x12efcdabu}, {10, false, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Color out;
        EXPECT_EQ(jx::tryParseHexColor(longer.substr(0, c.length), out), c.ok);
        EXPECT_EQ(out.toWord(), c.word);
    }

    // A view that ends exactly at the end of its allocation, with no NUL after it: the address sanitizer
    // reports any read past the last byte.
    for (std::string_view text : {"#abc", "#abcd", "#a1b2c3", "#a1b2c3d4", "#12345"}) {
        SCOPED_TRACE(text);
        // Allocates exactly the characters of the text, without room for a terminator.
        auto exact = std::make_unique<char[]>(text.size());
        std::memcpy(exact.get(), text.data(), text.size());
        const std::string_view view(exact.get(), text.size());
        // Compares with the parse of the literal, so the malformed #12345 is covered too: both
        // sides must give 0.
        EXPECT_EQ(jx::parseHexColor(view).toWord(), jx::parseHexColor(text).toWord());
    }
}

TEST(Color, ToHexStringOmitsAlphaOnlyWhenOpaque) {
    struct Case {
        uint32_t word;
        const char* text;
    };
    // Alpha fe is one short of opaque and must still be written: 0xfe0a0b0c becomes #0C0B0AFE.
    // Alpha 0 is written as well, so transparent black keeps eight digits.
    const Case cases[] = {
        {0xff3139f8u, "#F83931"},   {0x80000000u, "#00000080"}, {0xffffffffu, "#FFFFFF"},
        {0x00000000u, "#00000000"}, {0xfe0a0b0cu, "#0C0B0AFE"}, {0xff000001u, "#010000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Filled beforehand, so the call must replace the text and not append to it.
        jx::ImmutableString text("stale text that must be replaced");
        Color::fromWord(c.word).toHexString(text);
        EXPECT_EQ(text.view(), std::string_view(c.text));
        // The text parses back to the same colour.
        EXPECT_EQ(jx::parseHexColor(text.view()).toWord(), c.word);
    }
}

// --- Float packing -----------------------------------------------------------------------------------

TEST(Color, FloatPackingRoundsAndClamps) {
    struct Case {
        float value;
        int byte;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The byte is value * 255 + 0.5, truncated after clamping: 0.25 gives 64.25 and so 64, while
    // 0.998 gives 254.99 and so 254. NaN has to end as 0, because it belongs to neither end of the
    // range.
    const Case cases[] = {
        {0.0f, 0},  {1.0f, 255},   {0.5f, 128}, {-0.5f, 0}, {1.5f, 255}, {0.25f, 64},
        {0.1f, 26}, {0.998f, 254}, {nan, 0},    {inf, 255}, {-inf, 0},   {1.0f / 255.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The static form gets the same value in all four places, so one row tests every channel.
        const Color packed = ColorF::toColor(c.value, c.value, c.value, c.value);
        EXPECT_TRUE(
            sameColor(packed, Color(uint8_t(c.byte), uint8_t(c.byte), uint8_t(c.byte), uint8_t(c.byte))));
        // The member form varies red alone and fixes the others at the ends of the range, so
        // mixed-up channels would show.
        EXPECT_TRUE(
            sameColor(ColorF(c.value, 0.0f, 1.0f, 0.0f).toColor(), Color(uint8_t(c.byte), 0, 255, 0)));
    }
}

TEST(Color, EveryByteSurvivesTheFloatRoundTrip) {
    for (int i = 0; i < 256; ++i) {
        // Red rises, green falls and blue runs at half speed, so the channels differ in nearly all
        // rows and a swap is noticed.
        const Color c(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), uint8_t(i));
        const ColorF f = ColorF::fromColor(c);
        // 1e-7 is close to the precision of a float near 1, so one rounded division passes and a
        // coarser step does not.
        EXPECT_NEAR(f.r, i / 255.0, 1e-7);
        EXPECT_NEAR(f.g, (255 - i) / 255.0, 1e-7);
        ASSERT_TRUE(sameColor(f.toColor(), c)) << "byte " << i;
    }
}

// --- Colour models -----------------------------------------------------------------------------------

// Expected values from Python's colorsys on the channels divided by 255 (rgb_to_hls reordered to h, s,
// l; rgb_to_hsv) and, for CMYK, from k = 1 - max, c = (1 - r - k) / (1 - k) in double precision.
struct ModelCase {
    // The source bytes; their alpha is not part of any model and must pass through the conversions
    // unchanged.
    Rgba rgba;
    // Hue, saturation and lightness, with hue as a fraction of a full turn: 0.3333 is green.
    float hsl[3];
    // The same hue with the saturation and value of the HSV model, which differ from the HSL
    // figures for most colours.
    float hsv[3];
    // Cyan, magenta, yellow and black.
    float cmyk[4];
};
// The rows cover black, white, primaries, mixtures, greys and both ends of the byte range. For
// 200, 100, 50 the spread is 150 and the sum of the extremes 250, so HSL saturation is 0.6, HSV
// saturation 150 / 200 = 0.75 and hue (100 - 50) / 150 / 6 = 0.0556. Greys have no hue, and the
// table fixes it at 0.
const ModelCase kModelCases[] = {
    {{0, 0, 0, 255}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
    {{255, 255, 255, 255}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
    {{255, 0, 0, 255}, {0.0f, 1.0f, 0.5f}, {0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f, 0.0f}},
    {{0, 255, 0, 255}, {0.3333333333f, 1.0f, 0.5f}, {0.3333333333f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 0.0f}},
    {{0, 0, 255, 255}, {0.6666666667f, 1.0f, 0.5f}, {0.6666666667f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 0.0f}},
    {{255, 255, 0, 255}, {0.1666666667f, 1.0f, 0.5f}, {0.1666666667f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}},
    {{0, 255, 255, 255}, {0.5f, 1.0f, 0.5f}, {0.5f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}},
    {{255, 0, 255, 128}, {0.8333333333f, 1.0f, 0.5f}, {0.8333333333f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}},
    {{128, 128, 128, 255},
     {0.0f, 0.0f, 0.5019607843f},
     {0.0f, 0.0f, 0.5019607843f},
     {0.0f, 0.0f, 0.0f, 0.4980392157f}},
    {{248, 57, 49, 255},
     {0.0067001675f, 0.9342723005f, 0.5823529412f},
     {0.0067001675f, 0.8024193548f, 0.9725490196f},
     {0.0f, 0.7701612903f, 0.8024193548f, 0.0274509804f}},
    {{18, 52, 86, 0},
     {0.5833333333f, 0.6538461538f, 0.2039215686f},
     {0.5833333333f, 0.7906976744f, 0.3372549020f},
     {0.7906976744f, 0.3953488372f, 0.0f, 0.6627450980f}},
    {{200, 100, 50, 255},
     {0.0555555556f, 0.6f, 0.4901960784f},
     {0.0555555556f, 0.75f, 0.7843137255f},
     {0.0f, 0.5f, 0.75f, 0.2156862745f}},
    {{10, 200, 30, 77},
     {0.3508771930f, 0.9047619048f, 0.4117647059f},
     {0.3508771930f, 0.95f, 0.7843137255f},
     {0.95f, 0.0f, 0.85f, 0.2156862745f}},
    {{1, 2, 3, 255},
     {0.5833333333f, 0.5f, 0.0078431373f},
     {0.5833333333f, 0.6666666667f, 0.0117647059f},
     {0.6666666667f, 0.3333333333f, 0.0f, 0.9882352941f}},
    {{254, 253, 252, 255},
     {0.0833333333f, 0.5f, 0.9921568627f},
     {0.0833333333f, 0.0078740157f, 0.9960784314f},
     {0.0f, 0.0039370079f, 0.0078740157f, 0.0039215686f}},
    {{90, 30, 200, 255},
     {0.7254901961f, 0.7391304348f, 0.4509803922f},
     {0.7254901961f, 0.85f, 0.7843137255f},
     {0.55f, 0.85f, 0.0f, 0.2156862745f}},
    {{255, 128, 0, 255},
     {0.0836601307f, 1.0f, 0.5f},
     {0.0836601307f, 1.0f, 1.0f},
     {0.0f, 0.4980392157f, 1.0f, 0.0f}},
    {{77, 77, 78, 1},
     {0.6666666667f, 0.0064516129f, 0.3039215686f},
     {0.6666666667f, 0.0128205128f, 0.3058823529f},
     {0.0128205128f, 0.0128205128f, 0.0f, 0.6941176471f}},
    {{60, 180, 175, 200},
     {0.4930555556f, 0.5f, 0.4705882353f},
     {0.4930555556f, 0.6666666667f, 0.7058823529f},
     {0.6666666667f, 0.0f, 0.0277777778f, 0.2941176471f}},
};

// 32-bit floats: near white the HSL saturation divides by 2 - max - min, which loses a few digits.
constexpr float kModelTolerance = 1e-5f;

TEST(Color, ColorToHslMatchesReference) {
    for (const ModelCase& c : kModelCases) {
        SCOPED_TRACE(::testing::Message() << c.rgba.r << "," << c.rgba.g << "," << c.rgba.b);
        // The result is a ColorF whose r, g and b carry hue, saturation and lightness, which is
        // why they are compared with the hsl columns.
        const ColorF hsl = jx::colorToHsl(c.rgba.color());
        EXPECT_NEAR(hsl.r, c.hsl[0], kModelTolerance);
        EXPECT_NEAR(hsl.g, c.hsl[1], kModelTolerance);
        EXPECT_NEAR(hsl.b, c.hsl[2], kModelTolerance);
        // Alpha is a plain division by 255 and gets a much tighter bound than the model values.
        EXPECT_NEAR(hsl.a, c.rgba.a / 255.0, 1e-7);
        // Converting back must give the exact source bytes, so the tolerance above may not hide an
        // error large enough to move a byte.
        EXPECT_TRUE(sameColor(jx::hslToColor(hsl), c.rgba.color()));
    }
}

TEST(Color, ColorToHsvMatchesReference) {
    for (const ModelCase& c : kModelCases) {
        SCOPED_TRACE(::testing::Message() << c.rgba.r << "," << c.rgba.g << "," << c.rgba.b);
        // As with HSL, the r, g and b fields hold the model values, here hue, saturation and
        // value.
        const ColorF hsv = jx::colorToHsv(c.rgba.color());
        EXPECT_NEAR(hsv.r, c.hsv[0], kModelTolerance);
        EXPECT_NEAR(hsv.g, c.hsv[1], kModelTolerance);
        EXPECT_NEAR(hsv.b, c.hsv[2], kModelTolerance);
        EXPECT_NEAR(hsv.a, c.rgba.a / 255.0, 1e-7);
        EXPECT_TRUE(sameColor(jx::hsvToColor(hsv), c.rgba.color()));
    }
}

TEST(Color, ColorToCmykMatchesReference) {
    for (const ModelCase& c : kModelCases) {
        SCOPED_TRACE(::testing::Message() << c.rgba.r << "," << c.rgba.g << "," << c.rgba.b);
        // Five numbers do not fit a ColorF, so this conversion has its own type with named inks.
        const ColorCMYK cmyk = jx::colorToCmyk(c.rgba.color());
        EXPECT_NEAR(cmyk.c, c.cmyk[0], kModelTolerance);
        EXPECT_NEAR(cmyk.m, c.cmyk[1], kModelTolerance);
        EXPECT_NEAR(cmyk.y, c.cmyk[2], kModelTolerance);
        EXPECT_NEAR(cmyk.k, c.cmyk[3], kModelTolerance);
        EXPECT_NEAR(cmyk.a, c.rgba.a / 255.0, 1e-7);
        // Several ink mixtures can give the same colour, so the way back is tested on the bytes
        // and not on the inks.
        EXPECT_TRUE(sameColor(jx::cmykToColor(cmyk), c.rgba.color()));
    }
}

TEST(Color, ModelRoundTripsAreExactOverAColourGrid) {
    // Every model keeps enough precision in 32-bit floats to give back the bytes it came from.
    for (int r = 0; r < 256; r += 5) {
        for (int g = 0; g < 256; g += 5) {
            for (int b = 0; b < 256; b += 3) {
                // 5 and 3 both divide 255, so the grid includes the two ends of each channel: 52 x
                // 52 x 86 = 232544 colours. Alpha is derived from the channels so that it varies
                // too.
                const Color c(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t((r + g + b) & 0xff));
                // ASSERT ends the test at the first mismatch; with EXPECT one broken conversion
                // could print thousands of failures.
                ASSERT_TRUE(sameColor(jx::hslToColor(jx::colorToHsl(c)), c));
                ASSERT_TRUE(sameColor(jx::hsvToColor(jx::colorToHsv(c)), c));
                ASSERT_TRUE(sameColor(jx::cmykToColor(jx::colorToCmyk(c)), c));
            }
        }
    }
}

TEST(Color, HsvToColorMatchesReference) {
    // Expected bytes from colorsys.hsv_to_rgb, each channel int(x * 255 + 0.5); inputs chosen so that no
    // channel lies on a rounding boundary.
    struct Case {
        float h, s, v;
        int rgb[3];
    };
    // For hue 0.9, saturation 0.5, value 0.8: 0.9 x 6 = 5.4 is sector 5 with fraction 0.4, so red
    // is 0.8, green 0.8 x 0.5 = 0.4 and blue 0.8 x (1 - 0.5 x 0.4) = 0.64, which round to 204, 102
    // and 163.
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f, {255, 0, 0}},        {1.0f / 6.0f, 1.0f, 1.0f, {255, 255, 0}},
        {0.5f, 1.0f, 1.0f, {0, 255, 255}},      {0.3f, 1.0f, 1.0f, {51, 255, 0}},
        {2.0f / 3.0f, 1.0f, 1.0f, {0, 0, 255}}, {0.9f, 0.5f, 0.8f, {204, 102, 163}},
        {0.25f, 0.2f, 0.4f, {92, 102, 82}},     {0.12f, 1.0f, 0.5f, {128, 92, 0}},
        {0.75f, 0.6f, 0.85f, {152, 87, 217}},   {0.55f, 0.35f, 0.65f, {108, 148, 166}},
        {0.0f, 0.0f, 0.5f, {128, 128, 128}},    {0.7f, 0.0f, 0.2f, {51, 51, 51}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.h << "," << c.s << "," << c.v);
        // Alpha 200 is neither 0 nor 255, so a conversion that ignored the alpha argument would
        // fail.
        const Color want(uint8_t(c.rgb[0]), uint8_t(c.rgb[1]), uint8_t(c.rgb[2]), 200);
        EXPECT_TRUE(sameColor(jx::hsvToColor(c.h, c.s, c.v, 200.0f / 255.0f), want));
        // The ColorF overload must agree with the one that takes four separate floats.
        EXPECT_TRUE(sameColor(jx::hsvToColor(ColorF(c.h, c.s, c.v, 200.0f / 255.0f)), want));
    }
}

TEST(Color, HsvHueWrapsByItsFraction) {
    // Multiples of 1/8 are exact in binary, so adding or subtracting 1 loses no bits and the
    // wrapped hue must give identical bytes.
    const float hues[] = {0.0f, 0.125f, 0.25f, 0.375f, 0.625f, 0.875f};
    for (float h : hues) {
        SCOPED_TRACE(h);
        const Color base = jx::hsvToColor(h, 0.7f, 0.9f, 1.0f);
        EXPECT_TRUE(sameColor(jx::hsvToColor(h + 1.0f, 0.7f, 0.9f, 1.0f), base));
        EXPECT_TRUE(sameColor(jx::hsvToColor(h - 1.0f, 0.7f, 0.9f, 1.0f), base));
    }
    // A whole turn is the same as hue 0.
    EXPECT_TRUE(sameColor(jx::hsvToColor(1.0f, 1.0f, 1.0f, 1.0f), Color(255, 0, 0)));
    // A hue just below a whole number is red, not the last sector's magenta.
    EXPECT_TRUE(sameColor(jx::hsvToColor(-1e-9f, 1.0f, 1.0f, 1.0f), Color(255, 0, 0)));
    // The largest float below 1 lies at the very end of the last sector, where the remaining blue
    // is far too small to round up to 1.
    EXPECT_TRUE(sameColor(jx::hsvToColor(std::nextafter(1.0f, 0.0f), 1.0f, 1.0f, 1.0f), Color(255, 0, 0)));
    // A non-finite hue must not crash the sector selection.
    const Color nanHue = jx::hsvToColor(std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f, 1.0f);
    // Only alpha is checked, which leaves the colour for such a hue open.
    EXPECT_EQ(nanHue.a, 255);
}

TEST(Color, HslToColorMatchesReference) {
    // Expected bytes from colorsys.hls_to_rgb (arguments reordered), each channel int(x * 255 + 0.5).
    struct Case {
        float h, s, l;
        int rgb[3];
    };
    // For hue 0.1, saturation 0.8, lightness 0.7: q = 0.7 + 0.8 - 0.56 = 0.94 and p = 1.4 - 0.94 =
    // 0.46. Red lies on the plateau at 0.94, green on the ramp at 0.46 + 0.48 x 0.6 = 0.748 and
    // blue on the floor at 0.46, giving 240, 191 and 117.
    const Case cases[] = {
        {0.0f, 0.0f, 0.5f, {128, 128, 128}},    {0.0f, 1.0f, 0.5f, {255, 0, 0}},
        {1.0f / 3.0f, 1.0f, 0.5f, {0, 255, 0}}, {2.0f / 3.0f, 1.0f, 0.25f, {0, 0, 128}},
        {0.1f, 0.8f, 0.7f, {240, 191, 117}},    {0.45f, 0.3f, 0.2f, {36, 66, 57}},
        {0.95f, 0.6f, 0.55f, {209, 71, 113}},   {0.6f, 1.0f, 0.9f, {204, 224, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.h << "," << c.s << "," << c.l);
        const Color want(uint8_t(c.rgb[0]), uint8_t(c.rgb[1]), uint8_t(c.rgb[2]), 255);
        EXPECT_TRUE(sameColor(jx::hslToColor(c.h, c.s, c.l, 1.0f), want));
        EXPECT_TRUE(sameColor(jx::hslToColor(ColorF(c.h, c.s, c.l, 1.0f)), want));
    }
    // Repeated as packed words, which fixes the channel order too: red must land in the low byte.
    EXPECT_EQ(jx::hslToColor(0.0f, 0.0f, 0.5f, 1.0f).toWord(), 0xff808080u);
    EXPECT_EQ(jx::hslToColor(0.0f, 1.0f, 0.5f, 1.0f).toWord(), 0xff0000ffu);
    // Out-of-range inputs clamp instead of wrapping around the byte.
    EXPECT_TRUE(sameColor(jx::hslToColor(0.0f, 0.0f, 1.7f, 2.0f), Color(255, 255, 255, 255)));
    // Below the range, lightness and alpha both end at 0.
    EXPECT_TRUE(sameColor(jx::hslToColor(0.0f, 0.0f, -0.3f, -1.0f), Color(0, 0, 0, 0)));
}

TEST(Color, HueToChannelSegments) {
    // p = 0.2, q = 0.8: rising ramp, plateau, falling ramp, floor; t wraps once into 0..1.
    struct Case {
        float t;
        float want;
    };
    // On the rising ramp t = 0.1 gives 0.2 + 0.6 x 6 x 0.1 = 0.56; on the falling one t = 0.55
    // gives 0.2 + 0.6 x 6 x (2/3 - 0.55) = 0.62. -0.9 wraps to 0.1 and 1.25 to 0.25, so they
    // repeat the values found there.
    const Case cases[] = {
        {0.0f, 0.2f},  {0.1f, 0.56f}, {0.25f, 0.8f},  {0.5f, 0.8f},  {0.55f, 0.62f},
        {0.6f, 0.44f}, {0.8f, 0.2f},  {-0.9f, 0.56f}, {1.25f, 0.8f}, {1.0f, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(jx::hueToChannel(0.2f, 0.8f, c.t), c.want, 1e-6);
    }
}

TEST(Color, CmykOfBlackAndWhite) {
    // For black k is 1, and the ink formula would divide by 1 - k = 0; the inks are expected to be
    // exactly 0 instead. The comparison has no tolerance, so a NaN would fail it.
    EXPECT_EQ(jx::colorToCmyk(Color(0, 0, 0, 255)), (ColorCMYK{0.0f, 0.0f, 0.0f, 1.0f, 1.0f}));
    EXPECT_EQ(jx::colorToCmyk(Color(255, 255, 255, 0)), (ColorCMYK{0.0f, 0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST(Color, CmykToColorMultipliesInkAndBlack) {
    // Expected bytes: (1 - ink)(1 - k) x 255 + 0.5, truncated, worked by hand.
    struct Case {
        ColorCMYK cmyk;
        int rgba[4];
    };
    // Alpha is rounded like the channels: 0.5 x 255 + 0.5 = 128. In the last row it is 0, and the
    // colour channels must still be computed.
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f, 0.0f, 1.0f}, {255, 255, 255, 255}},
        {{0.0f, 0.0f, 0.0f, 1.0f, 1.0f}, {0, 0, 0, 255}},
        {{1.0f, 0.0f, 0.0f, 0.0f, 0.5f}, {0, 255, 255, 128}},
        {{0.2f, 0.42f, 0.6f, 0.5f, 1.0f}, {102, 74, 51, 255}}, // 102 + .5, 73.95 + .5, 51 + .5
        {{0.1f, 0.9f, 0.3f, 0.2f, 0.0f}, {184, 20, 143, 0}},   // 183.6 + .5, 20.4 + .5, 142.8 + .5
    };
    for (const Case& c : cases) {
        const Color want(uint8_t(c.rgba[0]), uint8_t(c.rgba[1]), uint8_t(c.rgba[2]), uint8_t(c.rgba[3]));
        EXPECT_TRUE(sameColor(jx::cmykToColor(c.cmyk), want));
    }
}

// --- Lightness and alpha -----------------------------------------------------------------------------

TEST(Color, LightnessAdjustmentsMatchReference) {
    // Expected bytes from colorsys: rgb_to_hls, lightness + delta clamped to 0..1, hls_to_rgb, rounded.
    struct Case {
        Rgba rgba;
        float delta;
        int rgb[3];
    };
    // Grey 128 has lightness 0.502; adding 0.2 gives 0.702 x 255 = 179. Changes of 1 and -1 run
    // into the clamp and end at white and black, whatever the hue.
    const Case cases[] = {
        {{248, 57, 49, 255}, 0.1f, {250, 104, 98}}, {{248, 57, 49, 255}, -0.2f, {189, 14, 6}},
        {{18, 52, 86, 100}, 0.25f, {40, 116, 191}}, {{200, 100, 50, 255}, 1.0f, {255, 255, 255}},
        {{200, 100, 50, 255}, -1.0f, {0, 0, 0}},    {{128, 128, 128, 255}, 0.2f, {179, 179, 179}},
        {{10, 200, 30, 255}, 0.15f, {42, 244, 63}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.rgba.r << "," << c.rgba.g << "," << c.rgba.b << " " << c.delta);
        // Alpha is taken from the input, since a change of lightness must leave it alone.
        const Color want(uint8_t(c.rgb[0]), uint8_t(c.rgb[1]), uint8_t(c.rgb[2]), uint8_t(c.rgba.a));
        EXPECT_TRUE(sameColor(c.rgba.color().adjustLightness(c.delta), want));
        // Reducing by the negated amount has to equal adjusting by the amount itself.
        EXPECT_TRUE(sameColor(c.rgba.color().reduceLightness(-c.delta), want));
    }
    // A zero change keeps the colour.
    EXPECT_TRUE(sameColor(Color(248, 57, 49, 10).adjustLightness(0.0f), Color(248, 57, 49, 10)));
}

TEST(Color, MultiplyAlphaScalesAndClamps) {
    struct Case {
        int alpha;
        float factor;
        int want;
    };
    // 255 x 0.5 = 127.5 rounds up to 128 and 51 x 0.6 = 30.6 to 31. 128 x 4 = 512 must stop at 255
    // and not wrap to 0, and a negative factor ends at 0.
    const Case cases[] = {
        {255, 0.5f, 128}, {255, 0.0f, 0},  {200, 1.0f, 200}, {100, 0.3f, 30},
        {128, 4.0f, 255}, {128, -1.0f, 0}, {0, 10.0f, 0},    {51, 0.6f, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.alpha << " x " << c.factor);
        EXPECT_TRUE(sameColor(Color(1, 2, 3, uint8_t(c.alpha)).multiplyAlpha(c.factor),
                              Color(1, 2, 3, uint8_t(c.want))));
    }
}

TEST(Color, WithAlphaRoundsHalfAwayFromZeroAndClamps) {
    struct Case {
        float alpha;
        int want;
    };
    // 0.5 x 255 = 127.5 goes up to 128, 2.6 steps go to 3 and 1.4 steps to 1. NaN has to give 0
    // rather than an undefined byte.
    const Case cases[] = {
        {1.2f, 255},        {-0.1f, 0},         {0.0f, 0},
        {1.0f, 255},        {0.5f, 128},        {0.25f, 64},
        {2.6f / 255.0f, 3}, {1.4f / 255.0f, 1}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        // The starting alpha of 42 must have no influence: withAlpha replaces it, where
        // multiplyAlpha scales it.
        EXPECT_TRUE(sameColor(Color(9, 8, 7, 42).withAlpha(c.alpha), Color(9, 8, 7, uint8_t(c.want))));
    }
}

// --- Interpolation and compositing -------------------------------------------------------------------

TEST(Color, LerpPremultipliedTable) {
    // Expected values worked by hand from premultiplied channels: x = (xA aA + (xB aB - xA aA) t) / a.
    struct Case {
        Rgba from, to;
        // A double, and deliberately allowed outside 0..1 by the last rows.
        double t;
        Rgba want;
    };
    // From transparent blue to opaque red at 0.25 the alpha is 0.25, stored as 64, and red is 255
    // x 0.25 / 0.25 = 255, so no blue leaks in. When both ends are transparent the division would
    // be by 0, and transparent black is expected. In the last row alpha extrapolates to 100 - 200
    // = -100, clamps to 0 and takes the colour with it.
    const Case cases[] = {
        // The transparent end adds no colour, only its alpha.
        {{255, 0, 0, 255}, {0, 0, 255, 0}, 0.5, {255, 0, 0, 128}},
        {{0, 0, 255, 0}, {255, 0, 0, 255}, 0.25, {255, 0, 0, 64}},
        {{10, 20, 30, 0}, {40, 50, 60, 0}, 0.5, {0, 0, 0, 0}},
        {{0, 0, 0, 255}, {255, 255, 255, 255}, 0.5, {128, 128, 128, 255}},
        {{0, 0, 0, 255}, {255, 255, 255, 255}, 0.0, {0, 0, 0, 255}},
        {{0, 0, 0, 255}, {255, 255, 255, 255}, 1.0, {255, 255, 255, 255}},
        // White at alpha 0.2 towards opaque black: a = 0.4, r = 255 * 0.2 * 0.75 / 0.4 = 95.625 -> 96.
        {{255, 255, 255, 51}, {0, 0, 0, 255}, 0.25, {96, 96, 96, 102}},
        {{12, 34, 56, 78}, {12, 34, 56, 78}, 0.7, {12, 34, 56, 78}},
        // t beyond 0..1 extrapolates and saturates instead of wrapping.
        {{0, 0, 0, 255}, {200, 200, 200, 255}, 2.0, {255, 255, 255, 255}},
        {{100, 100, 100, 255}, {200, 200, 200, 255}, -2.0, {0, 0, 0, 255}},
        {{100, 100, 100, 100}, {200, 200, 200, 200}, -2.0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_TRUE(sameColor(Color::lerpPremultiplied(c.from.color(), c.to.color(), c.t), c.want.color()));
    }
}

TEST(Color, BlendOverTable) {
    // Expected values worked by hand from source-over with the source alpha scaled by the opacity.
    struct Case {
        Rgba source, dest;
        // Scales the source alpha before blending; the destination keeps its own.
        float opacity;
        Rgba want;
    };
    // In the half-opacity row red is 255 x 0.5 + 0.5 = 128 and blue is the same from the uncovered
    // half. Over a transparent destination the colour is divided by the resulting alpha again,
    // which brings back 40, 80, 120. With a resulting alpha of 0 that division is impossible, so
    // the destination is returned, colour included.
    const Case cases[] = {
        {{255, 0, 0, 255}, {0, 0, 255, 255}, 1.0f, {255, 0, 0, 255}},
        {{255, 0, 0, 255}, {0, 0, 255, 255}, 0.0f, {0, 0, 255, 255}},
        {{255, 0, 0, 255}, {0, 0, 255, 77}, 0.0f, {0, 0, 255, 77}},
        // 50 % white over opaque black: aS = 128/255, channel 128/255 x 255 + 0.5.
        {{255, 255, 255, 128}, {0, 0, 0, 255}, 1.0f, {128, 128, 128, 255}},
        // Opaque red at half opacity over opaque blue.
        {{255, 0, 0, 255}, {0, 0, 255, 255}, 0.5f, {128, 0, 128, 255}},
        // Over a transparent destination the source shows with its own (scaled) alpha.
        {{40, 80, 120, 255}, {200, 200, 200, 0}, 0.5f, {40, 80, 120, 128}},
        // Nothing visible on either side: the destination comes back untouched.
        {{40, 80, 120, 0}, {1, 2, 3, 0}, 1.0f, {1, 2, 3, 0}},
        {{40, 80, 120, 255}, {1, 2, 3, 0}, 0.0f, {1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        EXPECT_TRUE(sameColor(Color::blendOver(c.source.color(), c.dest.color(), c.opacity), c.want.color()));
    }
}

// --- Luminance and contrast --------------------------------------------------------------------------

TEST(Color, RelativeLuminanceOfPrimariesAndGreys) {
    // sRGB-decoded channels: v / 12.92 up to 0.04045, else ((v + 0.055) / 1.055)^2.4.
    struct Case {
        Rgba rgba;
        double want;
    };
    // The three primaries give the weights 0.2126, 0.7152 and 0.0722, which add up to 1 for white.
    // Blue has alpha 0 here and keeps its full weight, so alpha plays no part. Grey 10 is 0.0392
    // and takes the linear branch, grey 128 the power branch.
    const Case cases[] = {
        {{255, 255, 255, 255}, 1.0},
        {{0, 0, 0, 255}, 0.0},
        {{255, 0, 0, 255}, 0.2126},
        {{0, 255, 0, 255}, 0.7152},
        {{0, 0, 255, 0}, 0.0722},
        {{128, 128, 128, 255}, 0.21586050011389926},
        {{10, 10, 10, 255}, 10.0 / 255.0 / 12.92},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rgba.r << "," << c.rgba.g << "," << c.rgba.b);
        // The bound leaves room for single-precision rounding and little more.
        EXPECT_NEAR(c.rgba.color().relativeLuminance(), c.want, 2e-7);
    }
}

TEST(Color, DarkerLighterAndMoreContrastingChoices) {
    // The constructor with three arguments makes opaque colours.
    const Color white(255, 255, 255), black(0, 0, 0), lightGrey(200, 200, 200), red(255, 0, 0);
    const Color blue(0, 0, 255), green(0, 255, 0);

    // Each pair is asked from both sides, so an answer that merely returned this object or the
    // argument would fail.
    EXPECT_EQ(black.darkerOf(white), black);
    EXPECT_EQ(white.darkerOf(black), black);
    EXPECT_EQ(white.lighterOf(black), white);
    EXPECT_EQ(black.lighterOf(white), white);
    // The order follows the luminance weights: red at 0.2126 is darker than green at 0.7152, and
    // blue at 0.0722 darker than red.
    EXPECT_EQ(red.darkerOf(green), red);
    EXPECT_EQ(blue.lighterOf(red), red);
    // Ties answer the other colour: equal luminance, different alpha.
    const Color greyOpaque(90, 90, 90, 255), greyClear(90, 90, 90, 0);
    // Luminance ignores alpha, so these two greys tie, while equality still tells them apart and
    // shows which one came back.
    EXPECT_EQ(greyOpaque.darkerOf(greyClear), greyClear);
    EXPECT_EQ(greyOpaque.lighterOf(greyClear), greyClear);

    // The candidates are swapped in the next check, so the choice must depend on contrast and not
    // on position.
    EXPECT_EQ(white.moreContrasting(black, lightGrey), black);
    EXPECT_EQ(white.moreContrasting(lightGrey, black), black);
    EXPECT_EQ(black.moreContrasting(blue, white), white);
    // A very dark blue is far closer to black than to white in luminance, so white is the readable
    // choice.
    EXPECT_EQ(Color(20, 20, 60).moreContrasting(white, black), white);
    // Equal ratios answer the second candidate.
    EXPECT_EQ(white.moreContrasting(greyOpaque, greyClear), greyClear);
}

} // namespace
