// What the menu item source answers from its records: texts, flags, the column summary and activation,
// and its rows through the registered widget builders.
#include "qz/models/MenuItemSource.h"

#include "qz/models/ItemWidgetBuilders.h"

#include <llvm/ADT/SmallVector.h>

namespace qz {

namespace {

// Bits by which lazily loaded sources mark items (their root too) that can have children not loaded yet.
constexpr uint32_t kLazyChildrenFlags = 0x100 | 0x800;
constexpr uint32_t kReservedItemFlag = 0x100;

uint8_t summaryBitsOfMenuItem(const MenuItem& item) noexcept {
    uint8_t bits = 0;
    if ((item.flags & ItemFlags::kCheckKind1) || item.image != 0) bits |= MenuColumns::kCheck;
    if (!item.shortcut.empty() || uint32_t(item.shortcutKey) != 0) bits |= MenuColumns::kShortcut;
    if (item.submenu || item.children.count() > 0) bits |= MenuColumns::kSubmenu;
    return bits;
}

} // namespace

uint8_t MenuItemSource::getColumnSummary() const {
    if (!summaryDirty) return columnSummary;
    summaryDirty = 0;
    uint8_t summary = 0;
    // Depth first with an explicit stack: sub-menus may nest deeply, though menus rarely go past a few
    // levels.
    llvm::SmallVector<const MenuItem*, 16> pending{&root};
    while (!pending.empty()) {
        const MenuItem* parentItem = pending.back();
        pending.pop_back();
        for (int32_t i = 0, n = parentItem->children.count(); i < n; ++i) {
            const MenuItem* item = parentItem->children.get(i);
            summary |= summaryBitsOfMenuItem(*item);
            if (item->children.count() > 0) pending.push_back(item);
        }
    }
    columnSummary = summary;
    return summary;
}

bool MenuItemSource::columnInfo(int32_t column, ColumnInfo& out) const {
    ItemSource::columnInfo(column, out);
    if (column < 0 || column >= 4) return false;
    const uint8_t summary = getColumnSummary();
    const bool hidden = (column == 0 && !(summary & MenuColumns::kCheck)) ||
                        (column == 2 && !(summary & MenuColumns::kShortcut)) ||
                        (column == 3 && !(summary & MenuColumns::kSubmenu));
    if (hidden) out.flags |= ColumnInfo::kHidden;
    return true;
}

Value MenuItemSource::value(const ItemIndex& index, int32_t) const {
    const MenuItem* item = recordOf(index);
    return item ? Value(jx::ImmutableString(item->text)) : Value();
}

uint32_t MenuItemSource::itemFlags(const ItemIndex& index) const {
    const MenuItem* item = recordOf(index);
    if (!item) return 0;
    uint32_t flags = item->flags;
    if (ItemSource* sub = item->submenu) {
        const ItemIndex subRoot = sub->rootIndex();
        if (!sub->hasChildren(subRoot) && !(sub->itemFlags(subRoot) & kLazyChildrenFlags))
            flags |= ItemFlags::kDisabled;
    }
    return flags;
}

ItemSource* MenuItemSource::itemSubmenu(const ItemIndex& index) const {
    const MenuItem* item = recordOf(index);
    return item ? item->submenu : nullptr;
}

QZID MenuItemSource::itemIconId(const ItemIndex& index, int32_t column) const {
    const MenuItem* item = recordOf(index);
    return item && column == 0 ? item->image : 0;
}

QZID MenuItemSource::itemId(const ItemIndex& index) const {
    const MenuItem* item = recordOf(index);
    return item ? item->id : 0;
}

Value MenuItemSource::itemUserValue(const ItemIndex& index) const {
    const MenuItem* item = recordOf(index);
    Value out;
    if (item) out.copyFrom(item->value);
    return out;
}

bool MenuItemSource::setItemFlags(const ItemIndex& index, uint32_t bits, bool on) {
    if (bits & kReservedItemFlag) return false;
    MenuItem* item = recordOf(index);
    if (!item || item == &root) return false;
    item->flags = on ? item->flags | bits : item->flags & ~bits;
    if (bits & ItemFlags::kCheckKind1) summaryDirty = 1;
    notifyItemChanged(index);
    return true;
}

bool MenuItemSource::activateItem(const ItemIndex& index, QZWidget*, ItemSourceViewer*, int32_t) {
    const MenuItem* item = recordOf(index);
    if (!item || item == &root || !item->action || item->submenu || item->children.count() > 0) return false;
    if (item->flags & (ItemFlags::kDisabled | ItemFlags::kSeparator)) return true;
    // Run a copy: an action may remove its own item (and with it the stored callback).
    jx::Function<void()> action = item->action;
    action();
    return true;
}

// Structural changes mark the summary stale before the batch (a viewer may read the columns inside it)
// and again after it, so that a reading from inside the batch cannot keep the old answer.
ItemIndex MenuItemSource::insertBefore(const ItemIndex& index, MenuItem* item, bool silent) {
    summaryDirty = 1;
    const ItemIndex inserted = Super::insertBefore(index, item, silent);
    summaryDirty = 1;
    return inserted;
}

ItemIndex MenuItemSource::appendChild(const ItemIndex& parentIndex, MenuItem* item, bool silent) {
    summaryDirty = 1;
    const ItemIndex appended = Super::appendChild(parentIndex, item, silent);
    summaryDirty = 1;
    return appended;
}

void MenuItemSource::removeItem(const ItemIndex& index, bool silent) {
    summaryDirty = 1;
    Super::removeItem(index, silent);
    summaryDirty = 1;
}

void MenuItemSource::clear() {
    summaryDirty = 1;
    Super::clear();
    summaryDirty = 1;
}

int32_t MenuItemSource::compareItems(const MenuItem* a, const MenuItem* b, int32_t) const {
    return a->text.compare(b->text.view());
}

QZWidget* MenuItemSource::createItemWidget(const ItemIndex& index, int32_t column, QZWidget* existing,
                                           ItemSourceViewer*, int32_t* span) {
    const MenuItem* item = recordOf(index);
    const ItemWidgetBuilders* builders = itemWidgetBuilders();
    if (!item || item == &root || !builders) return nullptr;
    return builders->menuRow(*item, column, existing, span);
}

void MenuItemSource::updateItemWidget(uint32_t flags, const ItemIndex& index, QZWidget* rowWidget,
                                      ItemSourceViewer*) {
    const MenuItem* item = recordOf(index);
    const ItemWidgetBuilders* builders = itemWidgetBuilders();
    if (!(flags & ItemWidgetUpdate::kContent) || !item || item == &root || !rowWidget || !builders) return;
    if (item->flags & ItemFlags::kSeparator) return;
    builders->updateMenuRow(*item, rowWidget);
}

} // namespace qz
