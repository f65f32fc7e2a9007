// qz::CompletionViewMenu: the completion popup, a drop-down menu under the editor's caret listing the
// ranked entries (kind icon, label, dimmed detail) with a documentation panel beside it for the selected
// entry. Its rows come from a CompletionItemSource. UI thread only.
#pragma once

#include "jx/Function.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/CompletionAnchor.h"
#include "qz/widgets/CompletionController.h"
#include "qz/widgets/menus/DropdownSelectItemViewer.h"

#include <memory>
#include <string>
#include <vector>

namespace qz {

class QZTextArea;

// The completion rows: label as text, detail as second text, the kind's icon id, and the separator flag
// for a row labelled exactly "-". Carries the row style the editor supplies.
class CompletionItemSource : public StringItemSource {
    QZOBJECT(CompletionItemSource, StringItemSource)

public:
    // Whether a label makes a separator row.
    static bool isSeparatorLabel(std::string_view label) { return label == "-"; }
    // The CSS class that picks the icon of a kind's icon id; 0 for an id that is not a kind's.
    static QZID kindClassOf(QZID iconId);

    // A row box of a kind icon ("kindicon"), the label ("label") and the dimmed detail ("detail"); a row
    // box offered for reuse is filled again. Column 0 only.
    QZWidget* createItemWidget(const ItemIndex& index, int32_t column, QZWidget* existing,
                               ItemSourceViewer* viewer, int32_t* span) override;

    CompletionRowStyle style;
};

class CompletionViewMenu : public DropdownSelectItemViewer, public ICompletionView {
public:
    static constexpr int32_t kMaxPopupHeight = 280;
    static constexpr int32_t kMinPopupHeight = 96;
    static constexpr int32_t kAnchorMargin = 16;
    static constexpr int32_t kDefaultMaxWidth = 360;
    static constexpr int32_t kDocumentationWidth = 260;
    static constexpr int32_t kDocumentationGap = 4;

    CompletionViewMenu();
    ~CompletionViewMenu() override;

    void setAnchor(ICompletionAnchor* value) { anchor = value; }
    ICompletionAnchor* getAnchor() const noexcept { return anchor; }
    // Called with the row the user picks.
    void setItemChosen(jx::Function<void(int32_t)> callback) { itemChosen = std::move(callback); }
    const jx::Function<void(int32_t)>& getItemChosen() const noexcept { return itemChosen; }
    // Options the drop-down is opened with: the editor clears pass-through.
    void setPassInputThrough(bool on) noexcept { passInputThrough = on; }

    // ---- ICompletionView ----
    void setItems(const CompletionModel& model, int32_t selected) override;
    void setSelectedIndex(int32_t index, int32_t count) override;
    void show() override;
    void hide() override;
    bool isOpen() const override;
    void updatePlacement() override;

    // Room below the anchor, else above it when there is more, within [96, 280] pixels at 96 dpi.
    int32_t maxPopupHeight();
    // Right of the menu, or left of it when the parent is too narrow on the right and the left has room.
    static jx::RectT<int32_t> documentationRect(const jx::RectT<int32_t>& menu, int32_t parentWidth,
                                                DpiRatio ratio);
    void updateDocumentation();
    void placeDocumentation();

    CompletionItemSource& getItems() noexcept { return items; }
    const std::vector<std::string>& getDocumentation() const noexcept { return documentation; }
    QZTextArea* getDocumentationWindow() const { return documentationWindow.get(); }
    const std::string& getFilterText() const noexcept { return filterText; }
    int32_t getSelectedRow() const noexcept { return selectedRow; }
    int32_t getPopupWidth() const noexcept { return popupWidth; }

protected:
    void onSelectedItemChanged(bool byUser) override;
    void onMenuWindowCreated(QZMenuWindow* window) override;
    void onMenuWindowClosed(QZMenuWindow* window) override;
    // A CompletionMenuWindow whose grip reports the chosen width back to this view.
    QZMenuWindow* onCreateMenuWindow(QZWidget* target, QZID id, uint32_t options) override;

private:
    void selectRowQuietly();
    // The menu's list highlights the characters of the rows that match the typed word.
    void renewHighlight();
    void removeDocumentationWindow();

    ICompletionAnchor* anchor = nullptr;
    jx::Function<void(int32_t)> itemChosen;
    CompletionItemSource items;
    std::string filterText;
    int32_t selectedRow = 0;
    int32_t popupWidth = 0; // chosen with the resize grip, at 96 dpi; 0 = not chosen
    uint8_t selecting = 0;
    std::vector<std::string> documentation;
    uint8_t hasDocumentation = 0;
    WidgetSafePtrT<QZTextArea> documentationWindow;
};

} // namespace qz
