/*
 * Turns stored CSS values back into text for display. cssValueText is the general entry: it first
 * lets cssPropertyValueText handle forms that depend on the property, then formats the rest by the
 * kind of value. For properties kept in side tables the value carries an index, which a list
 * function looks up in the StyleStore, and joined puts the entries' texts together. Fractional
 * numbers in these texts come from one routine, shortest, apart from the alpha of a colour. A
 * var() fallback goes through cssValueText again.
 */
#include "qz/driver/StyleValueText.h"

#include "qz/css/CSSProperties.h"
#include "qz/css/StyleStore.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <span>

namespace qz {

namespace {

// The shortest round-trip digits come from std::to_chars in exponent form; the fixed form is built from
// the same digits, padded with zeros, so a large integral value prints as 104385890000, not with the
// exact binary value's digits. The shorter form wins, fixed on a tie.
template <typename T>
std::string shortest(T value) {
    // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so
    // the conversion can't run out of room and its error code needs no check.
    char text[64];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    // to_chars writes no terminator, so the end of the text must come from result.ptr.
    const std::string exponentForm(text, result.ptr);
    const size_t e = exponentForm.find('e');
    if (e == std::string::npos) return exponentForm; // inf or nan
    const bool negative = exponentForm[0] == '-';
    // Collects the significant digits without sign and point: 12.5 arrives as 1.25e+01 and leaves
    // "125" with exponent 1.
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e; ++i)
        if (exponentForm[i] != '.') digits += exponentForm[i];
    const int exponent = std::atoi(exponentForm.c_str() + e + 1);
    std::string fixed = negative ? "-" : "";
    if (exponent >= 0) {
        // The exponent counts the digits after the first one before the point, so the whole part
        // has one more. For 12.5 that is 2 digits, giving "12.5"; for 1e20 it is 21, so one digit
        // is padded with 20 zeros and the exponent form wins by length.
        const size_t whole = size_t(exponent) + 1;
        if (digits.size() <= whole) {
            fixed += digits + std::string(whole - digits.size(), '0');
        } else {
            fixed += digits.substr(0, whole) + "." + digits.substr(whole);
        }
    } else {
        // Below 1, the exponent less one is the number of zeros after the point: 5e-02 gets one
        // zero and becomes "0.05".
        fixed += "0." + std::string(size_t(-exponent - 1), '0') + digits;
    }
    // The strict comparison keeps the fixed form on a tie: 0.001 and 1e-03 are both five
    // characters, so "0.001" is returned, while 0.0001 becomes "1e-04".
    return exponentForm.size() < fixed.size() ? exponentForm : fixed;
}

} // namespace

// Stays in 32 bits on purpose of the digits: widened to double first, 0.1f would print as
// 0.10000000149011612.
std::string cssNumberText(float value) {
    return shortest(value);
}

std::string cssNumberText(double value) {
    return shortest(value);
}

std::string cssColorText(uint32_t color) {
    // Red is the lowest byte and alpha the highest, so 0x80FF0000 is blue at alpha 128 and prints
    // as "rgba(0, 0, 255, 0.502)".
    const unsigned r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF, a = color >> 24;
    char text[48];
    if (a == 255)
        std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
    else
        std::snprintf(text, sizeof text, "rgba(%u, %u, %u, %.3f)", r, g, b,
                      double(float(a) * (1.0f / 255.0f)));
    return text;
}

namespace {

// Indexed by keyword code, so the order is part of the stored format: code 5 is "left" and code 9
// is "bold". The empty entries keep the later codes in place and must not be removed.
constexpr std::string_view kKeywordTexts[] = {
    "none",
    "auto",
    "solid",
    "dashed",
    "dotted",
    "left",
    "center",
    "right",
    "normal",
    "bold",
    "italic",
    "underline",
    "",
    "",
    "inherit",
    "transparent",
    "white",
    "black",
    "overline",
    "line-through",
    "double",
    "zigzag",
    "stretch",
    "repeat",
    "repeat-x",
    "repeat-y",
    "no-repeat",
    "currentcolor",
    "content-box",
    "border-box",
    "initial",
    "unset",
    "static",
    "relative",
    "absolute",
    "fixed",
    "hidden",
    "visible",
    "uppercase",
    "lowercase",
    "capitalize",
    "groove",
    "ridge",
    "inset",
    "outset",
    "padding-box",
    "cover",
    "contain",
    "round",
    "space",
};
// Indexed by unit code: 1 is "px", 6 is "%". Code 0 adds nothing after the number.
constexpr std::string_view kUnitTexts[] = {"", "px", "pt", "em", "rem", "mm", "%", "ex", "ch"};

std::string hexWord(uint32_t value) {
    char text[16];
    // The width of 10 counts the prefix, which leaves eight digits: 0x2a prints as 0x0000002a.
    std::snprintf(text, sizeof text, "%#010x", value);
    // %#x writes no prefix for 0; the pattern always has one.
    if (value == 0) return "0x00000000";
    return text;
}

std::string idText(uint32_t id) {
    return "<id " + hexWord(id) + ">";
}

std::string millisecondsText(int32_t ms) {
    return std::to_string(ms) + "ms";
}

// Joins the entries' texts with the separator; the default word when there are none.
template <typename T, typename F>
std::string joined(std::span<const T> items, std::string_view separator, std::string_view empty, F&& text) {
    // The default word covers both an empty list and an index the table lacks, since the callers
    // pass on whatever span the sheet returns.
    if (items.empty()) return std::string(empty);
    std::string out;
    for (const T& item : items) {
        // The test looks at the text built so far, not at the position, so entries with empty text
        // at the front bring no separator.
        if (!out.empty()) out += separator;
        out += text(item);
    }
    return out;
}

// Gives one longhand's part of one layer. The layer holds the fields of all these longhands, and
// propertyId picks which one is printed, so the same list yields names for one property and
// durations for another.
std::string animationEntryText(uint8_t propertyId, const css::AnimationLayer& layer) {
    static constexpr std::string_view directions[] = {"normal", "reverse", "alternate", "alternate-reverse"};
    static constexpr std::string_view fillModes[] = {"none", "forwards", "backwards", "both"};
    switch (propertyId) {
    case css::PropAnimationName:
        // The name is stored as a number, so its hex form in angle brackets stands in for it; 0 is
        // no animation.
        return layer.name == 0 ? "none" : "<" + hexWord(layer.name) + ">";
    case css::PropAnimationDuration:
        return millisecondsText(layer.duration);
    case css::PropAnimationDelay:
        return millisecondsText(layer.delay);
    case css::PropAnimationTimingFunction:
        return cssTimingFunctionText(layer.timing);
    case css::PropAnimationIterationCount:
        // Counts are stored in 1/256 steps, so 256 prints as "1" and 384 as "1.5". The all-ones
        // word is tested first because it would otherwise be divided like a real count.
        return layer.iterationCount == 0xFFFFFFFFu ? "infinite"
                                                   : cssNumberText(double(layer.iterationCount) / 256.0);
    case css::PropAnimationDirection:
        // The bound check keeps a code of 4 or more from reading past the table; such a code gives
        // empty text.
        return std::string(layer.direction < 4 ? directions[layer.direction] : "");
    case css::PropAnimationFillMode:
        return std::string(layer.fillMode < 4 ? fillModes[layer.fillMode] : "");
    case css::PropAnimationPlayState:
        return layer.playState == 1 ? "paused" : "running";
    default:
        return {};
    }
}

std::string transitionEntryText(uint8_t propertyId, const css::TransitionLayer& layer) {
    switch (propertyId) {
    case css::PropTransitionProperty:
        // Property number 101 is printed as "all" and never reaches the propertyName lookup.
        return layer.property == 101 ? "all" : std::string(css::propertyName(layer.property));
    case css::PropTransitionDuration:
        return millisecondsText(layer.duration);
    case css::PropTransitionDelay:
        return millisecondsText(layer.delay);
    case css::PropTransitionTimingFunction:
        return cssTimingFunctionText(layer.timing);
    default:
        return {};
    }
}

// Values of a property parsed with its own syntax: the sheet stores the side-table index in the payload.
bool isSideTableProperty(uint8_t id) {
    // Must stay in step with the switch in cssPropertyValueText. A property added here without a
    // case there would fall into its default branch and be read as a transition or animation list.
    switch (id) {
    case css::PropBackgroundExtraLayers:
    case css::PropBackgroundGradient:
    case css::PropFontFeatures:
    case css::PropTextShadow:
    case css::PropFilterDropShadow:
    case css::PropBoxShadow:
    case css::PropContentAttr:
    case css::PropFilterFunctions:
    case css::PropBorderImage:
        return true;
    default:
        return css::isPropertyBetween(id, css::PropTransitionProperty, css::PropTransitionDelay) ||
               css::isPropertyBetween(id, css::PropAnimationName, css::PropAnimationPlayState);
    }
}

} // namespace

std::string_view cssKeywordText(uint32_t code) {
    // A code past the table gives an empty view instead of an out-of-range read. The view points
    // at static text, so callers may keep it.
    return code < std::size(kKeywordTexts) ? kKeywordTexts[code] : std::string_view();
}

std::string_view cssUnitText(uint32_t code) {
    return code < std::size(kUnitTexts) ? kUnitTexts[code] : std::string_view();
}

// Kinds 0, 2, 3 and 4 have words of their own. Other kinds are treated as curves given by two
// control points.
std::string cssTimingFunctionText(const css::TimingFunction& t) {
    switch (t.kind) {
    case 0:
        return t.easingIndex == 2 ? "linear" : "ease";
    case 2:
        return "step-start";
    case 3:
        return "step-end";
    case 4: {
        // Position 1 and codes not listed here both give "jump-end".
        const char* position = t.stepsPosition == 0   ? "jump-start"
                               : t.stepsPosition == 2 ? "jump-none"
                               : t.stepsPosition == 3 ? "jump-both"
                                                      : "jump-end";
        return "steps(" + std::to_string(t.stepsCount) + ", " + position + ")";
    }
    default:
        break;
    }
    static constexpr struct {
        const char* name;
        float x1, y1, x2, y2;
    } named[] = {{"ease", 0.25f, 0.1f, 0.25f, 1},
                 {"ease-in", 0.42f, 0, 1, 1},
                 {"ease-out", 0, 0, 0.58f, 1},
                 {"ease-in-out", 0.42f, 0, 0.58f, 1}};
    // Compares exactly, with float literals against float fields, so only a curve with these very
    // control points gets the short name. A curve that is merely close, such as 0.25, 0.1, 0.25,
    // 0.9, is printed with its numbers.
    for (const auto& n : named)
        if (t.x1 == n.x1 && t.y1 == n.y1 && t.x2 == n.x2 && t.y2 == n.y2) return n.name;
    return "cubic-bezier(" + cssNumberText(t.x1) + ", " + cssNumberText(t.y1) + ", " + cssNumberText(t.x2) +
           ", " + cssNumberText(t.y2) + ")";
}

std::string cssTransitionListText(const css::StyleStore& sheet, uint8_t propertyId, uint16_t index) {
    // The index selects a whole list of layers; propertyId only decides which field of each layer
    // is printed.
    return joined(sheet.transitionLayerList(index), ", ", "none",
                  [&](const css::TransitionLayer& l) { return transitionEntryText(propertyId, l); });
}

std::string cssAnimationListText(const css::StyleStore& sheet, uint8_t propertyId, uint16_t index) {
    return joined(sheet.animationLayerList(index), ", ", "none",
                  [&](const css::AnimationLayer& l) { return animationEntryText(propertyId, l); });
}

std::string cssFilterListText(const css::StyleStore& sheet, uint16_t index) {
    static constexpr std::string_view names[] = {"brightness", "contrast", "grayscale", "invert",
                                                 "opacity",    "saturate", "sepia",     "hue-rotate"};
    return joined(sheet.filterList(index), " ", "none", [](const css::CSSValue& f) {
        // aux selects the function, and a code beyond the table falls back to the first name. Only
        // code 7 takes a unit: 90 prints as "hue-rotate(90deg)", while code 4 with 0.5 prints as
        // "opacity(0.5)".
        const std::string_view name = f.aux < std::size(names) ? names[f.aux] : names[0];
        return std::string(name) + "(" + cssNumberText(f.asFloat()) + (f.aux == 7 ? "deg)" : ")");
    });
}

std::string cssFontFeatureText(const css::StyleStore& sheet, uint16_t index) {
    return joined(sheet.fontFeatureList(index), ", ", "normal", [](const css::CSSValue& f) {
        // The tag is in the low four bytes, first character highest; the value in the high four.
        const uint64_t word = f.word();
        const uint32_t tag = uint32_t(word);
        // The closing zero ends the text for std::string. A tag word of 0x6C696761 reads as
        // "liga", so with 1 in the high half the entry is "liga" 1, the tag in quotes.
        const char text[] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
        return "\"" + std::string(text) + "\" " + std::to_string(uint32_t(word >> 32));
    });
}

std::string cssGradientText(const css::StyleStore& sheet, uint16_t index) {
    const css::GradientRecord* g = sheet.gradient(index);
    // The table lookup answers null for an index without a record, so this test must come before
    // any use of g.
    if (!g) return "none";
    const std::string stops = joined(sheet.gradientStops(*g), ", ", "", [](const css::GradientStop& s) {
        return cssColorText(s.color) + " " + cssNumberText(s.position) + "%";
    });
    // Ends with a comma and a space so that the stops can follow directly. The linear form has no
    // centre and uses only the angle.
    const std::string centre = cssNumberText(g->centerX) + "% " + cssNumberText(g->centerY) + "%, ";
    if (g->kind == 0)
        return std::string(g->repeating ? "repeating-" : "") + "linear-gradient(" + cssNumberText(g->angle) +
               "deg, " + stops + ")";
    if (g->kind == 2)
        return "conic-gradient(from " + cssNumberText(g->angle) + "deg at " + centre + stops + ")";
    // Reached by each kind other than 0 and 2, so an unlisted kind also prints as radial.
    return std::string("radial-gradient(") + (g->ellipse ? "ellipse" : "circle") + " at " + centre + stops +
           ")";
}

// Serves box-shadow, text-shadow and drop-shadow alike, so the spread length is printed for all
// three.
std::string cssShadowListText(const css::StyleStore& sheet, uint16_t index) {
    return joined(sheet.shadowList(index), ", ", "none", [](const css::ShadowLayer& s) {
        return std::string(s.inset ? "inset " : "") + std::to_string(s.x) + "px " + std::to_string(s.y) +
               "px " + std::to_string(s.blur) + "px " + std::to_string(s.spread) + "px " +
               cssColorText(s.color);
    });
}

std::string cssBackgroundLayersText(const css::StyleStore& sheet, uint16_t index) {
    // A layer entry holds the image id in its low 32 bits.
    return joined(sheet.backgroundLayerList(index), ", ", "none",
                  [](const css::CSSValue& l) { return idText(uint32_t(l.word())); });
}

std::string cssBorderImageText(const css::StyleStore& sheet, uint16_t index) {
    const css::BorderImage* b = sheet.borderImage(index);
    if (!b) return "none";
    std::string out = idText(b->image);
    // The parts must keep this order, since the slash alone separates the slices from the widths.
    // With "fill" set the text reads: image, slices, fill, slash, widths, repeat word.
    for (float s : b->slice)
        out += " " + cssNumberText(s);
    if (b->fill) out += " fill";
    out += " /";
    for (float w : b->width)
        out += " " + cssNumberText(w);
    // The repeat code goes through the general keyword table, where 22 is "stretch" and 23 is
    // "repeat".
    return out + " " + std::string(cssKeywordText(b->repeat));
}

// Returns true only after setting out; on false, out is untouched and the caller formats the value
// by its kind.
bool cssPropertyValueText(const css::StyleStore& sheet, uint8_t id, css::CSSValue value, std::string& out) {
    // These properties hold plain degrees, so the stored unit is not consulted: 45 prints as
    // "45deg".
    if (value.kind == css::ValueFloat &&
        (id == css::PropTransform || id == css::PropSkewX || id == css::PropSkewY)) {
        out = cssNumberText(value.asFloat()) + "deg";
        return true;
    }
    // Only an integer is read as a table index. A keyword such as "none" on the same property
    // returns false here and is printed as a keyword.
    if (value.kind != css::ValueInteger || !isSideTableProperty(id)) return false;
    const uint16_t index = uint16_t(value.payload);
    switch (id) {
    case css::PropBackgroundExtraLayers:
        out = cssBackgroundLayersText(sheet, index);
        break;
    case css::PropBackgroundGradient:
        out = cssGradientText(sheet, index);
        break;
    case css::PropFontFeatures:
        out = cssFontFeatureText(sheet, index);
        break;
    case css::PropTextShadow:
    case css::PropFilterDropShadow:
    case css::PropBoxShadow:
        out = cssShadowListText(sheet, index);
        break;
    case css::PropContentAttr:
        // Takes the whole payload, not the 16-bit index used by the other cases.
        out = "attr(<" + hexWord(value.payload) + ">)";
        break;
    case css::PropFilterFunctions:
        out = cssFilterListText(sheet, index);
        break;
    case css::PropBorderImage:
        out = cssBorderImageText(sheet, index);
        break;
    default:
        // Relies on the id order: transition properties lie at or below PropTransitionDelay and
        // animation properties above it.
        out = id <= css::PropTransitionDelay ? cssTransitionListText(sheet, id, index)
                                             : cssAnimationListText(sheet, id, index);
        break;
    }
    return true;
}

std::string cssValueText(const css::StyleStore& sheet, uint8_t id, css::CSSValue value) {
    std::string out;
    // Must come before the switch: a side-table index is stored as an integer, so index 3 of a
    // box-shadow would otherwise print as the number 3.
    if (cssPropertyValueText(sheet, id, value, out)) return out;
    switch (value.kind) {
    case css::ValueNone:
        return "none";
    case css::ValueKeyword:
        return std::string(cssKeywordText(value.payload));
    case css::ValueInteger:
        // The unit code follows the number directly: 12 with unit code 1 gives "12px".
        return std::to_string(value.asInt()) + std::string(cssUnitText(value.unit));
    case css::ValueFloat:
        return cssNumberText(value.asFloat()) + std::string(cssUnitText(value.unit));
    case css::ValueColor:
        return cssColorText(value.payload);
    case css::ValueNameHash:
        return idText(value.payload);
    case css::ValueInherit:
        return "inherit";
    case css::ValueReference:
        // aux holds the fallback index plus one, which leaves 0 free to mean no fallback: aux 1
        // reads fallback 0.
        if (value.aux == 0) return "var(<" + hexWord(value.payload) + ">)";
        // The sheet answers the word 0 ("none") for a fallback index it does not hold.
        return "var(<" + hexWord(value.payload) + ">, " +
               cssValueText(sheet, id, sheet.fallbackValue(value.aux - 1u)) + ")";
    case css::ValueCalc:
        // The expression is not spelled out, only marked as present.
        return "calc(...)";
    default:
        // A kind without a case gives empty text, not an error.
        return {};
    }
}

} // namespace qz
