// CSSParser's declarations: the declaration block of a rule or keyframe, one declaration with its name
// lookup and dispatch, the generic one-value path, custom properties and the four-side box shorthands.
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSParser.h"
#include "qz/css/CSSProperties.h"

#include "jx/Hash.h"

namespace qz::css {

namespace {

bool endsValueList(uint8_t kind) {
    return kind == TokSemicolon || kind == TokRightBrace || kind == TokBang || kind == TokEnd;
}

// The range test relies on the four border width ids being consecutive, with top first and left
// last.
bool isBorderWidthId(uint8_t id) {
    return (id >= PropBorderTopWidth && id <= PropBorderLeftWidth) || id == PropOutlineWidth ||
           id == PropColumnRuleWidth || id == PropRowRuleWidth;
}

// One four-side shorthand. borderWidth is copied to borderWidthFlag before the values are read,
// and slash allows a second list after "/", as border-radius has.
struct BoxShorthand {
    std::string_view name;
    // Top, right, bottom, left, or for radii the corners clockwise from the top left. The order
    // must match the columns of kPick in sideValue.
    uint8_t ids[4];
    bool borderWidth;
    bool slash;
};

constexpr BoxShorthand kBoxShorthands[] = {
    {"margin", {PropMarginTop, PropMarginRight, PropMarginBottom, PropMarginLeft}, false, false},
    {"padding", {PropPaddingTop, PropPaddingRight, PropPaddingBottom, PropPaddingLeft}, false, false},
    {"border-width",
     {PropBorderTopWidth, PropBorderRightWidth, PropBorderBottomWidth, PropBorderLeftWidth},
     true,
     false},
    {"border-color",
     {PropBorderTopColor, PropBorderRightColor, PropBorderBottomColor, PropBorderLeftColor},
     false,
     false},
    {"border-radius",
     {PropBorderTopLeftRadius, PropBorderTopRightRadius, PropBorderBottomRightRadius,
      PropBorderBottomLeftRadius},
     false,
     true},
};

// The four-side rule: the value of side `side` among `count` values.
CSSValue sideValue(const CSSValue* values, size_t count, size_t side) {
    // With three values, side 3 (left) picks index 1, so "1px 2px 3px" gives left 2px. count must
    // be 1 to 4, as it selects the row.
    static constexpr uint8_t kPick[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    return values[kPick[count - 1][side]];
}

} // namespace

// Each declaration is parsed into the declarations buffer and copied to the store only once it is
// complete. The result of parseDeclaration is ignored: what counts is the content of the buffer,
// so a parser that fails has to leave it empty. first and count describe the block's run of
// entries in the store.
bool CSSParser::parseDeclarationBlock(uint16_t& first, uint16_t& count) {
    size_t firstIndex = store->declarations().size();
    for (;;) {
        uint8_t kind = peekToken().kind;
        if (kind == TokRightBrace || kind == TokEnd) break;
        // A rise in badTokens during the declaration rejects everything it produced, even values
        // that were read properly before the bad token.
        uint32_t badBefore = badTokens;
        uint32_t consumedBefore = consumed;
        declarations.clear();
        parseDeclaration();
        if (badTokens == badBefore) {
            for (const StyleDeclaration& declaration : declarations)
                store->addDeclaration(declaration);
        } else {
            reportError("Bad string/url token in declaration");
        }
        declarations.clear();
        // A declaration parser that stopped before "}" or the end without consuming anything would
        // otherwise be called again on the same token.
        if (consumed == consumedBefore) skipStatement();
    }
    first = static_cast<uint16_t>(std::min<size_t>(firstIndex, 0xFFFF));
    count = static_cast<uint16_t>(store->declarations().size() - firstIndex);
    // At the end of input there is no brace to consume, and the block simply closes there.
    if (peekToken().kind == TokRightBrace) consumeToken();
    return true;
}

// Reads one name, its colon and its value, leaving the results in declarations. A false return is
// not always an error: a stray semicolon and a stored custom property return false too, as neither
// adds to the buffer.
bool CSSParser::parseDeclaration() {
    // Copied because text is a view taken from it and is still needed after the following tokens
    // have been consumed.
    CSSToken name = peekToken();
    if (name.kind == TokSemicolon) {
        consumeToken();
        return false;
    }
    // Clears the buffer first so that parseDeclarationBlock stores nothing for the failed
    // declaration, then moves on to the next statement.
    auto fail = [this](const char* message) {
        declarations.clear();
        reportError(message);
        skipStatement();
        return false;
    };
    if (name.kind != TokIdent) {
        consumeToken();
        return fail("Expected property name");
    }
    consumeToken();
    std::string_view text = name.view();
    bool custom = text.size() >= 2 && text[0] == '-' && text[1] == '-';
    if (peekToken().kind != TokColon) return fail("Expected ':' after property name");
    consumeToken();
    uint8_t id = findPropertyId(text);
    // Set anew for each name before its value is read, so the state of the previous declaration
    // does not carry over. It is also true for custom properties, whose later use is not known
    // here.
    borderWidthFlag = isBorderWidthId(id) || (custom && id == kUnknownProperty);
    if (id == kUnknownProperty && !custom) {
        // Separates a name that no shorthand matches, which is reported as unknown, from a
        // shorthand that was recognised but returned false and has dealt with its own input.
        bool handled = false;
        bool result = parseNamedShorthand(text, handled);
        if (handled) return result;
        return fail("Unknown property");
    }
    // Only "--" names that findPropertyId does not know come here; one that has an id takes the
    // switch like a normal property.
    if (id == kUnknownProperty) return parseCustomProperty(text);
    switch (id) {
    case PropFontFamily:
        return parseFontFamily();
    case PropBackgroundSize:
        return parseBackgroundSize();
    case PropBackgroundPosition:
        return parseBackgroundPosition();
    case PropTextShadow:
        return parseTextShadow();
    case PropBoxShadow:
        return parseBoxShadow();
    case PropBackgroundImage:
        return parseBackgroundImage();
    case PropBackgroundBlendMode:
        return parseBlendModes();
    case PropFontWeight:
        return parseFontWeight();
    case PropFontStretch:
        return parseFontStretch();
    case PropBackgroundPositionX:
    case PropBackgroundPositionY:
        return parsePositionAxis(id);
    case PropContent:
        return parseContent();
    case PropTransform:
        return parseTransform();
    case PropFilter:
        return parseFilter();
    case PropBackdropFilter:
        return parseBackdropFilter();
    case PropFontFeatures:
        // The id alone does not tell which name was written, so the parser is told whether it was
        // this one.
        return parseFontFeatures(text.size() == 21 && equalsIgnoreCase(text, "font-feature-settings"));
    case PropWillChange:
        return parseWillChange();
    default:
        break;
    }
    return parseGenericProperty(id);
}

// Takes exactly one value. One that cannot be resolved still yields a declaration, set to unset,
// whereas a missing value is an error and yields none.
bool CSSParser::parseGenericProperty(uint8_t id) {
    CSSValue value = parseValue();
    // Tested ahead of isNone(), since an unresolved value can count as none too and would then be
    // reported as missing.
    if (value.isUnresolved()) {
        skipDeclaration();
        declarations.push_back(StyleDeclaration{id, 0, CSSValue::keyword(KwUnset)});
    } else if (value.isNone()) {
        declarations.clear();
        reportError("Expected value");
        skipStatement();
        return false;
    } else {
        declarations.push_back(StyleDeclaration{id, 0, value});
        // The two companion properties are reset as well, so that a gradient or extra layers from
        // an earlier declaration do not stay beside the new image.
        if (id == PropBackgroundImage) {
            declarations.push_back(StyleDeclaration{PropBackgroundGradient, 0, CSSValue::keyword(KwNone)});
            declarations.push_back(StyleDeclaration{PropBackgroundExtraLayers, 0, CSSValue::integer(0xFFFF)});
        }
    }
    return finishDeclaration();
}

// Writes straight to the store, keyed by the hash of the name together with the current media
// condition. It bypasses declarations, which is why it returns false even on success.
bool CSSParser::parseCustomProperty(std::string_view name) {
    CSSValue value = parseValue();
    uint8_t next = peekToken().kind;
    // Only a single value is supported: "4px 8px" stops at the second length, is reported and
    // stores nothing.
    if (!endsValueList(next)) {
        reportError("Unsupported: multi-token custom property value");
        skipStatement();
        return false;
    }
    store->addCustomProperty(jx::hashId(name), value, currentMediaCondition());
    // The value is already stored, so "!" and what follows are just skipped. A closing brace is
    // left for parseDeclarationBlock, which ends on it.
    if (next == TokBang)
        skipStatement();
    else if (next == TokSemicolon)
        consumeToken();
    return false;
}

// Tries the box shorthands, then the table of parse functions, then border-image, transitions and
// animations. handled becomes true as soon as a name matches, whatever the parse returns; with no
// match nothing is consumed.
bool CSSParser::parseNamedShorthand(std::string_view name, bool& handled) {
    for (const BoxShorthand& box : kBoxShorthands) {
        if (name.size() != box.name.size() || !equalsIgnoreCase(name, box.name)) continue;
        handled = true;
        // These names have no property id from which parseDeclaration could derive the flag, so it
        // is set here, before parseBox reads a value.
        borderWidthFlag = box.borderWidth;
        return parseBox(box.ids, box.slash);
    }
    using Parse = bool (*)(CSSParser&);
    struct Named {
        std::string_view name;
        Parse parse;
    };
    // The lambdas capture nothing, so they convert to plain function pointers and fix the
    // arguments that tell related shorthands apart.
    static constexpr Named kNamed[] = {
        {"gap", [](CSSParser& p) { return p.parseGapShorthand(); }},
        {"font", [](CSSParser& p) { return p.parseFontShorthand(); }},
        {"border", [](CSSParser& p) { return p.parseBorderShorthand(); }},
        {"border-top", [](CSSParser& p) { return p.parseBorderSideShorthand(PropBorderTopWidth); }},
        {"border-right", [](CSSParser& p) { return p.parseBorderSideShorthand(PropBorderRightWidth); }},
        {"border-bottom", [](CSSParser& p) { return p.parseBorderSideShorthand(PropBorderBottomWidth); }},
        {"border-left", [](CSSParser& p) { return p.parseBorderSideShorthand(PropBorderLeftWidth); }},
        {"outline", [](CSSParser& p) { return p.parseOutlineShorthand(); }},
        {"column-rule", [](CSSParser& p) { return p.parseRuleShorthand(true, false); }},
        {"row-rule", [](CSSParser& p) { return p.parseRuleShorthand(false, true); }},
        {"gap-rule", [](CSSParser& p) { return p.parseRuleShorthand(true, true); }},
        {"scroll-fade", [](CSSParser& p) { return p.parseScrollFadeShorthand(); }},
        {"text-decoration", [](CSSParser& p) { return p.parseTextDecorationShorthand(); }},
        {"background", [](CSSParser& p) { return p.parseBackgroundShorthand(); }},
        {"transform-origin", [](CSSParser& p) { return p.parseTransformOrigin(); }},
    };
    for (const Named& named : kNamed) {
        if (name.size() != named.name.size() || !equalsIgnoreCase(name, named.name)) continue;
        handled = true;
        return named.parse(*this);
    }
    // The position in this list is added to PropTransitionProperty, so it must follow the order of
    // the ids: "transition-duration" is index 1 and becomes PropTransitionProperty + 1.
    static constexpr std::string_view kTransitionLonghands[] = {
        "transition-property", "transition-duration", "transition-timing-function", "transition-delay"};
    // Same rule, counted from PropAnimationName: "animation-delay" is index 3.
    static constexpr std::string_view kAnimationLonghands[] = {
        "animation-name",      "animation-duration",        "animation-timing-function",
        "animation-delay",     "animation-iteration-count", "animation-direction",
        "animation-fill-mode", "animation-play-state"};
    // Assumed for the returns below and taken back at the end if none of the names matched.
    handled = true;
    if (equalsIgnoreCase(name, "border-image")) return parseBorderImage();
    if (equalsIgnoreCase(name, "transition")) return parseTransitionShorthand();
    if (equalsIgnoreCase(name, "animation")) return parseAnimationShorthand();
    for (size_t i = 0; i < std::size(kTransitionLonghands); ++i)
        if (equalsIgnoreCase(name, kTransitionLonghands[i]))
            return parseTransitionLonghand(static_cast<uint8_t>(PropTransitionProperty + i));
    for (size_t i = 0; i < std::size(kAnimationLonghands); ++i)
        if (equalsIgnoreCase(name, kAnimationLonghands[i]))
            return parseAnimationLonghand(static_cast<uint8_t>(PropAnimationName + i));
    handled = false;
    return false;
}

// Expands one to four values to the four ids. With slash set, a second list may follow "/", and
// both are merged into one value per corner.
bool CSSParser::parseBox(const uint8_t (&ids)[4], bool slash) {
    auto storeAll = [&](const CSSValue* values, size_t count) {
        for (size_t side = 0; side < 4; ++side)
            declarations.push_back(StyleDeclaration{ids[side], 0, sideValue(values, count, side)});
    };
    // One unresolved value unsets all four sides. A single value is enough for storeAll, since a
    // count of 1 picks index 0 for each side.
    auto unsetAll = [&] {
        skipDeclaration();
        declarations.clear();
        CSSValue unset = CSSValue::keyword(KwUnset);
        storeAll(&unset, 1);
        return finishDeclaration();
    };
    auto failBox = [&] {
        declarations.clear();
        reportError("Expected 1-4 values");
        skipStatement();
        return false;
    };
    // Reads up to four values; 1 unresolved, 0 failed, 2 read.
    auto readList = [&](CSSValue* values, size_t& count) {
        count = 0;
        while (count < 4) {
            uint8_t kind = peekToken().kind;
            // "/" ends a list only where the shorthand allows it; otherwise it goes to parseValue
            // like any other token.
            if (endsValueList(kind) || (slash && kind == TokSlash)) break;
            CSSValue value = parseValue();
            if (value.isUnresolved()) return 1;
            if (value.isNone()) return 0;
            values[count++] = value;
        }
        // An empty list counts as a failure, so "margin:" with no value is reported.
        return count == 0 ? 0 : 2;
    };
    if (peekInherit()) {
        CSSValue inherit = CSSValue::make(ValueInherit, 0);
        storeAll(&inherit, 1);
        return finishDeclaration();
    }
    CSSValue first[4];
    size_t firstCount = 0;
    int read = readList(first, firstCount);
    if (read == 1) return unsetAll();
    if (read == 0) return failBox();
    if (slash && peekToken().kind == TokSlash) {
        consumeToken();
        CSSValue second[4];
        size_t secondCount = 0;
        read = readList(second, secondCount);
        if (read == 1) return unsetAll();
        if (read == 0) return failBox();
        for (size_t i = 0; i < secondCount; ++i) {
            // The check looks through references, but second[i] stays as written, so a reference
            // passes here and is still not a number in the comparison below.
            uint8_t kind = resolveReference(second[i]).kind;
            if (kind != ValueInteger && kind != ValueFloat && kind != ValueCalc) return failBox();
        }
        // Each corner holds one radius, so the horizontal a and vertical b are reduced to one: 0
        // if b is 0, the smaller if both are numbers in the same unit, otherwise a. "10px / 4px"
        // gives 4px, while "10px / 50%" stays at 10px because the units cannot be compared.
        for (size_t corner = 0; corner < 4; ++corner) {
            CSSValue a = sideValue(first, firstCount, corner);
            CSSValue b = sideValue(second, secondCount, corner);
            bool aNumber = a.kind == ValueInteger || a.kind == ValueFloat;
            bool bNumber = b.kind == ValueInteger || b.kind == ValueFloat;
            CSSValue chosen = a;
            // Comes first so that a zero vertical radius squares the corner even when a is a
            // calc() or a reference.
            if (bNumber && b.number() == 0.0f)
                chosen = CSSValue::integer(0);
            else if (!aNumber || a.number() == 0.0f)
                chosen = a;
            else if (bNumber && a.unit == b.unit && b.number() < a.number())
                chosen = b;
            declarations.push_back(StyleDeclaration{ids[corner], 0, chosen});
        }
    } else {
        storeAll(first, firstCount);
    }
    return finishDeclaration();
}

} // namespace qz::css
