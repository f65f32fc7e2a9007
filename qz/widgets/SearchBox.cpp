// The code editor's find bar: the shared find-bar resource tree driving a block-by-block search of the
// editor's engine, with the matches kept as markers.
#include "qz/widgets/SearchBox.h"

#include "jx/Hash.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/InflateContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/FindBarResource.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZEditField.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZToggleContainer.h"
#include "qz/widgets/StyleEditText.h"

#include <algorithm>
#include <cstdio>

namespace qz {

namespace {

// Searches an editor's blocks for the query typed in a find bar and selects matches in the editor.
// Events from the bar reach updateSearch, which has runSearch rebuild the sorted marker list and
// selectMatch move the caret; nextMatch and previousMatch just walk that list. The highlighter and
// the box share the markers and currentMatch: a caret move picks the current match, and
// updateMarkers repeats the search. resultsChanged marks the count label dirty for onLayout to
// rewrite. Without a target, getEngine answers null and a search finds nothing.
template <typename T>
T* searchBoxChild(QZWidget* root, const char* id) {
    return typedCast<T>(root->findByID(jx::hashId(id), T::staticTypeID()));
}

inline uint8_t foldAsciiByte(uint8_t c) {
    return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c;
}

// The first occurrence of `needle` in `hay` at or after `from`, or npos. Without match case, A-Z and a-z
// compare equal and every other byte only to itself.
size_t findOccurrence(std::string_view hay, std::string_view needle, size_t from, bool matchCase) {
    if (matchCase) return hay.find(needle, from);
    const size_t n = needle.size();
    // Must precede the unsigned subtraction below, which would wrap for a needle longer than the
    // line. The needle must not be empty either, since its first byte is read next; runSearch
    // checks that.
    if (n > hay.size()) return std::string_view::npos;
    const uint8_t first = foldAsciiByte(uint8_t(needle[0]));
    const size_t last = hay.size() - n;
    // A start beyond `last` falls through to npos. For "abcAB", needle "ab" and from 2, `last` is
    // 3 and the scan answers 3.
    for (size_t i = from; i <= last; ++i) {
        if (foldAsciiByte(uint8_t(hay[i])) != first) continue;
        size_t k = 1;
        while (k < n && foldAsciiByte(uint8_t(hay[i + k])) == foldAsciiByte(uint8_t(needle[k])))
            ++k;
        if (k == n) return i;
    }
    return std::string_view::npos;
}

} // namespace

// ---- SearchMarkerHighlighter ----

void SearchMarkerHighlighter::readColors(const QZWidget* widget) {
    if (!widget) return;
    caretLineColor = widget->getCSSVarColor("--text-editor-line-highlight-background", caretLineColor);
    markerColor = widget->getCSSVarColor("--text-editor-find-highlight-background", markerColor);
    activeMarkerColor =
        widget->getCSSVarColor("--text-editor-find-highlight-background-active", activeMarkerColor);
}

// Makes the last match starting at or before the caret current, or the first one when the caret
// precedes them all. With markers at 4, 10 and 20, caret 10 gives index 1 and caret 2 gives index
// 0. The binary search needs the ascending offsets that runSearch produces.
void SearchMarkerHighlighter::onCaretMoved(StyleEdit* edit) {
    if (box->matchCount <= 0 || box->searchText.empty() || markers.empty()) return;
    const int32_t caret = edit->getCaretOffset();
    const auto after = std::upper_bound(markers.begin(), markers.end(), caret,
                                        [](int32_t offset, const Marker& m) { return offset < m.offset; });
    const int32_t index = after == markers.begin() ? 0 : int32_t(after - markers.begin()) - 1;
    if (index == box->currentMatch) return;
    box->currentMatch = index;
    box->resultsChanged.emit();
}

void SearchMarkerHighlighter::onStyleChanged(StyleEdit*, QZEditFieldCustom* field) {
    readColors(field);
}

void SearchMarkerHighlighter::updateMarkers(StyleEdit*) {
    box->runSearch(box->searchText);
}

// ---- SearchBox ----

SearchBox::SearchBox(QZWidget* targetWidget) : target(typedCast<QZEditFieldCustom>(targetWidget)) {
    markers.readColors(targetWidget);
    inflateResourceText(this, kFindBarResourceText);
    // The lookups have to follow the inflation that creates the children. They may leave null, so
    // later uses of the toggle, field and label test for it.
    toggle = searchBoxChild<QZToggleContainer>(this, "toggle");
    findField = searchBoxChild<QZEditField>(this, "find");
    countLabel = searchBoxChild<QZLabel>(this, "count");
    layout = searchBoxChild<QZBoxLayout>(this, "layout");
    changeFlags(WidgetFlags::IgnoreDirectInput, 0);
    resultsSlot.setCallback(this, &SearchBox::onResultsChanged);
    resultsSlot.connect(&resultsChanged);
}

// The engine refers to `markers` while it is linked, so it has to be unlinked before the box goes
// away.
SearchBox::~SearchBox() {
    if (StyleEdit* engine = getEngine(); engine && markers.isLinked())
        engine->removeSyntaxHighlighter(&markers);
    resultsSlot.connect(nullptr);
}

StyleEdit* SearchBox::getEngine() const {
    return target ? &target->getEngine() : nullptr;
}

void SearchBox::onResultsChanged() {
    if (labelDirty) return;
    // Stays set until updateCountLabel clears it, so several emissions before the next layout cost
    // one invalidation.
    labelDirty = 1;
    invalidate(1, false);
}

void SearchBox::setOpen(bool open) {
    StyleEdit* engine = getEngine();
    if (!open) {
        if (toggle) toggle->setValue(0);
        clearResults();
        if (engine && markers.isLinked()) engine->removeSyntaxHighlighter(&markers);
        if (target) QZWidget::setFocus(target, FocusReason::Programmatic, false);
        return;
    }
    // Style changes reach only linked highlighters: the colours may have changed while the bar was closed.
    markers.readColors(target);
    if (engine && !markers.isLinked()) engine->addSyntaxHighlighter(&markers, false);
    updateSearch(true);
    if (toggle) toggle->setValue(1);
    if (findField) {
        QZWidget::setFocus(findField, FocusReason::Programmatic, false);
        findField->selectAll();
    }
}

// Searches again from a remembered origin, so that a growing query does not walk forward. In "car
// cat" with the caret at 0, "c" selects the match at 0 and leaves the caret at 1; the caret still
// equals lastSetCaret, so "ca" starts from 0 again and stays on "car", and "cat" then moves to 4.
// A caret placed elsewhere becomes the new origin.
void SearchBox::updateSearch(bool moveToMatch) {
    StyleEdit* engine = getEngine();
    if (!engine) return;
    StyleEditPosition origin;
    if (engine->getCaret() == lastSetCaret && searchOrigin >= 0 &&
        engine->toPosition(origin, searchOrigin, false)) {
        engine->placeCaret(origin.block, origin.offset, false, true);
    } else {
        lastSetCaret = engine->getCaret();
        searchOrigin = engine->toOffset(lastSetCaret);
    }
    const jx::ImmutableString query = findField ? findField->getText() : jx::ImmutableString();
    runSearch(query.view());
    if (moveToMatch) {
        // selectMatch sets searchOrigin to the match's end, which is kept after nextMatch and
        // previousMatch. Here the old origin is put back for the next change of the query.
        const int32_t rememberedOrigin = searchOrigin;
        if (!markers.markers.empty()) {
            const int32_t caret = engine->getCaretOffset();
            const auto it = std::lower_bound(markers.markers.begin(), markers.markers.end(), caret,
                                             [](const decorators::AbstractMarkerHighlighter::Marker& m,
                                                int32_t offset) { return m.offset < offset; });
            selectMatch(it == markers.markers.end() ? 0 : int32_t(it - markers.markers.begin()));
            searchOrigin = rememberedOrigin;
        } else {
            engine->placeCaretAtOffset(rememberedOrigin, false, true);
            engine->selectNone();
            engine->updateCaretRect();
        }
    }
    updateCountLabel();
}

void SearchBox::runSearch(std::string_view text) {
    const bool hadResults = !markers.markers.empty() || matchCount > 0;
    markers.markers.clear();
    // updateMarkers passes the stored text itself, which needs no copying; the pointers tell that
    // case apart.
    if (text.data() != searchText.data()) searchText.assign(text);
    matchCount = 0;
    StyleEdit* engine = getEngine();
    const std::string_view needle = searchText;
    if (engine && !needle.empty()) {
        int32_t running = 0;
        for (StyleEditBlock* b = engine->firstBlock(); b; b = b->nextInList()) {
            const std::string_view all = b->view();
            // Matches stay inside the line: its break is not searched.
            const std::string_view line =
                all.substr(0, all.size() - size_t(styleedit::finalBreakLength(all)));
            // Resuming after the whole needle keeps matches from overlapping: "aa" in "aaaa" is
            // found at 0 and 2, not at 1.
            for (size_t at = findOccurrence(line, needle, 0, matchCase != 0); at != std::string_view::npos;
                 at = findOccurrence(line, needle, at + needle.size(), matchCase != 0)) {
                const int32_t offset = int32_t(at);
                // Start and end are relative to the block, while the last value counts from the
                // start of the document. Walking the blocks in order keeps the markers ascending,
                // as the binary searches require.
                markers.markers.push_back(
                    {{b, offset}, {b, offset + int32_t(needle.size())}, running + offset});
                ++matchCount;
            }
            running += b->length();
        }
    }
    // Also emitted when earlier results have vanished, so that the label can change to "None".
    if (matchCount > 0 || hadResults) resultsChanged.emit();
}

// Selects one match and leaves the caret at its end, where nextMatch and previousMatch expect it.
// An index out of range changes nothing.
void SearchBox::selectMatch(int32_t index) {
    StyleEdit* engine = getEngine();
    if (!engine || index < 0 || size_t(index) >= markers.markers.size()) return;
    // Copied because runSearch clears this vector: a reference would dangle if the calls below led
    // to a new search.
    const decorators::AbstractMarkerHighlighter::Marker m = markers.markers[size_t(index)];
    currentMatch = index;
    engine->placeCaret(m.end.block, m.end.offset, false, true);
    engine->selectRange(m.offset, m.offset + (m.end.offset - m.start.offset));
    // Recorded after the selection is made, so that updateSearch can tell this caret from one the
    // user has moved.
    lastSetCaret = engine->getCaret();
    searchOrigin = engine->toOffset(m.end);
    engine->updateCaretRect();
    engine->normalizeSelection();
    engine->scrollCaretIntoView(true, true, true);
    target->emitCaretEvents(true);
    // The caret at the match's end may also be the start of the next match: the chosen one stays current.
    currentMatch = index;
    resultsChanged.emit();
}

// Takes the first match starting at or after the caret and wraps to the first one. With two-byte
// matches at 0, 2 and 10, caret 2 selects the one at 2 and caret 12 wraps to 0.
void SearchBox::nextMatch() {
    StyleEdit* engine = getEngine();
    if (engine && !markers.markers.empty()) {
        const int32_t caret = engine->getCaretOffset();
        const auto it = std::lower_bound(markers.markers.begin(), markers.markers.end(), caret,
                                         [](const decorators::AbstractMarkerHighlighter::Marker& m,
                                            int32_t offset) { return m.offset < offset; });
        selectMatch(it == markers.markers.end() ? 0 : int32_t(it - markers.markers.begin()));
    }
    updateCountLabel();
}

// Finds the first match that ends at or after the caret, which is the current one after
// selectMatch, and steps back from it. With three-byte matches at 4, 10 and 20, caret 13 stops at
// index 1 and selects 0; caret 7 stops at 0 and wraps to 2; caret 30 passes them all and selects
// 2.
void SearchBox::previousMatch() {
    StyleEdit* engine = getEngine();
    if (engine && !markers.markers.empty()) {
        const int32_t caret = engine->getCaretOffset();
        const int32_t length = int32_t(searchText.size());
        const int32_t count = int32_t(markers.markers.size());
        int32_t i = 0;
        while (i < count && markers.markers[size_t(i)].offset + length < caret)
            ++i;
        selectMatch(i == 0 || i == count ? count - 1 : i - 1);
    }
    updateCountLabel();
}

void SearchBox::clearResults() {
    const bool hadResults = !markers.markers.empty() || matchCount > 0;
    // A negative origin makes the next updateSearch start from wherever the caret then is.
    searchOrigin = -1;
    lastSetCaret = {};
    markers.markers.clear();
    markers.nextMarker = -1;
    if (hadResults) resultsChanged.emit();
}

void SearchBox::updateCountLabel() {
    labelDirty = 0;
    shownIndex = currentMatch;
    shownCount = matchCount;
    if (!countLabel) return;
    if (matchCount <= 0) {
        countLabel->setText(jx::ImmutableString::fromLiteral("None"));
        return;
    }
    char text[32];
    // Indexes count from 0 but the label from 1. Two 32-bit numbers and " of " take at most 26
    // characters, so the buffer suffices.
    std::snprintf(text, sizeof text, "%d of %d", currentMatch + 1, matchCount);
    countLabel->setText(jx::ImmutableString::fromView(text));
}

bool SearchBox::onEvent(const WidgetEvent& event) {
    const uint32_t id = event.getTargetID();
    switch (event.type) {
    case EventType::Click:
        if (id == jx::hashId("close"))
            setOpen(false);
        else if (id == jx::hashId("next"))
            nextMatch();
        else if (id == jx::hashId("prev"))
            previousMatch();
        else
            break;
        return true;
    case EventType::Changed:
        if (id == jx::hashId("find")) {
            updateSearch(true);
            return true;
        }
        if (id == jx::hashId("match_case")) {
            const uint8_t on = event.target && event.target->getValue() != 0 ? 1 : 0;
            // Only a real change of the setting searches again and moves the caret.
            if (on != matchCase) {
                matchCase = on;
                updateSearch(true);
            }
            return true;
        }
        break;
    case EventType::KeyDown:
        if (event.specialKey == KeyCode::Enter && event.modifiers == 0)
            nextMatch();
        else if (event.specialKey == KeyCode::Enter && event.modifiers == KeyModifier::Shift)
            previousMatch();
        // Other keys are consumed too, as is Enter with modifiers other than Shift alone.
        return true;
    case EventType::Shortcut:
        if (event.id == jx::hashId("close")) {
            setOpen(false);
            return true;
        }
        break;
    case EventType::KeyUp:
    case EventType::KeyPressed:
    case EventType::KeyChar:
        // Typing in the bar never reaches the editor.
        return true;
    default:
        break;
    }
    return QZWidget::onEvent(event);
}

void SearchBox::onLayout(const LayoutArea& area, bool force, bool transformed) {
    QZWidget::onLayout(area, force, transformed);
    // Runs after the base layout and writes the text once, however often the results changed since
    // the last pass.
    if (labelDirty) updateCountLabel();
}

} // namespace qz
