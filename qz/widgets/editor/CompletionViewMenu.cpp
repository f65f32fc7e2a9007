// The completion popup: rows from the ranked entries, the drop-down under the caret, the selected row
// kept in step with the controller, and the documentation panel beside the menu.
#include "qz/widgets/editor/CompletionViewMenu.h"

#include "jx/Hash.h"
#include "qz/core/QZBaseWindow.h"
#include "qz/core/QZWidget.h"
#include "qz/widgets/QZTextArea.h"
#include "qz/widgets/editor/CompletionMenuWindow.h"
#include "qz/widgets/listviews/QZListViewVirtual.h"

#include <algorithm>

namespace qz {

namespace {

// Shows ranked completion entries in a drop-down and keeps its selection, highlight and
// documentation panel in step. setItems copies the model into rows and a parallel list of
// documentation texts, both indexed by row, and refreshes the popup only if it is open; otherwise
// show applies the stored state. Selection changes made by the program run under a flag, so that
// only a user's pick reaches the itemChosen callback. The panel is a separate widget next to the
// menu window, placed from the menu's bounds and deleted by this class.
constexpr QZID kCompletionMenuClass = jx::hashId("completion-menu");
constexpr QZID kCompletionDocClass = jx::hashId("completion-doc-window");
constexpr uint32_t kDocVisible = 0;
constexpr uint32_t kDocGone = 2;

} // namespace

CompletionViewMenu::CompletionViewMenu() {
    setSource(&items, nullptr, false);
}

CompletionViewMenu::~CompletionViewMenu() {
    removeDocumentationWindow();
    // The rows are a member: they must not report their own destruction back to this half-destroyed view.
    setSource(nullptr, nullptr, false);
    itemChosen.reset();
}

void CompletionViewMenu::setItems(const CompletionModel& model, int32_t selected) {
    selectedRow = selected;
    filterText = model.getTypedWord();
    // The style is fetched before the rows are refilled, since createItemWidget reads it whenever
    // it fills a row.
    if (anchor) items.style = anchor->getFont();
    items.clear();
    documentation.clear();
    hasDocumentation = 0;
    for (const CompletionModel::Entry& entry : model.getEntries()) {
        const CompletionItem& item = model.itemOf(entry);
        auto* row =
            new StringItem(jx::ImmutableString::fromView(item.label), 0,
                           CompletionItemSource::isSeparatorLabel(item.label) ? ItemFlags::kSeparator : 0);
        row->secondText = jx::ImmutableString::fromView(item.detail);
        row->image = completionKindIconId(uint8_t(item.kind));
        items.appendItem(row);
        // One text is stored per row, empty ones and separators included, so that a row number
        // indexes this list directly.
        documentation.push_back(item.documentation);
        if (!item.documentation.empty()) hasDocumentation = 1;
    }
    // A closed popup needs nothing more now: show repeats the selection, highlight and
    // documentation steps.
    if (!isOpen()) return;
    updatePlacement();
    renewHighlight();
    selectRowQuietly();
    updateDocumentation();
}

void CompletionViewMenu::renewHighlight() {
    if (QZMenuWindow* window = activeMenuWindow())
        window->getList().setHighlightText(jx::ImmutableString::fromView(filterText));
}

void CompletionViewMenu::selectRowQuietly() {
    selecting = 1;
    // The qualified call reaches the base class. The override in this class calls selectRowQuietly
    // when the popup is open, so an unqualified call would recurse without end.
    DropdownSelectItemViewer::setSelectedIndex(selectedRow, true);
    // Without a window only the index is stored. The range check matters because the remembered
    // row may lie outside the window's current rows, for instance row 8 of 5, or be negative.
    if (QZMenuWindow* window = activeMenuWindow();
        window && selectedRow >= 0 && selectedRow < window->rowCount())
        window->selectRow(selectedRow, true);
    selecting = 0;
}

// While the popup is closed the row is only remembered, and show selects it later. The second
// argument is not used.
void CompletionViewMenu::setSelectedIndex(int32_t index, int32_t) {
    selectedRow = index;
    if (isOpen()) selectRowQuietly();
}

void CompletionViewMenu::show() {
    if (!anchor) return;
    if (isOpen()) {
        renewHighlight();
        selectRowQuietly();
        updateDocumentation();
        return;
    }
    // The anchor must follow the caret before maxPopupHeight measures the room around it.
    anchor->updateAnchorRect();
    if (getSource() != &items) setSource(&items, nullptr, false);
    const DpiRatio ratio = anchor->getDpiRatio();
    LayoutParams params;
    if (popupWidth > 0) {
        // A width chosen with the grip is fixed through all three limits; without one the content
        // decides, up to kDefaultMaxWidth.
        params.minWidth = params.prefWidth = params.maxWidth = popupWidth;
    } else {
        params.maxWidth = kDefaultMaxWidth;
    }
    params.maxHeight = ratio.unscale(maxPopupHeight());
    // Selecting before opening sets the index the menu opens with. The second call is needed
    // because the window, whose own row must be selected too, exists only after openMenuWindow.
    selectRowQuietly();
    openMenuWindow(anchor->getWidget(), anchor->getAnchorWidget(), false, &params, false);
    selectRowQuietly();
    renewHighlight();
    updateDocumentation();
}

void CompletionViewMenu::hide() {
    removeDocumentationWindow();
    // A window may still be active while it is closing, so the check keeps it from being closed a
    // second time.
    if (QZMenuWindow* window = activeMenuWindow(); window && !window->isClosing())
        QZBaseWindow::close(window);
}

bool CompletionViewMenu::isOpen() const {
    QZMenuWindow* window = activeMenuWindow();
    return window && !window->isClosing();
}

void CompletionViewMenu::updatePlacement() {
    if (!anchor || !isOpen()) return;
    anchor->updateAnchorRect();
    // The order matters: the caret moves the anchor, the anchor places the menu, and the menu's
    // bounds place the panel.
    activeMenuWindow()->updatePlacement(false);
    placeDocumentation();
}

int32_t CompletionViewMenu::maxPopupHeight() {
    const DpiRatio ratio = anchor ? anchor->getDpiRatio() : DpiRatio{};
    const int32_t limit = ratio.scale(kMaxPopupHeight), least = ratio.scale(kMinPopupHeight);
    const int32_t margin = ratio.scale(kAnchorMargin);
    QZWidget* anchorWidget = anchor ? anchor->getAnchorWidget() : nullptr;
    QZWidget* root = anchorWidget ? anchorWidget->getRoot() : nullptr;
    if (!root) return limit;
    const jx::RectT<int32_t> inRoot = anchorWidget->getRectInAncestor(root, false);
    const int32_t below = root->rect.h - (inRoot.y + inRoot.h + margin);
    // At 96 dpi with a root 600 high and an anchor at y 500, 20 high, 64 pixels remain below, less
    // than 96. Above there are 484, so the next test applies and the result is capped at 280.
    if (below >= least) return std::min(limit, below);
    if (below < inRoot.y - margin) return std::min(limit, std::max(least, inRoot.y - margin));
    return limit;
}

jx::RectT<int32_t> CompletionViewMenu::documentationRect(const jx::RectT<int32_t>& menu, int32_t parentWidth,
                                                         DpiRatio ratio) {
    const int32_t gap = ratio.scale(kDocumentationGap), width = ratio.scale(kDocumentationWidth);
    int32_t x = menu.x + menu.w + gap;
    // The left side is used only if the panel fits there whole. A menu at x 300, 200 wide, in a
    // parent of 700 would need 764 on the right, so the panel goes to 36. With the menu at x 100
    // the left would start at -164, and the panel stays on the right.
    if (parentWidth < menu.x + menu.w + gap + width && menu.x - width - gap >= 0) x = menu.x - width - gap;
    return {x, menu.y, width, menu.h};
}

void CompletionViewMenu::updateDocumentation() {
    const bool none = !hasDocumentation || selectedRow < 0 || size_t(selectedRow) >= documentation.size() ||
                      documentation[size_t(selectedRow)].empty();
    if (none) {
        // The panel is hidden, not deleted, so that the next row with a text can reuse it.
        if (QZTextArea* doc = documentationWindow.get()) doc->setVisibility(kDocGone);
        return;
    }
    QZMenuWindow* window = activeMenuWindow();
    if (!documentationWindow.get()) {
        QZWidget* parent = window ? window->getParent() : nullptr;
        if (!parent) return;
        auto* doc = new QZTextArea;
        doc->setMultiline(true);
        doc->setWrap(true);
        doc->setTextSelect(false);
        doc->changeFlags(WidgetFlags::IgnoreInput, WidgetFlags::Focusable);
        doc->addCssClass(kCompletionDocClass);
        // The panel is put in the menu window's parent, so the two are siblings and the menu's
        // outer rectangle can be used directly to place it.
        parent->insertChildRelative(doc, ChildRelation::Before, nullptr, 0);
        documentationWindow.set(doc);
    }
    QZTextArea* doc = documentationWindow.get();
    doc->setTextCopy(documentation[size_t(selectedRow)]);
    doc->setVisibility(kDocVisible);
    placeDocumentation();
}

void CompletionViewMenu::placeDocumentation() {
    QZTextArea* doc = documentationWindow.get();
    QZMenuWindow* window = activeMenuWindow();
    if (!doc || !window || !window->getParent()) return;
    const DpiRatio ratio = anchor ? anchor->getDpiRatio() : DpiRatio{};
    doc->setOuterRect(documentationRect(window->getOuterRect(), window->getParent()->rect.w, ratio));
}

void CompletionViewMenu::removeDocumentationWindow() {
    QZTextArea* doc = documentationWindow.get();
    // The member is cleared before the widget is deleted. Closing the popup can lead here more
    // than once, and a later call finds null and returns.
    documentationWindow.reset();
    if (!doc) return;
    if (QZWidget* parent = doc->getParent()) parent->removeChild(doc, 0);
    delete doc;
}

void CompletionViewMenu::onSelectedItemChanged(bool byUser) {
    const int32_t row = selectedIndex();
    // No selection, a negative index, leaves the remembered row unchanged.
    if (row >= 0) selectedRow = row;
    // Comparing with the window's value first avoids selecting a row that is already selected.
    if (QZMenuWindow* window = activeMenuWindow(); window && row >= 0 && window->getValue() != row)
        window->selectRow(row, true);
    updateDocumentation();
    if (!selecting && byUser && itemChosen) itemChosen(selectedRow);
}

void CompletionViewMenu::onMenuWindowCreated(QZMenuWindow* window) {
    window->addCssClass(kCompletionMenuClass);
}

// Covers popups that close without a call to hide, which would otherwise leave the panel behind.
void CompletionViewMenu::onMenuWindowClosed(QZMenuWindow*) {
    removeDocumentationWindow();
}

QZMenuWindow* CompletionViewMenu::onCreateMenuWindow(QZWidget* target, QZID id, uint32_t options) {
    auto* window = new CompletionMenuWindow(target, id, options);
    // The window holds the callback that captures it, so the captured pointer is valid whenever
    // the grip reports a width.
    window->setResizeCallback([this, window](int32_t width) {
        // Kept at 96 dpi so that the chosen width survives reopening at another scale.
        popupWidth = window->getDpiRatio().unscale(width);
        placeDocumentation();
    });
    return window;
}

} // namespace qz
