// qz::ProxySourceFilterSort: an item source that shows the items of another source, its input, filtered
// by a text and ordered by one column, without copying any item. Each input parent whose children were
// asked for gets a ParentNode of integer tables mapping proxy rows to input rows; every item question goes
// to the input. Input change batches become the proxy's own batches, so attached views stay consistent.
#pragma once

#include "jx/Hash.h"
#include "jx/ImmutableString.h"
#include "jx/ScratchContainers.h"
#include "qz/core/MessageHandler.h"
#include "qz/models/ItemSource.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qz {

// Hash of an input index for the node map and the match cache: SplitMix64's output mix of
// item + row * golden ratio; the source and extra word only take part in equality.
struct ProxyIndexHash {
    size_t operator()(const ItemIndex& index) const noexcept {
        const uint64_t item = uint64_t(reinterpret_cast<uintptr_t>(index.item));
        return size_t(jx::splitMix64(item + uint64_t(int64_t(index.row)) * 0x9E3779B97F4A7C15ull));
    }
};

class ProxySourceFilterSort : public ItemSource, public MessageHandler {
    QZOBJECT(ProxySourceFilterSort, ItemSource)

public:
    // The tables of one input parent.
    struct ParentNode {
        // The item pointer and extra word of each input child's index. Extra words are kept only once one
        // is not 0 (no source of the toolkit uses them), so tables that open up for an insertion move 8
        // bytes per child.
        class InputChildren {
        public:
            int32_t size() const noexcept { return int32_t(items.size()); }
            void* item(int32_t r) const noexcept { return items[size_t(r)]; }
            int32_t extra(int32_t r) const noexcept { return extras.empty() ? 0 : extras[size_t(r)]; }
            void set(int32_t r, void* item, int32_t extra) {
                items[size_t(r)] = item;
                if (extra != 0 && extras.empty()) extras.assign(items.size(), 0);
                if (!extras.empty()) extras[size_t(r)] = extra;
            }
            void push(void* item, int32_t extra) {
                items.push_back(item);
                if (!extras.empty() || extra != 0) extras.resize(items.size(), 0);
                if (!extras.empty()) extras.back() = extra;
            }
            void resize(int32_t n) {
                items.resize(size_t(n), nullptr);
                if (!extras.empty()) extras.resize(size_t(n), 0);
            }
            void clear() noexcept {
                items.clear();
                extras.clear();
            }
            void reserve(int32_t n) { items.reserve(size_t(n)); }
            // Entries [first, last) move so that the last one lands in front of `destLast`.
            void moveBackward(int32_t first, int32_t last, int32_t destLast) {
                std::copy_backward(items.begin() + first, items.begin() + last, items.begin() + destLast);
                if (!extras.empty())
                    std::copy_backward(extras.begin() + first, extras.begin() + last,
                                       extras.begin() + destLast);
            }
            void copyEntry(int32_t to, int32_t from) {
                items[size_t(to)] = items[size_t(from)];
                if (!extras.empty()) extras[size_t(to)] = extras[size_t(from)];
            }

        private:
            std::vector<void*> items;
            std::vector<int32_t> extras; // empty while every extra word is 0
        };
        struct ChildEntry {
            ItemIndex index; // input index of the child
            ParentNode* node = nullptr;
        };
        std::vector<int32_t> rows;          // proxy row -> input row, display order
        std::vector<int32_t> inputToRow;    // input row -> proxy row or -1
        InputChildren inputChildren;        // per input child, read when built or inserted
        ItemIndex inputParent;              // the key in the node map
        std::vector<ChildEntry> childNodes; // nodes made for children of this parent
        ParentNode* parentNode = nullptr;   // null for the root node and nodes made without one
        bool childNodesSorted = true;       // childNodes in ascending input row
    };

    // Filter change modes of refilterNode.
    enum FilterMode : int32_t { kUnrelated = 1, kNarrowed = 2, kWidened = 3 };

    ProxySourceFilterSort();
    ~ProxySourceFilterSort() override;

    // Attaches to an input (null detaches) inside one reset batch; the same input does nothing.
    void setInput(ItemSource* input);
    ItemSource* getInput() const noexcept { return inputViewer.getSource(); }

    // Item queries, forwarded to the input for the mapped index.
    Value value(const ItemIndex& index, int32_t column) const override;
    int32_t columnCount() const override;
    bool columnInfo(int32_t column, ColumnInfo& out) const override;
    uint32_t itemFlags(const ItemIndex& index) const override;
    ItemSource* itemSubmenu(const ItemIndex& index) const override;
    QZID itemIconId(const ItemIndex& index, int32_t column) const override;
    QZID itemId(const ItemIndex& index) const override;
    Value itemUserValue(const ItemIndex& index) const override;
    QZWidget* createItemWidget(const ItemIndex& index, int32_t column, QZWidget* existing,
                               ItemSourceViewer* viewer, int32_t* span) override;
    ItemIndex mapToSource(const ItemIndex& index) const override;
    bool setItemFlags(const ItemIndex& index, uint32_t bits, bool on) override;
    void loadChildren(const ItemIndex& index) override;
    void updateItemWidget(uint32_t flags, const ItemIndex& index, QZWidget* widget,
                          ItemSourceViewer* viewer) override;
    uint32_t decorationFlags(const ItemIndex& index) override;
    QZWidget* createDecorationWidget(const ItemIndex& index, int32_t kind, QZWidget* existing,
                                     ItemSourceViewer* viewer) override;
    bool activateItem(const ItemIndex& index, QZWidget* rowWidget, ItemSourceViewer* viewer,
                      int32_t modifiers) override;
    uint32_t isEditable() const override;
    bool setValue(const ItemIndex& index, int32_t column, const Value& value) override;
    bool canSort(int32_t how) const override;
    bool sort(int32_t order, int32_t column) override;

    ItemIndex child(int32_t row, const ItemIndex& parent) const override;
    ItemIndex nextSibling(const ItemIndex& index) const override;
    ItemIndex previousSibling(const ItemIndex& index) const override;
    ItemIndex parent(const ItemIndex& index) const override;
    ItemIndex firstChild(const ItemIndex& parent) const override;
    ItemIndex lastChild(const ItemIndex& parent) const override;
    int32_t childCount(const ItemIndex& parent) const override;
    bool hasChildren(const ItemIndex& parent) const override;

    // True when the applied filter is empty, else when the input item's column-0 text contains it (ASCII
    // letters compared without case, other bytes exact).
    virtual bool matchesFilter(const ItemIndex& inputIndex) const;
    virtual bool isEmptyFilter(const jx::ImmutableString& text) const { return text.length() == 0; }

    // The proxy index of an input item; the invalid index when it is hidden. Makes the nodes of shown
    // ancestors on the way.
    ItemIndex mapFromSource(const ItemIndex& inputIndex);

    // Sorting and filtering while views are attached.
    void resortAll();
    // The pending text while a deferred filter waits, else the applied one.
    jx::ImmutableString filterText();
    void setFilterText(const jx::ImmutableString& text);
    // Applies `text` after `delaySeconds` unless another text is set first; filterText reports it at once.
    void setFilterTextDeferred(const jx::ImmutableString& text, double delaySeconds);
    void refilter(const ItemIndex& inputParent, int32_t mode);
    void onMessageReceived(Message& message) override;

    int32_t getSortOrder() const noexcept { return sortOrder; }
    int32_t getSortColumn() const noexcept { return sortColumn; }
    // The options keep their initial values in the toolkit; the setters exist for tests. They rebuild
    // every node inside one reset batch.
    void setOptions(bool liveUpdate, bool keepAncestorsOfMatches, bool keepDescendantsOfMatches);

    // The node of an input parent, null when none was made.
    const ParentNode* findNode(const ItemIndex& inputParent) const;
    int32_t nodeCount() const noexcept { return nodes ? int32_t(nodes->size()) : 0; }

private:
    class InputViewer : public ItemSourceViewer {
    public:
        explicit InputViewer(ProxySourceFilterSort* proxy) : proxy(proxy) {}
        void onSourceDestroyed() override;
        void onSourceChanging(ItemSource* newSource, ItemWidgetDelegate* newDelegate) override;
        void onSourceChanged() override;
        void onResetBegin() override;
        void onResetEnd() override;
        void onItemsChanged(const ItemIndex& parent, const IndexRangeSet& ranges) override;
        void onInsertBegin(const ItemIndex& parent, const IndexRangeSet& ranges) override;
        void onInsertEnd(const ItemIndex& parent, const IndexRangeSet& ranges) override;
        void onRemoveBegin(const ItemIndex& parent, const IndexRangeSet& ranges) override;
        void onRemoveEnd(const ItemIndex& parent, const IndexRangeSet& ranges) override;
        void onReorderBegin(ItemReferenceSpan parents) override;
        void onReorderEnd(ItemReferenceSpan parents) override;

    private:
        ProxySourceFilterSort* proxy;
    };

    struct ReferenceMapping {
        ItemReference input;
        ItemIndex proxyIndex;
    };
    using RowList = ScratchVector<int32_t>; // input rows, in the thread's scratch arena
    using NodeMap = std::unordered_map<ItemIndex, std::unique_ptr<ParentNode>, ProxyIndexHash>;
    class PassScope;
    struct RowOrder;

    // Mapping (ProxySourceFilterSort.cpp) and nodes (ProxySourceFilterSortRows.cpp).
    ParentNode* liveNode(const void* item) const noexcept;
    ParentNode* nodeOf(const ItemIndex& inputParent) const;
    ParentNode* nodeForProxyParent(const ItemIndex& proxyParent);
    ItemIndex inputIndexOf(const ParentNode& node, int32_t inputRow) const noexcept;
    ItemIndex inputParentOf(const ItemIndex& inputIndex) const;
    ParentNode* createNode(const ItemIndex& inputParent, ParentNode* parentNode);
    ParentNode* findOrCreateNode(const ItemIndex& inputParent);
    ParentNode* createNodeIfShown(const ItemIndex& inputIndex);
    bool isInputItemShown(const ItemIndex& inputIndex) const;
    void buildRows(ParentNode& node);
    void resetNodes();
    void freeAllNodes();
    void destroyNode(ParentNode* node);
    void sortChildNodes(ParentNode& node);
    void dropChildNodes(ParentNode& node, const RowList& inputRows);
    void rekeyNode(ParentNode* node, int32_t newRow);

    // The pass rule and the row order.
    bool passesFilter(const ItemIndex& inputIndex);
    bool hasMatchingAncestor(const ItemIndex& inputIndex);
    bool hasMatchingDescendant(const ItemIndex& inputIndex);
    bool matchesOrHasMatchingDescendant(const ItemIndex& inputIndex);
    bool sortsByValueOrReverse() const noexcept { return sortColumn >= 0 || sortOrder == 2; }
    void sortRows(const ParentNode& node, std::span<int32_t> inputRows) const;
    IndexRangeSet rowRanges(const ParentNode& node, const RowList& inputRows) const;
    void removeRows(ParentNode& node, const RowList& inputRows, bool notify);
    void insertRows(ParentNode& node, const RowList& inputRows, bool notify);
    IndexRangeSet insertionRanges(const ParentNode& node, const RowList& inputRows) const;
    bool needsResort(const ParentNode& node, const RowList& inputRows);

    // Sort and filter changes.
    void refilterNode(ParentNode& node, int32_t mode);
    void collectReferenceMappings(std::vector<ReferenceMapping>& out) const;
    void remapReferences(std::vector<ReferenceMapping>& mappings);

    // Translation of input batches.
    void onInputItemsChanged(const ItemIndex& inputParent, int32_t first, int32_t last);
    void onInputInsertBegin(const ItemIndex& inputParent);
    void onInputInsertEnd(const ItemIndex& inputParent, const IndexRangeSet& ranges);
    void mergeInputInsert(const ItemIndex& inputParent, const IndexRangeSet& ranges);
    void shiftChildNodesForInsert(ParentNode& node, const IndexRangeSet& ranges);
    void onInputRemoveBegin(const ItemIndex& inputParent, const IndexRangeSet& ranges);
    void onInputRemoveEnd(const ItemIndex& inputParent, const IndexRangeSet& ranges);
    void shiftChildNodesForRemove(ParentNode& node, const IndexRangeSet& ranges);
    void onInputReorderBegin(ItemReferenceSpan parents);
    void onInputReorderEnd(ItemReferenceSpan parents);
    // A broken input batch: one reset batch of the proxy rebuilds every node.
    void recoverWithReset(const char* what);

    std::vector<ReferenceMapping> reorderMappings;
    InputViewer inputViewer{this};
    IndexRangeSet pendingRemovalRanges;
    int32_t pendingRemovals = 0; // input removals between their begin and end
    ItemIndex pendingRemovalParent;
    jx::ImmutableString appliedFilter;
    jx::ImmutableString pendingFilter;
    ItemReference insertWatch;
    std::unique_ptr<NodeMap> nodes;
    std::unordered_set<const void*> liveNodes; // addresses of the nodes in `nodes`
    int32_t sortOrder = 1;
    int32_t sortColumn = -1;
    bool liveUpdate = true;
    bool keepAncestorsOfMatches = false;
    bool keepDescendantsOfMatches = false;
    bool filterIsEmpty = true;
    bool insertParentReady = false;
    bool skipInputReorder = false;
    std::unordered_map<ItemIndex, bool, ProxyIndexHash> matchCache;
    bool matchCacheActive = false;
};

} // namespace qz
