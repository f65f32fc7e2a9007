// Item references and the per-source registry that keeps their nodes at the right rows.
#include "qz/models/ItemReference.h"

#include "jx/Arena.h"
#include "qz/models/IndexRangeSet.h"
#include "qz/models/ItemSource.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace qz {

namespace {

const ItemIndex kInvalidIndex{};

// Mixes the item pointer, the row and the extra word (the source is the registry's own, so it is left out).
uint64_t hashItemIndex(const ItemIndex& index) noexcept {
    uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(index.item)) * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t(uint32_t(index.row)) | uint64_t(uint32_t(index.extra)) << 32) * 0xC2B2AE3D27D4EB4Full;
    return h ^ (h >> 31);
}

void unlinkFromParentNode(ItemReferenceNode* node) noexcept {
    ItemReferenceNode* parent = node->parentNode;
    if (!parent) return;
    parent->childNodes.remove(node);
    if (parent->childNodes.count() <= 1) parent->childrenSorted = 1;
    node->parentNode = nullptr;
}

void detachChildNodes(ItemReferenceNode* node) noexcept {
    for (ItemReferenceNode* child = node->childNodes.first(); child; child = child->nextInList())
        child->parentNode = nullptr;
    node->childNodes.removeAll();
    node->childrenSorted = 1;
}

} // namespace

// Open addressing with linear probing, keyed by the node's own index, so moving a node to another key
// never allocates. Each slot keeps its key's hash beside the node: probing and the backward shift that
// deletion does instead of leaving tombstones compare hashes and only read a node whose hash matches.
struct ItemReferenceRegistry::Table {
    struct Slot {
        uint64_t hash;
        ItemReferenceNode* node;
    };
    std::vector<Slot> slots = std::vector<Slot>(16, Slot{0, nullptr});
    uint32_t count = 0;

    uint32_t mask() const noexcept { return uint32_t(slots.size() - 1); }

    // The slot holding `key`, or the empty slot where it would go.
    uint32_t probe(const ItemIndex& key, uint64_t hash) const noexcept {
        for (uint32_t i = uint32_t(hash) & mask();; i = (i + 1) & mask()) {
            const Slot& slot = slots[i];
            if (!slot.node || (slot.hash == hash && slot.node->index == key)) return i;
        }
    }
    ItemReferenceNode* find(const ItemIndex& key) const noexcept {
        const uint64_t hash = hashItemIndex(key);
        return slots[probe(key, hash)].node;
    }
    void insert(ItemReferenceNode* node) { insertHashed(node, hashItemIndex(node->index)); }
    // `hash` is the hash of the node's index.
    void insertHashed(ItemReferenceNode* node, uint64_t hash) {
        if ((count + 1) * 2 > slots.size()) grow();
        place(node, hash);
        ++count;
    }
    // Fills the empty slot `at` that probe answered for the node's index, when no growth is due.
    bool insertAt(uint32_t at, ItemReferenceNode* node, uint64_t hash) noexcept {
        if ((count + 1) * 2 > slots.size()) return false;
        slots[at] = {hash, node};
        ++count;
        return true;
    }
    void place(ItemReferenceNode* node, uint64_t hash) noexcept {
        uint32_t i = uint32_t(hash) & mask();
        while (slots[i].node)
            i = (i + 1) & mask();
        slots[i] = {hash, node};
    }
    void grow() {
        std::vector<Slot> old(slots.size() * 2, Slot{0, nullptr});
        old.swap(slots);
        for (const Slot& slot : old)
            if (slot.node) place(slot.node, slot.hash);
    }
    // Erases the entry of `node` under `key`; nothing when the key names no entry or another node.
    void erase(const ItemIndex& key, const ItemReferenceNode* node) noexcept {
        const uint64_t hash = hashItemIndex(key);
        uint32_t i = uint32_t(hash) & mask();
        while (slots[i].node && !(slots[i].node == node && slots[i].hash == hash && node->index == key))
            i = (i + 1) & mask();
        if (!slots[i].node) return;
        for (uint32_t j = (i + 1) & mask(); slots[j].node; j = (j + 1) & mask()) {
            const uint32_t home = uint32_t(slots[j].hash) & mask();
            // The entry at j may move into the hole at i unless its home lies cyclically in (i, j].
            const bool homeInRun = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (homeInRun) continue;
            slots[i] = slots[j];
            i = j;
        }
        slots[i] = Slot{0, nullptr};
        --count;
    }
};

// ItemReference

ItemReference::ItemReference(const ItemReference& other) noexcept : node_(other.node_) {
    if (node_) ++node_->refCount;
}

ItemReference& ItemReference::operator=(const ItemReference& other) noexcept {
    if (node_ == other.node_) return *this;
    if (other.node_) ++other.node_->refCount;
    ItemReferenceNode* old = node_;
    node_ = other.node_;
    if (old) releaseNode(old);
    return *this;
}

ItemReference& ItemReference::operator=(ItemReference&& other) noexcept {
    if (this == &other) return *this;
    ItemReferenceNode* old = node_;
    node_ = other.node_;
    other.node_ = nullptr;
    if (old) releaseNode(old);
    return *this;
}

ItemReference ItemReference::fromIndex(const ItemIndex& index) {
    ItemReference reference;
    reference.assign(index);
    return reference;
}

ItemReference ItemReference::fromNode(ItemReferenceNode* node) noexcept {
    ItemReference reference;
    if (node) {
        ++node->refCount;
        reference.node_ = node;
    }
    return reference;
}

void ItemReference::assign(const ItemIndex& index) {
    ItemReferenceNode* node = index.isValid() ? index.source->getReferenceRegistry().nodeFor(index) : nullptr;
    if (node) ++node->refCount;
    ItemReferenceNode* old = node_;
    node_ = node;
    if (old) releaseNode(old);
}

const ItemIndex& ItemReference::index() const noexcept {
    return node_ ? node_->index : kInvalidIndex;
}

void ItemReference::release() noexcept {
    ItemReferenceNode* node = node_;
    node_ = nullptr;
    if (node) releaseNode(node);
}

void ItemReference::releaseNode(ItemReferenceNode* node) noexcept {
    if (--node->refCount > 0) return;
    // A detached node (its item or source is gone) belongs to no registry any more.
    if (!node->index.source) {
        delete node;
        return;
    }
    node->index.source->getReferenceRegistry().unreferenced(node);
}

void ItemReference::fileNode(ItemReferenceNode* node) noexcept {
    if (node->index.source) node->index.source->getReferenceRegistry().fileUnfiled();
}

void releaseItemReferences(ScratchVector<ItemReference>& list) {
    for (ItemReference& reference : list)
        reference.release();
    list.clear();
    list.release();
}

// ItemReferenceRegistry

ItemReferenceRegistry::ItemReferenceRegistry(ItemSource* source)
    : source(source), nodes(std::make_unique<Table>()) {}

ItemReferenceRegistry::~ItemReferenceRegistry() {
    invalidateAll();
    while (ItemReferenceNode* node = spareNodes) {
        spareNodes = node->parentNode;
        delete node;
    }
}

int32_t ItemReferenceRegistry::nodeCount() const noexcept {
    const_cast<ItemReferenceRegistry*>(this)->fileUnfiled();
    return int32_t(nodes->count) - (rootNode && isIdle(rootNode) ? 1 : 0);
}

bool ItemReferenceRegistry::isIdle(const ItemReferenceNode* node) noexcept {
    return node->refCount == 0 && node->childNodes.empty();
}

ItemReferenceNode* ItemReferenceRegistry::find(const ItemIndex& index) const {
    if (!index.isValid() || index.source != source) return nullptr;
    const_cast<ItemReferenceRegistry*>(this)->fileUnfiled();
    if (nodes->count == 0) return nullptr;
    ItemReferenceNode* node = nodes->find(index);
    // The kept root node stands for nothing while it is idle.
    return node == rootNode && node && isIdle(node) ? nullptr : node;
}

ItemReferenceNode* ItemReferenceRegistry::tableNodeOf(const ItemIndex& index) const noexcept {
    if (rootNode && index == rootNode->index) return rootNode;
    return nodes->find(index);
}

void ItemReferenceRegistry::addNode(ItemReferenceNode* node, ItemReferenceNode* parentNode) {
    if (!parentNode) {
        if (node->index == rootIndexOf(source)) rootNode = node;
        return;
    }
    // Rows arrive in any order: cleared without a branch to mispredict.
    const ItemReferenceNode* last = parentNode->childNodes.last();
    parentNode->childrenSorted &= uint8_t(!last || last->index.row <= node->index.row);
    parentNode->childNodes.addLast(node);
    node->parentNode = parentNode;
}

void ItemReferenceRegistry::eraseNode(ItemReferenceNode* node) noexcept {
    if (node == rootNode) rootNode = nullptr;
    if (node->index.isValid()) nodes->erase(node->index, node);
}

ItemReferenceNode* ItemReferenceRegistry::nodeFor(const ItemIndex& index) {
    if (!index.isValid() || !source || index.source != source) return nullptr;
    if (ItemReferenceNode** slot = source->referenceNodeSlot(index)) {
        if (ItemReferenceNode* held = *slot) {
            if (held->index == index) return held;
        } else {
            // Filed later, when a structural operation needs it: most references are made and released
            // in between (a view's hover item, a lookup's bookmark).
            ItemReferenceNode* node = makeNode(index);
            node->recordSlot = slot;
            *slot = node;
            node->unfiledAt = int32_t(unfiled.size());
            unfiled.push_back(node);
            return node;
        }
        // A stale row of an item whose node sits at its current row: keyed in the table as before.
    }
    fileUnfiled();
    return tableNodeFor(index);
}

ItemReferenceNode* ItemReferenceRegistry::tableNodeFor(const ItemIndex& index) {
    const uint64_t hash = hashItemIndex(index);
    const uint32_t slot = nodes->probe(index, hash);
    if (ItemReferenceNode* found = nodes->slots[slot].node) return found;
    // Usually the parent's node is there already (the root's is kept), and one node is added.
    ItemIndex up = source->parent(index);
    const bool topmost = !up.isValid() || up.source != source;
    ItemReferenceNode* anchor = topmost ? nullptr : tableNodeOf(up);
    if (topmost || anchor) {
        ItemReferenceNode* node = makeNode(index);
        if (!nodes->insertAt(slot, node, hash)) nodes->insertHashed(node, hash);
        addNode(node, anchor);
        attachSlot(node);
        return node;
    }
    return fileChain(index, nullptr);
}

void ItemReferenceRegistry::fileUnfiled() {
    while (!unfiled.empty()) {
        ItemReferenceNode* node = unfiled.back();
        unfiled.pop_back();
        node->unfiledAt = -1;
        // Its record went without a batch (or the source did): the node answers the invalid index.
        if (!node->recordSlot || !source) {
            dropSlot(node);
            node->index = ItemIndex{};
            continue;
        }
        // Usually the parent's node is keyed already (the root's is kept): the node joins it.
        const ItemIndex up = source->parent(node->index);
        const bool topmost = !up.isValid() || up.source != source;
        ItemReferenceNode* anchor = topmost ? nullptr : tableNodeOf(up);
        if (!topmost && !anchor) {
            fileChain(node->index, node);
            continue;
        }
        nodes->insert(node);
        addNode(node, anchor);
    }
}

ItemReferenceNode* ItemReferenceRegistry::takeUnfiledOf(const ItemIndex& index) {
    ItemReferenceNode** slot = source->referenceNodeSlot(index);
    ItemReferenceNode* node = slot ? *slot : nullptr;
    if (!node || node->unfiledAt < 0 || !(node->index == index)) return nullptr;
    takeUnfiled(node);
    return node;
}

void ItemReferenceRegistry::takeUnfiled(ItemReferenceNode* node) noexcept {
    ItemReferenceNode* last = unfiled.back();
    unfiled[size_t(node->unfiledAt)] = last;
    last->unfiledAt = node->unfiledAt;
    unfiled.pop_back();
    node->unfiledAt = -1;
}

void ItemReferenceRegistry::dropSlot(ItemReferenceNode* node) noexcept {
    if (node->recordSlot && *node->recordSlot == node) *node->recordSlot = nullptr;
    node->recordSlot = nullptr;
}

void ItemReferenceRegistry::attachSlot(ItemReferenceNode* node) {
    if (node->recordSlot || !node->index.isValid() || node->index.source != source) return;
    ItemReferenceNode** slot = source->referenceNodeSlot(node->index);
    if (slot && !*slot) {
        *slot = node;
        node->recordSlot = slot;
    }
}

ItemReferenceNode* ItemReferenceRegistry::fileChain(const ItemIndex& index, ItemReferenceNode* bottom) {
    // Collect the missing chain bottom-up (without recursion: chains may be very deep), then key the
    // nodes top-down so that each finds its parent node in place. Short chains stay on the stack.
    struct Level {
        ItemIndex index;
        ItemReferenceNode* node; // an unfiled node waiting for this item, or null
    };
    constexpr size_t kInlineChain = 8;
    Level inlineChain[kInlineChain];
    inlineChain[0] = {index, bottom};
    size_t depth = 1;
    std::optional<ScratchVector<Level>> longChain;
    ItemReferenceNode* anchor = nullptr;
    for (ItemIndex at = source->parent(index); at.isValid() && at.source == source; at = source->parent(at)) {
        if ((anchor = tableNodeOf(at))) break;
        const Level level{at, takeUnfiledOf(at)};
        if (depth < kInlineChain) {
            inlineChain[depth] = level;
        } else {
            if (depth == kInlineChain)
                longChain.emplace(jx::Arena::current()).assign(inlineChain, inlineChain + kInlineChain);
            longChain->push_back(level);
        }
        ++depth;
    }
    const Level* chain = longChain ? longChain->data() : inlineChain;
    ItemReferenceNode* parentNode = anchor;
    for (size_t i = depth; i-- > 0;) {
        ItemReferenceNode* node = chain[i].node ? chain[i].node : makeNode(chain[i].index);
        nodes->insert(node);
        addNode(node, parentNode);
        attachSlot(node);
        parentNode = node;
    }
    if (longChain) longChain->release();
    return parentNode;
}

ItemReferenceNode* ItemReferenceRegistry::makeNode(const ItemIndex& index) {
    ItemReferenceNode* node = spareNodes;
    if (node) {
        spareNodes = node->parentNode;
        node->parentNode = nullptr;
        --spareCount;
    } else {
        node = new ItemReferenceNode;
    }
    node->index = index;
    return node;
}

void ItemReferenceRegistry::recycleNode(ItemReferenceNode* node) noexcept {
    // A node made and released over and over (a view's hover item) costs no heap traffic; the spares
    // are few, so an emptied registry holds little.
    if (spareCount >= kMaxSpareNodes) {
        delete node;
        return;
    }
    node->refCount = 0;
    node->childrenSorted = 1;
    node->recordSlot = nullptr;
    node->unfiledAt = -1;
    node->parentNode = spareNodes;
    spareNodes = node;
    ++spareCount;
}

void ItemReferenceRegistry::unreferenced(ItemReferenceNode* node) {
    if (node->unfiledAt >= 0) {
        takeUnfiled(node);
        dropSlot(node);
        recycleNode(node);
        return;
    }
    if (!node->childNodes.empty() || node == rootNode) return;
    ItemReferenceNode* parent = node->parentNode;
    removeNode(node);
    pruneFrom(parent);
}

void ItemReferenceRegistry::pruneFrom(ItemReferenceNode* node) {
    // The root's node is kept while the registry lives: most references hang right under it.
    while (node && node != rootNode && isIdle(node)) {
        ItemReferenceNode* up = node->parentNode;
        removeNode(node);
        node = up;
    }
}

void ItemReferenceRegistry::removeNode(ItemReferenceNode* node) {
    dropSlot(node);
    unlinkFromParentNode(node);
    eraseNode(node);
    dropPending(node);
    recycleNode(node);
}

void ItemReferenceRegistry::dropPending(const ItemReferenceNode* node) noexcept {
    for (int32_t level = 0; level < pendingDepth; ++level) {
        PendingLists& lists = pending[size_t(level)];
        std::erase_if(lists.shifts, [node](const PendingShift& entry) { return entry.node == node; });
        std::erase(lists.removals, node);
    }
}

ItemReferenceRegistry::PendingLists& ItemReferenceRegistry::pushPending() {
    if (size_t(pendingDepth) == pending.size()) pending.emplace_back();
    PendingLists& lists = pending[size_t(pendingDepth++)];
    lists.shifts.clear();
    lists.removals.clear();
    return lists;
}

void ItemReferenceRegistry::sortChildNodes(ItemReferenceNode* node) {
    if (node->childrenSorted) return;
    node->childrenSorted = 1;
    const int32_t count = node->childNodes.count();
    if (count < 2) return;
    ScratchVector<ItemReferenceNode*> order(jx::Arena::current());
    order.reserve(size_t(count));
    for (ItemReferenceNode* child = node->childNodes.first(); child; child = child->nextInList())
        order.push_back(child);
    std::stable_sort(order.begin(), order.end(), [](const ItemReferenceNode* a, const ItemReferenceNode* b) {
        return a->index.row < b->index.row;
    });
    node->childNodes.removeAll();
    for (ItemReferenceNode* child : order)
        node->childNodes.addLast(child);
    order.release();
}

void ItemReferenceRegistry::prepareInsert(const ItemIndex& parent, const IndexRangeSet& ranges) {
    PendingLists& lists = pushPending();
    if (ranges.empty() || !source) return;
    fileUnfiled();
    // Everything lands after the last item: no row moves.
    if (source->childCount(parent) < ranges.front().first) return;
    ItemReferenceNode* parentNode = find(parent);
    if (!parentNode) return;
    sortChildNodes(parentNode);
    size_t next = 0;
    int32_t sum = 0;
    for (ItemReferenceNode* child = parentNode->childNodes.first(); child; child = child->nextInList()) {
        const int32_t row = child->index.row;
        while (next < ranges.size() && ranges[next].first <= row)
            sum += ranges[next++].second;
        if (sum > 0) lists.shifts.push_back({child, sum});
    }
}

void ItemReferenceRegistry::applyShifts(PendingLists& lists) {
    for (const PendingShift& entry : lists.shifts)
        eraseNode(entry.node);
    for (const PendingShift& entry : lists.shifts) {
        ItemReferenceNode* node = entry.node;
        if (!node->index.source) continue;
        node->index.row += entry.shift;
        if (node->index.isValid()) {
            nodes->insert(node);
            continue;
        }
        dropSlot(node);
        unlinkFromParentNode(node);
        detachChildNodes(node);
        node->index = ItemIndex{};
        if (node->refCount == 0) delete node;
    }
}

void ItemReferenceRegistry::applyInsert() {
    if (pendingDepth == 0) return;
    PendingLists& lists = pending[size_t(--pendingDepth)];
    applyShifts(lists);
    lists.shifts.clear();
}

void ItemReferenceRegistry::prepareRemove(const ItemIndex& parent, const IndexRangeSet& ranges) {
    PendingLists& lists = pushPending();
    ItemReferenceNode* parentNode = find(parent); // files the waiting nodes
    if (!parentNode || ranges.empty()) return;
    sortChildNodes(parentNode);
    size_t next = 0;
    int32_t sum = 0;
    for (ItemReferenceNode* child = parentNode->childNodes.first(); child; child = child->nextInList()) {
        const int32_t row = child->index.row;
        while (next < ranges.size() && ranges[next].second < row) {
            sum -= ranges[next].second - ranges[next].first + 1;
            ++next;
        }
        if (next < ranges.size() && ranges[next].first <= row) {
            // The child goes, and with it every node below it (depth first, without recursion).
            const size_t start = lists.removals.size();
            lists.removals.push_back(child);
            for (size_t i = start; i < lists.removals.size(); ++i)
                for (ItemReferenceNode* below = lists.removals[i]->childNodes.first(); below;
                     below = below->nextInList())
                    lists.removals.push_back(below);
            continue;
        }
        if (sum != 0) lists.shifts.push_back({child, sum});
    }
}

void ItemReferenceRegistry::applyRemove() {
    if (pendingDepth == 0) return;
    // Leave the level first: deleting a node below drops it from the enclosing batches' lists only.
    PendingLists& lists = pending[size_t(--pendingDepth)];
    // The first node listed sits right under the batch's parent (nodes deleted during the batch have left
    // the list, and a deleted node had nothing below it).
    ItemReferenceNode* const parentNode =
        lists.removals.empty() ? nullptr : lists.removals.front()->parentNode;
    for (ItemReferenceNode* node : lists.removals) {
        dropSlot(node);
        unlinkFromParentNode(node);
        detachChildNodes(node);
        eraseNode(node);
    }
    for (ItemReferenceNode* node : lists.removals) {
        node->index = ItemIndex{};
        if (node->refCount == 0) {
            dropPending(node);
            delete node;
        }
    }
    applyShifts(lists);
    lists.shifts.clear();
    lists.removals.clear();
    // Ancestors that only held removed nodes go too.
    pruneFrom(parentNode);
}

void ItemReferenceRegistry::remapReordered(const ItemIndex& parent) {
    if (!parent.isValid() || !source) return;
    fileUnfiled();
    if (nodes->count == 0) return;
    ItemReferenceNode* parentNode = find(parent);
    if (!parentNode || parentNode->childNodes.empty()) return;

    struct ItemRow {
        void* item;
        int32_t row;
    };
    jx::Arena* arena = jx::Arena::current();
    ScratchVector<ItemRow> table(arena);
    table.reserve(size_t(std::max(0, source->childCount(parent))));
    int32_t row = 0;
    for (ItemIndex at = source->firstChild(parent); at.isValid(); at = source->nextSibling(at))
        table.push_back({at.item, row++});
    const auto byItem = [](const ItemRow& a, const ItemRow& b) {
        return a.item != b.item ? std::less<void*>()(a.item, b.item) : a.row < b.row;
    };
    std::sort(table.begin(), table.end(), byItem);

    ScratchVector<ItemIndex> oldIndexes(arena);
    ScratchVector<ItemIndex> newIndexes(arena);
    for (ItemReferenceNode* child = parentNode->childNodes.first(); child; child = child->nextInList()) {
        const ItemIndex& old = child->index;
        auto it = std::lower_bound(table.begin(), table.end(), ItemRow{old.item, INT32_MIN}, byItem);
        if (it == table.end() || it->item != old.item) continue;
        // A handle that occurs twice cannot say where its item went: it keeps its row.
        if (it + 1 != table.end() && (it + 1)->item == old.item) continue;
        if (it->row == old.row) continue;
        oldIndexes.push_back(old);
        newIndexes.push_back({old.item, source, it->row, old.extra});
    }
    rekey(oldIndexes, newIndexes);
    newIndexes.release();
    oldIndexes.release();
    table.release();
}

void ItemReferenceRegistry::rekey(std::span<const ItemIndex> oldIndexes,
                                  std::span<const ItemIndex> newIndexes) {
    fileUnfiled();
    if (nodes->count == 0) return;
    const size_t count = std::min(oldIndexes.size(), newIndexes.size());
    ScratchVector<ItemReferenceNode*> moved(jx::Arena::current());
    // Every moved key leaves the table before any comes back, so two items may swap rows.
    for (size_t i = 0; i < count; ++i) {
        if (!oldIndexes[i].isValid() || oldIndexes[i] == newIndexes[i]) continue;
        ItemReferenceNode* node = find(oldIndexes[i]);
        if (!node) continue;
        eraseNode(node);
        // The new index may name another item: its record's place is taken when the node is keyed again.
        if (!(node->index.item == newIndexes[i].item)) dropSlot(node);
        node->index = newIndexes[i];
        moved.push_back(node);
    }
    for (ItemReferenceNode* node : moved) {
        if (node->index.isValid() && node->index.source == source && !nodes->find(node->index)) {
            node->childrenSorted = 0;
            if (node->parentNode) node->parentNode->childrenSorted = 0;
            nodes->insert(node);
            attachSlot(node);
            continue;
        }
        invalidateSubtree(node);
    }
    moved.release();
}

void ItemReferenceRegistry::invalidateSubtree(ItemReferenceNode* top) {
    ItemReferenceNode* const parentNode = top->parentNode;
    unlinkFromParentNode(top);
    ScratchVector<ItemReferenceNode*> doomed(jx::Arena::current());
    doomed.push_back(top);
    for (size_t i = 0; i < doomed.size(); ++i)
        for (ItemReferenceNode* below = doomed[i]->childNodes.first(); below; below = below->nextInList())
            doomed.push_back(below);
    for (ItemReferenceNode* node : doomed) {
        dropSlot(node);
        detachChildNodes(node);
        node->parentNode = nullptr;
        // `top` has left the table already; nodes below it are still keyed.
        if (node != top) eraseNode(node);
    }
    for (ItemReferenceNode* node : doomed) {
        node->index = ItemIndex{};
        if (node->refCount == 0) {
            dropPending(node);
            delete node;
        }
    }
    doomed.release();
    pruneFrom(parentNode);
}

void ItemReferenceRegistry::invalidateAll(bool keepIdleRoot) {
    // Waiting nodes are counted (an uncounted one is recycled at once): they survive detached.
    for (ItemReferenceNode* node : unfiled) {
        node->unfiledAt = -1;
        dropSlot(node);
        node->index = ItemIndex{};
    }
    unfiled.clear();
    // Nothing stays valid, so the open batches have nothing left to shift or drop.
    for (int32_t level = 0; level < pendingDepth; ++level) {
        pending[size_t(level)].shifts.clear();
        pending[size_t(level)].removals.clear();
    }
    if (nodes->count == 0) return;
    // No reference sees an uncounted root node: kept, the references made right after a refill find it.
    ItemReferenceNode* keptRoot = keepIdleRoot && rootNode && rootNode->refCount == 0 ? rootNode : nullptr;
    // Unlink everything first, so no node is deleted while another still points at it.
    rootNode = nullptr;
    for (const Table::Slot& slot : nodes->slots) {
        ItemReferenceNode* node = slot.node;
        if (!node) continue;
        dropSlot(node);
        node->parentNode = nullptr;
        node->childNodes.removeAll();
        node->childrenSorted = 1;
    }
    // The table keeps its storage and the uncounted nodes go to the spares: a list refilled and its row
    // selected again (a view rebuilding its rows) makes its references without the heap.
    for (Table::Slot& slot : nodes->slots) {
        ItemReferenceNode* node = slot.node;
        slot = Table::Slot{0, nullptr};
        if (!node || node == keptRoot) continue;
        node->index = ItemIndex{};
        if (node->refCount == 0) recycleNode(node);
    }
    nodes->count = 0;
    if (keptRoot) {
        keptRoot->index = rootIndexOf(source);
        nodes->insert(keptRoot);
        rootNode = keptRoot;
    }
}

void ItemReferenceRegistry::onSourceGone() {
    invalidateAll();
    source = nullptr;
}

void ItemReferenceRegistry::collectIndexes(ScratchVector<ItemIndex>& out) const {
    const_cast<ItemReferenceRegistry*>(this)->fileUnfiled();
    out.reserve(out.size() + nodes->count);
    // The kept root node stays out while idle, as it does for `find` and `nodeCount`.
    for (const Table::Slot& slot : nodes->slots)
        if (slot.node && !(slot.node == rootNode && isIdle(slot.node))) out.push_back(slot.node->index);
}

int32_t ItemReferenceRegistry::rowUnder(const ItemReferenceNode* ancestor,
                                        const ItemReferenceNode* node) noexcept {
    if (!ancestor || ancestor == node) return -1;
    while (node && node->parentNode != ancestor)
        node = node->parentNode;
    return node ? node->index.row : -1;
}

} // namespace qz
