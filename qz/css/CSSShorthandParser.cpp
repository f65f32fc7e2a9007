// CSSParser's shorthands: gap, border and its sides, outline, the column and row rules, scroll-fade,
// text-decoration, background, font and transform-origin, expanded into longhand entries at parse time;
// and the font-family property, which shares the family-list reading with font.
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSParser.h"
#include "qz/css/CSSProperties.h"
#include "qz/css/FontFamilyResolver.h"

#include "jx/Hash.h"

#include <string>

namespace qz::css {

namespace {

constexpr CSSValue kZeroPx = CSSValue::integer(0, UnitPx);
constexpr CSSValue kThreePx = CSSValue::integer(3, UnitPx);
constexpr CSSValue kCurrentColor = CSSValue::keyword(KwCurrentColor);
constexpr CSSValue kNoneKeyword = CSSValue::keyword(KwNone);
constexpr CSSValue kNormal = CSSValue::keyword(KwNormal);
// Inheriting is a value kind of its own here, not a keyword payload, so tests on ValueKeyword do
// not see it.
constexpr CSSValue kInherit = CSSValue::make(ValueInherit, 0);

CSSValue percent(float value) {
    return CSSValue::real(value, UnitPercent);
}

// '!' counts as an end because it opens the `!important` part, which finishDeclaration() reads.
bool endsValue(uint8_t kind) {
    return kind == TokSemicolon || kind == TokRightBrace || kind == TokBang || kind == TokEnd;
}

// These two styles force the width to zero, whatever width was written beside them.
bool isHiddenStyle(CSSValue style) {
    return style.kind == ValueKeyword && (style.payload == KwNone || style.payload == KwHidden);
}

// Lengths and percentages are included, as the unit is not looked at; ValueCalc is not.
bool isNumber(CSSValue value) {
    return value.kind == ValueInteger || value.kind == ValueFloat;
}

// The weights of the weight keywords the value table does not know; 0 for other names.
uint32_t fontWeightKeyword(std::string_view name) {
    struct Weight {
        std::string_view name;
        uint32_t weight;
    };
    static constexpr Weight kWeights[] = {{"thin", 100},     {"light", 300},    {"lighter", 300},
                                          {"medium", 500},   {"semibold", 600}, {"bolder", 700},
                                          {"extrabold", 800}};
    // Zero is no weight in the table, so parseFontShorthand() can use the result directly as its
    // condition.
    for (const Weight& w : kWeights)
        if (equalsIgnoreCase(name, w.name)) return w.weight;
    return 0;
}

} // namespace

CSSParser::PartRead CSSParser::readShorthandPart(CSSValue& value) {
    // An empty value can mean that nothing was there or that something was read and rejected. Only
    // the token count tells the two apart: unchanged gives PartNothing, advanced gives
    // PartDropped.
    uint32_t before = consumed;
    value = parseValue();
    bool reference = value.kind == ValueReference;
    // The shorthands sort their parts by value kind, so a reference has to be resolved before a
    // longhand can be chosen for it.
    if (reference) value = resolveReference(value);
    // A reference that resolves to nothing leaves the shorthand's longhands unset, like the marker.
    if (value.isUnresolved() || (reference && value.isNone())) return PartUnresolved;
    if (!value.isNone()) return PartValue;
    return consumed == before ? PartNothing : PartDropped;
}

bool CSSParser::finishDeclaration() {
    // Looked up before parseImportant() runs, because the '!' may be gone afterwards. The result
    // is the importance of the declaration, not success.
    bool important = peekToken().kind == TokBang;
    parseImportant();
    return important;
}

// Used when a part cannot be resolved. The longhands are still declared, as unset, so the
// declaration keeps its place instead of vanishing as it does in dropShorthand(). Entries pushed
// before the failure are cleared first.
bool CSSParser::unsetDeclaration(std::span<const uint8_t> ids) {
    skipDeclaration();
    declarations.clear();
    for (uint8_t id : ids)
        declarations.push_back(StyleDeclaration{id, 0, CSSValue::keyword(KwUnset)});
    return finishDeclaration();
}

// The false result only means "not important"; the emptied `declarations` is what shows that
// nothing was set.
bool CSSParser::dropShorthand() {
    declarations.clear();
    skipStatement();
    return false;
}

bool CSSParser::inheritShorthand(std::span<const uint8_t> ids) {
    for (uint8_t id : ids)
        declarations.push_back(StyleDeclaration{id, 0, kInherit});
    return finishDeclaration();
}

// Position decides the longhand here, not the value's kind, so a reference can be stored as it is
// and need not go through readShorthandPart().
bool CSSParser::parseGapShorthand() {
    static constexpr uint8_t kIds[] = {PropRowGap, PropColumnGap};
    if (peekInherit()) return inheritShorthand(kIds);
    CSSValue values[2];
    size_t count = 0;
    bool invalid = false;
    while (count < 2 && !endsValue(peekToken().kind)) {
        CSSValue value = parseValue();
        if (value.isUnresolved()) return unsetDeclaration(kIds);
        if (value.isNone()) {
            invalid = true;
            break;
        }
        values[count++] = value;
    }
    if (count == 0 || invalid) {
        declarations.clear();
        reportError("Expected 1-2 values for gap");
        skipStatement();
        return false;
    }
    declarations.push_back(StyleDeclaration{PropRowGap, 0, values[0]});
    // With one value, count - 1 is 0 and both gaps get it; `4px 8px` gives row 4px and column 8px.
    declarations.push_back(StyleDeclaration{PropColumnGap, 0, values[count - 1]});
    return finishDeclaration();
}

template <class Take>
bool CSSParser::readShorthandParts(std::span<const uint8_t> ids, int rounds, bool& result, Take&& take) {
    // PartNothing uses up a round too, so a token that no value can start with cannot keep the
    // loop running.
    for (int round = 0; round < rounds && !endsValue(peekToken().kind); ++round) {
        CSSValue value;
        const PartRead read = readShorthandPart(value);
        if (read == PartUnresolved) {
            result = unsetDeclaration(ids);
            return true;
        }
        if (read == PartDropped) {
            result = dropShorthand();
            return true;
        }
        if (read == PartValue) take(value);
    }
    return false;
}

bool CSSParser::readBorderShorthand(std::span<const uint8_t> ids, BorderParts& parts, bool& result) {
    borderWidthFlag = true;
    if (peekInherit()) {
        result = inheritShorthand(ids);
        return true;
    }
    // A colour left out becomes currentColor, so the shorthand resets an earlier colour even when
    // it names none.
    parts.color = kCurrentColor;
    // Parts are told apart by kind, so `solid 1px red` and `red 1px solid` give the same result. A
    // second part of the same kind replaces the first, and what is neither colour nor keyword is
    // taken as the width.
    return readShorthandParts(ids, 3, result, [&](const CSSValue& value) {
        if (value.kind == ValueColor) {
            parts.color = value;
            parts.hasColor = true;
        } else if (value.kind == ValueKeyword) {
            parts.style = value;
            parts.hasStyle = true;
        } else {
            parts.width = value;
            parts.hasWidth = true;
        }
    });
}

// The order of the tests matters: `2px none` gives 0 although a width is present, `2px` alone
// gives 2px, `solid` alone gives 3px, and a colour alone gives 0.
CSSValue CSSParser::BorderParts::sideWidth() const {
    if (hasStyle && isHiddenStyle(style)) return kZeroPx;
    if (hasWidth) return width;
    return hasStyle ? kThreePx : kZeroPx;
}

bool CSSParser::parseBorderShorthand() {
    static constexpr uint8_t kIds[] = {PropBorderTopWidth,   PropBorderRightWidth,  PropBorderBottomWidth,
                                       PropBorderLeftWidth,  PropBorderStyle,       PropBorderTopColor,
                                       PropBorderRightColor, PropBorderBottomColor, PropBorderLeftColor};
    BorderParts p;
    bool result = false;
    if (readBorderShorthand(kIds, p, result)) return result;
    const CSSValue width = p.sideWidth();
    // Counting from top to left relies on the four width ids being consecutive, and the colour
    // loop below relies on the same for the colour ids. Reordering the property list would make
    // these loops write other properties.
    for (uint8_t id = PropBorderTopWidth; id <= PropBorderLeftWidth; ++id)
        declarations.push_back(StyleDeclaration{id, 0, width});
    if (p.hasStyle) declarations.push_back(StyleDeclaration{PropBorderStyle, 0, p.style});
    for (uint8_t id = PropBorderTopColor; id <= PropBorderLeftColor; ++id)
        declarations.push_back(StyleDeclaration{id, 0, p.color});
    return finishDeclaration();
}

bool CSSParser::parseBorderSideShorthand(uint8_t widthId) {
    const uint8_t ids[] = {widthId,
                           static_cast<uint8_t>(widthId + (PropBorderTopColor - PropBorderTopWidth))};
    BorderParts p;
    bool result = false;
    if (readBorderShorthand(ids, p, result)) return result;
    declarations.push_back(StyleDeclaration{widthId, 0, p.sideWidth()});
    // PropBorderStyle is one entry shared by the four sides. `border-top: none` therefore sets
    // only the top width to zero, because pushing the hidden style would take the other three
    // borders away too. For the same reason the style is missing from `ids`, so inherit and unset
    // leave it alone.
    if (p.hasStyle && !isHiddenStyle(p.style))
        declarations.push_back(StyleDeclaration{PropBorderStyle, 0, p.style});
    declarations.push_back(StyleDeclaration{ids[1], 0, p.color});
    return finishDeclaration();
}

bool CSSParser::parseOutlineShorthand() {
    static constexpr uint8_t kIds[] = {PropOutlineWidth, PropOutlineStyle, PropOutlineColor};
    BorderParts p;
    bool result = false;
    if (readBorderShorthand(kIds, p, result)) return result;
    declarations.push_back(StyleDeclaration{PropOutlineWidth, 0, p.sideWidth()});
    // The outline has a style of its own, so unlike a single border side it can store a hidden
    // style directly.
    if (p.hasStyle) declarations.push_back(StyleDeclaration{PropOutlineStyle, 0, p.style});
    declarations.push_back(StyleDeclaration{PropOutlineColor, 0, p.color});
    return finishDeclaration();
}

bool CSSParser::parseRuleShorthand(bool column, bool row) {
    static constexpr uint8_t kColumn[] = {PropColumnRuleWidth, PropColumnRuleStyle, PropColumnRuleColor};
    static constexpr uint8_t kRow[] = {PropRowRuleWidth, PropRowRuleStyle, PropRowRuleColor};
    static constexpr uint8_t kBoth[] = {PropColumnRuleWidth, PropColumnRuleStyle, PropColumnRuleColor,
                                        PropRowRuleWidth,    PropRowRuleStyle,    PropRowRuleColor};
    // The lists are made of width, style, colour triples in that order, and the loop at the end
    // depends on it. The spans point at static arrays, so they stay valid through the parse.
    std::span<const uint8_t> ids = column && row ? std::span<const uint8_t>(kBoth)
                                   : column      ? std::span<const uint8_t>(kColumn)
                                                 : std::span<const uint8_t>(kRow);
    BorderParts p;
    bool result = false;
    if (readBorderShorthand(ids, p, result)) return result;
    CSSValue width = p.width, style = p.style;
    // Width and style are both declared below, so whichever is missing has to be filled in.
    // `solid` becomes 3px solid, `2px` becomes 2px none, a colour alone becomes 0 and none, and a
    // hidden style zeroes a width that was given. With a visible style and a width, both stay as
    // written.
    if (p.hasStyle && isHiddenStyle(p.style))
        width = kZeroPx;
    else if (p.hasWidth && !p.hasStyle)
        style = kNoneKeyword;
    else if (!p.hasWidth && p.hasStyle)
        width = kThreePx;
    else if (!p.hasWidth)
        width = kZeroPx, style = kNoneKeyword;
    for (size_t i = 0; i < ids.size(); i += 3) {
        declarations.push_back(StyleDeclaration{ids[i], 0, width});
        declarations.push_back(StyleDeclaration{ids[i + 1], 0, style});
        declarations.push_back(StyleDeclaration{ids[i + 2], 0, p.color});
    }
    return finishDeclaration();
}

bool CSSParser::parseScrollFadeShorthand() {
    static constexpr uint8_t kIds[] = {PropScrollFadeSize, PropScrollFadeColor};
    if (peekInherit()) return inheritShorthand(kIds);
    CSSValue size, color;
    bool hasSize = false, hasColor = false;
    bool result = false;
    if (readShorthandParts(kIds, 2, result, [&](const CSSValue& value) {
            if (value.kind == ValueColor) {
                color = value;
                hasColor = true;
            } else {
                // `none` stands for a size of zero, so the size longhand receives a number instead
                // of the keyword.
                size = value.kind == ValueKeyword && value.payload == KwNone ? CSSValue::real(0.0f) : value;
                hasSize = true;
            }
        }))
        return result;
    // Only the parts that were written are declared; a missing size or colour is left as it was,
    // unlike in the border shorthands, which fill in defaults.
    if (hasSize) declarations.push_back(StyleDeclaration{PropScrollFadeSize, 0, size});
    if (hasColor) declarations.push_back(StyleDeclaration{PropScrollFadeColor, 0, color});
    return finishDeclaration();
}

bool CSSParser::parseTextDecorationShorthand() {
    static constexpr uint8_t kIds[] = {PropTextDecorationLine, PropTextDecorationStyle,
                                       PropTextDecorationColor, PropTextDecorationThickness};
    if (peekInherit()) return inheritShorthand(kIds);
    // These defaults are declared even when the value does not name them, so the shorthand resets
    // line, style and colour together.
    CSSValue line = kNoneKeyword, style = CSSValue::keyword(KwSolid), color = kCurrentColor;
    bool result = false;
    if (readShorthandParts(kIds, 3, result, [&](const CSSValue& value) {
            if (value.kind == ValueColor) {
                color = value;
            } else if (value.kind == ValueKeyword) {
                const uint32_t k = value.payload;
                // Both parts are keywords, so the payload has to decide: the five style names go
                // to the style and any other keyword to the line.
                const bool isStyle =
                    k == KwSolid || k == KwDashed || k == KwDotted || k == KwDouble || k == KwZigzag;
                (isStyle ? style : line) = value;
            }
        }))
        return result;
    declarations.push_back(StyleDeclaration{PropTextDecorationLine, 0, line});
    declarations.push_back(StyleDeclaration{PropTextDecorationStyle, 0, style});
    declarations.push_back(StyleDeclaration{PropTextDecorationColor, 0, color});
    declarations.push_back(StyleDeclaration{PropTextDecorationThickness, 0, CSSValue::real(0.0f)});
    return finishDeclaration();
}

bool CSSParser::parseBackgroundShorthand() {
    static constexpr uint8_t kIds[] = {
        PropBackgroundColor,     PropBackgroundImage,    PropBackgroundRepeat,     PropBackgroundPositionX,
        PropBackgroundPositionY, PropBackgroundSize,     PropBackgroundSizeY,      PropBackgroundClip,
        PropBackgroundOrigin,    PropBackgroundGradient, PropBackgroundExtraLayers};
    if (peekInherit()) return inheritShorthand(kIds);
    CSSValue color = CSSValue::color(0), image = kNoneKeyword, repeat = CSSValue::keyword(KwRepeat), x, y;
    bool hasX = false, hasY = false;
    bool gradient = false;
    for (int round = 0; round < 6 && !endsValue(peekToken().kind); ++round) {
        // Gradients are tried first, before the token could be read as an ordinary value.
        if (peekGradient()) {
            if (!parseGradient()) break;
            gradient = true;
            continue;
        }
        const CSSToken& token = peekToken();
        if (token.kind == TokIdent) {
            std::string_view word = token.view();
            // Position words are taken before readShorthandPart() sees the token, because each
            // stands for a percentage on a known axis.
            bool position = true;
            if (equalsIgnoreCase(word, "left"))
                x = percent(0), hasX = true;
            else if (equalsIgnoreCase(word, "right"))
                x = percent(100), hasX = true;
            else if (equalsIgnoreCase(word, "top"))
                y = percent(0), hasY = true;
            else if (equalsIgnoreCase(word, "bottom"))
                y = percent(100), hasY = true;
            else if (equalsIgnoreCase(word, "center"))
                (hasX ? (hasY = true, y) : (hasX = true, x)) = percent(50);
            else
                position = false;
            if (position) {
                consumeToken();
                continue;
            }
        }
        CSSValue value;
        PartRead read = readShorthandPart(value);
        if (read == PartUnresolved) return unsetDeclaration(kIds);
        if (read == PartDropped) return dropShorthand();
        if (read == PartNothing) continue;
        if (value.kind == ValueColor) {
            color = value;
        } else if (value.kind == ValueNameHash) {
            image = value;
        } else if (value.kind == ValueKeyword) {
            uint32_t k = value.payload;
            if (k == KwNone)
                image = value;
            else if (k == KwStretch || k == KwRepeat || k == KwRepeatX || k == KwRepeatY || k == KwNoRepeat)
                repeat = value;
        } else if (isNumber(value)) {
            // A plain number is read as pixels, so `0 0` stores two pixel lengths. The first free
            // axis is x: after `left`, a number goes to y, while after `top` it still goes to x.
            if (value.unit == UnitNone) value.unit = UnitPx;
            if (!hasX)
                x = value, hasX = true;
            else
                y = value, hasY = true;
        }
    }
    CSSValue origin = CSSValue::real(0.0f, UnitPx);
    declarations.push_back(StyleDeclaration{PropBackgroundColor, 0, color});
    declarations.push_back(StyleDeclaration{PropBackgroundImage, 0, image});
    declarations.push_back(StyleDeclaration{PropBackgroundRepeat, 0, repeat});
    // An axis left out is centred when the other one was given, so `bottom` means 50% 100%. With
    // neither given, both start at 0px.
    declarations.push_back(StyleDeclaration{PropBackgroundPositionX, 0,
                                            hasX   ? x
                                            : hasY ? percent(50)
                                                   : origin});
    declarations.push_back(StyleDeclaration{PropBackgroundPositionY, 0,
                                            hasY   ? y
                                            : hasX ? percent(50)
                                                   : origin});
    // Declared only when no gradient was read, since this entry would otherwise replace the
    // gradient with none.
    if (!gradient) declarations.push_back(StyleDeclaration{PropBackgroundGradient, 0, kNoneKeyword});
    declarations.push_back(StyleDeclaration{PropBackgroundExtraLayers, 0, CSSValue::integer(0xFFFF)});
    // Size, clip and origin are declared with fixed defaults, so values from earlier declarations
    // do not survive the shorthand.
    declarations.push_back(StyleDeclaration{PropBackgroundSize, 0, CSSValue::keyword(KwAuto)});
    declarations.push_back(StyleDeclaration{PropBackgroundSizeY, 0, CSSValue::keyword(KwAuto)});
    declarations.push_back(StyleDeclaration{PropBackgroundClip, 0, CSSValue::keyword(KwBorderBox)});
    declarations.push_back(StyleDeclaration{PropBackgroundOrigin, 0, CSSValue::keyword(KwPaddingBox)});
    return finishDeclaration();
}

// Returns the first family that resolves, or -2 when none does. `sawFamily` is separate: it
// becomes true for any name, string or var(), resolved or not, so that parseFontShorthand() can
// tell an unknown family from a missing one.
int CSSParser::parseFamilyList(bool& sawFamily) {
    int family = -2;
    std::string item;
    auto resolveItem = [&] {
        // Once a family is found, later items are still read and cleared but no longer looked up,
        // which keeps the first match. Both -2 and -1 count as no match and let the next item try.
        if (!item.empty() && family == -2) {
            int id = resolveFamilyList(item);
            if (id != -2 && id != -1) family = id;
        }
        item.clear();
    };
    for (;;) {
        CSSToken token = peekToken();
        if (endsValue(token.kind)) break;
        if (token.kind == TokComma) {
            consumeToken();
            resolveItem();
            continue;
        }
        if (token.kind == TokFunction && equalsIgnoreCase(token.view(), "var")) {
            consumeToken();
            sawFamily = true;
            CSSValue value = resolveReference(parseReference());
            // A reference counts only when it resolves to a name hash; other kinds are passed over
            // and the list goes on.
            if (value.kind == ValueNameHash && family == -2) {
                int id = genericFamily(value.payload);
                if (id != -2 && id != -1) family = id;
            }
            continue;
        }
        consumeToken();
        if (token.kind == TokString) {
            sawFamily = true;
            // Words collected before the string are resolved first, then the string becomes an
            // item of its own, so the two are never joined into one name.
            resolveItem();
            item.assign(token.view());
            resolveItem();
        } else if (token.kind == TokIdent) {
            // An unquoted name of several words is one family: its words joined by one blank.
            sawFamily = true;
            if (!item.empty()) item += ' ';
            item += token.view();
        }
    }
    // The last item has no comma after it, so it is resolved here.
    resolveItem();
    return family;
}

bool CSSParser::parseFontFamily() {
    if (peekInherit()) {
        declarations.push_back(StyleDeclaration{PropFontFamily, 0, kInherit});
        return finishDeclaration();
    }
    bool sawFamily = false;
    int family = parseFamilyList(sawFamily);
    // When no family resolves, nothing is declared, so this declaration sets no family. The font
    // shorthand falls back to defaultFontFamily() instead.
    if (family >= 0) declarations.push_back(StyleDeclaration{PropFontFamily, 0, CSSValue::integer(family)});
    return finishDeclaration();
}

bool CSSParser::parseFontShorthand() {
    static constexpr uint8_t kIds[] = {PropFontSize, PropFontStyle, PropFontWeight, PropLineHeight,
                                       PropFontFamily};
    if (peekInherit()) return inheritShorthand(kIds);
    CSSValue size, style = kNormal, weight = kNormal, lineHeight = kNormal;
    bool hasSize = false;
    // Reads the optional parts before the size. In `italic 700 16px/1.5 serif`, italic sets the
    // style, 700 has no unit and sets the weight, 16px sets the size, and the slash brings the
    // line height. `normal` matches no branch and needs none, as the defaults already are normal.
    for (int round = 0; round < 5; ++round) {
        const CSSToken& token = peekToken();
        if (endsValue(token.kind) || token.kind == TokSlash) break;
        if (token.kind == TokIdent) {
            // Checked before readShorthandPart() because the value table does not know these
            // names.
            if (uint32_t w = fontWeightKeyword(token.view())) {
                consumeToken();
                weight = CSSValue::integer(static_cast<int32_t>(w));
                continue;
            }
        }
        CSSValue value;
        PartRead read = readShorthandPart(value);
        if (read == PartUnresolved) return unsetDeclaration(kIds);
        if (read == PartDropped) return dropShorthand();
        if (read == PartNothing) continue;
        // The unit is what separates a size from a weight: a number with one is the size, a bare
        // integer is the weight.
        if (isNumber(value) && value.unit != UnitNone) {
            size = value;
            hasSize = true;
            if (peekToken().kind == TokSlash) {
                consumeToken();
                CSSValue height;
                PartRead heightRead = readShorthandPart(height);
                if (heightRead == PartUnresolved) return unsetDeclaration(kIds);
                if (heightRead == PartDropped) return dropShorthand();
                if (heightRead == PartValue) lineHeight = height;
            }
            // The family list comes straight after the size, so the loop must stop here or it
            // would read family names as values.
            break;
        }
        if (value.kind == ValueKeyword && value.payload == KwItalic)
            style = value;
        else if (value.kind == ValueKeyword && value.payload == KwBold)
            weight = value;
        else if (value.kind == ValueInteger && value.unit == UnitNone)
            weight = value;
    }
    bool sawFamily = false;
    int family = parseFamilyList(sawFamily);
    // Size and family are both required. If either is missing, none of the five longhands is
    // declared, not even a style or weight that was read.
    if (hasSize && sawFamily) {
        declarations.push_back(StyleDeclaration{PropFontSize, 0, size});
        declarations.push_back(StyleDeclaration{PropFontStyle, 0, style});
        declarations.push_back(StyleDeclaration{PropFontWeight, 0, weight});
        declarations.push_back(StyleDeclaration{PropLineHeight, 0, lineHeight});
        int id = family >= 0 ? family : defaultFontFamily();
        declarations.push_back(StyleDeclaration{PropFontFamily, 0, CSSValue::integer(id)});
    }
    return finishDeclaration();
}

CSSValue CSSParser::parseTransformOriginComponent() {
    const CSSToken& token = peekToken();
    if (token.kind == TokIdent) {
        std::string_view word = token.view();
        // A negative value marks a word that is no position; such a word stays unconsumed and goes
        // to parseValue(), which lets keywords such as initial through.
        float at = -1.0f;
        if (equalsIgnoreCase(word, "left") || equalsIgnoreCase(word, "top"))
            at = 0;
        else if (equalsIgnoreCase(word, "right") || equalsIgnoreCase(word, "bottom"))
            at = 100;
        else if (equalsIgnoreCase(word, "center"))
            at = 50;
        if (at >= 0) {
            consumeToken();
            return percent(at);
        }
    }
    return parseValue();
}

bool CSSParser::parseTransformOrigin() {
    static constexpr uint8_t kIds[] = {PropTransformOriginX, PropTransformOriginY};
    if (peekInherit()) return inheritShorthand(kIds);
    CSSValue x = parseTransformOriginComponent();
    // A single value leaves y centred: `left` becomes 0% 50%.
    CSSValue y = endsValue(peekToken().kind) ? percent(50) : parseTransformOriginComponent();
    // References and calc values pass unresolved, because the position already tells which
    // longhand they belong to. Of the keywords only initial and unset are accepted.
    auto accepted = [](CSSValue v) {
        return isNumber(v) || v.kind == ValueInherit || v.kind == ValueReference || v.kind == ValueCalc ||
               (v.kind == ValueKeyword && (v.payload == KwInitial || v.payload == KwUnset));
    };
    // Both components are checked before anything is pushed, so a bad y does not leave x declared
    // alone.
    if (!accepted(x) || !accepted(y)) {
        declarations.clear();
        reportError("transform-origin expects a length, percentage or keyword");
        skipStatement();
        return false;
    }
    declarations.push_back(StyleDeclaration{PropTransformOriginX, 0, x});
    declarations.push_back(StyleDeclaration{PropTransformOriginY, 0, y});
    return finishDeclaration();
}

} // namespace qz::css
