// A widget's identifier, CSS classes and attributes, and how far a change of them restyles the tree.
#include "qz/core/QZWidget.h"

#include "jx/Hash.h"
#include "qz/core/AttributeSet.h"
#include "qz/css/StyleContext.h"

#include <algorithm>
#include <string_view>

namespace qz {

namespace {

using css::StyleContext;
using css::StyleFilters;

// A widget without style context is restyled as if every rule could care: the filters that widen a
// restyle answer true, those that only add marks answer false.
bool usedOrUnknown(const StyleContext* context, uint64_t StyleFilters::*filter, uint32_t key) {
    // Key 0 stands for no id or class, so with a context it never widens a restyle.
    return !context || (key != 0 && StyleFilters::has(context->filters.*filter, key));
}

bool usedKnown(const StyleContext* context, uint64_t StyleFilters::*filter, uint32_t key) {
    return context && StyleFilters::has(context->filters.*filter, key);
}

bool isClassSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

void QZWidget::setId(QZID newId) {
    if (newId == id) return;
    const QZID old = id;
    id = newId;
    // The identifier is held twice; styleKey is the copy that updateStyleFlags hands to the
    // filters, so both must change together.
    styleKey.id = newId;
    invalidateStyle();
    StyleContext* context = styleKey.context;
    const bool hasChildren = getChildCount() > 0;
    // Both identifiers count: descendants may lose rules that named the old one and gain rules
    // that name the new one.
    if (hasChildren && (usedOrUnknown(context, &StyleFilters::descendantRuleIds, old) ||
                        usedOrUnknown(context, &StyleFilters::descendantRuleIds, newId))) {
        flags |= WidgetFlags::RestyleChildren;
    }
    // The mark still describes the rules before this change and has to be read here, because
    // updateStyleFlags below rewrites it.
    if ((state & StyleMarkBits::ClassInRules) && hasChildren) state |= StyleMarkBits::Pending;
    updateStyleFlags();
    restyleFollowingSiblings();
}

void QZWidget::addCssClass(QZID classId) {
    if (classId == 0) return; // 0 ends a set and cannot be a class
    // The loop covers all eight slots, so a class already given through setCssClass is not added a
    // second time.
    for (QZID held : styleKey.classes) {
        if (held == classId) return;
    }
    // Classes added one by one live in slots 0 to 3, those of setCssClass in 4 to 7. When the
    // first four are taken, no slot changes.
    for (int i = 0; i < 4; ++i) {
        if (styleKey.classes[i] != 0) continue;
        styleKey.classes[i] = classId;
        break;
    }
    StyleContext* context = styleKey.context;
    // The caches hold matches made with the old class set, so they go before the restyle is
    // requested.
    if (context) context->filters.clearMatchCaches();
    invalidateStyle();
    if (getChildCount() > 0 && usedOrUnknown(context, &StyleFilters::descendantRuleClasses, classId))
        flags |= WidgetFlags::RestyleChildren;
    // Adding a class can only add marks, so the bits are set one by one here; removal has to
    // recompute them through updateStyleFlags, since another class may still need the same bit.
    if (usedKnown(context, &StyleFilters::siblingRuleClasses, classId))
        flags3 |= WidgetFlags3::RestyleWithSiblings;
    if (usedKnown(context, &StyleFilters::parentRuleClasses, classId))
        flags3 |= WidgetFlags3::RestyleWithParent;
    if (usedOrUnknown(context, &StyleFilters::anyRuleClasses, classId)) state |= StyleMarkBits::ClassInRules;
    restyleFollowingSiblings();
}

void QZWidget::removeClass(QZID classId) {
    if (classId == 0) return;
    bool held = false;
    for (int i = 0; i < 4; ++i) {
        if (styleKey.classes[i] != classId) continue;
        // The later classes move up so that no 0 is left in the middle, since 0 ends a set: {7, 9,
        // 4, 0} without 9 becomes {7, 4, 0, 0}.
        for (int j = i; j < 3; ++j)
            styleKey.classes[j] = styleKey.classes[j + 1];
        styleKey.classes[3] = 0;
        held = true;
        break;
    }
    for (int i = 4; i < 8 && !held; ++i)
        held = styleKey.classes[i] == classId;
    if (!held) return;
    StyleContext* context = styleKey.context;
    if (context) context->filters.clearMatchCaches();
    invalidateStyle();
    if (getChildCount() > 0 && usedOrUnknown(context, &StyleFilters::descendantRuleClasses, classId))
        flags |= WidgetFlags::RestyleChildren;
    updateStyleFlags();
    restyleFollowingSiblings();
}

void QZWidget::setCssClass(const jx::ImmutableString& text) {
    if (text == cssClassText) return;
    QZID ids[4] = {};
    int kept = 0;
    size_t lastWordEnd = 0;
    bool cut = false;
    const std::string_view chars = text.view();
    for (size_t pos = 0; pos < chars.size();) {
        if (isClassSeparator(chars[pos])) {
            ++pos;
            continue;
        }
        // Only different words count towards the four: "a b a c d e" keeps a, b, c and d and is
        // cut before e, which leaves the text "a b a c d".
        if (kept == 4) {
            cut = true; // a fifth word: the text ends with the word before it
            break;
        }
        const size_t start = pos;
        while (pos < chars.size() && !isClassSeparator(chars[pos]))
            ++pos;
        lastWordEnd = pos;
        const QZID word = jx::hashId(chars.substr(start, pos - start));
        bool seen = false;
        for (int i = 0; i < kept; ++i)
            seen = seen || ids[i] == word;
        if (!seen) ids[kept++] = word;
    }
    // The text is stored even when the hashes turn out equal below, so a change of spacing or a
    // repeated word updates it without a restyle.
    cssClassText = cut ? text.substr(0, lastWordEnd) : text;

    bool same = true;
    // Slots are compared by position, so the same classes in another order count as a change.
    for (int i = 0; i < 4; ++i)
        same = same && styleKey.classes[4 + i] == ids[i];
    if (same) return;
    // All four slots are overwritten, zeros included, so classes of the previous text disappear.
    for (int i = 0; i < 4; ++i)
        styleKey.classes[4 + i] = ids[i];
    invalidateStyle();
    if (getChildCount() > 0) {
        // Several classes may come and go at once, so the children are restyled without asking the
        // filters, unlike in addCssClass and removeClass.
        flags |= WidgetFlags::RestyleChildren;
        if (state & StyleMarkBits::ClassInRules) state |= StyleMarkBits::Pending;
    }
    updateStyleFlags();
    restyleFollowingSiblings();
}

bool QZWidget::setAttribute(QZID key, const jx::ImmutableString& text) {
    // Presence is checked as well as the text, so an empty text for a key not held yet still gets
    // stored. True means the attribute now has this text, whether or not anything changed; false
    // means it was not stored and nothing is restyled.
    if (AttributeSet::contains(styleKey, key) && AttributeSet::text(styleKey, key) == text) return true;
    if (!AttributeSet::set(styleKey, key, text)) return false;
    if (StyleContext* context = styleKey.context) context->filters.clearMatchCaches();
    invalidateStyle();
    return true;
}

void QZWidget::updateStyleFlags() {
    const StyleContext* context = styleKey.context;
    // Without context the marks cannot be computed and keep their present values.
    if (!context) return;
    const uint32_t bits = context->filters.computeStyleFlags(styleKey);
    constexpr uint32_t kMarks =
        WidgetFlags3::RestyleWithSiblings | WidgetFlags3::RestyleWithParent | WidgetFlags3::RepaintOnAnyState;
    // The marks are cleared first, so those owed to an earlier id or class do not outlive it.
    flags3 &= ~kMarks;
    if (bits & StyleFilters::kRestyleWithSiblings) flags3 |= WidgetFlags3::RestyleWithSiblings;
    if (bits & StyleFilters::kRestyleWithParent) flags3 |= WidgetFlags3::RestyleWithParent;
    if (bits & StyleFilters::kRepaintOnAnyState) flags3 |= WidgetFlags3::RepaintOnAnyState;
    state = (state & ~StyleMarkBits::ClassInRules) |
            ((bits & StyleFilters::kClassInRules) ? StyleMarkBits::ClassInRules : 0);
}

bool QZWidget::isStyleRoot() const noexcept {
    return !styleKey.parent || (flags2 & WidgetFlags2::OwnStyleRoot);
}

void QZWidget::refresh() {
    updateStyleFlags();
    invalidateStyle();
}

void QZWidget::restyleFollowingSiblings() {
    StyleContext* context = styleKey.context;
    if (!context) return;
    // The caches are cleared before the next check, so callers such as setId and setCssClass can
    // rely on this even where no sibling rule exists.
    context->filters.clearMatchCaches();
    if (!context->filters.hasSiblingOrAttributeRules) return;
    for (QZWidget* sibling = nextInList(); sibling; sibling = sibling->nextInList()) {
        if (context->filters.siblingFilterPasses(sibling->styleKey)) {
            sibling->invalidateStyle();
            sibling->styleKey.resetGenerations();
        }
        // Unless some rule reaches all later siblings, only the directly following one is looked
        // at, whether or not it passed the filter.
        if (!context->filters.siblingRulesReachAll) break;
    }
}

} // namespace qz
