// qz::ItemSourceArrayListBaseT<ItemT> turns a tree of item records, each owning the array of its children
// (qz::ArraySourceItem<ItemT>), into an item source with insertion, removal, clearing and sorting wrapped
// in change batches. qz::ItemSourceArrayListT<ItemT> adds only its class name.
#pragma once

#include "jx/Arena.h"
#include "jx/ScratchContainers.h"
#include "qz/models/ItemSource.h"
#include "qz/models/StableMergeSort.h"

#include <cstdint>

namespace qz {

// ItemT derives from ArraySourceItem<ItemT>. The source owns every record it holds.
template <class ItemT>
class ItemSourceArrayListBaseT : public ItemSource {
public:
    using Super = ItemSource;
    QZOBJECT_TEMPLATE(ItemSourceArrayListBaseT<ItemT>)

public:
    ItemSourceArrayListBaseT() = default;
    // Viewers still attached see one reset while the items go.
    ~ItemSourceArrayListBaseT() override { clear(); }

    // Inserts `item` at the row of `index` among its siblings; the item at `index` moves one row down.
    // An invalid or root index adopts nothing (the caller keeps the item) and answers the invalid index.
    virtual ItemIndex insertBefore(const ItemIndex& index, ItemT* item, bool silent);
    // Appends `item` as the last child of `parent`; an invalid parent adopts nothing.
    virtual ItemIndex appendChild(const ItemIndex& parent, ItemT* item, bool silent);
    // Removes and deletes the item with its subtree; nothing for an invalid or root index.
    virtual void removeItem(const ItemIndex& index, bool silent);
    // Deletes every item inside one reset batch; no batch when there are none.
    virtual void clear();
    // Like clear(), but the top level keeps its storage and gets room for `rows` items, so that a rebuild
    // of a list of about the same length allocates its new items only.
    void clearKeepingRoom(int32_t rows);
    // Sorts the direct children of one record stably; order 0 does nothing.
    virtual bool sortChildren(ItemT* record, int32_t order, int32_t column);
    // Negative, 0 or positive; the base treats all items as equal.
    virtual int32_t compareItems(const ItemT* a, const ItemT* b, int32_t column) const;

    // appendChild under the root.
    ItemIndex appendItem(ItemT* item, bool silent = false) { return appendChild(rootIndex(), item, silent); }

    bool canSort(int32_t) const override { return true; }
    bool sort(int32_t order, int32_t column) override {
        if (column < 0) return true;
        return sortChildren(&root, order, column);
    }

    ItemIndex child(int32_t row, const ItemIndex& parent) const override;
    ItemIndex nextSibling(const ItemIndex& index) const override;
    ItemIndex previousSibling(const ItemIndex& index) const override;
    ItemIndex parent(const ItemIndex& index) const override;
    ItemIndex firstChild(const ItemIndex& parent) const override;
    ItemIndex lastChild(const ItemIndex& parent) const override;
    int32_t childCount(const ItemIndex& parent) const override;
    bool hasChildren(const ItemIndex& parent) const override;
    ItemReferenceNode** referenceNodeSlot(const ItemIndex& index) override {
        ItemT* record = itemRecordOf(index);
        return record ? &record->referenceNode : nullptr;
    }

    // The record of an index (the root record for the root index); null for an invalid index or one of
    // another source.
    ItemT* recordOf(const ItemIndex& index) const noexcept {
        if (!index.isValid() || index.source != this) return nullptr;
        return index.item == kRootItemHandle ? const_cast<ItemT*>(&root) : static_cast<ItemT*>(index.item);
    }
    ItemT& getRoot() noexcept { return root; }
    // The index of a record held by this source; the root index for the root record.
    ItemIndex indexOf(const ItemT* record) const;

protected:
    // childWithTextPrefix over the records' own `text` fields, for record types that have one and sources
    // whose column-0 value is that text.
    ItemIndex childWithRecordTextPrefix(const ItemIndex& parent, std::string_view prefix) const {
        const ItemT* record = recordOf(parent);
        if (!record) return {};
        for (int32_t row = 0, count = record->children.count(); row < count; ++row) {
            const ItemT* item = record->children.get(row);
            if (!item->text.empty() && startsWithAsciiFolded(item->text.view(), prefix))
                return makeIndex(item, row);
        }
        return {};
    }

    ItemT root;

private:
    ItemIndex makeIndex(const ItemT* record, int32_t row) const noexcept {
        return {const_cast<ItemT*>(record), const_cast<ItemSourceArrayListBaseT*>(this), row, 0};
    }
    // A real item (not the root) of this source.
    ItemT* itemRecordOf(const ItemIndex& index) const noexcept {
        ItemT* record = recordOf(index);
        return record == &root ? nullptr : record;
    }
};

template <class ItemT>
class ItemSourceArrayListT : public ItemSourceArrayListBaseT<ItemT> {
public:
    using Super = ItemSourceArrayListBaseT<ItemT>;
    QZOBJECT_TEMPLATE(ItemSourceArrayListT<ItemT>)
};

// Navigation

template <class ItemT>
ItemIndex ItemSourceArrayListBaseT<ItemT>::child(int32_t row, const ItemIndex& parent) const {
    const ItemT* record = recordOf(parent);
    if (!record || row < 0 || row >= record->children.count()) return {};
    return makeIndex(record->children.get(row), row);
}

template <class ItemT>
ItemIndex ItemSourceArrayListBaseT<ItemT>::firstChild(const ItemIndex& parent) const {
    return child(0, parent);
}

template <class ItemT>
ItemIndex ItemSourceArrayListBaseT<ItemT>::lastChild(const ItemIndex& parent) const {
    const ItemT* record = recordOf(parent);
    return record ? child(record->children.count() - 1, parent) : ItemIndex{};
}

template <class ItemT>
int32_t ItemSourceArrayListBaseT<ItemT>::childCount(const ItemIndex& parent) const {
    const ItemT* record = recordOf(parent);
    return record ? record->children.count() : 0;
}

template <class ItemT>
bool ItemSourceArrayListBaseT<ItemT>::hasChildren(const ItemIndex& parent) const {
    return childCount(parent) > 0;
}

// The row of an index is trusted, not searched; a stale row past the count gives the invalid index.
template <class ItemT>
ItemIndex ItemSourceArrayListBaseT<ItemT>::nextSibling(const ItemIndex& index) const {
    const ItemT* record = itemRecordOf(index);
    if (!record || !record->parent) return {};
    const int32_t row = index.row + 1;
    if (row >= record->parent->children.count()) return {};
    return makeIndex(record->parent->children.get(row), row);
}

template <class ItemT>
ItemIndex ItemSourceArrayListBaseT<ItemT>::previousSibling(const ItemIndex& index) const {
    const ItemT* record = itemRecordOf(index);
    if (!record || !record->parent) return {};
    const int32_t row = index.row - 1;
    if (row < 0 || row >= record->parent->children.count()) return {};
    return makeIndex(record->parent->children.get(row), row);
}

template <class ItemT>
ItemIndex ItemSourceArrayListBaseT<ItemT>::parent(const ItemIndex& index) const {
    const ItemT* record = itemRecordOf(index);
    if (!record || !record->parent) return {};
    return indexOf(record->parent);
}

template <class ItemT>
ItemIndex ItemSourceArrayListBaseT<ItemT>::indexOf(const ItemT* record) const {
    if (record == &root) return makeIndex(reinterpret_cast<const ItemT*>(kRootItemHandle), 0);
    if (!record || !record->parent) return {};
    const auto& siblings = record->parent->children;
    for (int32_t row = 0; row < siblings.count(); ++row)
        if (siblings.get(row) == record) return makeIndex(record, row);
    return {};
}

// Changes

template <class ItemT>
ItemIndex ItemSourceArrayListBaseT<ItemT>::appendChild(const ItemIndex& parentIndex, ItemT* item,
                                                       bool silent) {
    ItemT* record = recordOf(parentIndex);
    if (!record || !item) return {};
    const int32_t row = record->children.count();
    IndexRangeSet ranges{{row, 1}};
    if (!silent) beginInsertItems(parentIndex, ranges);
    const bool added = record->children.add(item);
    if (added) item->parent = record;
    if (!silent) endInsertItems();
    return added ? makeIndex(item, row) : ItemIndex{};
}

template <class ItemT>
ItemIndex ItemSourceArrayListBaseT<ItemT>::insertBefore(const ItemIndex& index, ItemT* item, bool silent) {
    if (!itemRecordOf(index) || !item) return {};
    const ItemIndex parentIndex = parent(index);
    ItemT* record = recordOf(parentIndex);
    const int32_t row = index.row;
    // A stale index (its row no longer holds its item) inserts nothing.
    if (!record || row >= record->children.count() || record->children.get(row) != index.item) return {};
    IndexRangeSet ranges{{row, 1}};
    if (!silent) beginInsertItems(parentIndex, ranges);
    const bool added = record->children.insertAt(item, row);
    if (added) item->parent = record;
    if (!silent) endInsertItems();
    return added ? makeIndex(item, row) : ItemIndex{};
}

template <class ItemT>
void ItemSourceArrayListBaseT<ItemT>::removeItem(const ItemIndex& index, bool silent) {
    if (!itemRecordOf(index)) return;
    const ItemIndex parentIndex = parent(index);
    ItemT* record = recordOf(parentIndex);
    const int32_t row = index.row;
    // A stale index (its row no longer holds its item) removes nothing.
    if (!record || row >= record->children.count() || record->children.get(row) != index.item) return;
    IndexRangeSet ranges{{row, row}};
    if (!silent) beginRemoveItems(parentIndex, ranges);
    delete record->children.removeAt(row);
    if (!silent) endRemoveItems();
}

template <class ItemT>
void ItemSourceArrayListBaseT<ItemT>::clear() {
    if (root.children.empty()) return;
    beginReset();
    root.children.deleteAll();
    endReset();
}

template <class ItemT>
void ItemSourceArrayListBaseT<ItemT>::clearKeepingRoom(int32_t rows) {
    if (!root.children.empty()) {
        beginReset();
        root.children.deleteElements();
        endReset();
    }
    root.children.reserve(rows);
}

template <class ItemT>
int32_t ItemSourceArrayListBaseT<ItemT>::compareItems(const ItemT*, const ItemT*, int32_t) const {
    return 0;
}

template <class ItemT>
bool ItemSourceArrayListBaseT<ItemT>::sortChildren(ItemT* record, int32_t order, int32_t column) {
    if (!record || order == 0 || record->children.count() < 2) return true;
    jx::Arena* arena = jx::Arena::current();
    ScratchVector<ItemReference> parents(arena);
    if (record != &root) parents.push_back(ItemReference::fromIndex(indexOf(record)));
    beginReorder(ItemReferenceSpan(parents.data(), parents.size()));
    const int32_t count = record->children.count();
    ScratchVector<ItemT*> items(arena);
    items.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        items.push_back(record->children.get(i));
    // Short lists sort by insertion, as callers expect; longer ones merge through scratch room.
    const int32_t direction = order == 1 ? 1 : -1;
    ScratchVector<ItemT*> room(arena);
    if (size_t(count) > kStableSortInsertionLimit) room.resize(size_t(count) / 2);
    stableMergeSort(items.data(), size_t(count), room.data(), [&](const ItemT* a, const ItemT* b) {
        return compareItems(a, b, column) * direction < 0;
    });
    room.release();
    // The array keeps its storage; only the slots are rewritten.
    for (int32_t i = 0; i < count; ++i)
        record->children.set(items[size_t(i)], i);
    items.release();
    endReorder();
    releaseItemReferences(parents);
    return true;
}

} // namespace qz
