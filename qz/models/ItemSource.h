// qz::ItemSource: the item model behind lists, trees, combo boxes and menus. A source answers questions
// about its items through virtual operations and reports every structural change to its viewers in
// bracketed batches (reset, insert, remove, reorder); the batches keep the source's item references
// correct. qz::ItemSourceViewer is the observer side, qz::ItemWidgetDelegate lets a view take over the
// widget work of a source.
#pragma once

#include "jx/ImmutableString.h"
#include "jx/LinkList.h"
#include "qz/base/QZID.h"
#include "qz/base/TypedObject.h"
#include "qz/base/Value.h"
#include "qz/core/ItemIndex.h"
#include "qz/models/IndexRangeSet.h"
#include "qz/models/ItemReference.h"

#include <llvm/ADT/SmallVector.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace qz {

class ItemSource;
class ItemSourceViewer;
class QZWidget;

// Bits of the item flag word (ItemSource::itemFlags). Sources may use higher bits of their own.
namespace ItemFlags {
constexpr uint32_t kNotSelectable = 0x1;
constexpr uint32_t kSeparator = 0x2;
constexpr uint32_t kChecked = 0x4;
constexpr uint32_t kCheckKindMask = 0x18; // 0x8 kind 1 (check mark), 0x18 kind 2 (radio)
constexpr uint32_t kCheckKind1 = 0x8;
constexpr uint32_t kCheckKind2 = 0x18;
constexpr uint32_t kDisabled = 0x20;
constexpr uint32_t kHidden = 0x40;
constexpr uint32_t kNoValueChange = 0x80;
// Items with any of these are skipped by the selectable walks and keyboard selection.
constexpr uint32_t kUnselectableMask = kNotSelectable | kSeparator | kDisabled | kHidden;
} // namespace ItemFlags

// Whether `text` begins with `prefix`, ASCII letters compared without case, other bytes as they are.
// Inline: type-to-search runs it once per item over whole sources.
inline bool startsWithAsciiFolded(std::string_view text, std::string_view prefix) noexcept {
    if (text.size() < prefix.size()) return false;
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < prefix.size(); ++i)
        if (fold(text[i]) != fold(prefix[i])) return false;
    return true;
}

// Item-widget update flags the views pass to updateItemWidget.
namespace ItemWidgetUpdate {
constexpr uint32_t kRebound = 0x2;
constexpr uint32_t kContent = 0x4;
constexpr uint32_t kFlags = 0x8;
constexpr uint32_t kAll = 0xF;
} // namespace ItemWidgetUpdate

// Bits of ItemSource::isEditable.
namespace ItemSourceEditable {
constexpr uint32_t kInPlace = 0x1;
constexpr uint32_t kDecorations = 0x2;
} // namespace ItemSourceEditable

struct ColumnInfo {
    static constexpr uint32_t kExpand = 0x1;
    static constexpr uint32_t kHidden = 0x2;
    static constexpr uint32_t kNoTextSelection = 0x4;
    static constexpr uint32_t kReadOnly = 0x8;

    jx::ImmutableString name;
    uint32_t flags = 0;
};

// The all-ones item handle of a source's invisible root.
inline void* const kRootItemHandle = reinterpret_cast<void*>(~uintptr_t(0));

inline ItemIndex rootIndexOf(ItemSource* source) noexcept {
    return {kRootItemHandle, source, 0, 0};
}
inline bool isRootIndex(const ItemIndex& index) noexcept {
    return index.source && index.item == kRootItemHandle && index.row == 0;
}

// Lets a view build and edit the widgets of a source's items instead of the source.
class ItemWidgetDelegate {
public:
    virtual ~ItemWidgetDelegate() = default;
    // `span`: in 1 (set by the caller); out the columns the widget covers, below 1 meaning the rest of the
    // row.
    virtual QZWidget* createItemWidget(ItemSource* source, const ItemIndex& index, int32_t column,
                                       QZWidget* existing, ItemSourceViewer* viewer, int32_t* span) = 0;
    virtual void updateItemWidget(ItemSource* source, uint32_t flags, const ItemIndex& index,
                                  QZWidget* widget, ItemSourceViewer* viewer) = 0;
    virtual QZWidget* createEditor(ItemSource* source, const ItemIndex& index, int32_t column,
                                   ItemSourceViewer* viewer) = 0;
    virtual bool commitEditor(ItemSource* source, const ItemIndex& index, int32_t column,
                              QZWidget* editor) = 0;
    virtual bool usesDecorations() = 0;
    virtual uint32_t decorationFlags(ItemSource* source, const ItemIndex& index,
                                     ItemSourceViewer* viewer) = 0;
    virtual QZWidget* createDecorationWidget(ItemSource* source, const ItemIndex& index, int32_t kind,
                                             QZWidget* existing, ItemSourceViewer* viewer) = 0;
};

// The parents of a reorder batch; empty means the root's children.
using ItemReferenceSpan = std::span<const ItemReference>;

// An observer of one source. Begin notifications reach the viewers in the order in which they attached,
// end and change notifications in the reverse order; a viewer may detach itself or another one from
// inside a notification. UI-context thread only.
class ItemSourceViewer : public jx::LinkOf<ItemSourceViewer> {
    QZINTERFACE(ItemSourceViewer)

public:
    ItemSourceViewer() = default;
    // Unlinks from the source without telling anyone.
    virtual ~ItemSourceViewer();
    ItemSourceViewer(const ItemSourceViewer&) = delete;
    ItemSourceViewer& operator=(const ItemSourceViewer&) = delete;

    // The widget hosting this viewer; null in the base.
    virtual QZWidget* viewerWidget() const { return nullptr; }

    // The source is being destroyed; it detaches the viewer right after.
    virtual void onSourceDestroyed() = 0;
    // Before setSource changes anything.
    virtual void onSourceChanging(ItemSource* newSource, ItemWidgetDelegate* newDelegate) = 0;
    // After setSource changed source and delegate.
    virtual void onSourceChanged() = 0;
    virtual void onResetBegin() = 0;
    virtual void onResetEnd() = 0;
    // [first, last] rows of `parent` changed in place.
    virtual void onItemsChanged(const ItemIndex& parent, const IndexRangeSet& ranges) = 0;
    // {at, count} pairs in the rows before the insertion; begin is called while the old children are there.
    virtual void onInsertBegin(const ItemIndex& parent, const IndexRangeSet& ranges) = 0;
    virtual void onInsertEnd(const ItemIndex& parent, const IndexRangeSet& ranges) = 0;
    // Sorted, disjoint [first, last] rows before the removal; begin is called while they are still there.
    virtual void onRemoveBegin(const ItemIndex& parent, const IndexRangeSet& ranges) = 0;
    virtual void onRemoveEnd(const ItemIndex& parent, const IndexRangeSet& ranges) = 0;
    virtual void onReorderBegin(ItemReferenceSpan parents) = 0;
    virtual void onReorderEnd(ItemReferenceSpan parents) = 0;

    // Attaches to `source` (null detaches) with an optional delegate; the same pair does nothing. With
    // `notify`, onSourceChanging comes first and onSourceChanged last.
    void setSource(ItemSource* newSource, ItemWidgetDelegate* newDelegate = nullptr, bool notify = true);
    ItemSource* getSource() const noexcept { return source; }
    ItemWidgetDelegate* getDelegate() const noexcept { return delegate; }

    // The widget work, by the delegate when there is one, else by the source; null without a source.
    QZWidget* createItemWidget(const ItemIndex& index, int32_t column, QZWidget* existing, int32_t* span);
    void updateItemWidget(uint32_t flags, const ItemIndex& index, QZWidget* widget);
    // The delegate first; the source when there is none or it answers null.
    QZWidget* createEditor(const ItemIndex& index, int32_t column);
    // The delegate first; the source as well when it answers false.
    bool commitEditor(const ItemIndex& index, int32_t column, QZWidget* editor);
    uint32_t decorationFlags(const ItemIndex& index);
    QZWidget* createDecorationWidget(const ItemIndex& index, int32_t kind, QZWidget* existing);
    // False without a source; true when the source provides decorations or the delegate uses them.
    bool usesItemDecorations();

private:
    friend class ItemSource;
    ItemSource* source = nullptr;
    ItemWidgetDelegate* delegate = nullptr; // always null while source is null
};

// One open change of a source.
struct ItemChangeBatch {
    enum Kind : int32_t { kReset = 1, kInsert = 3, kRemove = 4, kReorder = 5 };

    ItemIndex parent;                            // insert and remove; invalid otherwise
    llvm::SmallVector<ItemReference, 2> parents; // reorder: the permuted parents, empty = root
    IndexRangeSet removed;                       // [first, last] rows before the removal
    IndexRangeSet inserted;                      // {at, count} pairs
    int32_t kind = 0;
    int32_t expectedChildCount = 0; // the parent's child count once the data changed
};

// The abstract item tree. Concrete sources override the queries and navigation and wrap their data
// changes in the batches below. UI-context thread only; nothing is locked.
class ItemSource : public TypedObject {
    QZOBJECT(ItemSource, TypedObject)

public:
    ItemSource();
    // Detaches the viewers (when a subclass has not done so), then forgets the registry; an open batch is
    // dropped without notifications.
    ~ItemSource() override;
    ItemSource(const ItemSource&) = delete;
    ItemSource& operator=(const ItemSource&) = delete;

    // The item's value in a column.
    virtual Value value(const ItemIndex& index, int32_t column) const = 0;
    virtual int32_t columnCount() const { return 1; }
    // False when the column does not exist. Base: column 0 only, empty name, flag expand.
    virtual bool columnInfo(int32_t column, ColumnInfo& out) const;
    virtual uint32_t itemFlags(const ItemIndex& index) const;
    // The item's sub-menu, itself an item source; non-null makes the default row widget show an arrow.
    virtual ItemSource* itemSubmenu(const ItemIndex& index) const;
    virtual QZID itemIconId(const ItemIndex& index, int32_t column) const;
    virtual QZID itemId(const ItemIndex& index) const;
    virtual Value itemUserValue(const ItemIndex& index) const;
    // The default row widget, from the registered builders (ItemWidgetBuilders.h; null without them);
    // `*span` is 1 on entry, below 1 on return for the rest of the row.
    virtual QZWidget* createItemWidget(const ItemIndex& index, int32_t column, QZWidget* existing,
                                       ItemSourceViewer* viewer, int32_t* span);
    // The index in the underlying source; a copy in the base.
    virtual ItemIndex mapToSource(const ItemIndex& index) const;
    virtual bool setItemFlags(const ItemIndex& index, uint32_t bits, bool on);
    virtual void loadChildren(const ItemIndex& index);
    virtual void updateItemWidget(uint32_t flags, const ItemIndex& index, QZWidget* widget,
                                  ItemSourceViewer* viewer);
    // 0x1 and 0x2 ask the view for decoration widgets 1 and 2 of a tree row.
    virtual uint32_t decorationFlags(const ItemIndex& index);
    virtual QZWidget* createDecorationWidget(const ItemIndex& index, int32_t kind, QZWidget* existing,
                                             ItemSourceViewer* viewer);
    // A click on an item's row; true means handled and the view sends no event of its own.
    virtual bool activateItem(const ItemIndex& index, QZWidget* rowWidget, ItemSourceViewer* viewer,
                              int32_t modifiers);
    // ItemSourceEditable bits.
    virtual uint32_t isEditable() const;
    virtual QZWidget* createEditor(const ItemIndex& index, int32_t column, ItemSourceViewer* viewer);
    virtual bool commitEditor(const ItemIndex& index, int32_t column, QZWidget* editor);
    virtual bool setValue(const ItemIndex& index, int32_t column, const Value& value);
    virtual bool canSort(int32_t how) const;
    // order 0 none, 1 ascending, anything else descending; a negative column means unsorted.
    virtual bool sort(int32_t order, int32_t column);

    // Navigation; the invalid index, 0 or false for an invalid index and in the base.
    virtual ItemIndex child(int32_t row, const ItemIndex& parent) const;
    virtual ItemIndex nextSibling(const ItemIndex& index) const;
    virtual ItemIndex previousSibling(const ItemIndex& index) const;
    virtual ItemIndex parent(const ItemIndex& index) const;
    virtual ItemIndex firstChild(const ItemIndex& parent) const;
    virtual ItemIndex lastChild(const ItemIndex& parent) const;
    virtual int32_t childCount(const ItemIndex& parent) const;
    virtual bool hasChildren(const ItemIndex& parent) const;

    // Where the item's own record keeps the item's reference node, so that making and releasing a
    // reference needs no table lookup; null (the base) keys the node in the registry's table. The place
    // starts null and is written by the registry only; a record that dies while it holds a node calls
    // ItemReferenceRegistry::recordGone.
    virtual ItemReferenceNode** referenceNodeSlot(const ItemIndex& index);
    // What findChildByTextPrefix answers for a parent of this source; sources that hold their texts as
    // records answer without building values (their column-0 value must be that text).
    virtual ItemIndex childWithTextPrefix(const ItemIndex& parent, std::string_view prefix) const;

    // Change batches; every begin is matched by the end of the same kind, last opened first closed.
    void beginReset();
    void endReset();
    // {at, count} pairs sorted by at, in the rows before the insertion. An empty list tells nobody.
    void beginInsertItems(const ItemIndex& parent, const IndexRangeSet& ranges);
    void endInsertItems();
    // Sorted, disjoint [first, last] rows before the removal. An empty list tells nobody.
    void beginRemoveItems(const ItemIndex& parent, const IndexRangeSet& ranges);
    void endRemoveItems();
    // The children of the listed parents (empty: the root) are about to be permuted.
    void beginReorder(ItemReferenceSpan parents);
    void endReorder();
    // Items changed in place; no batch.
    void notifyItemChanged(const ItemIndex& index);
    void notifyItemsChanged(const ItemIndex& parent, const IndexRangeSet& ranges);

    ItemIndex rootIndex() noexcept { return rootIndexOf(this); }
    ItemReferenceRegistry& getReferenceRegistry() noexcept { return *references; }
    const ItemChangeBatch* currentBatch() const noexcept {
        return batches.empty() ? nullptr : &batches.back();
    }
    int32_t batchDepth() const noexcept { return int32_t(batches.size()); }
    int32_t viewerCount() const noexcept { return viewers.count(); }
    // The viewer at `position` below viewerCount, the most recently attached first; null past the end. For
    // operations that act on the views of a source rather than tell them of a change.
    ItemSourceViewer* viewerAt(int32_t position) const noexcept { return viewers.getAt(position); }

    // Queries that go through the virtual operations of the index's own source.
    // The column's value as text; empty for an invalid index.
    static jx::ImmutableString itemText(const ItemIndex& index, int32_t column);
    // The first child / next / previous sibling without any of ItemFlags::kUnselectableMask; invalid if none.
    static ItemIndex firstSelectableChild(const ItemIndex& parent);
    static ItemIndex nextSelectable(const ItemIndex& index);
    static ItemIndex previousSelectable(const ItemIndex& index);
    // The first top-level item (or child of `parent`) whose itemId is `id`.
    ItemIndex findChildById(QZID id);
    static ItemIndex findChildById(const ItemIndex& parent, QZID id);
    // The first top-level item (or child of `parent`) whose column-0 value is a non-empty text beginning
    // with `prefix`, ASCII letters compared without case.
    ItemIndex findTopLevelByTextPrefix(std::string_view prefix);
    static ItemIndex findChildByTextPrefix(const ItemIndex& parent, std::string_view prefix);
    // Walking up from `index` (itself first) meets `ancestor`; both valid and of one source.
    static bool isSameOrDescendant(const ItemIndex& index, const ItemIndex& ancestor);
    // parent steps until the invalid index: 0 for the root and for an invalid index.
    static int32_t depth(const ItemIndex& index);
    // The ancestor-or-self of `index` whose parent is `parent`; invalid when `parent` is not an ancestor.
    static ItemIndex ancestorUnder(const ItemIndex& index, const ItemIndex& parent);
    // The deepest common ancestor-or-self; invalid for invalid indexes, different sources or none met.
    static ItemIndex commonAncestor(const ItemIndex& a, const ItemIndex& b);
    // The same, also answering the ancestor-or-self of a and of b directly under the answer (each invalid
    // when that item is the answer itself).
    static ItemIndex commonAncestor(const ItemIndex& a, const ItemIndex& b, ItemIndex& childOnPathA,
                                    ItemIndex& childOnPathB);

protected:
    // For subclass destructors that need their own state while the viewers still look at it; runs once.
    void detachViewers();

private:
    friend class ItemSourceViewer;
    enum class WalkOrder { Begin, End };
    template <typename Call>
    void forEachViewer(WalkOrder order, Call&& call);
    void pushBatch(int32_t kind);

    jx::LinkListOf<ItemSourceViewer> viewers; // most recently attached first
    std::unique_ptr<ItemReferenceRegistry> references;
    std::vector<ItemChangeBatch> batches; // the open batch last
    uint8_t viewersDetached = 0;
};

} // namespace qz
