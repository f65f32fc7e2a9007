// qz::SearchBox: the code editor's find bar, a drawer over the editor's top edge with a find field, a
// result badge, a match-case toggle and previous, next and close buttons. It searches every block of the
// editor's engine, keeps the matches as markers painted by its SearchMarkerHighlighter, and moves the
// editor's selection from match to match. UI thread only.
#pragma once

#include "jx/Signal.h"
#include "qz/core/QZWidget.h"
#include "qz/widgets/TextEditorDecorators.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

class QZBoxLayout;
class QZEditField;
class QZEditFieldCustom;
class QZLabel;
class QZToggleContainer;
class SearchBox;

// Paints the find bar's matches; follows edits (search again) and the caret (the current match).
class SearchMarkerHighlighter final : public decorators::AbstractMarkerHighlighter {
public:
    explicit SearchMarkerHighlighter(SearchBox* box) : box(box) {}
    void onCaretMoved(StyleEdit* edit) override;
    void onStyleChanged(StyleEdit* edit, QZEditFieldCustom* field) override;
    void updateMarkers(StyleEdit* edit) override;
    // The caret-line, marker and active-marker colours from the widget's CSS variables.
    void readColors(const QZWidget* widget);

private:
    SearchBox* box;
};

class SearchBox : public QZWidget {
    QZOBJECT(SearchBox, QZWidget)

public:
    // `target` is the editor (an edit field) whose engine is searched; null searches nothing.
    explicit SearchBox(QZWidget* target);
    ~SearchBox() override;

    bool onEvent(const WidgetEvent& event) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;

    // Open: links the markers, searches, opens the drawer, focuses the field with its text selected.
    // Closed: closes the drawer, clears the results, unlinks the markers, focuses the editor.
    void setOpen(bool open);
    // Searches the find field's text again from the search origin; with `moveToMatch` selects the first
    // match at or after the caret.
    void updateSearch(bool moveToMatch);
    // Every non-overlapping occurrence of `text` within one block, as markers.
    void runSearch(std::string_view text);
    void selectMatch(int32_t index);
    void nextMatch();
    void previousMatch();
    // Forgets the markers and the origin; the search text and count stay.
    void clearResults();
    // "%d of %d" with a positive count, else "None".
    void updateCountLabel();

    void setMatchCase(bool on) { matchCase = on ? 1 : 0; }
    bool getMatchCase() const noexcept { return matchCase != 0; }
    int32_t getMatchCount() const noexcept { return matchCount; }
    int32_t getCurrentMatch() const noexcept { return currentMatch; }
    int32_t getSearchOrigin() const noexcept { return searchOrigin; }
    const std::string& getSearchText() const noexcept { return searchText; }
    SearchMarkerHighlighter& getMarkers() noexcept { return markers; }
    QZToggleContainer* getToggle() const noexcept { return toggle; }
    QZEditField* getFindField() const noexcept { return findField; }
    QZLabel* getCountLabel() const noexcept { return countLabel; }
    QZBoxLayout* getLayoutBox() const noexcept { return layout; }
    StyleEdit* getEngine() const;

    // Emitted whenever the matches, their count or the current match change.
    jx::Signal<> resultsChanged;

private:
    friend class SearchMarkerHighlighter;

    void onResultsChanged();
    void setCurrentMatch(int32_t index);

    std::string searchText;
    int32_t searchOrigin = -1;
    StyleEditPosition lastSetCaret;
    int32_t matchCount = 0;
    int32_t currentMatch = -1;
    uint8_t matchCase = 0;
    QZEditFieldCustom* target = nullptr;
    SearchMarkerHighlighter markers{this};

    jx::Slot<> resultsSlot;
    QZToggleContainer* toggle = nullptr;
    QZEditField* findField = nullptr;
    QZLabel* countLabel = nullptr;
    QZBoxLayout* layout = nullptr;
    int32_t shownCount = 0;
    int32_t shownIndex = -1;
    uint8_t labelDirty = 0;
};

} // namespace qz
