// CSSParser's colour functions: rgb(), hsl(), hwb(), oklab(), oklch(), color() and the toolkit's own
// alpha(), mix(), shade(), lighter() and darker().
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSParser.h"
#include "qz/css/CSSUnits.h"

#include "jx/Color.h"

#include <algorithm>
#include <cmath>

namespace qz::css {

namespace {

// Clamping comes first, so the cast never sees a negative number, and 255 + 0.5 still truncates to
// 255. 127.5 becomes 128.
uint32_t roundByte(float value) {
    return static_cast<uint32_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

// Red is the lowest byte and alpha the highest: opaque red is 0xFF0000FF. Each argument must fit
// in a byte, or it spills into the next channel.
uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

// 50% and 0.5 both give 0.5. Callers put 1 into the alpha slot before reading the channels, so a
// colour without alpha comes out opaque.
float unitAlpha(const ColorChannels& c, int index) {
    float alpha = c.percent[index] ? c.value[index] * 0.01f : c.value[index];
    return std::clamp(alpha, 0.0f, 1.0f);
}

// fmod keeps the sign of its argument, hence the correction: -90 stays -90, becomes 270 and
// returns 0.75; 450 returns 0.25.
float hueTurns(float degrees) {
    float h = std::fmod(degrees, 360.0f);
    if (h < 0.0f) h += 360.0f;
    return h / 360.0f;
}

// The sRGB transfer function from an encoded value to linear light, with its straight part near
// black.
float srgbDecode(float x) {
    return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
}

} // namespace

// Returns how many channels were read and leaves the ")" for skipRestOfFunction. Commas fall into
// the default branch, so rgb(1, 2, 3) and rgb(1 2 3) read alike.
int CSSParser::readColorChannels(ColorChannels& channels, int maxCount) {
    int count = 0;
    while (count < maxCount) {
        const CSSToken& token = peekToken();
        switch (token.kind) {
        case TokEnd:
        case TokRightParen:
            return count;
        case TokNumber:
        case TokDimension:
            // Runs for plain numbers too, since at this point the reader does not know which
            // channel is a hue.
            channels.value[count] = angleToDegrees(token);
            channels.percent[count++] = 0;
            consumeToken();
            break;
        case TokPercentage:
            channels.value[count] = token.number;
            channels.percent[count++] = 1;
            consumeToken();
            break;
        case TokSlash:
            // Remembered for rgb(), where it decides how an alpha above 1 is read.
            channels.slash = true;
            consumeToken();
            break;
        case TokFunction:
            consumeToken();
            skipToClosingParen();
            break;
        default:
            consumeToken();
            break;
        }
    }
    return count;
}

CSSValue CSSParser::parseRgbFunction() {
    // "from" is only peeked at, so parseRelativeColor starts with it still in the stream.
    if (const CSSToken& first = peekToken(); first.kind == TokIdent && equalsIgnoreCase(first.view(), "from"))
        return parseRelativeColor("rgb");
    ColorChannels c;
    int count = readColorChannels(c, 4);
    skipRestOfFunction();
    uint32_t rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = roundByte(c.percent[i] ? c.value[i] * 2.55f : c.value[i]);
    uint32_t alpha = 255;
    // Without a slash an alpha above 1 is taken as a byte: rgb(0, 0, 0, 128) gives 128. After a
    // slash it is a fraction, so 128 clamps to 255. In both forms 0.5 gives 128 and 1 gives 255.
    if (count >= 4) {
        float a = c.value[3];
        if (c.percent[3])
            alpha = roundByte(a * 0.01f * 255.0f);
        else if (a > 1.0f && !c.slash)
            alpha = roundByte(a);
        else
            alpha = roundByte(a * 255.0f);
    }
    return CSSValue::color(pack(rgb[0], rgb[1], rgb[2], alpha));
}

CSSValue CSSParser::parseHslFunction() {
    if (const CSSToken& first = peekToken(); first.kind == TokIdent && equalsIgnoreCase(first.view(), "from"))
        return parseRelativeColor("hsl");
    ColorChannels c;
    c.value[3] = 1.0f;
    readColorChannels(c, 4);
    skipRestOfFunction();
    // The percent flag is not looked at for saturation and lightness: 50 and 50% both mean 0.5.
    float s = std::clamp(c.value[1], 0.0f, 100.0f) * 0.01f;
    float l = std::clamp(c.value[2], 0.0f, 100.0f) * 0.01f;
    return CSSValue::color(jx::hslToColor(hueTurns(c.value[0]), s, l, unitAlpha(c, 3)).toWord());
}

CSSValue CSSParser::parseHwbFunction() {
    ColorChannels c;
    c.value[3] = 1.0f;
    readColorChannels(c, 4);
    skipRestOfFunction();
    float w = std::clamp(c.value[1], 0.0f, 100.0f);
    float b = std::clamp(c.value[2], 0.0f, 100.0f);
    // When whiteness and blackness exceed 100 together, they are scaled to a sum of 1, which
    // leaves no room for the hue: 80% and 80% become 0.5 each, a mid grey. Both branches turn the
    // percentages into fractions.
    if ((w + b) * 0.01f > 1.0f) {
        float sum = w + b;
        w /= sum;
        b /= sum;
    } else {
        w *= 0.01f;
        b *= 0.01f;
    }
    float h = hueTurns(c.value[0]);
    // The pure hue is HSL(h, 1, 0.5), whose two HSL terms are 0 and 1.
    float channel[3] = {jx::hueToChannel(0, 1, h + 1.0f / 3.0f), jx::hueToChannel(0, 1, h),
                        jx::hueToChannel(0, 1, h - 1.0f / 3.0f)};
    // Squeezes the pure hue into the range from w to 1 - b. With w 0.2 and b 0.3 a full channel
    // becomes 0.7 and an empty one 0.2.
    for (float& v : channel)
        v = v * (1.0f - w - b) + w;
    return CSSValue::color(jx::ColorF::toColor(channel[0], channel[1], channel[2], unitAlpha(c, 3)).toWord());
}

CSSValue CSSParser::parseOklabFunction() {
    if (const CSSToken& first = peekToken(); first.kind == TokIdent && equalsIgnoreCase(first.view(), "from"))
        return parseRelativeColor("oklab");
    ColorChannels c;
    c.value[3] = 1.0f;
    readColorChannels(c, 4);
    skipRestOfFunction();
    float L = c.percent[0] ? c.value[0] * 0.01f : c.value[0];
    // For a and b 100% stands for 0.4, so -50% is -0.2; plain numbers are used as they are.
    float a = c.percent[1] ? c.value[1] * 0.01f * 0.4f : c.value[1];
    float b = c.percent[2] ? c.value[2] * 0.01f * 0.4f : c.value[2];
    return CSSValue::color(oklabToColor(L, a, b, unitAlpha(c, 3)));
}

CSSValue CSSParser::parseOklchFunction() {
    if (const CSSToken& first = peekToken(); first.kind == TokIdent && equalsIgnoreCase(first.view(), "from"))
        return parseRelativeColor("oklch");
    ColorChannels c;
    c.value[3] = 1.0f;
    readColorChannels(c, 4);
    skipRestOfFunction();
    float L = c.percent[0] ? c.value[0] * 0.01f : c.value[0];
    float chroma = c.percent[1] ? c.value[1] * 0.01f * 0.4f : c.value[1];
    // Turns the polar form into the a and b that oklabToColor takes. The hue needs no wrapping,
    // because sine and cosine repeat.
    float radians = c.value[2] * 0.017453292f;
    return CSSValue::color(
        oklabToColor(L, chroma * std::cos(radians), chroma * std::sin(radians), unitAlpha(c, 3)));
}

CSSValue CSSParser::parseColorFunction() {
    std::string_view space;
    if (const CSSToken& first = peekToken(); first.kind == TokIdent) {
        space = first.view();
        consumeToken();
    }
    ColorChannels c;
    c.value[3] = 1.0f;
    readColorChannels(c, 4);
    skipRestOfFunction();
    float channel[3];
    for (int i = 0; i < 3; ++i)
        channel[i] = c.percent[i] ? c.value[i] * 0.01f : c.value[i];
    uint32_t alpha = roundByte(unitAlpha(c, 3) * 255.0f);
    // These channels are linear light already and only need encoding; the alpha byte is shared by
    // all the branches.
    if (equalsIgnoreCase(space, "srgb-linear"))
        return CSSValue::color(pack(linearToSrgbByte(channel[0]), linearToSrgbByte(channel[1]),
                                    linearToSrgbByte(channel[2]), alpha));
    if (equalsIgnoreCase(space, "display-p3")) {
        float r = srgbDecode(std::min(channel[0], 1.0f));
        float g = srgbDecode(channel[1]);
        float b = srgbDecode(channel[2]);
        // Converts linear Display P3 to linear sRGB. Each row sums to about 1, so white stays
        // white. Pure P3 red gives 1.225 for red and -0.042 for green, outside sRGB, which is why
        // the results are clamped before encoding.
        float lr = 1.2249401f * r - 0.2249404f * g;
        float lg = -0.0420569f * r + 1.0420572f * g;
        float lb = -0.0196376f * r - 0.0786361f * g + 1.0982735f * b;
        return CSSValue::color(pack(linearToSrgbByte(std::clamp(lr, 0.0f, 1.0f)),
                                    linearToSrgbByte(std::clamp(lg, 0.0f, 1.0f)),
                                    linearToSrgbByte(std::clamp(lb, 0.0f, 1.0f)), alpha));
    }
    // Any other colour space name, or none, is read as plain sRGB.
    for (float& v : channel)
        v = std::clamp(v, 0.0f, 1.0f) * 255.0f;
    return CSSValue::color(pack(roundByte(channel[0]), roundByte(channel[1]), roundByte(channel[2]), alpha));
}

ColorArgumentResult CSSParser::parseColorArgument(uint32_t& color) {
    CSSValue value = parseValue();
    // Must be noted before resolveReference replaces the value: a reference that resolves to
    // nothing counts as unresolved and is not reported, while a literal that is no colour is an
    // error.
    bool wasReference = value.kind == ValueReference;
    value = resolveReference(value);
    if (value.kind == ValueColor) {
        color = value.payload;
        return ColorRead;
    }
    if ((wasReference && value.isNone()) || value.isUnresolved()) return ColorUnresolved;
    reportError("Expected a color argument");
    return ColorMissing;
}

// An optional "," and then a number, or a percentage x 0.01; false (nothing consumed) without one.
bool CSSParser::readFactor(float& out) {
    if (peekToken().kind == TokComma) consumeToken();
    const CSSToken& token = peekToken();
    if (token.kind != TokNumber && token.kind != TokPercentage) return false;
    out = token.kind == TokPercentage ? token.number * 0.01f : token.number;
    consumeToken();
    return true;
}

namespace {

// The value of a colour function whose colour argument failed.
CSSValue failedArgument(ColorArgumentResult result) {
    return result == ColorUnresolved ? CSSValue::unresolved() : CSSValue{};
}

} // namespace

CSSValue CSSParser::parseAlphaFunction() {
    uint32_t color = 0;
    ColorArgumentResult result = parseColorArgument(color);
    if (result != ColorRead) {
        skipRestOfFunction();
        return failedArgument(result);
    }
    // readFactor leaves its argument alone when there is no number, so the preset is the default:
    // here the colour keeps its alpha.
    float factor = 1.0f;
    readFactor(factor);
    skipRestOfFunction();
    // The factor scales the alpha the colour already has: 128 with a factor of 0.5 gives 64. The
    // three colour bytes are kept bit for bit.
    float alpha = std::clamp(float(color >> 24) / 255.0f * factor, 0.0f, 1.0f);
    return CSSValue::color((color & 0x00FFFFFFu) | (uint32_t(std::lround(alpha * 255.0f)) << 24));
}

CSSValue CSSParser::parseMixFunction() {
    uint32_t first = 0;
    uint32_t second = 0;
    ColorArgumentResult result = parseColorArgument(first);
    if (result == ColorRead) {
        if (peekToken().kind == TokComma) consumeToken();
        // Read only if the first colour succeeded, so that result tells of the first failure.
        result = parseColorArgument(second);
    }
    if (result != ColorRead) {
        skipRestOfFunction();
        return failedArgument(result);
    }
    float t = 0.5f;
    readFactor(t);
    skipRestOfFunction();
    t = std::clamp(t, 0.0f, 1.0f);
    uint32_t mixed = 0;
    // All four bytes, alpha included, are mixed separately and without premultiplying: 0 and 255
    // at t = 0.25 give 64. With t clamped no byte can pass 255 and spill into its neighbour.
    for (int shift = 0; shift < 32; shift += 8) {
        float c1 = float((first >> shift) & 0xFF);
        float c2 = float((second >> shift) & 0xFF);
        mixed |= uint32_t(c1 * (1.0f - t) + c2 * t + 0.5f) << shift;
    }
    return CSSValue::color(mixed);
}

// A factor of 0 or more is fixed by the caller; a negative one means that it is read from the text
// and defaults to 1.
CSSValue CSSParser::parseShadeFunction(float factor) {
    uint32_t color = 0;
    ColorArgumentResult result = parseColorArgument(color);
    if (result != ColorRead) {
        skipRestOfFunction();
        return failedArgument(result);
    }
    if (factor < 0.0f) {
        factor = 1.0f;
        readFactor(factor);
    }
    skipRestOfFunction();
    // The ColorF holds hue, saturation and lightness in r, g and b. Saturation and lightness are
    // both scaled, the hue is kept.
    jx::ColorF hsl = jx::colorToHsl(jx::Color::fromWord(color));
    jx::Color shaded = jx::hslToColor(hsl.r, std::clamp(hsl.g * factor, 0.0f, 1.0f),
                                      std::clamp(hsl.b * factor, 0.0f, 1.0f), 1.0f);
    // The original alpha byte is put back unchanged, in place of the 1 given for the conversion.
    shaded.a = static_cast<uint8_t>(color >> 24);
    return CSSValue::color(shaded.toWord());
}

} // namespace qz::css
