/*
 * Turns a widget's styling into text records, in two independent ways. For matched rules,
 * collectMatchedRules starts at the widget and climbs its style parents, and one array of
 * per-property flags travels through listElementRules and listDeclarations to tell which
 * declarations have lost to others. Those flags are right only if rules are visited strongest
 * first and elements nearest first. For computed values, collectComputedValues reads the style
 * record already resolved for the widget's present state and lists it in a fixed order through
 * ComputedValueList.
 */
#include "qz/driver/MatchedStyles.h"

#include "qz/core/QZWidget.h"
#include "qz/css/CSSProperties.h"
#include "qz/css/StyleContext.h"
#include "qz/css/StyleStore.h"
#include "qz/css/StyleTable.h"
#include "qz/driver/StyleValueText.h"

#include <string>

namespace qz {

namespace {

jx::ImmutableString textOf(const std::string& text) {
    return jx::ImmutableString(text.data(), text.size());
}

// Replays one element's cascade: first the !important marks of every matched rule, then the rules from
// the strongest down, each appended to `out` (own element: even without declarations).
void listElementRules(css::StyleContext& context, const css::MatchedRules& matched, bool inheritedOnly,
                      uint8_t* flags, std::vector<MatchedRuleRecord>& out) {
    const auto& sheets = context.sheets();
    // This pass has to finish before anything is listed: a normal declaration in the strongest
    // rule can lose to an !important one in a weaker rule, which the second pass reaches only
    // later.
    for (const css::MatchedRule& m : matched) {
        // Matches are indices into the sheets and their rules. One that points outside them, or at
        // a sheet without a store, is skipped, and the second pass repeats the test so that both
        // see the same rules.
        if (m.sheet >= sheets.size() || !sheets[m.sheet].store) continue;
        const css::StyleStore& sheet = *sheets[m.sheet].store;
        if (m.rule >= sheet.rules().size()) continue;
        const css::StyleRule& rule = sheet.rules()[m.rule];
        for (uint32_t i = 0; i < rule.declarationCount; ++i) {
            const size_t at = size_t(rule.firstDeclaration) + i;
            if (at >= sheet.declarations().size()) break;
            const css::StyleDeclaration& d = sheet.declarations()[at];
            // The property id indexes the flags array, so it is checked against the array's size
            // first. For an ancestor, properties that are not inherited set no mark, since they
            // have no effect on the widget.
            if (d.important && d.propertyId < css::kPropertyCount &&
                (!inheritedOnly || isInheritedProperty(d.propertyId)))
                flags[d.propertyId] |= OverrideFlags::AnyImportant;
        }
    }
    // Matches are stored weakest first, so the walk runs backwards. The index is lowered inside
    // the test, which lets an unsigned counter reach 0 without wrapping and skips the loop when
    // nothing matched.
    for (size_t i = matched.size(); i-- > 0;) {
        const css::MatchedRule& m = matched[i];
        if (m.sheet >= sheets.size() || !sheets[m.sheet].store) continue;
        const css::StyleStore& sheet = *sheets[m.sheet].store;
        if (m.rule >= sheet.rules().size()) continue;
        MatchedRuleRecord record;
        record.selector = jx::ImmutableString::fromLiteral("<selector>");
        record.origin = originName(sheets[m.sheet].origin);
        record.specificity = m.specificity;
        listDeclarations(sheet, sheet.rules()[m.rule], inheritedOnly, flags, record.declarations);
        // An ancestor's rule with no inherited property says nothing about the widget and is
        // dropped. The widget's own rules stay, even when empty.
        if (inheritedOnly && record.declarations.empty()) continue;
        out.push_back(std::move(record));
    }
    // Leaving the element: what it declared now counts as declared nearer for the ancestors' rules.
    for (uint32_t id = 0; id < css::kPropertyCount; ++id) {
        // Nearer is never cleared, while the other marks hold for one element only. If the widget
        // sets a colour, its parent's colour is overridden even when marked !important, because
        // importance does not carry from one element to another.
        if (flags[id] & OverrideFlags::Stronger) flags[id] |= OverrideFlags::Nearer;
        flags[id] &= uint8_t(
            ~(OverrideFlags::Stronger | OverrideFlags::StrongerImportant | OverrideFlags::AnyImportant));
    }
}

// Joins the class name of the owning widget, or a fixed text when there is only a type, with a
// part for the id when that is not zero. A key with none of them gives an empty string.
std::string elementDescription(const css::WidgetStyleKey& key) {
    std::string text;
    if (key.owner) {
        const jx::ImmutableString name = static_cast<const QZWidget*>(key.owner)->getClassNameString();
        text.assign(name.data(), name.size());
    } else if (key.type != 0) {
        text = "(unavailable)";
    }
    if (key.id != 0) text += "#(unavailable)";
    return text;
}

std::string_view keywordText(uint32_t code) {
    return cssKeywordText(code);
}

// Weight codes 1 to 11 of a font word as CSS weights.
float fontWeightOf(uint32_t code) {
    static constexpr float weights[] = {100, 200, 300, 350, 400, 500, 600, 700, 800, 900, 950};
    // The range test protects the index. Code 5 reads entry 4 and gives 400, while code 0 or 12
    // gives 0.
    return code >= 1 && code <= 11 ? weights[code - 1] : 0.0f;
}

} // namespace

std::string_view originName(uint16_t origin) {
    switch (origin) {
    case css::Origin::Fallback:
        return "fallback";
    case css::Origin::Theme:
        return "theme";
    case css::Origin::App:
        return "app";
    case css::Origin::Widget:
        return "widget";
    case css::Origin::User:
        return "user";
    default:
        return "?";
    }
}

// Inheritance is decided by three runs of property ids. It depends on how the ids are numbered, so
// inserting or moving one near these bounds can change the answer.
bool isInheritedProperty(uint8_t id) {
    return css::isPropertyBetween(id, css::PropColor, css::PropTextShadow) ||
           css::isPropertyBetween(id, css::PropTextDecorationLine, css::PropTextDecorationThickness) ||
           css::isPropertyBetween(id, css::PropIconColor, css::PropCaretColor);
}

// Lists one rule's declarations and marks each as overridden or not, judging by the flags left by
// earlier calls and then adding its own. The flags array needs kPropertyCount entries, and calling
// this twice with the same array would mark the second listing as overridden.
void listDeclarations(const css::StyleStore& sheet, const css::StyleRule& rule, bool inheritedOnly,
                      uint8_t* flags, std::vector<DeclarationRecord>& out) {
    for (uint32_t i = 0; i < rule.declarationCount; ++i) {
        // The sum is formed in size_t, and a rule whose range runs past the sheet's declarations
        // is cut off there.
        const size_t at = size_t(rule.firstDeclaration) + i;
        if (at >= sheet.declarations().size()) break;
        const css::StyleDeclaration& d = sheet.declarations()[at];
        if (inheritedOnly && !isInheritedProperty(d.propertyId)) continue;
        DeclarationRecord record;
        record.property = css::propertyName(d.propertyId);
        record.value = textOf(cssValueText(sheet, d.propertyId, d.value));
        record.important = d.important != 0;
        record.colour = d.value.kind == css::ValueColor;
        record.colourValue = record.colour ? d.value.payload : 0;
        // A declaration whose id lies outside the known properties is still listed, but it neither
        // reads nor writes the flags.
        if (d.propertyId < css::kPropertyCount) {
            const uint8_t f = flags[d.propertyId];
            // Something set on a nearer element wins outright. Otherwise an !important declaration
            // loses only to a stronger !important one, while a normal one loses to a stronger
            // declaration or to any !important one on the element. With a normal colour in the
            // strong rule and an !important one in the weak rule, the first is overridden and the
            // second is not.
            record.overridden =
                (f & OverrideFlags::Nearer) ||
                (record.important ? (f & OverrideFlags::StrongerImportant) != 0
                                  : (f & (OverrideFlags::Stronger | OverrideFlags::AnyImportant)) != 0);
            // The marks are added only after this declaration has been judged, or it would
            // override itself. It leaves them even if it was overridden.
            flags[d.propertyId] = uint8_t(f | OverrideFlags::Stronger |
                                          (record.important ? OverrideFlags::StrongerImportant : 0));
        }
        out.push_back(std::move(record));
    }
}

// Fills the list with the widget's own rules first, then those of each ancestor, nearest first.
// The list is cleared before the checks, so a missing widget or style context leaves it empty
// rather than stale.
void collectMatchedRules(QZWidget* widget, std::vector<MatchedRuleRecord>& out) {
    out.clear();
    if (!widget || !widget->styleKey.context) return;
    // One array serves the whole climb, because the Nearer marks from each element have to reach
    // the ancestors above it.
    uint8_t flags[css::kPropertyCount] = {};
    css::MatchedRules matched;
    css::StyleContext& own = *widget->styleKey.context;
    own.collectMatchingRules(widget->styleKey, matched);
    listElementRules(own, matched, false, flags, out);
    std::vector<MatchedRuleRecord> kept;
    for (css::WidgetStyleKey* key = widget->styleKey.parent; key; key = key->parent) {
        // An ancestor may have a style context of its own, and its sheet indices are only
        // meaningful there. One without a context is matched in the widget's.
        css::StyleContext& context = key->context ? *key->context : own;
        matched.clear();
        kept.clear();
        context.collectMatchingRules(*key, matched);
        listElementRules(context, matched, true, flags, kept);
        if (kept.empty()) continue;
        const jx::ImmutableString description = textOf(elementDescription(*key));
        for (MatchedRuleRecord& record : kept) {
            // Only inherited rules name their source; records of the widget itself keep the field
            // as constructed.
            record.sourceElement = description;
            out.push_back(std::move(record));
        }
    }
}

// The other add functions end here, so each computed value becomes exactly one record with its
// property name and text.
void ComputedValueList::addText(uint8_t id, std::string_view text) {
    ComputedValueRecord record;
    record.property = css::propertyName(id);
    record.value = jx::ImmutableString::fromView(text);
    push_back(std::move(record));
}

void ComputedValueList::addLength(uint8_t id, float value) {
    addText(id, cssNumberText(value) + "px");
}

// For these properties a negative number stands for an unset length, so -1 becomes the given
// keyword while 0 is still printed as a length.
void ComputedValueList::addLengthOrKeyword(uint8_t id, float value, std::string_view whenNegative) {
    if (value < 0)
        addText(id, whenNegative);
    else
        addLength(id, value);
}

void ComputedValueList::addLengthOrPercent(uint8_t id, float value, bool percent,
                                           std::string_view whenNegative) {
    if (value < 0)
        addText(id, whenNegative);
    else
        addText(id, cssNumberText(value) + (percent ? "%" : "px"));
}

void ComputedValueList::addNumber(uint8_t id, float value) {
    addText(id, cssNumberText(value));
}

void ComputedValueList::addKeyword(uint8_t id, uint32_t code) {
    addText(id, keywordText(code));
}

void ComputedValueList::addColor(uint8_t id, uint32_t colour) {
    addText(id, cssColorText(colour));
    // back() is the record addText has just pushed, so the colour fields must be set before
    // anything else is added.
    back().colour = true;
    back().colourValue = colour;
}

// Lists nothing, after clearing the list, when there is no widget or no resolved style to read. It
// does not resolve styles itself.
void collectComputedValues(QZWidget* widget, ComputedValueList& out) {
    out.clear();
    if (!widget) return;
    const css::WidgetStyleKey& key = widget->styleKey;
    // A style applied under an older generation than the context's is out of date, so no values
    // are given rather than old ones.
    if (!key.context || !key.styleNode || key.appliedGeneration < key.context->generation) return;
    const css::StyleTable& table = *key.styleNode;
    const int variant = table.variantIndex(QZWidget::computeWidgetState(widget));
    // Variants from 4 upwards need the table's extra storage, so they are not asked for when it is
    // absent.
    if (variant >= 4 && !table.extraVariants) return;
    const css::ComputedStyle* s = table.variant(variant);
    if (!s) return;
    using namespace css;
    // The computed record keeps padding and margins as left, top, right, bottom and insets as top, left,
    // right, bottom; the list goes top, right, bottom, left as the property ids do.
    static constexpr int kBoxSide[4] = {1, 2, 3, 0};
    // For i = 0 the top id is paired with padding[1], and for i = 3 the left id with padding[0].
    // Adding i to the id relies on the four side properties being numbered in a row, as do the
    // loops below.
    for (int i = 0; i < 4; ++i)
        out.addLength(uint8_t(PropPaddingTop + i), s->padding[kBoxSide[i]]);
    for (int i = 0; i < 4; ++i)
        out.addLength(uint8_t(PropMarginTop + i), s->margin[kBoxSide[i]]);
    out.addLengthOrKeyword(PropMinWidth, s->minWidth, "auto");
    out.addLengthOrKeyword(PropMinHeight, s->minHeight, "auto");
    out.addLengthOrKeyword(PropMaxWidth, s->maxWidth, "none");
    out.addLengthOrKeyword(PropMaxHeight, s->maxHeight, "none");
    out.addLengthOrKeyword(PropPrefWidth, s->prefWidth, "auto");
    out.addLengthOrKeyword(PropPrefHeight, s->prefHeight, "auto");
    out.addLengthOrPercent(PropWidth, s->width, s->widthPercent != 0, "auto");
    out.addLengthOrPercent(PropHeight, s->height, s->heightPercent != 0, "auto");
    out.addKeyword(PropBoxSizing, s->boxSizing);
    out.addColor(PropColor, s->textColor);
    out.addColor(PropBackgroundColor, s->backgroundColor);
    out.addKeyword(PropBackgroundClip, s->backgroundClip);
    out.addKeyword(PropBackgroundOrigin, s->backgroundOrigin);
    // Mode 1 means explicit sizes, listed as two entries for width and height. Any other mode is
    // itself a keyword code and gives a single entry.
    if (s->backgroundSizeMode == 1) {
        out.addLengthOrPercent(PropBackgroundSize, s->backgroundSize[0], s->backgroundSizePercent[0] != 0,
                               "auto");
        out.addLengthOrPercent(PropBackgroundSizeY, s->backgroundSize[1], s->backgroundSizePercent[1] != 0,
                               "auto");
    } else {
        out.addKeyword(PropBackgroundSize, s->backgroundSizeMode);
    }
    out.addNumber(PropOpacity, s->opacity);
    out.addColor(PropIconColor, s->iconColor);
    out.addColor(PropPlaceholderColor, s->placeholderColor);
    // Border widths and colours are stored in the order of their property ids, so unlike padding
    // they need no mapping.
    for (int i = 0; i < 4; ++i)
        out.addLength(uint8_t(PropBorderTopWidth + i), s->borderWidth[i]);
    for (int i = 0; i < 4; ++i)
        out.addColor(uint8_t(PropBorderTopColor + i), s->borderColor[i]);
    out.addKeyword(PropBorderStyle, s->borderStyle);
    out.addColor(PropCaretColor, s->caretColor);
    for (int i = 0; i < 4; ++i)
        out.addLengthOrPercent(uint8_t(PropBorderTopLeftRadius + i), s->radius[i], s->radiusPercent[i] != 0,
                               "0");
    out.addLength(PropOutlineWidth, s->outlineWidth);
    out.addColor(PropOutlineColor, s->outlineColor);
    out.addKeyword(PropOutlineStyle, s->outlineStyle);
    out.addLength(PropOutlineOffset, s->outlineOffset);
    out.addLength(PropRowGap, s->rowGap);
    out.addLength(PropColumnGap, s->columnGap);
    out.addLength(PropFontSize, fontSizeOf(s->fontWord));
    // The font word is packed: the low five bits hold the weight code and the next two the style.
    // Low bits of 0x25 give code 5, weight 400, and style 1, "normal".
    out.addNumber(PropFontWeight, fontWeightOf(s->fontWord & 0x1F));
    out.addText(PropFontStyle, ((s->fontWord >> 5) & 0x3) == 1 ? "normal" : "italic");
    out.addKeyword(PropTextAlign, s->textAlign);
    out.addLength(PropTextIndent, s->textIndent);
    out.addKeyword(PropPosition, s->position);
    // Insets are stored top, left, right, bottom: the order the list prints them.
    for (int i = 0; i < 4; ++i)
        out.addLengthOrPercent(uint8_t(PropTop + i), s->inset[i], s->insetPercent[i] != 0, "0");
    out.addKeyword(PropOverflow, s->overflow);
    out.addNumber(PropZIndex, float(s->zIndex));
}

} // namespace qz
