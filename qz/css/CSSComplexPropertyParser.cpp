// CSSParser's special properties: transform (split into rotation, translation, scale and skew, a matrix
// decomposed), filter and backdrop-filter, font-weight and font-stretch, the single background-position
// axes, content, background-blend-mode and background-image url lists.
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSParser.h"
#include "qz/css/CSSUnits.h"

#include "jx/Hash.h"
#include "jx/Utf8.h"

#include <cmath>

namespace qz::css {

namespace {

// The loops of the special properties stop at these tokens without consuming them, so that the "!"
// of !important and the end of the declaration are still there for finishDeclaration.
bool endsSpecial(uint8_t kind) {
    return kind == TokSemicolon || kind == TokRightBrace || kind == TokBang || kind == TokEnd;
}

// Percentages do not count, so callers that use this leave them unread.
bool isNumberToken(const CSSToken& token) {
    return token.kind == TokNumber || token.kind == TokDimension;
}

constexpr float kDegreesPerRadian = 57.295776f;

} // namespace

// Each function overwrites its own component, so the order of different functions is not kept, and
// of two that set the same component the later wins. All seven declarations are written every
// time: a component the text leaves out goes back to its neutral value.
bool CSSParser::parseTransform() {
    const CSSToken& first = peekToken();
    // After "none" the loop normally ends at once and the neutral values below are what gets
    // declared.
    if (first.kind == TokIdent && equalsIgnoreCase(first.view(), "none")) consumeToken();
    CSSValue rotation = CSSValue::real(0.0f);
    CSSValue translateX = CSSValue::real(0.0f, UnitPercent), translateY = translateX;
    float scaleX = 1, scaleY = 1, skewX = 0, skewY = 0;
    // Reads up to two numbers (or angles) of scale() and skew(), then through the ")".
    auto readPair = [this](bool angles, float firstDefault, float& a, bool& haveSecond, float& b) {
        // Leaves out and the token untouched when no number follows, so the caller's default
        // stands.
        auto read = [&](float& out) {
            const CSSToken& token = peekToken();
            if (!isNumberToken(token)) return false;
            out = angles ? angleToDegrees(token) : token.number;
            consumeToken();
            return true;
        };
        a = firstDefault;
        read(a);
        if (peekToken().kind == TokComma) consumeToken();
        haveSecond = read(b);
        skipToClosingParen();
    };
    while (!endsSpecial(peekToken().kind)) {
        // A copy, because name and kind are still compared after the arguments have been consumed.
        CSSToken token = peekToken();
        std::string_view name = token.view();
        if (token.kind == TokFunction &&
            (equalsIgnoreCase(name, "translate") || equalsIgnoreCase(name, "translatex") ||
             equalsIgnoreCase(name, "translatey"))) {
            consumeToken();
            // Goes through parseValue and not through the number reader, so that percentages and
            // references are kept as values.
            CSSValue a = parseValue();
            if (peekToken().kind == TokComma) consumeToken();
            if (equalsIgnoreCase(name, "translate")) {
                // A single argument moves along x only: translate(5px) sets y to 0px. The next
                // token is looked at first, so that parseValue is not run on the ")".
                uint8_t next = peekToken().kind;
                translateX = a;
                translateY =
                    next != TokRightParen && next != TokEnd ? parseValue() : CSSValue::integer(0, UnitPx);
            } else {
                (equalsIgnoreCase(name, "translatex") ? translateX : translateY) = a;
            }
            if (peekToken().kind == TokRightParen) consumeToken();
        } else if (token.kind == TokFunction && equalsIgnoreCase(name, "rotatez")) {
            consumeToken();
            float angle = 0;
            if (isNumberToken(peekToken())) {
                angle = angleToDegrees(peekToken());
                consumeToken();
            }
            skipToClosingParen();
            rotation = CSSValue::real(angle);
        } else if (token.kind == TokFunction &&
                   (equalsIgnoreCase(name, "scale") || equalsIgnoreCase(name, "scalex") ||
                    equalsIgnoreCase(name, "scaley"))) {
            consumeToken();
            float a = 1, b = 0;
            bool haveSecond = false;
            readPair(false, 1.0f, a, haveSecond, b);
            // scale(2) scales both axes. The copy also serves scaley(), whose only argument was
            // read into a but is taken from b.
            if (!haveSecond) b = a;
            if (equalsIgnoreCase(name, "scale"))
                scaleX = a, scaleY = b;
            else if (equalsIgnoreCase(name, "scalex"))
                scaleX = a;
            else
                scaleY = b;
        } else if (token.kind == TokFunction &&
                   (equalsIgnoreCase(name, "skew") || equalsIgnoreCase(name, "skewx") ||
                    equalsIgnoreCase(name, "skewy"))) {
            consumeToken();
            float a = 0, b = 0;
            bool haveSecond = false;
            readPair(true, 0.0f, a, haveSecond, b);
            // Unlike scale(), skew() with one argument leaves y at 0. For skewy() the single angle
            // has to be moved from a to b.
            if (!haveSecond) b = equalsIgnoreCase(name, "skewy") ? a : 0.0f;
            if (equalsIgnoreCase(name, "skew"))
                skewX = a, skewY = b;
            else if (equalsIgnoreCase(name, "skewx"))
                skewX = a;
            else
                skewY = b;
        } else if (token.kind == TokFunction && equalsIgnoreCase(name, "matrix")) {
            consumeToken();
            // Starts as the identity, so a slot without a number keeps its neutral value.
            float m[6] = {1, 0, 0, 1, 0, 0};
            for (float& slot : m) {
                // A minus sign may come as a token of its own; it is then applied to the number
                // after it.
                bool negative = false;
                if (peekToken().kind == TokMinus) {
                    consumeToken();
                    negative = true;
                }
                if (isNumberToken(peekToken())) {
                    slot = negative ? -peekToken().number : peekToken().number;
                    consumeToken();
                }
                if (peekToken().kind == TokComma) consumeToken();
            }
            skipToClosingParen();
            float a = m[0], b = m[1], c = m[2], d = m[3];
            float det = a * d - b * c;
            // A singular matrix cannot be decomposed. Its ")" is already consumed, so the loop
            // goes on with the next function and the components set before it stay.
            if (det == 0.0f) {
                reportError("matrix() is singular (determinant 0)");
                continue;
            }
            // Splits the matrix into rotation, x skew and scale: sx is the length of the first
            // column, shear the part of the second column along it, and sy the length of the rest.
            // For matrix(2, 0, 1, 3, 5, 6) sx is 2, shear is 1, sy is 3 and shear / sy is 1/3: no
            // rotation and a skewX of about 18.4 degrees.
            float sx = std::sqrt(a * a + b * b);
            if (sx != 0) a /= sx, b /= sx;
            float shear = a * c + b * d;
            float sy = std::sqrt((c - shear * a) * (c - shear * a) + (d - shear * b) * (d - shear * b));
            if (sy != 0) shear /= sy;
            // sy is a length and cannot be negative, so a mirroring goes into sx. matrix(-1, 0, 0,
            // 1, 0, 0) becomes a scaleX of -1 with no rotation.
            if (det < 0) sx = -sx, a = -a, b = -b;
            translateX = CSSValue::real(m[4], UnitPx);
            translateY = CSSValue::real(m[5], UnitPx);
            rotation = CSSValue::real(std::atan2(b, a) * kDegreesPerRadian);
            scaleX = sx, scaleY = sy;
            // The y skew is always 0 here, since rotation, two scales and one skew already
            // describe the four numbers.
            skewX = std::atan(shear) * kDegreesPerRadian, skewY = 0;
        } else {
            // Everything not matched above is left to parseValue, and a value it yields becomes
            // the rotation. If it consumed nothing, one token is dropped here, or the loop would
            // never end.
            uint32_t before = consumed;
            CSSValue value = parseValue();
            if (!value.isNone())
                rotation = value;
            else if (consumed == before)
                consumeToken();
        }
    }
    declarations.push_back(StyleDeclaration{PropTransform, 0, rotation});
    declarations.push_back(StyleDeclaration{PropTranslateX, 0, translateX});
    declarations.push_back(StyleDeclaration{PropTranslateY, 0, translateY});
    declarations.push_back(StyleDeclaration{PropScaleX, 0, CSSValue::real(scaleX)});
    declarations.push_back(StyleDeclaration{PropScaleY, 0, CSSValue::real(scaleY)});
    declarations.push_back(StyleDeclaration{PropSkewX, 0, CSSValue::real(skewX)});
    declarations.push_back(StyleDeclaration{PropSkewY, 0, CSSValue::real(skewY)});
    return finishDeclaration();
}

// Splits the list into three properties: the blur radius, the other functions in their written
// order, and the drop shadows. The order between those three groups is not kept.
bool CSSParser::parseFilter() {
    float blur = 0;
    llvm::SmallVector<CSSValue, 4> functions;
    llvm::SmallVector<ShadowLayer, 2> shadows;
    // Also run for "none", where the zero radius and the two empty lists replace a filter set by
    // another rule.
    auto finish = [&] {
        declarations.push_back(StyleDeclaration{PropFilter, 0, CSSValue::real(blur)});
        declarations.push_back(
            StyleDeclaration{PropFilterFunctions, 0, CSSValue::integer(store->addFilterList(functions))});
        declarations.push_back(
            StyleDeclaration{PropFilterDropShadow, 0, CSSValue::integer(store->addShadowList(shadows))});
        return finishDeclaration();
    };
    const CSSToken& first = peekToken();
    if (first.kind == TokIdent && equalsIgnoreCase(first.view(), "none")) {
        consumeToken();
        return finish();
    }
    // The position is the filter code stored with the amount, so the order must not change. The
    // last entry is only another spelling of grayscale and is mapped to 2 below, because 7 is the
    // code of hue-rotate.
    static constexpr std::string_view kAmounts[] = {"brightness", "contrast", "grayscale", "invert",
                                                    "opacity",    "saturate", "sepia",     "greyscale"};
    while (!endsSpecial(peekToken().kind)) {
        CSSToken token = peekToken();
        // Consumed before it is examined, so every round makes progress even on a token that is
        // then ignored.
        consumeToken();
        if (token.kind != TokFunction) continue;
        std::string_view name = token.view();
        if (equalsIgnoreCase(name, "blur")) {
            if (isNumberToken(peekToken())) {
                blur = peekToken().number;
                consumeToken();
            }
        } else if (equalsIgnoreCase(name, "hue-rotate")) {
            float angle = 0;
            if (isNumberToken(peekToken())) {
                angle = angleToDegrees(peekToken());
                consumeToken();
            }
            // No more than 255 entries are kept and further ones are dropped. The angle is stored
            // in degrees under code 7.
            if (functions.size() < 255)
                functions.push_back(CSSValue::make(ValueFloat, std::bit_cast<uint32_t>(angle), 0, 7));
        } else if (equalsIgnoreCase(name, "drop-shadow")) {
            // The first three numbers are x, y and blur, in that order. Further numbers are
            // consumed but not stored, and the colour may stand before, between or after them.
            float lengths[3] = {0, 0, 0};
            size_t count = 0;
            ShadowLayer layer;
            for (;;) {
                const CSSToken& part = peekToken();
                if (part.kind == TokRightParen || part.kind == TokEnd) break;
                if (isNumberToken(part)) {
                    if (count < 3) lengths[count] = part.number;
                    ++count;
                    consumeToken();
                    continue;
                }
                uint32_t before = consumed;
                CSSValue value;
                // If a part cannot be resolved, the whole declaration is given up: all three
                // properties are unset together, so no half-built filter is left.
                if (readShorthandPart(value) == PartUnresolved) {
                    static constexpr uint8_t kFilterIds[] = {PropFilter, PropFilterFunctions,
                                                             PropFilterDropShadow};
                    return unsetDeclaration(kFilterIds);
                }
                if (value.kind == ValueColor) layer.color = value.payload;
                // A part that consumed nothing would otherwise be met again forever.
                if (consumed == before) consumeToken();
            }
            // Shadow layers hold 16-bit whole numbers, and a negative blur counts as 0.
            layer.x = roundToInt16(lengths[0]);
            layer.y = roundToInt16(lengths[1]);
            layer.blur = roundToInt16(std::max(lengths[2], 0.0f));
            if (shadows.size() < 255) shadows.push_back(layer);
        } else {
            for (size_t code = 0; code < std::size(kAmounts); ++code) {
                if (!equalsIgnoreCase(name, kAmounts[code])) continue;
                // A function without an argument has its full effect: grayscale() equals
                // grayscale(1) and grayscale(100%).
                float amount = 1.0f;
                const CSSToken& argument = peekToken();
                if (argument.kind == TokNumber || argument.kind == TokPercentage) {
                    amount = argument.kind == TokPercentage ? argument.number * 0.01f : argument.number;
                    consumeToken();
                }
                uint16_t filterCode = static_cast<uint16_t>(code == 7 ? 2 : code);
                if (functions.size() < 255)
                    functions.push_back(
                        CSSValue::make(ValueFloat, std::bit_cast<uint32_t>(amount), 0, filterCode));
                // The code is known, so the search ends. A name that matches no entry adds
                // nothing, and its arguments are skipped like the rest.
                break;
            }
        }
        // Closes every function in one place; this is why the drop-shadow loop stops in front of
        // the ")" and does not consume it.
        skipToClosingParen();
    }
    return finish();
}

// Only blur() counts here. Other functions are skipped whole, a later blur() replaces an earlier
// one, and "none" leaves the radius at 0.
bool CSSParser::parseBackdropFilter() {
    float radius = 0;
    while (!endsSpecial(peekToken().kind)) {
        CSSToken token = peekToken();
        consumeToken();
        if (token.kind != TokFunction) continue;
        if (equalsIgnoreCase(token.view(), "blur") && isNumberToken(peekToken())) {
            radius = peekToken().number;
            consumeToken();
        }
        skipToClosingParen();
    }
    declarations.push_back(StyleDeclaration{PropBackdropFilter, 0, CSSValue::real(std::max(radius, 0.0f))});
    return finishDeclaration();
}

bool CSSParser::parseFontWeight() {
    // The words handled here. "lighter" and "bolder" are fixed weights, 300 and 700, and do not
    // depend on the parent's weight.
    static constexpr std::pair<std::string_view, int32_t> kWeights[] = {
        {"thin", 100},     {"light", 300},  {"lighter", 300},  {"medium", 500},
        {"semibold", 600}, {"bolder", 700}, {"extrabold", 800}};
    const CSSToken& token = peekToken();
    if (token.kind == TokIdent) {
        for (const auto& [name, weight] : kWeights) {
            if (!equalsIgnoreCase(token.view(), name)) continue;
            consumeToken();
            declarations.push_back(StyleDeclaration{PropFontWeight, 0, CSSValue::integer(weight)});
            return finishDeclaration();
        }
    }
    // Nothing has been consumed up to here, so numbers and other words reach the generic parser
    // complete.
    return parseGenericProperty(PropFontWeight);
}

bool CSSParser::parseFontStretch() {
    // The stored code is the position plus 1, so the order from narrow to wide matters; 0 means
    // that nothing matched.
    static constexpr std::string_view kStretches[] = {"ultra-condensed", "extra-condensed", "condensed",
                                                      "semi-condensed",  "normal",          "semi-expanded",
                                                      "expanded",        "extra-expanded",  "ultra-expanded"};
    const CSSToken& token = peekToken();
    int code = 0;
    if (token.kind == TokPercentage) {
        // The limits lie halfway between the standard widths 50, 62.5, 75, 87.5, 100, 112.5, 125,
        // 150 and 200, so 80% becomes code 3. A width exactly on a limit goes to the neighbour
        // nearer to normal, hence "<" below 100 and "<=" above.
        float p = token.number;
        code = p < 56.25f     ? 1
               : p < 68.75f   ? 2
               : p < 81.25f   ? 3
               : p < 93.75f   ? 4
               : p <= 106.25f ? 5
               : p <= 118.75f ? 6
               : p <= 137.5f  ? 7
               : p <= 175.0f  ? 8
                              : 9;
        consumeToken();
    } else if (token.kind == TokIdent) {
        for (size_t i = 0; i < std::size(kStretches); ++i)
            if (equalsIgnoreCase(token.view(), kStretches[i])) code = static_cast<int>(i) + 1;
        consumeToken();
    }
    // An unknown word adds no declaration, but the statement is still finished in the normal way.
    if (code) declarations.push_back(StyleDeclaration{PropFontStretch, 0, CSSValue::integer(code)});
    return finishDeclaration();
}

bool CSSParser::parsePositionAxis(uint8_t id) {
    const CSSToken& token = peekToken();
    CSSValue value;
    bool keyword = false;
    if (token.kind == TokIdent) {
        std::string_view word = token.view();
        // Only the words of the axis being parsed are accepted: "left" for the y axis is no
        // keyword here and falls through to the general value path.
        bool x = id == PropBackgroundPositionX;
        // Negative means that no keyword matched, since 0 is a real position.
        float at = -1;
        if (equalsIgnoreCase(word, x ? "left" : "top"))
            at = 0;
        else if (equalsIgnoreCase(word, "center"))
            at = 50;
        else if (equalsIgnoreCase(word, x ? "right" : "bottom"))
            at = 100;
        if (at >= 0) {
            consumeToken();
            value = CSSValue::real(at, UnitPercent);
            keyword = true;
        }
    }
    if (!keyword) {
        value = parseValue();
        if (value.isUnresolved()) {
            // An unresolved value turns into "unset" and the rest of the declaration is passed
            // over, with no error reported.
            skipDeclaration();
            value = CSSValue::keyword(KwUnset);
        } else {
            bool numeric = value.kind == ValueInteger || value.kind == ValueFloat ||
                           value.kind == ValueReference || value.kind == ValueCalc;
            bool accepted =
                numeric || value.kind == ValueInherit ||
                (value.kind == ValueKeyword && (value.payload == KwInitial || value.payload == KwUnset));
            // Anything else, such as a colour, rejects the statement: what was collected is
            // cleared, the error is reported and false is returned without finishDeclaration.
            if (!accepted) {
                declarations.clear();
                reportError("background-position expects a length, percentage or keyword");
                skipStatement();
                return false;
            }
            // A value without a unit counts as pixels: 10 means 10px.
            if (numeric && value.unit == UnitNone) value.unit = UnitPx;
        }
    }
    declarations.push_back(StyleDeclaration{id, 0, value});
    return finishDeclaration();
}

// Declares one of two properties: attr() stores the hash of the attribute name in PropContentAttr,
// all else stores one number in PropContent. There 0 means no content and any other number is a
// code point, with 1 standing for content without a character of its own.
bool CSSParser::parseContent() {
    CSSToken token = peekToken();
    if (token.kind == TokFunction && equalsIgnoreCase(token.view(), "attr")) {
        consumeToken();
        uint32_t hash = 0;
        if (peekToken().kind == TokIdent) {
            hash = jx::hashId(peekToken().view());
            consumeToken();
        }
        skipToCloseParen();
        declarations.push_back(
            StyleDeclaration{PropContentAttr, 0, CSSValue::integer(static_cast<int32_t>(hash))});
    } else if (token.kind == TokString) {
        consumeToken();
        std::string_view text = token.view();
        uint32_t codePoint = 0;
        // Reads a hexadecimal escape of at most six digits and stops at the first other character:
        // \201C gives 0x201C. Text after the escape is not stored.
        if (text.size() >= 2 && text[0] == '\\') {
            for (size_t i = 1; i < text.size() && i <= 6; ++i) {
                char c = text[i];
                int digit = c >= '0' && c <= '9'   ? c - '0'
                            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                   : -1;
                if (digit < 0) break;
                codePoint = codePoint * 16 + uint32_t(digit);
            }
            // Surrogates and values beyond the last code point are no characters, so they become
            // the replacement character U+FFFD.
            if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = 0xFFFD;
        } else if (!text.empty()) {
            const char* cursor = text.data();
            // Only the first character of the string is decoded and kept.
            codePoint = jx::decodeUtf8(cursor, text.data() + text.size());
        }
        // A code point of 0 is stored as 1, because 0 would read as no content.
        declarations.push_back(StyleDeclaration{
            PropContent, 0, CSSValue::integer(static_cast<int32_t>(codePoint ? codePoint : 1))});
    } else {
        CSSValue value = parseValue();
        // No value, "inherit" and these four keywords mean no content. Other values, which have no
        // character to store, are recorded as 1.
        bool empty = value.isNone() || value.kind == ValueInherit ||
                     (value.kind == ValueKeyword && (value.payload == KwNone || value.payload == KwNormal ||
                                                     value.payload == KwInitial || value.payload == KwUnset));
        declarations.push_back(StyleDeclaration{PropContent, 0, CSSValue::integer(empty ? 0 : 1)});
    }
    return finishDeclaration();
}

// Packs the modes into one word, four bits for each layer with the first layer lowest: "multiply,
// screen" gives 0x21.
bool CSSParser::parseBlendModes() {
    // The position is the stored code. Sixteen entries are just what four bits can hold.
    static constexpr std::string_view kModes[] = {"normal",     "multiply",   "screen",      "overlay",
                                                  "darken",     "lighten",    "color-dodge", "color-burn",
                                                  "hard-light", "soft-light", "difference",  "exclusion",
                                                  "hue",        "saturation", "color",       "luminosity"};
    uint32_t word = 0;
    uint32_t layer = 0;
    while (!endsSpecial(peekToken().kind)) {
        CSSToken token = peekToken();
        consumeToken();
        if (token.kind != TokIdent) continue;
        // An unknown word counts as "normal" and still takes up its layer, so that the modes after
        // it stay with theirs.
        uint32_t code = 0;
        for (size_t i = 0; i < std::size(kModes); ++i)
            if (equalsIgnoreCase(token.view(), kModes[i])) code = static_cast<uint32_t>(i);
        // The word has room for eight layers. Later ones are counted but not stored, as shifting
        // by 32 bits or more is undefined.
        if (layer < 8) word |= code << (4 * layer);
        ++layer;
    }
    declarations.push_back(
        StyleDeclaration{PropBackgroundBlendMode, 0, CSSValue::integer(static_cast<int32_t>(word))});
    return finishDeclaration();
}

// A gradient and images exclude each other: each path also resets the property of the other, so
// that a value from an earlier rule does not show through.
bool CSSParser::parseBackgroundImage() {
    if (peekGradient()) {
        bool ok = parseGradient();
        if (ok) {
            declarations.push_back(StyleDeclaration{PropBackgroundImage, 0, CSSValue::keyword(KwNone)});
            declarations.push_back(
                StyleDeclaration{PropBackgroundExtraLayers, 0, CSSValue::integer(kNoIndex)});
        }
        // Noted first, because parseImportant moves past the "!".
        bool important = peekToken().kind == TokBang;
        parseImportant();
        return ok && important;
    }
    // Values that start with neither a gradient nor a url, such as keywords, are handled as a
    // generic property.
    if (peekToken().kind != TokUrl) return parseGenericProperty(PropBackgroundImage);
    CSSValue image;
    llvm::SmallVector<CSSValue, 4> layers;
    while (!endsSpecial(peekToken().kind)) {
        if (peekToken().kind != TokUrl) {
            consumeToken();
            continue;
        }
        CSSValue value = parseValue();
        // A url that yields no image id is left out, and the next usable one takes its place.
        if (value.kind != ValueNameHash) continue;
        // The first image is stored in the property itself. The others go to the extra layer list
        // in their written order, at most 255 of them.
        if (image.isNone()) image = value;
        // A layer entry holds the image id in its low 32 bits.
        else if (layers.size() < 255)
            layers.push_back(std::bit_cast<CSSValue>(uint64_t(value.payload)));
    }
    // Without a single usable image the statement is dropped as a whole, so values from other
    // rules stay in force.
    if (image.isNone()) {
        declarations.clear();
        skipStatement();
        return false;
    }
    declarations.push_back(StyleDeclaration{PropBackgroundImage, 0, image});
    declarations.push_back(StyleDeclaration{PropBackgroundGradient, 0, CSSValue::keyword(KwNone)});
    // Written for a single image too: the empty list replaces extra layers set by another rule.
    declarations.push_back(StyleDeclaration{PropBackgroundExtraLayers, 0,
                                            CSSValue::integer(store->addBackgroundLayerList(layers))});
    return finishDeclaration();
}

namespace {

// One feature word: the tag with its first character in the most significant of the low four bytes (a
// missing or zero character a blank), the value in the high 32 bits.
CSSValue fontFeature(std::string_view tag, uint32_t value) {
    // Shifting the earlier characters up puts the first one on top: "smcp" becomes 0x736D6370.
    uint32_t packed = 0;
    for (size_t i = 0; i < 4; ++i) {
        char c = i < tag.size() && tag[i] != 0 ? tag[i] : ' ';
        packed = packed << 8 | static_cast<uint8_t>(c);
    }
    return std::bit_cast<CSSValue>(uint64_t(value) << 32 | packed);
}

// Maps one font-variant keyword to the one or two OpenType features it switches. An empty second
// tag means that there is only one, and a value of 0 switches the features off.
struct VariantFeatures {
    std::string_view keyword;
    std::string_view tags[2];
    uint32_t value;
};

// Keywords not listed, such as "normal", add no feature. To support another one, a row here is
// enough.
constexpr VariantFeatures kVariantFeatures[] = {
    {"small-caps", {"smcp", ""}, 1},
    {"all-small-caps", {"smcp", "c2sc"}, 1},
    {"petite-caps", {"pcap", ""}, 1},
    {"all-petite-caps", {"pcap", "c2pc"}, 1},
    {"unicase", {"unic", ""}, 1},
    {"titling-caps", {"titl", ""}, 1},
    {"common-ligatures", {"liga", "clig"}, 1},
    {"no-common-ligatures", {"liga", "clig"}, 0},
    {"discretionary-ligatures", {"dlig", ""}, 1},
    {"no-discretionary-ligatures", {"dlig", ""}, 0},
    {"historical-ligatures", {"hlig", ""}, 1},
    {"no-historical-ligatures", {"hlig", ""}, 0},
    {"contextual", {"calt", ""}, 1},
    {"no-contextual", {"calt", ""}, 0},
    {"lining-nums", {"lnum", ""}, 1},
    {"oldstyle-nums", {"onum", ""}, 1},
    {"proportional-nums", {"pnum", ""}, 1},
    {"tabular-nums", {"tnum", ""}, 1},
    {"diagonal-fractions", {"frac", ""}, 1},
    {"stacked-fractions", {"afrc", ""}, 1},
    {"ordinal", {"ordn", ""}, 1},
    {"slashed-zero", {"zero", ""}, 1},
    {"sub", {"subs", ""}, 1},
    {"super", {"sups", ""}, 1},
    {"jis78", {"jp78", ""}, 1},
    {"jis83", {"jp83", ""}, 1},
    {"jis90", {"jp90", ""}, 1},
    {"jis04", {"jp04", ""}, 1},
    {"simplified", {"smpl", ""}, 1},
    {"traditional", {"trad", ""}, 1},
    {"full-width", {"fwid", ""}, 1},
    {"proportional-width", {"pwid", ""}, 1},
    {"ruby", {"ruby", ""}, 1},
};

} // namespace

// Serves two syntaxes that end in the same property: with settings set it reads quoted tags with
// an optional value, otherwise keywords from the table above. Features are appended in their
// written order, without removing duplicates.
bool CSSParser::parseFontFeatures(bool settings) {
    llvm::SmallVector<CSSValue, 8> features;
    auto append = [&](std::string_view tag, uint32_t value) {
        if (features.size() < 255) features.push_back(fontFeature(tag, value));
    };
    while (!endsSpecial(peekToken().kind)) {
        CSSToken token = peekToken();
        consumeToken();
        if (!settings) {
            if (token.kind != TokIdent) continue;
            for (const VariantFeatures& v : kVariantFeatures) {
                if (!equalsIgnoreCase(token.view(), v.keyword)) continue;
                for (std::string_view tag : v.tags)
                    if (!tag.empty()) append(tag, v.value);
            }
            continue;
        }
        // A tag needs at least four characters; of a longer string only the first four are used.
        if (token.kind != TokString || token.length < 4) continue;
        const CSSToken& next = peekToken();
        // A tag on its own switches the feature on, the same as 1 or "on".
        uint32_t value = 1;
        if (next.kind == TokNumber) {
            double n = std::trunc(double(next.number));
            // The range is checked before the cast, since converting a double that does not fit is
            // undefined: negative numbers become 0 and those from 2^32 up the largest value. The
            // fraction was cut off before, so 1.9 counts as 1.
            value = n < 0 ? 0u : n >= 4294967296.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
            consumeToken();
        } else if (next.kind == TokIdent &&
                   (equalsIgnoreCase(next.view(), "on") || equalsIgnoreCase(next.view(), "off"))) {
            // Read before consumeToken, as next refers to the peeked token.
            value = equalsIgnoreCase(next.view(), "on") ? 1 : 0;
            consumeToken();
        }
        append(token.view().substr(0, 4), value);
    }
    // Declared even when nothing was collected; the empty list then replaces features set by
    // another rule.
    declarations.push_back(
        StyleDeclaration{PropFontFeatures, 0, CSSValue::integer(store->addFontFeatureList(features))});
    return finishDeclaration();
}

// Reduces the list to one flag: 1 if at least one of the four names occurs anywhere in it,
// otherwise 0. Other names are ignored without an error, so "auto" gives 0.
bool CSSParser::parseWillChange() {
    bool hinted = false;
    while (!endsSpecial(peekToken().kind)) {
        const CSSToken& token = peekToken();
        if (token.kind == TokIdent) {
            for (std::string_view name : {"opacity", "transform", "filter", "backdrop-filter"})
                hinted |= equalsIgnoreCase(token.view(), name);
        }
        consumeToken();
    }
    declarations.push_back(StyleDeclaration{PropWillChange, 0, CSSValue::real(hinted ? 1.0f : 0.0f)});
    return finishDeclaration();
}

} // namespace qz::css
