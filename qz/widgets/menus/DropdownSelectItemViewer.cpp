// The drop-down viewer: the selected row across the source's batches, and the drop-down window's life.
#include "qz/widgets/menus/DropdownSelectItemViewer.h"

#include "qz/core/QZWidget.h"
#include "qz/core/WidgetEvent.h"
#include "qz/models/DropdownSelection.h"
#include "qz/widgets/menus/MenuRows.h"

#include <algorithm>

namespace qz {

namespace {

constexpr QZID kComboMenuClass = jx::hashId("combobox-menu");
constexpr int32_t kDefaultMinHeight = 10;

} // namespace

DropdownSelectItemViewer::DropdownSelectItemViewer() {
    // The viewer starts on its own list, passed by address, so the source has to be detached again
    // before ownItems is destroyed; the destructor does that.
    setSource(&ownItems, nullptr, false);
}

DropdownSelectItemViewer::~DropdownSelectItemViewer() {
    // The listener comes off before the window is deleted, so its death can't call onWidgetDying
    // on a viewer that is itself being torn down. The window is also taken out of its parent
    // first, which leaves the parent no pointer to a deleted child.
    if (QZWidget* window = dropdown.get()) {
        window->removeListener(this);
        if (QZWidget* parent = window->getParent()) parent->removeChild(window, 0);
        delete window;
    }
    setSource(nullptr, nullptr, false);
    if (filter) filter->setInput(nullptr);
    filter.reset();
    dropdown.reset();
}

int32_t DropdownSelectItemViewer::selectedIndex() const {
    ItemSource* source = getSource();
    // The stored row may be out of range for the current source, so it is checked on each read and
    // not corrected. With selected at 5 and only 5 rows, the result is -1 while selected stays 5.
    if (!source || selected < 0 || selected >= source->childCount(source->rootIndex())) return -1;
    return selected;
}

ItemIndex DropdownSelectItemViewer::selectedItem() const {
    const int32_t row = selectedIndex();
    return row < 0 ? ItemIndex() : getSource()->child(row, getSource()->rootIndex());
}

void DropdownSelectItemViewer::setSelectedIndex(int32_t row, bool force) {
    ItemSource* source = getSource();
    // An out-of-range row clears the selection and is not clamped: row 7 of a 7-row source becomes
    // -1. With force, listeners hear of it even when the row is unchanged.
    if (!source || row < 0 || row >= source->childCount(source->rootIndex())) row = -1;
    if (!force && row == selected) return;
    selected = row;
    onSelectedItemChanged(true);
}

void DropdownSelectItemViewer::setSelectedItem(const ItemIndex& item, bool force) {
    ItemIndex index = item;
    // An item picked from the filtered list carries the filter's row number, while selected holds
    // source rows. If filtered row 0 stands for source row 4, 4 is stored.
    if (filter && index.source == filter.get()) index = filter->mapToSource(index);
    const int32_t row = index.isValid() && getSource() ? index.row : -1;
    if (!force && row == selected) return;
    selected = row;
    onSelectedItemChanged(true);
}

int32_t DropdownSelectItemViewer::shownItemCount() const {
    ItemSource* shown = filterActive && filter ? static_cast<ItemSource*>(filter.get()) : getSource();
    return shown ? shown->childCount(shown->rootIndex()) : 0;
}

QZMenuWindow* DropdownSelectItemViewer::activeMenuWindow() const {
    QZWidget* window = dropdown.get();
    // A window that is already dying counts as closed, even while dropdown still points to it.
    return window && !window->isDying() ? static_cast<QZMenuWindow*>(window) : nullptr;
}

bool DropdownSelectItemViewer::isDropdownEvent(const WidgetEvent& event) const {
    QZMenuWindow* window = activeMenuWindow();
    if (!window) return false;
    return isSelfOrAncestor(window, event.target) || (event.target && event.target->id == dropdownId);
}

bool DropdownSelectItemViewer::isRootOfSource(const ItemIndex& parent) const {
    ItemSource* source = getSource();
    return source && parent.source == source && parent == source->rootIndex();
}

// --- Source notifications.

void DropdownSelectItemViewer::onSourceChanging(ItemSource*, ItemWidgetDelegate*) {
    // The filter lets go of the old source here; onSourceChanged attaches it to the new one, but
    // only while filtering is active.
    if (filter) filter->setInput(nullptr);
}

void DropdownSelectItemViewer::onSourceChanged() {
    // With no new source there is no selection notice, which also keeps the destructor's detach
    // quiet. Otherwise the row number carries over to the new source unchanged.
    if (!getSource()) return;
    if (filterActive && filter) filter->setInput(getSource());
    onSelectedItemChanged(false);
}

void DropdownSelectItemViewer::onItemsChanged(const ItemIndex& parent, const IndexRangeSet& ranges) {
    if (!isRootOfSource(parent) || activeMenuWindow()) return;
    for (const IndexRange& range : ranges) {
        // Both ends of a range are inclusive, so range 2 to 4 covers selected row 4. The first hit
        // returns, giving at most one notice per call however many ranges arrive.
        if (selected >= range.first && selected <= range.second) {
            onSelectedItemChanged(false);
            return;
        }
    }
}

void DropdownSelectItemViewer::onInsertEnd(const ItemIndex& parent, const IndexRangeSet& ranges) {
    if (!isRootOfSource(parent)) return;
    const DropdownSelectionStep step = selectionAfterInsert(selected, ranges);
    if (!step.changed) return;
    selected = step.selected;
    onSelectedItemChanged(false);
}

void DropdownSelectItemViewer::onRemoveEnd(const ItemIndex& parent, const IndexRangeSet& ranges) {
    if (!isRootOfSource(parent)) return;
    // getSource() needs no null check here, because isRootOfSource has already ruled that out.
    const DropdownSelectionStep step =
        selectionAfterRemove(selected, ranges, getSource()->childCount(getSource()->rootIndex()));
    if (!step.changed) return;
    selected = step.selected;
    onSelectedItemChanged(false);
}

// --- The drop-down.

QZMenuWindow* DropdownSelectItemViewer::onCreateMenuWindow(QZWidget* target, QZID id, uint32_t options) {
    return new QZMenuWindowDropDown(target, id, options);
}

QZMenuWindow* DropdownSelectItemViewer::createMenuWindow(QZWidget* target, const LayoutParams* params,
                                                         bool focusKeeps) {
    ItemSource* source = getSource();
    if (!hasRowsToShow(source)) return nullptr;
    if (QZWidget* existing = dropdown.get()) {
        QZWidget* parent = existing->getParent();
        // A live window is reused as it stands, so params and focusKeeps have no effect on it. If
        // it or its parent is dying, a new one is built.
        if (!existing->isDying() && !(parent && parent->isDying()))
            return static_cast<QZMenuWindow*>(existing);
    }
    FocusLock lock;
    uint32_t options = passInputThrough ? PopupWindowOptions::PassInputThrough : 0;
    if (!focusKeeps) options |= PopupWindowOptions::TargetInside;
    QZMenuWindow* window = onCreateMenuWindow(target, dropdownId, options);
    if (!window) return nullptr;
    window->addCssClass(kComboMenuClass);
    window->setKeyCycle(false);
    window->setSelectOnHover(false);
    // onCreateMenuWindow may hand back the window already tracked. For a different one, the old
    // window loses this listener so that its later death isn't reported here, and a new window
    // already flagged Dead is not tracked.
    if (window != dropdown.get()) {
        if (QZWidget* old = dropdown.get()) old->removeListener(this);
        dropdown.set((window->getFlags() & WidgetFlags::Dead) ? nullptr : window);
    }
    LayoutParams applied;
    if (params) {
        applied = *params;
    } else {
        applied.minHeight = kDefaultMinHeight;
    }
    window->setLayoutParams(applied);
    window->addListener(this);
    return window;
}

void DropdownSelectItemViewer::showMenuWindow(QZMenuWindow* window, QZWidget* anchor, bool focusList,
                                              int32_t selectRow) {
    ItemSource* shown = getSource();
    if (filterActive && filter) {
        filter->setInput(getSource());
        shown = filter.get();
    }
    PopupShowRequest request;
    request.maxWidth = menuMaxWidth;
    request.anchor = anchor;
    request.source = shown;
    request.visibleRows = visibleRows;
    request.selectRow = selectRow;
    request.focusList = focusList;
    // fitContent has three states: -1 leaves the window's own setting alone, 0 turns fitting off,
    // and other values turn it on.
    if (fitContent != -1) window->setFitContent(fitContent != 0);
    window->popup(request);
}

QZMenuWindow* DropdownSelectItemViewer::openMenuWindow(QZWidget* target, QZWidget* anchor, bool focusList,
                                                       const LayoutParams* params, bool focusKeeps) {
    QZMenuWindow* window = createMenuWindow(target, params, focusKeeps);
    if (!window || window->isDying()) return nullptr;
    // onMenuWindowCreated and popup can run code that destroys the window, so it is followed
    // through a weak pointer: tested before showing, and read again for the return value, which
    // may therefore be null.
    WidgetSafePtrT<QZMenuWindow> alive(window);
    onMenuWindowCreated(window);
    if (!alive) return nullptr;
    showMenuWindow(window, anchor, focusList, selected);
    return alive.get();
}

bool DropdownSelectItemViewer::onWidgetDying(QZWidget* widget) {
    widget->removeListener(this);
    if (auto* window = typedCast<QZMenuWindow>(widget)) onMenuWindowClosed(window);
    return false;
}

} // namespace qz
