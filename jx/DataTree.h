// Trees of records addressed by 16-bit handles: jx::StableDynHandleDataAllocator hands out the handles and
// keeps one jx::TreeNodeLinks record per handle, jx::DataTreeOf adds one data record per handle and the
// link operations. Records never move, so handles and record addresses can be kept in other records.
#pragma once

#include "jx/SegmentedArray.h"

#include <cstdint>

namespace jx {

inline constexpr uint16_t kNoNode = 0xFFFF;

// The links of one node. Handle fields hold kNoNode for "none".
template <typename Handle>
struct TreeNodeLinks {
    Handle parent; // kNoNode for a root and for a node that is not linked
    Handle firstChild;
    Handle lastChild;
    Handle nextSibling;
    Handle prevSibling;
    Handle childCount;
    Handle indexInParent; // position among the siblings, valid while the parent's indicesStale is clear
    uint8_t indicesStale; // set on a parent whose children's indexInParent no longer match their places

    static TreeNodeLinks fresh() noexcept {
        return {Handle(~Handle(0)),
                Handle(~Handle(0)),
                Handle(~Handle(0)),
                Handle(~Handle(0)),
                Handle(~Handle(0)),
                0,
                0,
                0};
    }
};

// Geometry of a segmented handle store: slots of the first block, number of blocks, flags.
struct BlockConfig {
    uint32_t firstBlockSlots;
    uint32_t blockCount;
    uint32_t flags;
};

// A pool of handles 0 to 65534 with a dense array (positions 0 to count-1 in use, the rest free in the order
// they will be handed out) and a sparse array (handle -> position). A freed handle is the next one handed
// out. Owner's thread only.
class StableDynHandleDataAllocator {
public:
    using Links = TreeNodeLinks<uint16_t>;
    static constexpr BlockConfig kBlockConfig{256, 9, 0};
    static constexpr uint32_t kMaxHandles = 0xFFFF;
    static constexpr uint32_t kInitialCapacity = 256;

    StableDynHandleDataAllocator() noexcept = default;
    StableDynHandleDataAllocator(const StableDynHandleDataAllocator&) = delete;
    StableDynHandleDataAllocator& operator=(const StableDynHandleDataAllocator&) = delete;

    // A free handle with fresh links (growing first when every slot is taken); kNoNode when 65,535 handles
    // are in use or the storage cannot grow.
    uint16_t allocateHandle() noexcept;
    // Zeroes h's links and makes h the next handle handed out. Does not unlink h. False, changing nothing,
    // for a handle that is not in use.
    bool freeHandle(uint16_t h) noexcept;
    // Frees every handle: dense back to the identity, sparse all kNoNode, links zeroed.
    void clear() noexcept;
    // Grows the storage ahead to n slots (at most 65,535); false when a block cannot be allocated.
    bool reserve(uint32_t n) noexcept;
    bool isValidHandle(uint16_t h) const noexcept {
        return h < capacity_ && sparse_[h] < used_ && dense_[sparse_[h]] == h;
    }

    Links& links(uint16_t h) noexcept { return links_[h]; }
    const Links& links(uint16_t h) const noexcept { return links_[h]; }
    uint32_t capacity() const noexcept { return capacity_; }
    uint32_t count() const noexcept { return used_; }

private:
    uint32_t used_ = 0;
    uint32_t capacity_ = 0;
    SegmentedArray<uint16_t, kBlockConfig.blockCount> dense_;
    SegmentedArray<uint16_t, kBlockConfig.blockCount> sparse_;
    SegmentedArray<Links, kBlockConfig.blockCount> links_;
};

// A node reference: the allocator of the tree it belongs to, and the handle. The empty reference has no
// tree and the handle kNoNode.
struct DataTreeNodeDefault {
    StableDynHandleDataAllocator* tree = nullptr;
    uint16_t handle = kNoNode;

    bool isEmpty() const noexcept { return tree == nullptr || handle == kNoNode; }
    friend bool operator==(const DataTreeNodeDefault&, const DataTreeNodeDefault&) = default;
};

// A tree of Data records over a handle allocator, with a root node made at construction. Every operation
// takes handles that are in use; the tree never reads the links of a free handle. Owner's thread only.
template <typename Data, typename Allocator = StableDynHandleDataAllocator>
class DataTreeOf {
public:
    using Links = typename Allocator::Links;

    DataTreeOf() noexcept { clear(); }
    DataTreeOf(const DataTreeOf&) = delete;
    DataTreeOf& operator=(const DataTreeOf&) = delete;

    // Every handle freed and every record default; a new root (handle 0) with room for 256 nodes.
    void clear() noexcept {
        allocator_.clear();
        allocator_.reserve(Allocator::kInitialCapacity);
        root_ = allocator_.allocateHandle();
        records_.resize(0);
        syncRecords();
    }

    // A new unlinked node with a default record; kNoNode when the allocator is full.
    uint16_t allocateNode() noexcept {
        const uint16_t h = allocator_.allocateHandle();
        if (h == kNoNode) return kNoNode;
        syncRecords();
        *records_.at(h) = Data();
        return h;
    }
    // Frees h and resets its record. The caller unlinks h and removes its descendants first.
    void freeNode(uint16_t h) noexcept {
        if (!allocator_.freeHandle(h)) return;
        *records_.at(h) = Data();
    }

    Links& links(uint16_t h) noexcept { return allocator_.links(h); }
    const Links& links(uint16_t h) const noexcept { return allocator_.links(h); }
    Data& data(uint16_t h) noexcept { return *records_.at(h); }
    const Data& data(uint16_t h) const noexcept { return *records_.at(h); }
    uint16_t root() const noexcept { return root_; }
    DataTreeNodeDefault node(uint16_t h) noexcept { return {&allocator_, h}; }
    bool owns(const DataTreeNodeDefault& n) const noexcept {
        return n.tree == &allocator_ && allocator_.isValidHandle(n.handle);
    }
    Allocator& allocator() noexcept { return allocator_; }
    const Allocator& allocator() const noexcept { return allocator_; }
    uint64_t recordCount() const noexcept { return records_.count(); }

    // child becomes the last child of parent; child must not be linked elsewhere.
    void appendChild(uint16_t parent, uint16_t child) noexcept {
        Links& p = links(parent);
        Links& c = links(child);
        c.parent = parent;
        c.prevSibling = p.lastChild;
        c.nextSibling = kNoNode;
        c.indexInParent = p.childCount;
        if (p.lastChild == kNoNode)
            p.firstChild = child;
        else
            links(p.lastChild).nextSibling = child;
        p.lastChild = child;
        ++p.childCount;
    }
    // child becomes the first child of parent.
    void prependChild(uint16_t parent, uint16_t child) noexcept {
        Links& p = links(parent);
        Links& c = links(child);
        c.parent = parent;
        c.prevSibling = kNoNode;
        c.nextSibling = p.firstChild;
        c.indexInParent = 0;
        if (p.firstChild == kNoNode) {
            p.lastChild = child;
        } else {
            links(p.firstChild).prevSibling = child;
            p.indicesStale = 1;
        }
        p.firstChild = child;
        ++p.childCount;
    }
    // child goes right behind `after`: an empty `after` appends, one naming kNoNode or a free handle
    // prepends.
    void insertAfter(uint16_t parent, uint16_t child, DataTreeNodeDefault after) noexcept {
        if (!after.tree) return appendChild(parent, child);
        if (after.handle == kNoNode || !allocator_.isValidHandle(after.handle))
            return prependChild(parent, child);
        Links& p = links(parent);
        Links& a = links(after.handle);
        Links& c = links(child);
        c.nextSibling = a.nextSibling;
        c.prevSibling = after.handle;
        c.parent = parent;
        a.nextSibling = child;
        if (p.lastChild == after.handle) {
            p.lastChild = child;
            c.indexInParent = p.childCount;
        } else {
            links(c.nextSibling).prevSibling = child;
            p.indicesStale = 1;
        }
        ++p.childCount;
    }
    // Detaches h from its parent; h keeps its children. Nothing for a node without parent.
    void unlinkFromParent(uint16_t h) noexcept {
        Links& n = links(h);
        if (n.parent == kNoNode) return;
        const uint16_t prev = n.prevSibling;
        const uint16_t next = n.nextSibling;
        Links& p = links(n.parent);
        n.nextSibling = n.prevSibling = n.parent = kNoNode;
        if (p.firstChild == h)
            p.firstChild = next;
        else
            links(prev).nextSibling = next;
        if (p.lastChild == h) {
            p.lastChild = prev;
            if (p.indicesStale && p.childCount <= 2) {
                p.indicesStale = 0;
                if (prev != kNoNode) links(prev).indexInParent = 0;
            }
        } else {
            links(next).prevSibling = prev;
            if (p.childCount <= 2) {
                p.indicesStale = 0;
                links(next).indexInParent = 0;
            } else {
                p.indicesStale = 1;
            }
        }
        --p.childCount;
    }
    // Frees the whole subtree below h, children before their parents, first child first; h stays with no
    // children. No callback runs. Walks with the parent links, so any depth is safe.
    void removeDescendants(uint16_t h) noexcept {
        uint16_t n = links(h).firstChild;
        while (n != kNoNode) {
            while (links(n).firstChild != kNoNode)
                n = links(n).firstChild;
            // n has no children left to free: free it, then its parents for as long as it was the last child.
            for (;;) {
                const uint16_t next = links(n).nextSibling;
                const uint16_t parent = links(n).parent;
                freeNode(n);
                if (next != kNoNode) {
                    n = next;
                    break;
                }
                if (parent == h || parent == kNoNode) {
                    n = kNoNode;
                    break;
                }
                n = parent;
            }
        }
        Links& top = links(h);
        top.firstChild = top.lastChild = kNoNode;
        top.childCount = 0;
    }
    // Calls visit(handle) for every descendant of h in pre-order (a node, its subtree, its next sibling).
    template <typename Visit>
    void forEachDescendant(uint16_t h, Visit&& visit) const {
        uint16_t n = links(h).firstChild;
        while (n != kNoNode) {
            visit(n);
            if (links(n).firstChild != kNoNode) {
                n = links(n).firstChild;
                continue;
            }
            while (n != h && links(n).nextSibling == kNoNode)
                n = links(n).parent;
            if (n == h || n == kNoNode) return;
            n = links(n).nextSibling;
        }
    }

private:
    // The record array follows the allocator's capacity.
    void syncRecords() noexcept {
        const uint64_t want = allocator_.capacity();
        if (records_.count() != want) records_.resize(want);
    }

    Allocator allocator_;
    uint16_t root_ = kNoNode;
    SegmentedArray<Data, Allocator::kBlockConfig.blockCount> records_;
};

} // namespace jx
