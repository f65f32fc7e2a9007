/*
 * Turns a parsed StyleStore back into text, either as a diagnostic dump or as a printed style
 * sheet. The store keeps hashes instead of names, so a dictionary is first built by tokenizing
 * sheet text, and both printers pass it down to the formatting helpers. The dump follows the
 * store's current rule order and adds specificity, state masks and errors, while the sheet printer
 * sorts a copy of the rules back into source order. The store is only read, and index ranges are
 * clipped to the arrays they point into.
 */
#include "qz/css/StyleStoreDump.h"

// GCC 12 at -O3 reports a false overlap in the inlined memcpy of `"literal" + std::string&&`.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSParser.h"
#include "qz/css/CSSProperties.h"

#include "jx/Hash.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace qz::css {

namespace {

struct StateName {
    uint32_t bit;
    std::string_view name;
};

// formatWord tests the bits in table order, so states print in this order whatever order the sheet
// used. The two nth-child bits (0x1000, 0x2000) and 0x4000 are left out because formatWord prints
// them itself.
constexpr StateName kStateNames[] = {
    {0x1, "hover"},
    {0x2, "active"},
    {0x4, "focus"},
    {0x8, "focus-visible"},
    {0x10, "focus-within"},
    {0x20, "disabled"},
    {0x40, "checked"},
    {0x80, "selected"},
    {0x100, "first-child"},
    {0x200, "last-child"},
    {0x400, "only-child"},
    {0x800, "empty"},
    {0x8000, "indeterminate"},
    {0x10000, "link"},
    {0x20000, "visited"},
    {0x40000, "root"},
};

// Indexed by the low six bits of a condition byte, so the order is part of the encoding: 2 is the
// dark colour scheme.
constexpr std::string_view kMediaFeatures[] = {
    "",
    "prefers-color-scheme: light",
    "prefers-color-scheme: dark",
    "prefers-contrast: more",
    "prefers-contrast: less",
    "prefers-reduced-motion: reduce",
};

// A hash without an entry prints as "hash:" and eight hex digits, 14 bytes with the terminator, so
// the buffer has room to spare.
std::string nameOf(uint32_t hash, const NameDictionary& names) {
    auto it = names.find(hash);
    if (it != names.end()) return it->second;
    char text[20];
    std::snprintf(text, sizeof text, "hash:%08X", hash);
    return text;
}

// Linear scan that accepts only ordinary keywords, so an id found only in another keyword class
// gives an empty view. formatValue then prints the number instead.
std::string_view keywordName(uint32_t id) {
    for (const CSSKeyword& keyword : keywords())
        if (keyword.id == id && keyword.keywordClass == KeywordOrdinary) return keyword.name;
    return {};
}

// The unit number is the array index, so entries must stay in the order of the CSSUnit values. A
// number past the end prints "?".
std::string_view unitName(uint8_t unit) {
    static constexpr std::string_view kUnits[] = {"", "px", "pt", "em", "rem", "mm", "%", "ex", "ch"};
    return unit < std::size(kUnits) ? kUnits[unit] : "?";
}

// Nine significant digits are enough for any finite float to read back as the same value.
std::string formatNumber(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

// A float value that reads back as a float: an integral one keeps a fraction.
std::string formatFloat(float value) {
    std::string text = formatNumber(value);
    // The set covers a decimal point, an exponent, and the letters of "inf" and "nan". So 2
    // becomes "2.0", while "0.5" and "1e+10" stay as they are.
    if (text.find_first_of(".enai") == std::string::npos) text += ".0";
    return text;
}

// Builds the text in a fixed order: type, class, id or attribute first, then the nth position,
// then the states, and last the negation around all of it.
std::string formatWord(const StyleStore& store, const SelectorWord& word, const NameDictionary& names) {
    std::string out;
    switch (word.kind()) {
    case SelectorWord::KindType:
        out = nameOf(word.value, names);
        break;
    case SelectorWord::KindClass:
        out = "." + nameOf(word.value, names);
        break;
    case SelectorWord::KindId:
        out = "#" + nameOf(word.value, names);
        break;
    case SelectorWord::KindAttribute: {
        const auto& attributes = store.attributeSelectors();
        // For this kind the value is an index into the attribute table, not a hash. A bad index
        // returns at once, without states or negation.
        if (word.value >= attributes.size()) return "[?]";
        const AttributeSelector& a = attributes[word.value];
        out = "[" + nameOf(a.nameHash, names);
        if (a.hasValue) out += "=\"" + nameOf(a.valueHash, names) + "\"";
        out += "]";
        break;
    }
    default:
        // The low 20 bits hold the pseudo-classes. A universal word that has one prints just that,
        // such as ":hover", and only a bare one needs the "*".
        if ((word.flags & 0xFFFFF) == 0) out = "*";
    }
    // A position always starts a word of its own, so it is printed before the states merged into it.
    if (word.flags & SelectorWord::kNthChild || word.flags & SelectorWord::kNthLastChild) {
        // The value packs both coefficients as signed 16-bit halves, so the casts are needed to
        // restore negatives: 0x0002FFFF gives a = 2 and b = -1, printed as "2n-1". A non-negative
        // b gets an explicit "+".
        auto a = static_cast<int16_t>(word.value >> 16);
        auto b = static_cast<int16_t>(word.value & 0xFFFF);
        out += word.flags & SelectorWord::kNthChild ? ":nth-child(" : ":nth-last-child(";
        out += std::to_string(a) + "n" + (b < 0 ? "" : "+") + std::to_string(b) + ")";
    }
    for (const StateName& state : kStateNames)
        if (word.flags & state.bit) out += ":" + std::string(state.name);
    if (word.flags & 0x4000) out += ":drop(active)";
    // Wrapping comes last so that the negation covers everything in the word: class a with hover
    // gives ":not(.a:hover)".
    if (word.negated()) out = ":not(" + out + ")";
    return out;
}

std::string formatCondition(const StyleStore& store, uint16_t condition) {
    auto query = [](uint16_t word) {
        std::string out;
        // A plain condition holds up to two codes, low byte first, and a zero byte means no code.
        // 0x0502 gives "(prefers-color-scheme: dark) and (prefers-reduced-motion: reduce)".
        for (uint8_t code : {uint8_t(word & 0xFF), uint8_t(word >> 8)}) {
            if (code == 0) continue;
            if (!out.empty()) out += " and ";
            // Bit 0x40 negates the feature, so 0x42 prints "not all and (prefers-color-scheme:
            // dark)".
            if (code & 0x40) out += "not all and ";
            uint8_t feature = code & 0x3F;
            out +=
                "(" + std::string(feature < std::size(kMediaFeatures) ? kMediaFeatures[feature] : "?") + ")";
        }
        return out.empty() ? std::string("all") : out;
    };
    // The top bit marks a list index. A packed pair cannot be mistaken for one as long as its
    // second code stays below 0x80, which six feature bits plus the 0x40 flag do.
    if (!(condition & 0x8000)) return query(condition);
    std::string out;
    // Each list word is itself a packed pair, and the commas between them mean "or" in a media
    // query. An index the store rejects yields an empty span and so an empty string.
    for (uint16_t word : store.mediaConditionList(condition & 0x7FFF)) {
        if (!out.empty()) out += ", ";
        out += query(word);
    }
    return out;
}

// " name: value" of one declaration, with its important marker.
void appendDeclaration(std::string& out, const StyleDeclaration& declaration, const NameDictionary& names) {
    out += ' ';
    out += propertyName(declaration.propertyId);
    out += ": ";
    out += formatValue(declaration.value, names);
    if (declaration.important) out += " !important";
}

// Only the fields that belong to the kind are printed. Kinds above 3 all take the steps form, with
// the position as its number.
std::string formatTiming(const TimingFunction& t) {
    switch (t.kind) {
    case 0:
        return "easing(" + std::to_string(t.easingIndex) + ")";
    case 1:
        return "cubic-bezier(" + formatNumber(t.x1) + "," + formatNumber(t.y1) + "," + formatNumber(t.x2) +
               "," + formatNumber(t.y2) + ")";
    case 2:
        return "step-start";
    case 3:
        return "step-end";
    default:
        return "steps(" + std::to_string(t.stepsCount) + "," + std::to_string(t.stepsPosition) + ")";
    }
}

// The layers of a transition or animation list value, for the properties that hold one.
std::string formatLayers(const StyleStore& store, const StyleDeclaration& declaration,
                         const NameDictionary& names) {
    uint8_t id = declaration.propertyId;
    // A list is referenced by an integer value holding its id. Other value kinds, such as a
    // keyword, have no layers, and the empty result leaves the dump line as it is.
    if (declaration.value.kind != ValueInteger) return {};
    auto list = static_cast<uint16_t>(declaration.value.payload);
    std::string out = " [";
    if (id == PropBoxShadow || id == PropTextShadow) {
        for (const ShadowLayer& l : store.shadowList(list))
            out += "{" + std::to_string(l.x) + " " + std::to_string(l.y) + " " + std::to_string(l.blur) +
                   " " + std::to_string(l.spread) + " " + formatValue(CSSValue::color(l.color), names) +
                   (l.inset ? " inset}" : "}");
        return out + "]";
    }
    // Property ids are compared as numbers here: up to PropTransitionDelay the value is read as a
    // transition list, above that as an animation list. Renumbering the properties would send ids
    // to the wrong table. PropBorderImage is excluded by name because its integer is not an id in
    // either table.
    if (id < PropTransitionProperty || id == PropBoxShadow || id == PropBorderImage) return {};
    if (id <= PropTransitionDelay) {
        for (const TransitionLayer& l : store.transitionLayerList(list))
            out += "{" + std::string(propertyName(l.property)) + " " + std::to_string(l.duration) + "ms " +
                   std::to_string(l.delay) + "ms " + formatTiming(l.timing) + "}";
    } else {
        // The iteration count prints in its stored 1/256 units: "x256/256" is one run and
        // "x640/256" is 2.5 runs. Name 0 means no animation, so it is not looked up.
        for (const AnimationLayer& l : store.animationLayerList(list)) {
            out += "{" + (l.name ? nameOf(l.name, names) : std::string("none")) + " " +
                   std::to_string(l.duration) + "ms " + std::to_string(l.delay) + "ms x" +
                   (l.iterationCount == 0xFFFFFFFF ? std::string("inf") : std::to_string(l.iterationCount)) +
                   "/256 dir" + std::to_string(l.direction) + " fill" + std::to_string(l.fillMode) + " play" +
                   std::to_string(l.playState) + " " + formatTiming(l.timing) + "}";
        }
    }
    return out + "]";
}

// The digit count is a minimum width, not a limit: 0x5 with two digits gives "05", but 0x12 with
// one digit still gives "12".
std::string hex(uint32_t value, int digits) {
    char text[12];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

} // namespace

// Runs only the tokenizer, so the scratch store serves just to construct the parser. Lookups
// succeed only for hashes made by the same function from the same spelling, so pass the text the
// store was parsed from.
NameDictionary buildNameDictionary(std::string_view text) {
    NameDictionary names;
    StyleStore scratch;
    CSSParser parser(text, &scratch);
    for (;;) {
        CSSToken token;
        parser.nextToken(token);
        if (token.kind == TokEnd) break;
        switch (token.kind) {
        case TokIdent:
        case TokHash:
        case TokString:
        case TokUrl:
        case TokFunction:
        case TokAtKeyword:
        case TokDimension:
            // The text is copied, so the dictionary does not depend on the sheet text staying
            // alive. If a hash comes up again, the first spelling is kept.
            names.emplace(jx::hashId(token.view()), std::string(token.view()));
            break;
        default:
            break;
        }
    }
    return names;
}

// Has no access to the store, so values that point into its tables can only be shown as numbers;
// formatLayers expands the lists for the dump.
std::string formatValue(CSSValue value, const NameDictionary& names) {
    switch (value.kind) {
    case ValueKeyword: {
        std::string_view name = keywordName(value.payload);
        return name.empty() ? "keyword:" + std::to_string(value.payload) : std::string(name);
    }
    case ValueInteger:
        return std::to_string(value.asInt()) + std::string(unitName(value.unit));
    case ValueFloat:
        return formatFloat(value.asFloat()) + std::string(unitName(value.unit));
    case ValueColor: {
        uint32_t c = value.payload;
        // The payload is 0xAABBGGRR, so the bytes are taken from the low end to give #RRGGBBAA:
        // 0x80332211 prints "#11223380".
        return "#" + hex(c & 0xFF, 2) + hex((c >> 8) & 0xFF, 2) + hex((c >> 16) & 0xFF, 2) + hex(c >> 24, 2);
    }
    case ValueNameHash:
        return "\"" + nameOf(value.payload, names) + "\"";
    case ValueInherit:
        return "inherit";
    case ValueReference: {
        std::string name = nameOf(value.payload, names);
        // The two leading dashes tell a custom property from a named colour, which is written
        // "@name" to match the @define-color lines of printStyleSheet. A hash with no known name
        // also takes the "@" form.
        if (name.size() >= 2 && name[0] == '-' && name[1] == '-') return "var(" + name + ")";
        return "@" + name;
    }
    case ValueCalc:
        return "calc#" + std::to_string(value.payload);
    default:
        return value.isUnresolved() ? "unresolved" : "invalid";
    }
}

std::string formatSelector(const StyleStore& store, uint16_t index, const NameDictionary& names) {
    const auto& selectors = store.selectors();
    if (index >= selectors.size()) return "?";
    const StyleSelector& selector = selectors[index];
    const auto& compounds = store.compounds();
    const auto& words = store.selectorWords();
    std::string out;
    static constexpr std::string_view kJoiners[] = {"", " ", " > ", " + ", " ~ "};
    // The sum is done in size_t so that a start near 65535 does not wrap, and the second test
    // stops a range that runs past the array.
    for (size_t c = selector.firstCompound;
         c < size_t(selector.firstCompound) + selector.compoundCount && c < compounds.size(); ++c) {
        const SelectorCompound& compound = compounds[c];
        // The first compound has nothing before it, so its combinator is ignored. An unknown
        // combinator number prints as a descendant space.
        if (c != selector.firstCompound) out += kJoiners[compound.combinator < 5 ? compound.combinator : 1];
        std::string text;
        for (size_t w = compound.firstWord;
             w < size_t(compound.firstWord) + compound.wordCount && w < words.size(); ++w) {
            std::string part = formatWord(store, words[w], names);
            // A universal word printed after other words is implied by them.
            if (part == "*" && !text.empty()) continue;
            text += part;
        }
        out += text.empty() ? "*" : text;
    }
    if (selector.pseudoElement == 1) out += "::before";
    if (selector.pseudoElement == 2) out += "::after";
    return out;
}

// Writes rules, then custom properties, keyframes and errors. Rules appear in the store's present
// order, which is cascade order after finalize, and the number after "rule" is the source order.
std::string dumpStyleStore(const StyleStore& store, const NameDictionary& names) {
    std::string out;
    for (const StyleRule& rule : store.rules()) {
        // Null when the rule's selector index is out of range; the line then shows "?" and has no
        // specificity.
        const StyleSelector* selector =
            rule.selector < store.selectors().size() ? &store.selectors()[rule.selector] : nullptr;
        out += "rule " + std::to_string(rule.sourceOrder) + " " + formatSelector(store, rule.selector, names);
        if (selector) {
            // Specificity is packed as ids, classes and types: 0x00010203 prints "1,2,3".
            uint32_t s = selector->specificity;
            out += " spec=" + std::to_string(s >> 16) + "," + std::to_string((s >> 8) & 0xFF) + "," +
                   std::to_string(s & 0xFF);
            // The masks print as subject/ancestor/sibling source, and are left out when all three
            // are zero.
            if (selector->subjectStateMask || selector->ancestorStateMask || selector->siblingSourceStateMask)
                out += " states=" + hex(selector->subjectStateMask, 1) + "/" +
                       hex(selector->ancestorStateMask, 1) + "/" + hex(selector->siblingSourceStateMask, 1);
            if (selector->unsupported) out += " unsupported";
        }
        if (rule.mediaCondition)
            out += " media=" + hex(rule.mediaCondition, 4) + " (" +
                   formatCondition(store, rule.mediaCondition) + ")";
        out += "\n";
        const auto& declarations = store.declarations();
        for (size_t d = rule.firstDeclaration;
             d < size_t(rule.firstDeclaration) + rule.declarationCount && d < declarations.size(); ++d) {
            const StyleDeclaration& declaration = declarations[d];
            out += "  " + std::string(propertyName(declaration.propertyId)) + ": " +
                   formatValue(declaration.value, names);
            if (declaration.important) out += " !important";
            out += formatLayers(store, declaration, names);
            out += "\n";
        }
    }
    for (const CustomPropertyEntry& entry : store.customProperties().entries()) {
        out += "custom " + nameOf(entry.nameHash, names) + ": " + formatValue(entry.value, names);
        if (entry.condition) out += " media=" + hex(entry.condition, 4);
        out += "\n";
    }
    for (const KeyframeSet& set : store.keyframeSets()) {
        out += "keyframes " + nameOf(set.nameHash, names) + "\n";
        for (const Keyframe& keyframe : store.keyframesOf(set)) {
            // Offsets are stored as fractions, so 0.5 prints as "50%".
            out += "  " + formatNumber(keyframe.offset * 100.0f) + "%";
            if (keyframe.hasOwnTiming) {
                // The keyframe keeps its timing in loose fields; they are gathered into a
                // TimingFunction so that formatTiming can print them.
                TimingFunction t;
                t.kind = keyframe.timingKind, t.easingIndex = keyframe.easingIndex;
                t.stepsPosition = keyframe.stepsPosition, t.stepsCount = keyframe.stepsCount;
                t.x1 = keyframe.x1, t.y1 = keyframe.y1, t.x2 = keyframe.x2, t.y2 = keyframe.y2;
                out += " (" + formatTiming(t) + ")";
            }
            const auto& declarations = store.declarations();
            for (size_t d = keyframe.firstDeclaration;
                 d < size_t(keyframe.firstDeclaration) + keyframe.declarationCount && d < declarations.size();
                 ++d) {
                appendDeclaration(out, declarations[d], names);
                out += ';';
            }
            out += "\n";
        }
    }
    for (const StyleError& error : store.errors())
        out += "error " + std::to_string(error.offset) + " " + std::string(error.message.view()) + "\n";
    return out;
}

std::string printStyleSheet(const StyleStore& store, const NameDictionary& names) {
    std::string out;
    // finalize may have reordered the store's rules, and the store is const here, so a copy is
    // sorted. Equal source orders keep their stored sequence.
    std::vector<StyleRule> rules(store.rules().begin(), store.rules().end());
    std::stable_sort(rules.begin(), rules.end(),
                     [](const StyleRule& a, const StyleRule& b) { return a.sourceOrder < b.sourceOrder; });
    auto declarationsOf = [&](uint16_t first, uint16_t count) {
        std::string text;
        const auto& declarations = store.declarations();
        for (size_t d = first; d < size_t(first) + count && d < declarations.size(); ++d) {
            appendDeclaration(text, declarations[d], names);
            text += ';';
        }
        return text;
    };
    // Custom properties belong to the sheet, not to a rule: each goes into the first printed rule of its
    // media condition, which keeps their order within a condition; conditions without a rule get ":root".
    const auto& customs = store.customProperties().entries();
    // One flag per custom entry, shared by the passes below so that each entry is written once.
    std::vector<bool> printed(customs.size(), false);
    // An entry whose hash is not in the dictionary gets a "hash:" name, fails this test and is
    // printed as @define-color.
    auto isCustomName = [&](uint32_t hash) { return nameOf(hash, names).starts_with("--"); };
    // Has a side effect: it marks what it returns as printed, so a second call with the same
    // condition gives an empty string. The result must be used, not recomputed.
    auto customsOf = [&](uint16_t condition) {
        std::string text;
        for (size_t i = 0; i < customs.size(); ++i) {
            if (printed[i] || customs[i].condition != condition || !isCustomName(customs[i].nameHash))
                continue;
            printed[i] = true;
            text +=
                " " + nameOf(customs[i].nameHash, names) + ": " + formatValue(customs[i].value, names) + ";";
        }
        return text;
    };
    // Named colours are not allowed inside a rule body, so they go out first as statements of
    // their own, and their flags keep the last custom pass from picking them up.
    for (size_t i = 0; i < customs.size(); ++i) {
        if (isCustomName(customs[i].nameHash)) continue;
        printed[i] = true;
        std::string body = "@define-color " + nameOf(customs[i].nameHash, names) + " " +
                           formatValue(customs[i].value, names) + ";";
        out += customs[i].condition
                   ? "@media " + formatCondition(store, customs[i].condition) + " { " + body + " }\n"
                   : body + "\n";
    }
    auto emit = [&](uint16_t condition, const std::string& body) {
        if (condition)
            out += "@media " + formatCondition(store, condition) + " { " + body + " }\n";
        else
            out += body + "\n";
    };
    for (const StyleRule& rule : rules)
        emit(rule.mediaCondition, formatSelector(store, rule.selector, names) + " {" +
                                      customsOf(rule.mediaCondition) +
                                      declarationsOf(rule.firstDeclaration, rule.declarationCount) + " }");
    // customsOf returns all remaining entries of a condition at once. If entries 2 and 5 share a
    // condition that no rule has, entry 2 prints both in one ":root" rule and entry 5 is then
    // skipped.
    for (size_t i = 0; i < customs.size(); ++i)
        if (!printed[i]) emit(customs[i].condition, ":root {" + customsOf(customs[i].condition) + " }");
    // Keyframe sets follow the rules in stored order, which matters when a name repeats, because
    // findKeyframeSet answers the last one parsed.
    for (const KeyframeSet& set : store.keyframeSets()) {
        out += "@keyframes " + nameOf(set.nameHash, names) + " {";
        for (const Keyframe& keyframe : store.keyframesOf(set)) {
            out += ' ';
            out += formatNumber(keyframe.offset * 100.0f);
            out += "% {";
            out += declarationsOf(keyframe.firstDeclaration, keyframe.declarationCount);
            out += " }";
        }
        out += " }\n";
    }
    return out;
}

} // namespace qz::css

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
