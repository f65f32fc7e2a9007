// CSSParser's computed colours and references: var() and its parse-time resolution, relative colours
// ("from" a colour inside rgb(), hsl(), oklab() and oklch()) and color-mix().
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSParser.h"
#include "qz/css/CSSUnits.h"
#include "qz/css/CustomPropertyTable.h"

#include "jx/Color.h"
#include "jx/Hash.h"

#include <algorithm>
#include <cmath>

namespace qz::css {

namespace {

// Bounds the hops of resolveReference, so that two names which refer to each other cannot loop for
// ever.
constexpr int kMaxReferenceSteps = 8;

} // namespace

// Reads the inside of a var() whose opening token is already consumed, through its ")". The result
// carries the name's hash in payload and the fallback in aux; nothing is looked up here, that is
// left to resolveReference.
CSSValue CSSParser::parseReference() {
    uint32_t hash = 0;
    if (const CSSToken& name = peekToken(); name.kind == TokIdent) {
        hash = jx::hashId(name.view());
        consumeToken();
    }
    // Zero means no fallback. Stored fallbacks count from one, which is why resolveReference
    // subtracts one before it reads them.
    uint16_t fallback = 0;
    if (peekToken().kind == TokComma) {
        consumeToken();
        CSSValue value = parseValue();
        if (!value.isNone() && store) fallback = store->addFallbackValue(value);
    }
    if (!skipToReferenceEnd()) {
        reportError("unterminated var(): expected ')'");
        return {};
    }
    return CSSValue::make(ValueReference, hash, UnitNone, fallback);
}

// One look-up of a reference: the store's own names first, then the context's. `found` is set when an
// entry exists, whatever its kind.
CSSValue CSSParser::lookUpReference(CSSValue reference, bool& found) {
    found = false;
    const CustomPropertyEntry* entry = nullptr;
    if (store) {
        // Sorted again before each search, since a sheet can still add names while it is being
        // parsed, as parseDefineColor does.
        store->customProperties().sort();
        entry = store->customProperties().find(reference.payload);
    }
    // A store entry without a value does not hide a context entry that has one. If both are empty
    // the store's entry stays, and its aux is what resolveReference passes on.
    if ((!entry || entry->value.isNone()) && contextProperties) {
        const CustomPropertyEntry* merged = contextProperties->find(reference.payload);
        if (merged && (!entry || !merged->value.isNone())) entry = merged;
    }
    if (!entry) return {};
    found = true;
    return entry->value;
}

// Follows a reference from name to name until something else turns up; a value that is no
// reference comes back unchanged. Each hop prefers the named entry and takes the fallback only
// when that entry is absent or empty.
CSSValue CSSParser::resolveReference(CSSValue value) {
    for (int step = 0; step < kMaxReferenceSteps; ++step) {
        if (value.kind != ValueReference) return value;
        bool found = false;
        CSSValue target = lookUpReference(value, found);
        if (found && !target.isNone()) {
            value = target;
        } else if (value.aux != 0 && store) {
            // The fallback may itself be a reference, which the next step then follows. An aux of
            // 3 reads fallback 2.
            value = store->fallbackValue(value.aux - 1u);
        } else {
            // An entry that exists but is empty hands on its aux; a name without an entry gives 0.
            return CSSValue::make(ValueNone, 0, UnitNone, found ? target.aux : 0);
        }
    }
    // The eighth hop is tested only here, so a chain of exactly eight still resolves and a ninth
    // is reported.
    if (value.kind != ValueReference) return value;
    reportError("Cyclic or too deeply nested var() reference");
    return {};
}

// Reads both colours with their optional percentages, turns the percentages into weights that add
// up to one, then mixes. Both arguments are parsed to the end before anything is resolved, so the
// parser stands in the same place whatever the outcome.
CSSValue CSSParser::parseColorMix() {
    // Raises the depth on entry and lowers it on each return; parseValue can come back here for a
    // nested mix.
    struct DepthGuard {
        uint32_t& depth;
        ~DepthGuard() { --depth; }
    } guard{++colorMixDepth};
    if (colorMixDepth > kMaxValueNesting) {
        reportError("color-mix() nesting too deep");
        skipRestOfFunction();
        return CSSValue::color(0);
    }
    // The interpolation method: mixing always happens in premultiplied sRGB.
    for (;;) {
        // Reads through the first comma, which belongs to the method and not to the colours. A ")"
        // or the end of the text stops the loop unread.
        uint8_t kind = peekToken().kind;
        if (kind == TokComma) {
            consumeToken();
            break;
        }
        if (kind == TokRightParen || kind == TokEnd) break;
        consumeToken();
        // Skips a bracketed part whole, so that a comma inside it does not end the method.
        if (kind == TokFunction || kind == TokLeftParen) skipToClosingParen();
    }
    // Leaves the weight untouched and consumes nothing when no percentage follows; 30% gives 0.3.
    auto readPercentage = [this](float& weight) {
        const CSSToken& token = peekToken();
        if (token.kind != TokPercentage) return false;
        weight = token.number * 0.01f;
        consumeToken();
        return true;
    };
    CSSValue first = parseValue();
    float p1 = 0.0f;
    float p2 = 0.0f;
    bool hasP1 = readPercentage(p1);
    if (peekToken().kind == TokComma) consumeToken();
    CSSValue second = parseValue();
    bool hasP2 = readPercentage(p2);
    skipRestOfFunction();

    // One missing weight is the rest to 1 and two missing ones are halves: a lone 30% on the
    // second colour gives 0.7 and 0.3.
    float w1 = hasP2 ? (hasP1 ? p1 : 1.0f - p2) : (hasP1 ? p1 : 0.5f);
    float w2 = hasP2 ? p2 : (hasP1 ? 1.0f - p1 : 0.5f);
    // A lone 130% leaves -0.3 for the other side, which becomes 0 here; the division below then
    // brings 1.3 back to 1.
    w1 = std::max(w1, 0.0f);
    w2 = std::max(w2, 0.0f);
    float sum = w1 + w2;
    float multiplier = 1.0f;
    // Weights short of 100% make the result more transparent: 20% and 30% become 0.4 and 0.6 with
    // a multiplier of 0.5. If both are zero nothing is divided, and the result is fully
    // transparent.
    if (sum > 0.0f) {
        w1 /= sum;
        w2 /= sum;
        if (sum < 1.0f) multiplier = sum;
    }

    // Noted before resolving, which overwrites the values; the end of the function needs to know
    // which arguments were references.
    bool firstWasReference = first.kind == ValueReference;
    bool secondWasReference = second.kind == ValueReference;
    first = resolveReference(first);
    second = resolveReference(second);
    if (first.kind == ValueColor && second.kind == ValueColor) {
        uint32_t c1 = first.payload;
        uint32_t c2 = second.payload;
        float a1 = float(c1 >> 24);
        float a2 = float(c2 >> 24);
        float alpha = a1 / 255.0f * w1 + a2 / 255.0f * w2;
        uint32_t mixed = 0;
        // The colour channels sit in the low three bytes and alpha in the top one. Each channel is
        // weighted by its own alpha, so a transparent colour does not tint the result.
        for (int shift = 0; shift < 24; shift += 8) {
            float channel = 0.0f;
            // Guards the division that undoes the weighting by alpha. The divisor 65025 is 255 *
            // 255, one factor for the channel and one for its alpha: opaque 255 and opaque 0 in
            // halves give 0.5.
            if (alpha > 0.0001f)
                channel = (float((c1 >> shift) & 0xFF) * a1 * w1 + float((c2 >> shift) & 0xFF) * a2 * w2) /
                          65025.0f / alpha;
            mixed |= uint32_t(unitToByte(channel)) << shift;
        }
        // The multiplier touches alpha alone; the channels were divided by the alpha before it.
        return CSSValue::color(mixed | (uint32_t(unitToByte(alpha * multiplier)) << 24));
    }
    // A reference that gave no colour makes the mix unresolved, whereas a plain argument that is
    // no colour makes it an empty value.
    bool unresolved = (firstWasReference && first.kind != ValueColor) ||
                      (secondWasReference && second.kind != ValueColor) || first.isUnresolved() ||
                      second.isUnresolved();
    return unresolved ? CSSValue::unresolved() : CSSValue{};
}

// Returns false with nothing consumed or counted when "from" is not next. Otherwise it returns
// true with relativeColorDepth raised, and the caller has to lower it again, also after an error.
bool CSSParser::parseRelativeOrigin(uint32_t& origin, bool& unresolved) {
    const CSSToken& from = peekToken();
    if (from.kind != TokIdent || !equalsIgnoreCase(from.view(), "from")) return false;
    consumeToken();
    // Opaque black stands in as the origin when the colour cannot be read or resolved.
    origin = 0xff000000u;
    ++relativeColorDepth;
    if (relativeColorDepth > kMaxValueNesting) {
        reportError("relative color nesting too deep");
        return true;
    }
    uint32_t color = 0;
    ColorArgumentResult result = parseColorArgument(color);
    if (result == ColorRead)
        origin = color;
    else if (result == ColorUnresolved)
        unresolved = true;
    return true;
}

// A relative colour of rgb, hsl, oklab or oklch; the next token is "from".
CSSValue CSSParser::parseRelativeColor(std::string_view function) {
    // The result of parseRelativeOrigin is not tested, because "from" is known to be next. Without
    // it the depth would be lowered at the end without having been raised.
    uint32_t origin = 0xff000000u;
    bool unresolved = false;
    parseRelativeOrigin(origin, unresolved);

    // The counter is shared with relative colours nested in the channels, so only the growth since
    // this point belongs to this call.
    uint32_t openBefore = channelOpenParens;
    std::string_view names[4];
    float values[4];
    float references[3];
    float originAlpha = float(origin >> 24) / 255.0f;
    names[3] = "alpha";
    values[3] = originAlpha;
    bool isRgb = function == "rgb";
    bool isHsl = function == "hsl";
    bool isOklch = function == "oklch";
    if (isRgb) {
        names[0] = "r", names[1] = "g", names[2] = "b";
        // Red is the lowest byte of the word. The channels keep the scale 0 to 255, so "r" in an
        // expression is 255 for full red.
        for (int i = 0; i < 3; ++i)
            values[i] = float((origin >> (8 * i)) & 0xFF), references[i] = 255.0f;
    } else if (isHsl) {
        // The conversion gives fractions; they are scaled to degrees and percent, the units in
        // which the channel expressions are written.
        jx::ColorF hsl = jx::colorToHsl(jx::Color::fromWord(origin));
        names[0] = "h", names[1] = "s", names[2] = "l";
        values[0] = hsl.r * 360.0f, values[1] = hsl.g * 100.0f, values[2] = hsl.b * 100.0f;
        references[0] = 360.0f, references[1] = 100.0f, references[2] = 100.0f;
    } else {
        float L, a, b, alpha;
        colorToOklab(origin, L, a, b, alpha);
        if (isOklch) {
            names[0] = "l", names[1] = "c", names[2] = "h";
            // atan2 gives -180 to 180 degrees after the conversion from radians, and a negative
            // hue is moved up by a full turn: -90 becomes 270.
            float hue = std::atan2(b, a) * 57.295776f;
            values[0] = L, values[1] = std::sqrt(a * a + b * b), values[2] = hue < 0.0f ? hue + 360.0f : hue;
            // The references are the values that 100% stands for, so a chroma of 50% becomes 0.2.
            references[0] = 1.0f, references[1] = 0.4f, references[2] = 360.0f;
        } else {
            names[0] = "l", names[1] = "a", names[2] = "b";
            values[0] = L, values[1] = a, values[2] = b;
            references[0] = 1.0f, references[1] = 0.4f, references[2] = 0.4f;
        }
    }

    float channel[3];
    bool percent[3] = {false, false, false};
    // A channel left out keeps the origin's value. The percent flags are kept apart, because a
    // factor returns 50 for 50% and the scaling comes later.
    for (int i = 0; i < 3; ++i)
        channel[i] = parseChannelExpression(names, values, values[i], percent[i], unresolved);
    float alpha = originAlpha;
    if (peekToken().kind == TokSlash) {
        consumeToken();
        const CSSToken& token = peekToken();
        if (token.kind == TokIdent && equalsIgnoreCase(token.view(), "none")) {
            consumeToken();
            alpha = 0.0f;
        } else {
            bool alphaPercent = false;
            alpha = parseChannelExpression(names, values, originAlpha, alphaPercent, unresolved);
            if (alphaPercent) alpha *= 0.01f;
        }
    }
    // Through this function's ")", and any a channel left open when it hit the nesting limit.
    skipOpenParens(1 + channelOpenParens - openBefore);
    // Put back so that an enclosing relative colour does not skip the same parentheses a second
    // time.
    channelOpenParens = openBefore;
    // Undoes the step made in parseRelativeOrigin. A return placed above this line would leave the
    // depth raised for the rest of the sheet.
    --relativeColorDepth;
    if (unresolved) return CSSValue::unresolved();

    // Turns percentages into channel units: 50% of an rgb channel becomes 127.5. Hsl is left out,
    // as its saturation and lightness are in percent already.
    if (!isHsl)
        for (int i = 0; i < 3; ++i)
            if (percent[i]) channel[i] *= 0.01f * references[i];
    uint32_t alphaByte = unitToByte(alpha);
    if (isRgb) {
        uint32_t word = alphaByte << 24;
        for (int i = 0; i < 3; ++i)
            word |= static_cast<uint32_t>(std::clamp(channel[i], 0.0f, 255.0f) + 0.5f) << (8 * i);
        return CSSValue::color(word);
    }
    if (isHsl) {
        // Brings the hue into one turn: 390 becomes 30, and -30 becomes 330.
        float hue = std::fmod(channel[0], 360.0f);
        if (hue < 0.0f) hue += 360.0f;
        jx::Color color = jx::hslToColor(hue / 360.0f, std::clamp(channel[1] * 0.01f, 0.0f, 1.0f),
                                         std::clamp(channel[2] * 0.01f, 0.0f, 1.0f), 1.0f);
        color.a = static_cast<uint8_t>(alphaByte);
        return CSSValue::color(color.toWord());
    }
    float clampedAlpha = std::clamp(alpha, 0.0f, 1.0f);
    if (isOklch) {
        // Turns chroma and hue back into a and b: chroma 0.2 at 90 degrees gives an a of about 0
        // and a b of 0.2.
        float radians = channel[2] * 0.017453292f;
        return CSSValue::color(oklabToColor(channel[0], channel[1] * std::cos(radians),
                                            channel[1] * std::sin(radians), clampedAlpha));
    }
    return CSSValue::color(oklabToColor(channel[0], channel[1], channel[2], clampedAlpha));
}

// Handles what stands for a whole channel: nothing, which keeps the origin and leaves the ending
// token unread, or "none", which is 0. Anything else is an expression.
float CSSParser::parseChannelExpression(const std::string_view* names, const float* values, float origin,
                                        bool& percent, bool& unresolved) {
    const CSSToken& token = peekToken();
    if (token.kind == TokRightParen || token.kind == TokSlash || token.kind == TokEnd) return origin;
    if (token.kind == TokIdent && equalsIgnoreCase(token.view(), "none")) {
        consumeToken();
        return 0.0f;
    }
    return parseChannelSum(names, values, percent, unresolved, false);
}

// Adds and subtracts from left to right, so 10 - 4 + 1 is 7. Products are read one level down and
// so bind tighter.
float CSSParser::parseChannelSum(const std::string_view* names, const float* values, bool& percent,
                                 bool& unresolved, bool inParens) {
    float sum = parseChannelProduct(names, values, percent, unresolved, inParens);
    for (;;) {
        uint8_t kind = peekToken().kind;
        if (kind != TokPlus && kind != TokMinus) return sum;
        consumeToken();
        float right = parseChannelProduct(names, values, percent, unresolved, inParens);
        sum = kind == TokPlus ? sum + right : sum - right;
    }
}

float CSSParser::parseChannelProduct(const std::string_view* names, const float* values, bool& percent,
                                     bool& unresolved, bool inParens) {
    float product = parseChannelFactor(names, values, percent, unresolved);
    for (;;) {
        uint8_t kind = peekToken().kind;
        // Outside parentheses a "/" starts the alpha part and must end the channel; only inside
        // them does it divide.
        if (kind != TokStar && !(inParens && kind == TokSlash)) return product;
        consumeToken();
        float right = parseChannelFactor(names, values, percent, unresolved);
        // A division by zero gives 0 rather than an infinity that would spread through the later
        // conversions.
        if (kind == TokStar)
            product *= right;
        else
            product = right == 0.0f ? 0.0f : product / right;
    }
}

// Reads one operand: a channel name, a number, a percentage, a negated operand, a var() or a
// bracketed sum. An unknown name counts as 0.
float CSSParser::parseChannelFactor(const std::string_view* names, const float* values, bool& percent,
                                    bool& unresolved) {
    // Shares its counter with nested relative colours, so minus signs, parentheses and colours
    // together are held to one limit on recursion.
    struct DepthGuard {
        uint32_t& depth;
        ~DepthGuard() { --depth; }
    } guard{++relativeColorDepth};
    if (relativeColorDepth > kMaxValueNesting) {
        reportError("relative color nesting too deep");
        return 0.0f;
    }
    // A copy, because its number and text are read after consumeToken has moved on.
    CSSToken token = peekToken();
    switch (token.kind) {
    case TokIdent:
        consumeToken();
        for (int i = 0; i < 4; ++i)
            if (equalsIgnoreCase(token.view(), names[i])) return values[i];
        return 0.0f;
    case TokNumber:
        consumeToken();
        return token.number;
    case TokPercentage:
        consumeToken();
        // Marks the whole expression, not just this operand; the number itself is returned
        // unscaled.
        percent = true;
        return token.number;
    case TokMinus:
        consumeToken();
        return -parseChannelFactor(names, values, percent, unresolved);
    case TokLeftParen:
    case TokFunction: {
        consumeToken();
        // Apart from var(), a function name is not looked at: calc( opens a group just as "("
        // does.
        if (token.kind == TokFunction && equalsIgnoreCase(token.view(), "var")) {
            CSSValue value = resolveReference(parseReference());
            // A reference that is no number flags the whole colour, while parsing goes on so that
            // the remaining tokens are consumed.
            if (value.kind != ValueInteger && value.kind != ValueFloat) {
                unresolved = true;
                return 0.0f;
            }
            if (value.unit == UnitPercent) percent = true;
            return value.number();
        }
        // Counted until its ")" is read. A group cut short by the nesting limit stays counted, and
        // parseRelativeColor skips what is left of it.
        ++channelOpenParens;
        float value = parseChannelSum(names, values, percent, unresolved, true);
        if (peekToken().kind == TokRightParen) {
            consumeToken();
            --channelOpenParens;
        }
        return value;
    }
    default:
        return 0.0f;
    }
}

} // namespace qz::css
