// CSSParser's single values: the per-token value parser, the dispatch of function values, hex colours,
// the end of a declaration and the skipping helpers the value parsers share.
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSParser.h"
#include "qz/css/CSSUnits.h"
#include "qz/css/StyleContext.h"

#include "jx/Color.h"
#include "jx/Hash.h"

#include <cmath>

namespace qz::css {

namespace {

// A token flagged nonInteger stays a float. Any other becomes an integer that saturates at the
// 32-bit limits instead of wrapping.
CSSValue numberValue(const CSSToken& token, uint8_t unit) {
    if (token.nonInteger) return CSSValue::real(token.number, unit);
    return CSSValue::integer(saturateToInt(token.number), unit);
}

// The action decides what is settled while parsing. Keep stores the unit for later resolution,
// because em or pt depend on the environment; the other actions multiply by factor at once, so 2in
// becomes 192 px.
struct DimensionUnit {
    std::string_view name;
    enum Action : uint8_t { Keep, ConvertPx, Angle, Time } action;
    uint8_t unit;
    float factor;
};

constexpr DimensionUnit kDimensionUnits[] = {
    {"q", DimensionUnit::ConvertPx, UnitPx, 0.9448819f},
    {"px", DimensionUnit::Keep, UnitPx, 1},
    {"em", DimensionUnit::Keep, UnitEm, 1},
    {"mm", DimensionUnit::Keep, UnitMm, 1},
    {"pt", DimensionUnit::Keep, UnitPt, 1},
    {"ex", DimensionUnit::Keep, UnitEx, 1},
    {"ch", DimensionUnit::Keep, UnitCh, 1},
    {"in", DimensionUnit::ConvertPx, UnitPx, 96.0f},
    {"cm", DimensionUnit::ConvertPx, UnitPx, 37.795277f},
    {"pc", DimensionUnit::ConvertPx, UnitPx, 16.0f},
    {"ms", DimensionUnit::Time, UnitNone, 1},
    {"rem", DimensionUnit::Keep, UnitRem, 1},
    {"deg", DimensionUnit::Angle, UnitNone, 1},
    {"rad", DimensionUnit::Angle, UnitNone, 57.295776f},
    {"grad", DimensionUnit::Angle, UnitNone, 0.9f},
    {"turn", DimensionUnit::Angle, UnitNone, 360.0f},
    {"s", DimensionUnit::Time, UnitNone, 1000},
};

} // namespace

// Reads one value and moves past it. A token that cannot start a value yields none and is not
// consumed, so a caller that loops must advance by itself.
CSSValue CSSParser::parseValue() {
    // The token is copied because its text and number are still read after consumeToken has moved
    // the parser on.
    CSSToken token = peekToken();
    switch (token.kind) {
    case TokIdent: {
        consumeToken();
        std::string_view name = token.view();
        // Keywords are tried first, then colour names, and what remains becomes a name hash. A
        // word in both tables is therefore a keyword.
        if (const CSSKeyword* keyword = findKeyword(name)) {
            switch (keyword->keywordClass) {
            case KeywordInherit:
                return CSSValue::make(ValueInherit, 0);
            case KeywordTransparent:
                return CSSValue::color(0);
            case KeywordBorderWidth:
                // Border width words count only while borderWidthFlag is set, and then the
                // keyword's id itself serves as the pixel width. Elsewhere they give none.
                return borderWidthFlag ? CSSValue::integer(keyword->id, UnitPx) : CSSValue{};
            default:
                return CSSValue::keyword(keyword->id);
            }
        }
        // The bound keeps the lower-cased copy inside its buffer. Names of 24 characters or more
        // skip the colour lookup and go straight to the hash, which takes the original spelling.
        if (name.size() < 24) {
            char lower[24];
            for (size_t i = 0; i < name.size(); ++i)
                lower[i] = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] + 32) : name[i];
            uint32_t color = 0;
            if (findNamedColor(std::string_view(lower, name.size()), color)) return CSSValue::color(color);
        }
        return CSSValue::make(ValueNameHash, jx::hashId(name));
    }
    case TokHash:
        consumeToken();
        return parseHexColor(token);
    case TokNumber:
        consumeToken();
        return numberValue(token, UnitNone);
    case TokPercentage:
        consumeToken();
        // Percentages are floats even when whole, unlike plain numbers.
        return CSSValue::real(token.number, UnitPercent);
    case TokDimension: {
        consumeToken();
        std::string_view unit = token.unit();
        for (const DimensionUnit& d : kDimensionUnits) {
            if (!equalsIgnoreCase(unit, d.name)) continue;
            switch (d.action) {
            case DimensionUnit::Keep:
                return numberValue(token, d.unit);
            case DimensionUnit::ConvertPx:
                return CSSValue::real(token.number * d.factor, UnitPx);
            case DimensionUnit::Angle:
                // The unit is dropped, since the result is in degrees: 0.5turn gives 180.
                return CSSValue::real(token.number * d.factor);
            case DimensionUnit::Time:
                // Times become whole milliseconds, truncated toward zero: 0.25s gives 250 and
                // 1.5ms gives 1.
                return CSSValue::integer(saturateToInt(double(token.number) * d.factor));
            }
        }
        reportError("Unknown dimension unit");
        return {};
    }
    case TokString:
        consumeToken();
        return CSSValue::make(ValueNameHash, jx::hashId(token.view()));
    case TokAtKeyword:
        consumeToken();
        // An at-keyword is a reference by name hash. Its aux stays 0, which means no fallback, so
        // a fallback can only come with the function form.
        return CSSValue::make(ValueReference, jx::hashId(token.view()));
    case TokFunction: {
        consumeToken();
        // Every value nested inside another (fallbacks, colour arguments) comes back through here, so one
        // counter bounds the recursion of all of them.
        if (valueDepth >= kMaxValueNesting) {
            // The function token is already consumed, so its arguments must be skipped too, or
            // they would be read as the values that follow.
            reportError("value nesting too deep");
            skipToClosingParen();
            return {};
        }
        // The count goes up and down around a single call, so the returns inside
        // parseFunctionValue cannot leave it unbalanced.
        ++valueDepth;
        CSSValue value = parseFunctionValue(token);
        --valueDepth;
        return value;
    }
    case TokUrl:
        consumeToken();
        if (token.bad) return {};
        // Without a context the image is not registered, but the value still carries the hash of
        // the url.
        if (context) context->registerImage(token.view(), token.view(), 0, false);
        return CSSValue::make(ValueNameHash, jx::hashId(token.view()));
    default:
        return {};
    }
}

// Expects the function token, and with it the opening parenthesis, to be consumed already. Names
// match in any case.
CSSValue CSSParser::parseFunctionValue(const CSSToken& function) {
    std::string_view name = function.view();
    if (equalsIgnoreCase(name, "calc") || equalsIgnoreCase(name, "min") || equalsIgnoreCase(name, "max") ||
        equalsIgnoreCase(name, "clamp"))
        return parseCalcFamily(name);
    if (equalsIgnoreCase(name, "var")) return parseReference();
    if (equalsIgnoreCase(name, "rotate")) {
        const CSSToken& argument = peekToken();
        float degrees = 0.0f;
        if (argument.kind == TokNumber || argument.kind == TokDimension) {
            // The argument is read before consumeToken because it is a reference to the peeked
            // token. rotate(0.25turn) gives 90; a missing argument or one of another kind leaves 0
            // degrees.
            degrees = angleToDegrees(argument);
            consumeToken();
        }
        skipRestOfFunction();
        return CSSValue::real(degrees);
    }
    if (equalsIgnoreCase(name, "rgb") || equalsIgnoreCase(name, "rgba")) return parseRgbFunction();
    if (equalsIgnoreCase(name, "hsl") || equalsIgnoreCase(name, "hsla")) return parseHslFunction();
    if (equalsIgnoreCase(name, "hwb")) return parseHwbFunction();
    if (equalsIgnoreCase(name, "oklab")) return parseOklabFunction();
    if (equalsIgnoreCase(name, "oklch")) return parseOklchFunction();
    if (equalsIgnoreCase(name, "color")) return parseColorFunction();
    if (equalsIgnoreCase(name, "color-mix")) return parseColorMix();
    // The next three names share one parser and differ only in the number passed to it.
    if (equalsIgnoreCase(name, "shade")) return parseShadeFunction(-1.0f);
    if (equalsIgnoreCase(name, "lighter")) return parseShadeFunction(1.3f);
    if (equalsIgnoreCase(name, "darker")) return parseShadeFunction(0.7f);
    if (equalsIgnoreCase(name, "alpha")) return parseAlphaFunction();
    if (equalsIgnoreCase(name, "mix")) return parseMixFunction();
    // An unknown function yields none without an error report, and its arguments are skipped so
    // that parsing resumes behind it.
    skipToClosingParen();
    return {};
}

CSSValue CSSParser::parseHexColor(const CSSToken& hash) {
    jx::Color color;
    if (hash.length == 3 || hash.length == 4 || hash.length == 6 || hash.length == 8) {
        // The token's text comes without the '#', which is put back for jx::tryParseHexColor. Nine
        // characters hold it and the longest form of eight digits; the view carries its length, so
        // no terminator is needed.
        char text[9] = {'#'};
        for (size_t i = 0; i < hash.length; ++i)
            text[i + 1] = hash.text[i];
        if (jx::tryParseHexColor(std::string_view(text, hash.length + 1), color))
            return CSSValue::color(color.toWord());
    }
    reportError("invalid hex color");
    return {};
}

// Ends a declaration: takes an optional "!important", then an optional semicolon, which is
// consumed even after a wrong word error if it comes next.
void CSSParser::parseImportant() {
    if (peekToken().kind == TokBang) {
        consumeToken();
        const CSSToken& word = peekToken();
        if (word.kind == TokIdent && equalsIgnoreCase(word.view(), "important")) {
            consumeToken();
            // One source declaration can leave several entries, and all must carry the flag.
            // Entries of an earlier declaration still in the list would be marked as well.
            for (StyleDeclaration& declaration : declarations)
                declaration.important = 1;
        } else {
            reportError("Expected 'important' after '!'");
        }
    }
    if (peekToken().kind == TokSemicolon) consumeToken();
}

// Consumes the word only on a match, so after false the caller can parse the same token as
// something else.
bool CSSParser::peekInherit() {
    const CSSToken& token = peekToken();
    if (token.kind != TokIdent || !equalsIgnoreCase(token.view(), "inherit")) return false;
    consumeToken();
    return true;
}

void CSSParser::skipDeclaration() {
    for (;;) {
        uint8_t kind = peekToken().kind;
        // The stopping token stays unread: parseImportant still has to see the '!' or the
        // semicolon, and the block's end must remain visible to the caller.
        if (kind == TokSemicolon || kind == TokBang || kind == TokRightBrace || kind == TokEnd) return;
        consumeToken();
    }
}

void CSSParser::skipToClosingParen() {
    // Depth starts at 1 for the parenthesis consumed with the function token. With "a(b) c) d"
    // left, it goes to 2 at "a(", back to 1, then to 0 at the second ")", leaving d unread.
    uint32_t depth = 1;
    for (;;) {
        uint8_t kind = peekToken().kind;
        // Unclosed input ends here, with the end token left in place for the caller.
        if (kind == TokEnd) return;
        consumeToken();
        // A function token includes its own opening parenthesis, so it counts like a bare one.
        if (kind == TokLeftParen || kind == TokFunction)
            ++depth;
        else if (kind == TokRightParen && --depth == 0)
            return;
    }
}

// Valid only directly inside the function: arguments read so far must have consumed their own
// closing parentheses, or the skip would stop at the wrong one.
void CSSParser::skipRestOfFunction() {
    skipToClosingParen();
}

} // namespace qz::css
