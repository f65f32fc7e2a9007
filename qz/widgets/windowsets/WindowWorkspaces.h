// qz::WindowWorkspaces: the dockable "Window Layouts" window through which the user manages the window
// manager's saved window sets: list, save, rename, delete, reorder, shuffle, apply (also at once on
// selection), save to and load from a file, the node tree and file text of the selected set, and the
// process-wide animation settings of a switch.
#pragma once

#include "jx/Hash.h"
#include "jx/ImmutableString.h"
#include "jx/Signal.h"
#include "qz/base/QZID.h"
#include "qz/base/QZNode.h"
#include "qz/models/ItemSourceNodeTree.h"
#include "qz/widgets/docking/QZDockWindow.h"
#include "qz/widgets/windowsets/WindowSet.h"

#include <cstdint>
#include <string_view>

namespace qz {

class QZCheckBox;
class QZEasingSelect;
class QZListView;
struct StringItem;
class StringItemSource;
class WindowManager;
struct ItemIndex;

// Application thread only. The manager is not owned; its `released` deletes the window.
class WindowWorkspaces : public QZDockWindow {
    QZOBJECT(WindowWorkspaces, QZDockWindow)

public:
    explicit WindowWorkspaces(WindowManager* manager);
    ~WindowWorkspaces() override;

    // The content inflated when the window is first attached.
    static std::string_view contentText();

    // The one dialog flow that saves the current arrangement under a name the user gives; `widget`
    // parents the dialogs and must still live when they are answered.
    static void saveCurrentWindowSet(WindowManager* manager, QZWidget* widget);
    // The list row of a saved set: its name and hash; a name beginning with '-' makes a separator.
    static StringItem* setRow(const WindowSet& set);
    // The text of one structure row (at most 255 bytes).
    static jx::ImmutableString structureRowText(const WindowSet::Node& node);

    void renameSelectedLayout();
    void deleteSelectedLayout();
    void moveSelectedLayout(bool up);
    void shuffleLayouts();
    void loadLayoutsFromFile();
    void saveLayoutsToFile();
    void refreshLayoutList();
    void refreshOnSetsChanged();
    void forgetManager();
    // One row per child of `node`, under `parentItem`, recursively.
    void addStructureRows(WindowSet& set, WindowSet::Ref node, StringItemSource& source,
                          const ItemIndex& parentItem);

    WindowManager* getManager() const noexcept { return manager; }
    QZListView* getLayoutList() const noexcept { return layoutList; }
    QZListView* getLayoutTree() const noexcept { return layoutTree; }
    QZListView* getSaveTree() const noexcept { return saveTree; }
    QZCheckBox* getAutoApplyCheckBox() const noexcept { return autoApplyCheckBox; }
    QZWidget* getTimeScaleSlider() const noexcept { return timeScaleSlider; }
    QZWidget* getExpandDurationSlider() const noexcept { return expandDurationSlider; }
    QZWidget* getContractDurationSlider() const noexcept { return contractDurationSlider; }
    QZEasingSelect* getExpandEasingSelect() const noexcept { return expandEasingSelect; }
    QZEasingSelect* getContractEasingSelect() const noexcept { return contractEasingSelect; }
    ItemSourceNodeTree& getStructureSource() noexcept { return structureSource; }

    bool onEvent(const WidgetEvent& event) override;
    void onFirstAttached() override;

private:
    void onLastLayoutChangedIgnored() {}
    bool onChanged(const WidgetEvent& event);
    bool onClick(const WidgetEvent& event);
    void onLayoutSelected();
    // The selected row's id and text; false without a selected row.
    bool selectedRow(QZID& id, jx::ImmutableString& text) const;
    void relayoutList(bool animate);
    // The dialog that a failed load or save ends with.
    void reportFileFailure(const char* title, const char* messageFormat, std::string_view path);

    jx::Slot<> onSetsChanged;
    jx::Slot<> onLastLayoutChanged;
    jx::Slot<> onManagerReleased;
    ItemSourceNodeTree structureSource;
    QZNode previewRoot;
    WindowManager* manager;
    QZListView* layoutList = nullptr;
    QZListView* layoutTree = nullptr;
    QZListView* saveTree = nullptr;
    QZWidget* timeScaleSlider = nullptr;
    QZWidget* expandDurationSlider = nullptr;
    QZWidget* contractDurationSlider = nullptr;
    QZEasingSelect* expandEasingSelect = nullptr;
    QZEasingSelect* contractEasingSelect = nullptr;
    QZCheckBox* autoApplyCheckBox = nullptr;
};

} // namespace qz
