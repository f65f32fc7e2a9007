/*
 * Appends the style report of one widget to a ByteBuffer as a single JSON object, piece by piece
 * and with no tree built first. appendStyleJson writes the identity, classes and state, then calls
 * collectMatchedRules once and walks the resulting records twice: first for the widget's own
 * rules, then for those of ancestors. appendMatchedRuleJson writes a record the same way in both
 * passes, and the computed values come last. Fixed punctuation and member names go out as raw
 * text, while strings that vary go through appendJsonString.
 */
#include "qz/driver/StyleJson.h"

#include "qz/base/ByteBuffer.h"
#include "qz/core/QZWidget.h"
#include "qz/css/PseudoClasses.h"
#include "qz/css/WidgetStateBits.h"
#include "qz/driver/DriverText.h"
#include "qz/driver/MatchedStyles.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>

namespace qz {

namespace {

void appendStyleText(ByteBuffer& out, std::string_view text) {
    out.append(text.data(), int32_t(text.size()));
}

void appendNumber(ByteBuffer& out, unsigned value) {
    // Sixteen bytes hold the ten digits of the largest 32-bit value and the terminator, so n is
    // the length really written.
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%u", value);
    out.append(text, n);
}

// The view borrows the string's characters, so the string must outlive it; appendStyleJson keeps
// the class name in a local for this reason.
std::string_view viewOf(const jx::ImmutableString& s) {
    return std::string_view(s.data(), s.size());
}

// Widget state bits in the order of the pseudo-class codes 0x1 to 0x80.
constexpr uint32_t kPseudoClassStateBits[] = {
    css::WidgetStateBits::Hovered,      css::WidgetStateBits::Pressed,      css::WidgetStateBits::Focused,
    css::WidgetStateBits::FocusVisible, css::WidgetStateBits::ChildFocused, css::WidgetStateBits::Disabled,
    css::WidgetStateBits::Active,       css::WidgetStateBits::Selected,
};

// The member is left out when false, so a reader must take its absence as "not a colour".
void appendColourMark(ByteBuffer& out, bool colour) {
    if (colour) appendStyleText(out, ",\"color\":true");
}

} // namespace

void appendMatchedRuleJson(ByteBuffer& out, const MatchedRuleRecord& rule) {
    appendStyleText(out, "{\"selector\":");
    appendJsonString(out, viewOf(rule.selector));
    appendStyleText(out, ",\"origin\":");
    appendJsonString(out, rule.origin);
    appendStyleText(out, ",\"specificity\":[");
    // The specificity packs three counts of one byte each, highest first: 0x010203 is written as
    // [1,2,3]. Bits above the low 24 are dropped.
    appendNumber(out, (rule.specificity >> 16) & 0xFF);
    appendStyleText(out, ",");
    appendNumber(out, (rule.specificity >> 8) & 0xFF);
    appendStyleText(out, ",");
    appendNumber(out, rule.specificity & 0xFF);
    appendStyleText(out, "],\"declarations\":[");
    for (size_t i = 0; i < rule.declarations.size(); ++i) {
        const DeclarationRecord& d = rule.declarations[i];
        appendStyleText(out, i ? ",{\"property\":" : "{\"property\":");
        appendJsonString(out, d.property);
        appendStyleText(out, ",\"value\":");
        appendJsonString(out, viewOf(d.value));
        appendStyleText(out, d.important ? ",\"important\":true" : ",\"important\":false");
        appendStyleText(out, d.overridden ? ",\"overridden\":true" : ",\"overridden\":false");
        appendColourMark(out, d.colour);
        appendStyleText(out, "}");
    }
    appendStyleText(out, "]}");
}

void appendStyleJson(ByteBuffer& out, QZWidget* widget) {
    if (!widget) return appendStyleText(out, "null");
    const jx::ImmutableString type = widget->getClassNameString();
    appendStyleText(out, "{\"type\":");
    appendJsonString(out, viewOf(type));
    appendStyleText(out, ",\"id\":");
    // Only the numeric id is at hand here, so a nonzero one gives a fixed placeholder and the
    // number itself follows as id_hash.
    appendJsonString(out, widget->id != 0 ? "(unavailable)" : "");
    appendStyleText(out, ",\"id_hash\":");
    appendNumber(out, widget->id);

    appendStyleText(out, ",\"css_classes\":[");
    const std::string_view classes = viewOf(widget->getCssClass());
    bool first = true;
    // Splits at spaces only and skips empty pieces: " btn  big" gives "btn" and "big". For the
    // last name find returns npos, which min turns into the end of the text.
    for (size_t at = 0; at < classes.size();) {
        if (classes[at] == ' ') {
            ++at;
            continue;
        }
        const size_t end = std::min(classes.find(' ', at), classes.size());
        if (!first) appendStyleText(out, ",");
        appendJsonString(out, classes.substr(at, end - at));
        first = false;
        at = end;
    }

    appendStyleText(out, "],\"state\":[");
    const uint32_t state = QZWidget::computeWidgetState(widget);
    first = true;
    for (size_t i = 0; i < std::size(kPseudoClassStateBits); ++i) {
        if (!(state & kPseudoClassStateBits[i])) continue;
        if (!first) appendStyleText(out, ",");
        // The table position is also the bit number of the pseudo-class code: Disabled at position
        // 5 asks for the name of 0x20. Reordering the table would put wrong names on the states.
        appendJsonString(out, css::pseudoClassName(1u << i));
        first = false;
    }

    std::vector<MatchedRuleRecord> rules;
    collectMatchedRules(widget, rules);
    appendStyleText(out, "],\"matched_rules\":[");
    first = true;
    for (const MatchedRuleRecord& rule : rules) {
        if (rule.sourceElement.size() != 0) continue;
        if (!first) appendStyleText(out, ",");
        appendMatchedRuleJson(out, rule);
        first = false;
    }
    appendStyleText(out, "],\"inherited\":[");
    first = true;
    // There is no increment in the header because either the skip or the inner loop moves i on.
    // Sources "", "A", "A", "B" give two groups, A with two rules and B with one. The inner loop
    // takes at least one record, since record i matches its own source.
    for (size_t i = 0; i < rules.size();) {
        const std::string_view from = viewOf(rules[i].sourceElement);
        if (from.empty()) {
            ++i;
            continue;
        }
        appendStyleText(out, first ? "{\"from\":" : ",{\"from\":");
        appendJsonString(out, from);
        appendStyleText(out, ",\"rules\":[");
        // The run of consecutive records from the same element.
        for (size_t j = i; i < rules.size() && viewOf(rules[i].sourceElement) == from; ++i) {
            if (i != j) appendStyleText(out, ",");
            appendMatchedRuleJson(out, rules[i]);
        }
        appendStyleText(out, "]}");
        first = false;
    }

    ComputedValueList computed;
    collectComputedValues(widget, computed);
    appendStyleText(out, "],\"computed\":[");
    for (size_t i = 0; i < computed.size(); ++i) {
        appendStyleText(out, i ? ",{\"property\":" : "{\"property\":");
        appendJsonString(out, computed[i].property);
        appendStyleText(out, ",\"value\":");
        appendJsonString(out, viewOf(computed[i].value));
        appendColourMark(out, computed[i].colour);
        appendStyleText(out, "}");
    }
    appendStyleText(out, "]}");
}

} // namespace qz
