// The "Window Layouts" window: its content, the list of saved sets kept in step with the manager, the
// dialog flows that save, rename and delete sets, reordering and shuffling, the layout file, the selected
// set's structure views and the animation settings tab.
#include "qz/widgets/windowsets/WindowWorkspaces.h"

#include "qz/base/ThreadState.h"
#include "qz/core/InflateContext.h"
#include "qz/core/PlatformRequests.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/MessageDialog.h"
#include "qz/widgets/QZCheckBox.h"
#include "qz/widgets/listviews/QZListView.h"
#include "qz/widgets/menus/QZEasingSelect.h"
#include "qz/widgets/windowsets/WindowManager.h"
#include "qz/widgets/windowsets/WindowSetApplier.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace qz {

namespace {

// Tabs indent; the text begins with two empty lines and ends with one.
constexpr char kWindowWorkspacesContent[] =
    "\n"
    "\n"
    "WindowInfo\n"
    "\ttitle Window Layouts\n"
    "QZBoxLayout\n"
    "\taxis y\n"
    "\tcss-class padding\n"
    "\tspacing 10\n"
    "\tparent-background 1\n"
    "\tQZBoxLayout\n"
    "\t\taxis y\n"
    "\t\tdrag-resize adaptive\n"
    "\t\tspacing 10\n"
    "\t\tQZBoxLayout\n"
    "\t\t\tcross-axis-size available\n"
    "\t\t\tignore-child-max 0\n"
    "\t\t\tspacing 10\n"
    "\t\t\tcss-class QZBox\n"
    "\t\t\tQZBoxLayout\n"
    "\t\t\t\tcss-class border\n"
    "\t\t\t\tQZListView\n"
    "\t\t\t\t\tid layouts_list\n"
    "\t\t\t\t\tscroll-axis-y\n"
    "\t\t\t\t\t\tscrollbar auto\n"
    "\t\t\t\t\t\talign start\n"
    "\t\t\t\t\t\tadapt-content grow\n"
    "\t\t\t\t\t\tadapt-to-content\n"
    "\t\t\tQZBoxLayout\n"
    "\t\t\t\taxis y\n"
    "\t\t\t\tmain-axis-align start\n"
    "\t\t\t\tcross-axis-size available\n"
    "\t\t\t\tignore-child-max 1\n"
    "\t\t\t\tgravity right top bottom\n"
    "\t\t\t\tspacing 5\n"
    "\t\t\t\tQZButton\n"
    "\t\t\t\t\tid move_up_button\n"
    "\t\t\t\t\tauto-repeat 1\n"
    "\t\t\t\t\tQZIcon\n"
    "\t\t\t\t\t\tcss-class: \"arrow up\"\n"
    "\t\t\t\tQZButton\n"
    "\t\t\t\t\tid move_down_button\n"
    "\t\t\t\t\tauto-repeat 1\n"
    "\t\t\t\t\tQZIcon\n"
    "\t\t\t\t\t\tcss-class: \"arrow down\"\n"
    "\t\t\t\tQZBoxLayout\n"
    "\t\t\t\t\tmain-axis-align end\n"
    "\t\t\t\t\taxis y\n"
    "\t\t\t\t\tcross-axis-size available\n"
    "\t\t\t\t\tQZMenuButton\n"
    "\t\t\t\t\t\tcss-class QZButton\n"
    "\t\t\t\t\t\tid menu_button\n"
    "\t\t\t\t\t\ttext: \"...\"\n"
    "\t\t\t\t\t\titems\n"
    "\t\t\t\t\t\t\titem: text: \"Save to File ...\", id: \"save_layouts\"\n"
    "\t\t\t\t\t\t\titem: text: \"Load from File ...\", id: \"load_layouts\"\n"
    "\t\t\t\t\t\t\titem: text: \"-\"\n"
    "\t\t\t\t\t\t\titem: text: \"Shuffle\", id: \"shuffle_layouts\"\n"
    "\n"
    "\t\tQZTabContainer\n"
    "\t\t\tgravity all\n"
    "\t\t\ttext-direction horizontal\n"
    "\t\t\talign bottom\n"
    "\t\t\tvalue 1\n"
    "\t\t\tlp\n"
    "\t\t\t\tpref-height: 200\n"
    "\t\t\t\tpref-width: 700\n"
    "\t\t\tvisibility visible\n"
    "\t\t\troot\n"
    "\t\t\t\tspacing 0\n"
    "\t\t\tcontent\n"
    "\t\t\t\tcss-class QZBox\n"
    "\t\t\tQZBoxLayout\n"
    "\t\t\t\ttab-title Structure\n"
    "\t\t\t\tdrag-resize adaptive\n"
    "\t\t\t\tQZBoxLayout\n"
    "\t\t\t\t\taxis y\n"
    "\t\t\t\t\tcross-axis-align start\n"
    "\t\t\t\t\tQZLabel\n"
    "\t\t\t\t\t\ttext Layout\n"
    "\t\t\t\t\tQZBoxLayout\n"
    "\t\t\t\t\t\tcss-class border\n"
    "\t\t\t\t\t\tQZListView\n"
    "\t\t\t\t\t\t\tgravity all\n"
    "\t\t\t\t\t\t\tid layout_tree\n"
    "\t\t\t\t\t\t\ttree 1\n"
    "\t\t\t\t\t\t\tlp\n"
    "\t\t\t\t\t\t\t\tpref-height 200\n"
    "\t\t\t\tQZBoxLayout\n"
    "\t\t\t\t\taxis y\n"
    "\t\t\t\t\tcross-axis-align start\n"
    "\t\t\t\t\tQZLabel\n"
    "\t\t\t\t\t\ttext Save Structure\n"
    "\t\t\t\t\tQZBoxLayout\n"
    "\t\t\t\t\t\tcss-class border\n"
    "\t\t\t\t\t\tQZListView\n"
    "\t\t\t\t\t\t\tgravity all\n"
    "\t\t\t\t\t\t\tid save_tree\n"
    "\t\t\t\t\t\t\ttree 1\n"
    "\t\t\t\t\t\t\tlp\n"
    "\t\t\t\t\t\t\t\tpref-height 200\n"
    "\t\t\t\t\t\t\tshow-header 1\n"
    "\t\t\tQZBoxLayout\n"
    "\t\t\t\ttab-title Animation\n"
    "\t\t\t\tQZBoxLayout\n"
    "\t\t\t\t\tcss-class padding\n"
    "\t\t\t\t\taxis y\n"
    "\t\t\t\t\tQZListBox\n"
    "\t\t\t\t\t\trow-spacing 15\n"
    "\t\t\t\t\t\tskin\n"
    "\t\t\t\t\t\tscroll-axis-x\n"
    "\t\t\t\t\t\t\tscrollbar off\n"
    "\t\t\t\t\t\t\talign start\n"
    "\t\t\t\t\t\t\tadapt-content grow\n"
    "\t\t\t\t\t\t\tadapt-to-content\n"
    "\t\t\t\t\t\tscroll-axis-y\n"
    "\t\t\t\t\t\t\tscrollbar off\n"
    "\t\t\t\t\t\t\talign start\n"
    "\t\t\t\t\t\t\tadapt-content grow\n"
    "\t\t\t\t\t\t\tadapt-to-content\n"
    "\t\t\t\t\t\tcolumn-spacing 15\n"
    "\t\t\t\t\t\tQZListRow\n"
    "\t\t\t\t\t\t\tQZLabel\n"
    "\t\t\t\t\t\t\t\ttext Time Scale\n"
    "\t\t\t\t\t\t\t\ttext-align left\n"
    "\t\t\t\t\t\t\tQZNumberEditSlider\n"
    "\t\t\t\t\t\t\t\tgravity left right top\n"
    "\t\t\t\t\t\t\t\tid anim_scale_slider\n"
    "\t\t\t\t\t\t\t\tclamp\n"
    "\t\t\t\t\t\t\t\t\tmin 0.000000\n"
    "\t\t\t\t\t\t\t\t\tmax 10.000000\n"
    "\t\t\t\t\t\t\t\tvalue 1\n"
    "\t\t\t\t\t\t\t\tlp\n"
    "\t\t\t\t\t\t\t\t\tcolumn-span 0\n"
    "\t\t\t\t\t\tQZListRow\n"
    "\t\t\t\t\t\t\tQZLabel\n"
    "\t\t\t\t\t\t\t\ttext Expansion\n"
    "\t\t\t\t\t\t\t\ttext-align left\n"
    "\t\t\t\t\t\t\tQZEasingSelect\n"
    "\t\t\t\t\t\t\t\tid expand_easing\n"
    "\t\t\t\t\t\t\t\tlp: pref-width: 150\n"
    "\t\t\t\t\t\t\tQZNumberEditSlider\n"
    "\t\t\t\t\t\t\t\tgravity left right top\n"
    "\t\t\t\t\t\t\t\tid expand_slider\n"
    "\t\t\t\t\t\t\t\tclamp\n"
    "\t\t\t\t\t\t\t\t\tmin 0.100000\n"
    "\t\t\t\t\t\t\t\t\tmax 3.0\n"
    "\t\t\t\t\t\t\t\tvalue 0.600000\n"
    "\t\t\t\t\t\tQZListRow\n"
    "\t\t\t\t\t\t\tQZLabel\n"
    "\t\t\t\t\t\t\t\ttext Contraction\n"
    "\t\t\t\t\t\t\t\ttext-align left\n"
    "\t\t\t\t\t\t\tQZEasingSelect\n"
    "\t\t\t\t\t\t\t\tid contract_easing\n"
    "\t\t\t\t\t\t\t\tlp: pref-width: 150\n"
    "\t\t\t\t\t\t\tQZNumberEditSlider\n"
    "\t\t\t\t\t\t\t\tgravity left right top\n"
    "\t\t\t\t\t\t\t\tid contract_slider\n"
    "\t\t\t\t\t\t\t\tclamp\n"
    "\t\t\t\t\t\t\t\t\tmin 0.100000\n"
    "\t\t\t\t\t\t\t\t\tmax 3.0\n"
    "\t\t\t\t\t\t\t\tvalue 0.600000\n"
    "\n"
    "\tQZBoxLayout\n"
    "\t\tcss-class: \"QZMessageDialog button-layout\"\n"
    "\t\tmain-axis-align start\n"
    "\t\tQZButton\n"
    "\t\t\tcss-class dialog-btn\n"
    "\t\t\ttext Rename\n"
    "\t\t\tid rename_button\n"
    "\t\tQZButton\n"
    "\t\t\tcss-class dialog-btn\n"
    "\t\t\ttext Delete\n"
    "\t\t\tid delete_button\n"
    "\t\tQZButton\n"
    "\t\t\tcss-class dialog-btn\n"
    "\t\t\ttext Apply Layout\n"
    "\t\t\tid apply_layout_button\n"
    "\t\tQZCheckBox\n"
    "\t\t\ttext Auto-Apply Layouts\n"
    "\t\t\tid auto_apply_checkbox\n"
    "\t\tQZBoxLayout\n"
    "\t\t\tcss-class: \"QZMessageDialog button-layout\"\n"
    "\t\t\tmain-axis-align end\n"
    "\t\t\tlp\n"
    "\t\t\t\tpref-width 250\n"
    "\t\t\tQZButton\n"
    "\t\t\t\tcss-class dialog-btn\n"
    "\t\t\t\ttext Save Current\n"
    "\t\t\t\tid save_layout_button\n"
    "\t\t\tQZButton\n"
    "\t\t\t\tcss-class dialog-btn\n"
    "\t\t\t\ttext Close\n"
    "\t\t\t\tid close_button\n"
    "\n";
// Counted in bytes without the terminator; the row buffer in structureRowText() adds one for it.
constexpr size_t kRowTextLimit = 255;
constexpr uint32_t kActivateAfterApply = 4;

// The ids from here to kShuffleLayoutsItem hash the strings written in the content text above.
// Change an id in both places, or the lookup in onFirstAttached() or the match in onClick() no
// longer finds its control.
constexpr QZID kLayoutsList = jx::hashId("layouts_list");
constexpr QZID kLayoutTree = jx::hashId("layout_tree");
constexpr QZID kSaveTree = jx::hashId("save_tree");
constexpr QZID kTimeScaleSlider = jx::hashId("anim_scale_slider");
constexpr QZID kExpandSlider = jx::hashId("expand_slider");
constexpr QZID kContractSlider = jx::hashId("contract_slider");
constexpr QZID kExpandEasing = jx::hashId("expand_easing");
constexpr QZID kContractEasing = jx::hashId("contract_easing");
constexpr QZID kAutoApply = jx::hashId("auto_apply_checkbox");
constexpr QZID kCloseButton = jx::hashId("close_button");
constexpr QZID kMoveUpButton = jx::hashId("move_up_button");
constexpr QZID kMoveDownButton = jx::hashId("move_down_button");
constexpr QZID kRenameButton = jx::hashId("rename_button");
constexpr QZID kApplyButton = jx::hashId("apply_layout_button");
constexpr QZID kDeleteButton = jx::hashId("delete_button");
constexpr QZID kMenuButton = jx::hashId("menu_button");
constexpr QZID kSaveButton = jx::hashId("save_layout_button");
constexpr QZID kSaveLayoutsItem = jx::hashId("save_layouts");
constexpr QZID kLoadLayoutsItem = jx::hashId("load_layouts");
constexpr QZID kShuffleLayoutsItem = jx::hashId("shuffle_layouts");
// These three do not occur in the content text; addStructureRows() sets them as row images.
constexpr QZID kWindowIcon = jx::hashId("ws-window");
constexpr QZID kDeletedIcon = jx::hashId("ws-deleted");
constexpr QZID kInsertedIcon = jx::hashId("ws-inserted");

constexpr uint32_t kGravityAll = 15;
// Indexed by gravity bit: bit 0 is left, 1 right, 2 top, 3 bottom.
constexpr char kGravityLetters[] = {'l', 'r', 't', 'b'};

// Gives the key that findSet() expects, the same kind of id that the list rows carry. An empty
// name yields 0 without being hashed.
uint32_t hashOfName(std::string_view name) {
    return name.empty() ? 0 : jx::hashId(name);
}

// Passes the length along because a string_view need not end in a zero byte.
jx::ImmutableString text(std::string_view s) {
    return jx::ImmutableString(s.data(), s.size());
}

// "{}" of the format replaced by `value`, cut at the row limit.
jx::ImmutableString formatWith(const char* format, std::string_view value) {
    std::string out(format);
    // Only the first placeholder is replaced and the result is not scanned again, so a layout
    // whose name contains "{}" is shown as it is.
    if (const size_t at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
    // The limit applies to the whole text, not to the value. The delete question has 46 fixed
    // bytes, so a name of up to 209 bytes fits; with a longer one the end of the sentence is cut.
    if (out.size() > kRowTextLimit) out.resize(kRowTextLimit);
    return text(out);
}

// The replace question, shared by saving and renaming; `buttons` differ between the two.
MessageDialog replaceQuestion(MessageDialog::ButtonSet buttons, std::string_view name) {
    MessageDialog ask(buttons, 0);
    ask.title = jx::ImmutableString("Replace Window Layout");
    ask.message = formatWith("A layout named '{}' already exists.\nDo you want to replace it?", name);
    return ask;
}

// Builds the text prompt for saving and renaming. The field starts with `initial`, so pressing OK
// at once returns that name; the caller adds the callback and shows the dialog.
MessageDialog namePrompt(const char* title, const jx::ImmutableString& initial) {
    MessageDialog prompt(MessageDialog::OkCancel, 0);
    prompt.title = jx::ImmutableString(title);
    prompt.textInput = 1;
    prompt.inputPlaceholder = jx::ImmutableString("Layout Name");
    prompt.inputText = initial;
    return prompt;
}

} // namespace

StringItem* WindowWorkspaces::setRow(const WindowSet& set) {
    // A set whose name begins with '-' is listed as a separator. The test for an empty name has to
    // come first, because front() on an empty view is undefined.
    const bool separator = !set.name.empty() && set.name.view().front() == '-';
    // The row id is the name hash. Selection, lookup and the manager calls work with this id, not
    // with the row's position, which changes when sets are reordered.
    return new StringItem(set.name, set.nameHash, separator ? ItemFlags::kSeparator : 0u);
}

std::string_view WindowWorkspaces::contentText() {
    // sizeof counts the literal's terminating zero, which is not part of the text. The view points
    // to a static array and so stays valid.
    return {kWindowWorkspacesContent, sizeof kWindowWorkspacesContent - 1};
}

// Only the callbacks are set here. The connections wait for onFirstAttached(), when the list they
// refresh exists.
WindowWorkspaces::WindowWorkspaces(WindowManager* windowManager) : manager(windowManager) {
    onSetsChanged.setCallback(this, &WindowWorkspaces::refreshOnSetsChanged);
    onLastLayoutChanged.setCallback(this, &WindowWorkspaces::onLastLayoutChangedIgnored);
    onManagerReleased.setCallback(this, &WindowWorkspaces::forgetManager);
}

WindowWorkspaces::~WindowWorkspaces() {
    // The tree view leaves the structure source before the source and its nodes go.
    if (saveTree) saveTree->setSource(nullptr);
    // The source lets go of the root before the nodes below it are removed, so it does not refer
    // to them while they go.
    structureSource.root = nullptr;
    previewRoot.removeAllChildren();
    // The callbacks point to this object, so the connections must end with it.
    onSetsChanged.disconnect();
    onLastLayoutChanged.disconnect();
    onManagerReleased.disconnect();
}

// Builds the content, looks up the controls, fills them from the current settings and only then
// connects to the manager. The lookups need the loaded text, and the first fill of the list needs
// the lookups.
void WindowWorkspaces::onFirstAttached() {
    QZDockWindow::onFirstAttached();
    setWindowSetting(WindowSettings::MaximizeButton, false);
    loadFromText(contentText());
    // A control that is not found leaves its member null, and the code that uses these members
    // tests for that.
    layoutList = typedCast<QZListView>(findByID(kLayoutsList, QZListView::staticTypeID()));
    layoutTree = typedCast<QZListView>(findByID(kLayoutTree, QZListView::staticTypeID()));
    saveTree = typedCast<QZListView>(findByID(kSaveTree, QZListView::staticTypeID()));
    timeScaleSlider = findByID(kTimeScaleSlider, nullptr);
    expandDurationSlider = findByID(kExpandSlider, nullptr);
    contractDurationSlider = findByID(kContractSlider, nullptr);
    expandEasingSelect = typedCast<QZEasingSelect>(findByID(kExpandEasing, QZEasingSelect::staticTypeID()));
    contractEasingSelect =
        typedCast<QZEasingSelect>(findByID(kContractEasing, QZEasingSelect::staticTypeID()));
    autoApplyCheckBox = typedCast<QZCheckBox>(findByID(kAutoApply, QZCheckBox::staticTypeID()));

    // The animation tab is filled before the manager is tested, so it shows the current settings
    // even in a window without a manager.
    const WindowSetAnimationSettings& settings = WindowSetAnimationSettings::current();
    if (timeScaleSlider) timeScaleSlider->setValueDouble(settings.timeScale);
    if (expandDurationSlider) expandDurationSlider->setValueDouble(settings.expandDuration);
    if (contractDurationSlider) contractDurationSlider->setValueDouble(settings.contractDuration);
    if (expandEasingSelect) expandEasingSelect->setEasing(settings.expandEasing);
    if (contractEasingSelect) contractEasingSelect->setEasing(settings.contractEasing);

    refreshLayoutList();
    if (!manager) return;
    if (layoutList) {
        // On opening, the selection goes to the manager's last layout; refreshLayoutList() itself
        // only restores what was selected before.
        layoutList->selectItemById(manager->getLastLayoutHash());
        relayoutList(false);
    }
    // connect() leaves another signal first and keeps an existing connection as it is.
    onSetsChanged.connect(&manager->setsChanged);
    onLastLayoutChanged.connect(&manager->lastLayoutChanged);
    onManagerReleased.connect(&manager->released);
}

// With `animate` the list is only invalidated and is laid out later; without it the layout is done
// before the call returns.
void WindowWorkspaces::relayoutList(bool animate) {
    if (!layoutList) return;
    if (animate) {
        layoutList->invalidate(3, true);
        return;
    }
    layoutList->layoutNow();
}

// Rebuilds the rows from the manager's sets in the manager's order and puts the selection back by
// id. The window's animation settings and the layout tree are not touched.
void WindowWorkspaces::refreshLayoutList() {
    if (!manager) return;
    // Held until the function returns, so it covers both the rebuilding of the rows and the
    // reselection.
    InflatingFlagScope quiet(this);
    // Read before the rows are cleared, as the selected row goes with them. Being a name hash, the
    // id still fits when the set has moved to another position.
    const QZID remembered = layoutList ? layoutList->selectedItemId() : 0;
    // Done before the test for the list, so the save tree gets its source even if the list is
    // missing.
    if (saveTree) saveTree->setSource(&structureSource);
    if (!layoutList) return;
    StringItemSource& items = layoutList->getDefaultItems();
    items.clearKeepingRoom(manager->setCount());
    for (int32_t i = 0; i < manager->setCount(); ++i)
        items.appendItem(setRow(*manager->setAt(i)));
    layoutList->selectItemById(remembered);
}

// Rebuilds the list after a change in the manager. If the focus was last on "Save Current", the
// change is taken to come from that button, and the selection moves to the manager's last layout
// instead of staying on the earlier row.
void WindowWorkspaces::refreshOnSetsChanged() {
    if (!manager) return;
    refreshLayoutList();
    QZWidget* lastFocus = getFocusWidget();
    if (!lastFocus || lastFocus->id != kSaveButton || !layoutList) return;
    layoutList->selectItemById(manager->getLastLayoutHash());
    relayoutList(true);
}

void WindowWorkspaces::forgetManager() {
    // Cleared before the window is told to die: from here on, handlers and dialog callbacks that
    // still run find no manager and return early.
    manager = nullptr;
    QZWidget::die(this);
}

// Returns false, with both outputs unchanged, when there is no list or no valid selected row. On
// success `rowText` can still be empty, namely when the row's value is not a string.
bool WindowWorkspaces::selectedRow(QZID& id, jx::ImmutableString& rowText) const {
    if (!layoutList) return false;
    const ItemIndex item = layoutList->valueItem.index();
    if (!item.isValid() || !item.source) return false;
    id = item.source->itemId(item);
    const Value value = item.source->value(item, 0);
    rowText = value.type() == Value::kString ? value.toString() : jx::ImmutableString();
    return true;
}

// Change events are handled even without a manager, because the animation controls write to the
// shared settings. Clicks need one, so onClick() can use it without testing. Whatever neither
// handler accepts goes to the base class.
bool WindowWorkspaces::onEvent(const WidgetEvent& event) {
    if (event.type == EventType::Changed && onChanged(event)) return true;
    if (event.type == EventType::Click && manager && onClick(event)) return true;
    return QZDockWindow::onEvent(event);
}

bool WindowWorkspaces::onChanged(const WidgetEvent& event) {
    // A reference to the current settings, so the assignments below take effect directly, with no
    // separate apply step.
    WindowSetAnimationSettings& settings = WindowSetAnimationSettings::current();
    QZWidget* target = event.target;
    // Needed for more than the dereference: controls that were not found are null members, and a
    // null target would compare equal to them.
    if (!target) return false;
    if (target == timeScaleSlider) {
        settings.timeScale = target->getValueDouble();
        return true;
    }
    if (target == expandDurationSlider) {
        settings.expandDuration = target->getValueDouble();
        return true;
    }
    if (target == contractDurationSlider) {
        settings.contractDuration = target->getValueDouble();
        return true;
    }
    if (target == expandEasingSelect) {
        settings.expandEasing = expandEasingSelect->getEasing();
        return true;
    }
    if (target == contractEasingSelect) {
        settings.contractEasing = contractEasingSelect->getEasing();
        return true;
    }
    // Without a manager there is nothing to look the row up in, so the event is left to the base
    // class.
    if (target == layoutList && manager) {
        onLayoutSelected();
        return true;
    }
    return false;
}

// Shows the selected set in two forms, the node tree of the set itself and the tree the manager
// writes for saving, and then applies the set if auto-apply is checked. With no row selected, or
// an id the manager does not know, both trees stay empty.
void WindowWorkspaces::onLayoutSelected() {
    QZWidget* focused = getFocusedWidget();
    // Recorded before anything changes, since applying a set can move the focus; the end of the
    // function uses it to decide whether to bring the focus back.
    const bool listHadFocus = focused && isSelfOrAncestor(layoutList, focused);

    previewRoot.removeAllChildren();
    if (saveTree) saveTree->setSource(nullptr);
    if (layoutTree) layoutTree->getDefaultItems().clear();

    QZID id = 0;
    jx::ImmutableString rowText;
    const bool hasRow = selectedRow(id, rowText);
    WindowSet* set = hasRow ? manager->findSet(id) : nullptr;
    if (set && layoutTree) {
        StringItemSource& rows = layoutTree->getDefaultItems();
        rows.clear();
        addStructureRows(*set, set->rootRef(), rows, rows.rootIndex());
    }
    if (set) {
        // The written form hangs below previewRoot, the root that the save tree displays. A null
        // result simply leaves that tree empty.
        if (QZNode* written = manager->writeSet(*set)) previewRoot.appendChild(written);
    }
    // The root pointer changes on the first selection only. After that just the children below
    // previewRoot differ, and the save tree is detached above and attached again below around that
    // change.
    if (structureSource.root != &previewRoot) {
        structureSource.beginReset();
        structureSource.root = &previewRoot;
        structureSource.endReset();
    }
    if (saveTree) saveTree->setSource(&structureSource);
    // The expansion comes after both trees have their rows, as it has nothing to open before that.
    if (layoutTree) layoutTree->expandAll(false);
    if (saveTree) saveTree->expandAll(false);

    // With auto-apply off, a selection is only a preview, and the Apply Layout button does the
    // applying.
    if (!set || !autoApplyCheckBox || autoApplyCheckBox->getValue() == 0) return;
    manager->applySetById(id);
    if (!listHadFocus || !layoutList) return;
    // Activating the window and focusing the list again lets the user go on through the layouts
    // with the keyboard. If the list did not have the focus before, it is left where the applied
    // layout put it.
    activate(this, kActivateAfterApply, FocusReason::None);
    QZWidget::setFocus(layoutList, FocusReason::None, false);
}

// Dispatches by the id of the clicked widget. A known button counts as handled even if its action
// finds no selected row and does nothing.
bool WindowWorkspaces::onClick(const WidgetEvent& event) {
    const QZID target = event.target ? event.target->id : 0;
    switch (target) {
    case kCloseButton:
        close(this);
        return true;
    case kMoveUpButton:
        moveSelectedLayout(true);
        return true;
    case kMoveDownButton:
        moveSelectedLayout(false);
        return true;
    case kRenameButton:
        renameSelectedLayout();
        return true;
    case kDeleteButton:
        deleteSelectedLayout();
        return true;
    case kApplyButton: {
        QZID id = 0;
        jx::ImmutableString rowText;
        if (selectedRow(id, rowText)) manager->applySetById(id);
        return true;
    }
    case kMenuButton:
        // For the menu button the target is the button itself, and event.id names the chosen item.
        // Other ids, such as that of the separator, do nothing but are still consumed.
        if (event.id == kSaveLayoutsItem)
            saveLayoutsToFile();
        else if (event.id == kLoadLayoutsItem)
            loadLayoutsFromFile();
        else if (event.id == kShuffleLayoutsItem)
            shuffleLayouts();
        return true;
    case kSaveButton:
        saveCurrentWindowSet(manager, event.target);
        return true;
    default:
        return false;
    }
}

void WindowWorkspaces::moveSelectedLayout(bool up) {
    QZID id = 0;
    jx::ImmutableString rowText;
    if (!manager || !selectedRow(id, rowText)) return;
    // The set is named by its id, so the auto-repeating buttons do not depend on the row's current
    // position.
    manager->moveSet(id, up);
    layoutNow();
    relayoutList(false);
}

// A Fisher-Yates shuffle: position i gets a random set out of those from i to the end, and is then
// final.
void WindowWorkspaces::shuffleLayouts() {
    if (!manager) return;
    const int32_t n = manager->setCount();
    for (int32_t i = 0; i + 1 < n; ++i) {
        // With n = 4, i = 0 picks j from 0 to 3 and i = 2 picks from 2 to 3. The last position has
        // no choice left, so the loop stops before it, and with fewer than two sets it does not
        // run. j may equal i, which leaves the set in place.
        const int32_t j = i + std::rand() % (n - i);
        manager->swapSets(i, j);
    }
    // Emitted once after the loop, so the list is rebuilt from the final order.
    manager->setsChanged.emit();
}

// Asks for a name and saves the current arrangement under it, with a second question if the name
// is taken. The work is done in the dialog callbacks, after this function has returned.
void WindowWorkspaces::saveCurrentWindowSet(WindowManager* manager, QZWidget* widget) {
    if (!manager || !widget) return;
    // Fetched once and captured, so the name offered in the prompt is also the one used when the
    // field is left empty.
    const jx::ImmutableString fallback = manager->defaultSetName();
    MessageDialog prompt = namePrompt("Save Window Layout", fallback);
    // The dialogs keep a weak reference each; a shared one lets the callbacks copy it.
    auto parent = std::make_shared<WidgetSafePtrT<QZWidget>>(widget);
    prompt.callback = [manager, parent, fallback](QZID button, QZMessageDialog* dialog) {
        // The widget can be gone by the time the dialog is answered; then nothing is saved.
        QZWidget* owner = parent->get();
        if (button != MessageDialog::kOk || !owner || !dialog) return;
        jx::ImmutableString name = dialog->getText();
        if (name.empty()) name = fallback;
        // Names are compared by hash. A free name is saved at once, a taken one needs the second
        // question.
        if (!manager->findSet(hashOfName(name.view()))) {
            manager->saveCurrentAs(name.view());
            return;
        }
        MessageDialog replace = replaceQuestion(MessageDialog::YesNo, name.view());
        replace.callback = [manager, parent, name](QZID answer, QZMessageDialog*) {
            // The widget is tested again because it may have gone while this second question was
            // open.
            if (answer == MessageDialog::kYes && parent->get()) manager->saveCurrentAs(name.view());
        };
        replace.show(owner);
    };
    prompt.show(widget);
}

// Renames the selected set through a prompt that starts with its present name. The id is captured
// now, so a different selection made while the dialog is open does not change which set is
// renamed.
void WindowWorkspaces::renameSelectedLayout() {
    QZID id = 0;
    jx::ImmutableString rowText;
    if (!manager || !selectedRow(id, rowText)) return;
    MessageDialog prompt = namePrompt("Rename Window Layout", rowText);
    auto self = std::make_shared<WidgetSafePtrT<WindowWorkspaces>>(this);
    prompt.callback = [self, id](QZID button, QZMessageDialog* dialog) {
        // Both the window and its manager can go while the dialog is open: forgetManager() clears
        // the manager, and the weak reference turns null with the window.
        WindowWorkspaces* window = self->get();
        if (button != MessageDialog::kOk || !window || !window->manager || !dialog) return;
        const jx::ImmutableString name = dialog->getText();
        const uint32_t renamed = hashOfName(name.view());
        // An empty name is ignored here, unlike in saving, where it means the default. An
        // unchanged name has the same hash and must stop here, or findSet() would find the set
        // itself and ask whether to replace it.
        if (name.empty() || renamed == id) return;
        if (!window->manager->findSet(renamed)) {
            window->manager->renameSet(id, name.view());
            window->relayoutList(true);
            return;
        }
        MessageDialog replace = replaceQuestion(MessageDialog::OkCancel, name.view());
        replace.callback = [self, id, name](QZID answer, QZMessageDialog*) {
            WindowWorkspaces* w = self->get();
            if (answer != MessageDialog::kOk || !w || !w->manager) return;
            // The same call as for a free name; replacing the set that already has this name is
            // left to the manager.
            w->manager->renameSet(id, name.view());
            w->relayoutList(true);
        };
        replace.show(window);
    };
    prompt.show(this);
}

void WindowWorkspaces::deleteSelectedLayout() {
    QZID id = 0;
    jx::ImmutableString rowText;
    if (!manager || !selectedRow(id, rowText)) return;
    MessageDialog ask(MessageDialog::OkCancel, 0);
    ask.title = jx::ImmutableString("Delete Window Layout");
    // The question shows the row's text, while the deletion goes by the captured id, so it affects
    // the set that was selected when the question was opened.
    ask.message = formatWith("Are you sure you want to delete the layout '{}'?", rowText.view());
    auto self = std::make_shared<WidgetSafePtrT<WindowWorkspaces>>(this);
    ask.callback = [self, id](QZID button, QZMessageDialog*) {
        WindowWorkspaces* window = self->get();
        if (button != MessageDialog::kOk || !window || !window->manager) return;
        window->manager->deleteSet(id);
        window->relayoutList(true);
    };
    ask.show(this);
}

// Shows a notice with just an OK button. No callback is set, because nothing depends on the
// answer.
void WindowWorkspaces::reportFileFailure(const char* title, const char* messageFormat,
                                         std::string_view path) {
    MessageDialog notice(MessageDialog::Ok, 0);
    notice.title = jx::ImmutableString(title);
    notice.message = formatWith(messageFormat, path);
    notice.show(this);
}

// Asks for a path and writes the file in the completion, which tests the window and manager again
// since either may be gone by then.
void WindowWorkspaces::saveLayoutsToFile() {
    if (!manager) return;
    FileDialogRequest request(FileDialogKind::SaveFile);
    auto self = std::make_shared<WidgetSafePtrT<WindowWorkspaces>>(this);
    request.submit(this, FileDialogRequest::PathCompletion([self](const jx::ImmutableString& path) {
                       WindowWorkspaces* window = self->get();
                       if (!window || !window->manager) return;
                       if (!window->manager->saveLayoutsFile(path.view()))
                           window->reportFileFailure("Save Window Layouts",
                                                     "The layouts could not be written to '{}'.",
                                                     path.view());
                   }));
}

void WindowWorkspaces::loadLayoutsFromFile() {
    if (!manager) return;
    FileDialogRequest request(FileDialogKind::OpenFile);
    auto self = std::make_shared<WidgetSafePtrT<WindowWorkspaces>>(this);
    request.submit(this, FileDialogRequest::PathCompletion([self](const jx::ImmutableString& path) {
                       WindowWorkspaces* window = self->get();
                       if (!window || !window->manager) return;
                       // The notice promises that nothing was changed, so this text relies on
                       // loadLayoutsFile() leaving the sets alone whenever it returns false.
                       if (!window->manager->loadLayoutsFile(path.view(), true))
                           window->reportFileFailure(
                               "Load Window Layouts",
                               "The file '{}' could not be loaded; nothing was changed.", path.view());
                   }));
}

// Makes one line of the layout tree. Axis 0, id 0, autoDelete 2, gravity 15 and dragScale 1 give
// "<kind> X - [] (Delete when 1 child) all  1.00".
jx::ImmutableString WindowWorkspaces::structureRowText(const WindowSet::Node& node) {
    std::string gravity;
    if (node.gravity == int32_t(kGravityAll)) {
        gravity = "all";
    } else {
        // Collects one letter per set bit: gravity 5 is 1 + 4 and gives "lt", and 0 gives an empty
        // text.
        for (int bit = 0; bit < 4; ++bit)
            if (node.gravity & (1 << bit)) gravity += kGravityLetters[bit];
    }
    // Values other than 1 and 2 leave the parentheses in the row empty.
    const char* deletion = node.autoDelete == 1   ? "Delete when 0 children"
                           : node.autoDelete == 2 ? "Delete when 1 child"
                                                  : "";
    const std::string kind(WindowSet::kindName(node.kind));
    char row[kRowTextLimit + 1];
    // snprintf cuts a longer row at the buffer's size and still terminates it.
    std::snprintf(row, sizeof row, "%s %s - [%s] (%s) %s  %.2f", kind.c_str(), node.axis == 0 ? "X" : "Y",
                  node.id != 0 ? "(unavailable)" : "", deletion, gravity.c_str(), node.dragScale);
    return jx::ImmutableString(row);
}

// Adds the children of `node` below `parentItem`, depth first and in sibling order. The starting
// node gets no row of its own, so the set's root does not appear in the tree.
void WindowWorkspaces::addStructureRows(WindowSet& set, WindowSet::Ref node, StringItemSource& source,
                                        const ItemIndex& parentItem) {
    for (uint16_t h = set.links(node.handle).firstChild; h != jx::kNoNode; h = set.links(h).nextSibling) {
        const WindowSet::Node& data = set.data(h);
        auto* item = new StringItem(structureRowText(data));
        if (data.kind == WindowSet::Window) item->image = kWindowIcon;
        // The later assignment wins: a removed or inserted window shows that state instead of the
        // window icon, and removed takes precedence over inserted.
        if (data.flags & WindowSet::kRemoved)
            item->image = kDeletedIcon;
        else if (data.flags & WindowSet::kInserted)
            item->image = kInsertedIcon;
        // The row has to be in the source before the recursion, because its index is the parent of
        // the rows below it. If adding fails, the whole subtree is left out.
        const ItemIndex added = source.appendChild(parentItem, item, false);
        if (!added.isValid()) {
            delete item; // an invalid parent adopts nothing
            continue;
        }
        addStructureRows(set, set.node(h), source, added);
    }
}

} // namespace qz
