// The saved-set chooser: its rows kept in step with the manager's sets, the selection of the last applied
// set, applying a picked set and the two actions below the separator.
#include "qz/widgets/windowsets/QZWindowSetSelectDropdown.h"

#include "qz/core/InflateContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/windowsets/WindowManager.h"
#include "qz/widgets/windowsets/WindowWorkspaces.h"

namespace qz {

namespace {

// Ties a combo box to a WindowManager through three signal slots. Rows above the separator are
// rebuilt from the manager's sets, while the separator and the two actions below it are made once
// in the constructor. A picked set goes to the manager, whose lastLayoutChanged comes back
// synchronously and moves the selection. Until setManager supplies a manager, picks and actions
// are consumed without effect.
constexpr int32_t kTextAlignLeft = 1;

StringItem* actionItem(const char* text, QZID id) {
    return new StringItem(jx::ImmutableString(text), id, ItemFlags::kNoValueChange);
}

} // namespace

QZWindowSetSelectDropdown::QZWindowSetSelectDropdown() {
    onSetsChanged.setCallback(this, &QZWindowSetSelectDropdown::rebuildSetList);
    onLastLayoutChanged.setCallback(this, &QZWindowSetSelectDropdown::selectLastLayout);
    onManagerReleased.setCallback(this, &QZWindowSetSelectDropdown::forgetManager);
    StringItemSource& items = getOwnItems();
    // An empty row fills the place above the separator until the first rebuild removes it.
    items.appendItem(new StringItem(jx::ImmutableString()));
    items.appendItem(new StringItem(jx::ImmutableString("-"), 0, ItemFlags::kSeparator));
    items.appendItem(actionItem("Save Window Layout...", kSaveLayoutItem));
    items.appendItem(actionItem("Edit Layouts...", kEditLayoutItem));
    setTextAlign(kTextAlignLeft);
    setSelectedIndex(-1, true);
}

QZWindowSetSelectDropdown::~QZWindowSetSelectDropdown() {
    disconnectManager();
}

void QZWindowSetSelectDropdown::disconnectManager() {
    if (!manager) return;
    onSetsChanged.disconnect();
    onLastLayoutChanged.disconnect();
    onManagerReleased.disconnect();
    manager = nullptr;
}

void QZWindowSetSelectDropdown::setManager(WindowManager* newManager) {
    // The old manager is let go first, so that its later signals cannot rebuild rows that now show
    // the new one's sets.
    disconnectManager();
    manager = newManager;
    if (!manager) return;
    onSetsChanged.connect(&manager->setsChanged);
    onLastLayoutChanged.connect(&manager->lastLayoutChanged);
    onManagerReleased.connect(&manager->released);
    rebuildSetList();
}

void QZWindowSetSelectDropdown::rebuildSetList() {
    InflatingFlagScope quiet(this);
    StringItemSource& items = getOwnItems();
    const ItemIndex root = items.rootIndex();
    // Removes the first row until the separator comes first, which leaves the actions below it
    // alone. The first child is fetched afresh on each pass because the previous one has just been
    // removed.
    for (ItemIndex first = items.firstChild(root);
         first.isValid() && !(items.itemFlags(first) & ItemFlags::kSeparator); first = items.firstChild(root))
        items.removeItem(first, false);
    if (!manager) return;
    // Walks the sets backwards and inserts each before the current first row, which yields the
    // manager's order: for A, B, C the rows grow as C, then B C, then A B C.
    for (int32_t i = manager->setCount() - 1; i >= 0; --i) {
        StringItem* item = WindowWorkspaces::setRow(*manager->setAt(i));
        const ItemIndex first = items.firstChild(root);
        const ItemIndex added =
            first.isValid() ? items.insertBefore(first, item, false) : items.appendItem(item);
        // A row the list did not take still belongs to this method.
        if (!added.isValid()) delete item;
    }
    const uint32_t last = manager->getLastLayoutHash();
    if (last == 0) {
        setSelectedIndex(-1, true);
        return;
    }
    setSelectedItem(ItemSource::findChildById(root, last), true);
}

void QZWindowSetSelectDropdown::selectLastLayout() {
    InflatingFlagScope quiet(this);
    if (!manager) {
        setSelectedIndex(0, true);
        return;
    }
    const uint32_t last = manager->getLastLayoutHash();
    StringItemSource& items = getOwnItems();
    const ItemIndex found = last != 0 ? ItemSource::findChildById(items.rootIndex(), last) : ItemIndex();
    if (found.isValid()) {
        setSelectedItem(found, false);
        return;
    }
    setSelectedIndex(-1, false);
}

void QZWindowSetSelectDropdown::forgetManager() {
    manager = nullptr;
}

bool QZWindowSetSelectDropdown::onEvent(const WidgetEvent& event) {
    if (event.target == this && event.type == EventType::Changed) {
        // A set row's id is the hash of the set's name; applySetById ignores an id that no set
        // has.
        if (manager) manager->applySetById(event.id);
        return true;
    }
    if (event.target != this || event.type != EventType::Click) return QZComboBox::onEvent(event);
    if (event.id == kSaveLayoutItem) {
        if (manager) WindowWorkspaces::saveCurrentWindowSet(manager, this);
        return true;
    }
    if (event.id != kEditLayoutItem) return QZComboBox::onEvent(event);
    if (!manager) return true;
    QZWidget* root = getRoot();
    if (!root) return true;
    auto* window = new WindowWorkspaces(manager);
    const jx::RectT<int32_t> area = root->getRect();
    const jx::RectT<int32_t> size = window->getRect();
    // Centres the window at its own size: one 400 wide in a root 1000 wide at x 0 lands at x 300.
    window->setRect({area.x + (area.w - size.w) / 2, area.y + (area.h - size.h) / 2, size.w, size.h});
    root->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
    return true;
}

} // namespace qz
