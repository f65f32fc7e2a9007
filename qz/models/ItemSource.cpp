// The item source's batches, notifications and base answers, and the viewer's attachment.
#include "qz/models/ItemSource.h"

#include "qz/models/ItemWidgetBuilders.h"

namespace qz {

// Begin notifications walk from the last-attached end back, so the viewer attached first hears first;
// end and change notifications walk the other way. Live iterators let viewers detach during the walk.
template <typename Call>
void ItemSource::forEachViewer(WalkOrder order, Call&& call) {
    // setSource adds viewers at the front, so after A, B and C attach in that order the list reads
    // C, B, A. End starts at first() and tells C, B, A; Begin starts at last() and tells A, B, C.
    const bool forward = order == WalkOrder::End;
    jx::LinkListOf<ItemSourceViewer>::Iterator it(viewers, forward ? viewers.first() : viewers.last(),
                                                  forward);
    while (ItemSourceViewer* viewer = it.getAndStep())
        call(viewer);
}

// The registry lives from construction until the destructor body, which is why
// getReferenceRegistry and the batch calls dereference it without a null check.
ItemSource::ItemSource() : references(std::make_unique<ItemReferenceRegistry>(this)) {}

// Subclass parts are already gone here, so virtual calls made by viewers resolve to the base
// answers. A subclass whose state the viewers still need calls detachViewers in its own
// destructor, and the call below then returns at once. The registry is dropped second because
// detachViewers still uses it.
ItemSource::~ItemSource() {
    detachViewers();
    references.reset();
}

void ItemSource::detachViewers() {
    if (viewersDetached) return;
    // Set before any viewer is told, so a nested call from a callback returns immediately instead
    // of starting a second walk.
    viewersDetached = 1;
    jx::LinkListOf<ItemSourceViewer>::Iterator it(viewers, true);
    while (ItemSourceViewer* viewer = it.getAndStep()) {
        viewer->onSourceDestroyed();
        // A viewer may already have detached itself in onSourceDestroyed; otherwise setSource
        // unlinks it, with onSourceChanging and onSourceChanged sent as usual. The viewer object
        // must still exist when onSourceDestroyed returns, because its fields are read here.
        if (viewer->source || viewer->delegate) viewer->setSource(nullptr, nullptr);
    }
    references->onSourceGone();
    viewers.removeAll();
}

// Base answers.

bool ItemSource::columnInfo(int32_t column, ColumnInfo& out) const {
    // `out` is overwritten even when the answer is false: column 3 leaves an empty name and flags
    // 0.
    out.name = jx::ImmutableString();
    out.flags = column == 0 ? ColumnInfo::kExpand : 0;
    return column == 0;
}

uint32_t ItemSource::itemFlags(const ItemIndex&) const {
    return 0;
}
ItemSource* ItemSource::itemSubmenu(const ItemIndex&) const {
    return nullptr;
}
QZID ItemSource::itemIconId(const ItemIndex&, int32_t) const {
    return 0;
}
QZID ItemSource::itemId(const ItemIndex&) const {
    return 0;
}
Value ItemSource::itemUserValue(const ItemIndex&) const {
    return Value();
}
ItemIndex ItemSource::mapToSource(const ItemIndex& index) const {
    return index;
}
bool ItemSource::setItemFlags(const ItemIndex&, uint32_t, bool) {
    return false;
}
void ItemSource::loadChildren(const ItemIndex&) {}
void ItemSource::updateItemWidget(uint32_t, const ItemIndex&, QZWidget*, ItemSourceViewer*) {}

QZWidget* ItemSource::createItemWidget(const ItemIndex& index, int32_t column, QZWidget* existing,
                                       ItemSourceViewer*, int32_t* span) {
    // Builders are optional, so a source also works where none are registered; `*span` then keeps
    // the value the caller put there. The viewer is not passed on to the builder.
    const ItemWidgetBuilders* builders = itemWidgetBuilders();
    return builders ? builders->sourceRow(*this, index, column, existing, span) : nullptr;
}

QZWidget* ItemSource::createEditor(const ItemIndex& index, int32_t column, ItemSourceViewer*) {
    const ItemWidgetBuilders* builders = itemWidgetBuilders();
    return builders ? builders->sourceEditor(*this, index, column) : nullptr;
}

bool ItemSource::commitEditor(const ItemIndex& index, int32_t column, QZWidget* editor) {
    const ItemWidgetBuilders* builders = itemWidgetBuilders();
    // Without builders the answer is false and the editor is not touched.
    return builders && builders->commitSourceEditor(*this, index, column, editor);
}
uint32_t ItemSource::decorationFlags(const ItemIndex&) {
    return 0;
}
QZWidget* ItemSource::createDecorationWidget(const ItemIndex&, int32_t, QZWidget*, ItemSourceViewer*) {
    return nullptr;
}
bool ItemSource::activateItem(const ItemIndex&, QZWidget*, ItemSourceViewer*, int32_t) {
    return false;
}
uint32_t ItemSource::isEditable() const {
    return 0;
}
bool ItemSource::setValue(const ItemIndex&, int32_t, const Value&) {
    return false;
}
bool ItemSource::canSort(int32_t) const {
    return false;
}
bool ItemSource::sort(int32_t, int32_t) {
    return false;
}
ItemIndex ItemSource::child(int32_t, const ItemIndex&) const {
    return {};
}
ItemIndex ItemSource::nextSibling(const ItemIndex&) const {
    return {};
}
ItemIndex ItemSource::previousSibling(const ItemIndex&) const {
    return {};
}
ItemIndex ItemSource::parent(const ItemIndex&) const {
    return {};
}
ItemIndex ItemSource::firstChild(const ItemIndex&) const {
    return {};
}
ItemIndex ItemSource::lastChild(const ItemIndex&) const {
    return {};
}
int32_t ItemSource::childCount(const ItemIndex&) const {
    return 0;
}
bool ItemSource::hasChildren(const ItemIndex&) const {
    return false;
}
ItemReferenceNode** ItemSource::referenceNodeSlot(const ItemIndex&) {
    return nullptr;
}

// Batches.

void ItemSource::pushBatch(int32_t kind) {
    // Growing the vector can move the batches already open, so a reference or a currentBatch
    // pointer taken earlier must not be used after this.
    batches.emplace_back();
    batches.back().kind = kind;
}

void ItemSource::beginReset() {
    // The batch is pushed before the walk, so currentBatch already describes the reset while
    // viewers handle onResetBegin.
    pushBatch(ItemChangeBatch::kReset);
    forEachViewer(WalkOrder::Begin, [](ItemSourceViewer* viewer) { viewer->onResetBegin(); });
}

void ItemSource::endReset() {
    // References are invalidated before viewers hear of the end, so a viewer that looks at one in
    // onResetEnd finds it already processed. The batch stays open until the walk is over.
    references->invalidateAll(true);
    forEachViewer(WalkOrder::End, [](ItemSourceViewer* viewer) { viewer->onResetEnd(); });
    if (!batches.empty()) batches.pop_back();
}

void ItemSource::beginInsertItems(const ItemIndex& parent, const IndexRangeSet& ranges) {
    // The count must be read before the data changes. An invalid parent counts as 0. With 3
    // children and the pair {1, 2}, two rows are added at 1 and the batch expects 5.
    const int32_t oldCount = parent.isValid() ? parent.source->childCount(parent) : 0;
    pushBatch(ItemChangeBatch::kInsert);
    // This reference is good only until the viewers run, since one of them may open another batch.
    // The calls after the walk therefore use the caller's `parent` and `ranges`.
    ItemChangeBatch& batch = batches.back();
    batch.parent = parent;
    batch.inserted = ranges;
    batch.expectedChildCount = oldCount + ranges.totalCount();
    // The batch is already pushed, so the matching end call still has one to pop and nesting stays
    // balanced.
    if (ranges.empty()) return;
    forEachViewer(WalkOrder::Begin, [&](ItemSourceViewer* viewer) { viewer->onInsertBegin(parent, ranges); });
    references->prepareInsert(parent, ranges);
}

// Viewers may open further batches while they hear of this one, which can move the batch stack: the
// end calls tell them from copies (inline for up to two ranges) and pop afterwards.
void ItemSource::endInsertItems() {
    if (batches.empty()) return;
    if (!batches.back().inserted.empty()) {
        const ItemIndex parentIndex = batches.back().parent;
        const IndexRangeSet inserted = batches.back().inserted;
        // The registry goes first, so references are adjusted before onInsertEnd reaches the
        // viewers. The begin call has the opposite order: viewers first, then prepareInsert.
        references->applyInsert();
        forEachViewer(WalkOrder::End,
                      [&](ItemSourceViewer* viewer) { viewer->onInsertEnd(parentIndex, inserted); });
    }
    batches.pop_back();
}

void ItemSource::beginRemoveItems(const ItemIndex& parent, const IndexRangeSet& ranges) {
    const int32_t oldCount = parent.isValid() ? parent.source->childCount(parent) : 0;
    pushBatch(ItemChangeBatch::kRemove);
    ItemChangeBatch& batch = batches.back();
    batch.parent = parent;
    batch.removed = ranges;
    // Here ranges are [first, last] rows, not {at, count} pairs: with 5 children, {1, 2} removes
    // rows 1 and 2 and the batch expects 3.
    batch.expectedChildCount = oldCount - ranges.rowCount();
    if (ranges.empty()) return;
    forEachViewer(WalkOrder::Begin, [&](ItemSourceViewer* viewer) { viewer->onRemoveBegin(parent, ranges); });
    references->prepareRemove(parent, ranges);
}

void ItemSource::endRemoveItems() {
    if (batches.empty()) return;
    if (!batches.back().removed.empty()) {
        const ItemIndex parentIndex = batches.back().parent;
        const IndexRangeSet removed = batches.back().removed;
        references->applyRemove();
        forEachViewer(WalkOrder::End,
                      [&](ItemSourceViewer* viewer) { viewer->onRemoveEnd(parentIndex, removed); });
    }
    batches.pop_back();
}

void ItemSource::beginReorder(ItemReferenceSpan parents) {
    pushBatch(ItemChangeBatch::kReorder);
    // The batch keeps its own copies because the span only views the caller's storage, which need
    // not last until endReorder.
    batches.back().parents.append(parents.begin(), parents.end());
    forEachViewer(WalkOrder::Begin, [&](ItemSourceViewer* viewer) { viewer->onReorderBegin(parents); });
}

void ItemSource::endReorder() {
    if (batches.empty()) return;
    const llvm::SmallVector<ItemReference, 2> parents = batches.back().parents;
    // An empty list stands for the root, so its children are remapped; otherwise each listed
    // parent is resolved to its current index at this point.
    if (parents.empty()) {
        references->remapReordered(rootIndex());
    } else {
        for (const ItemReference& parent : parents)
            references->remapReordered(parent.index());
    }
    // The span views the local copy, so a viewer that needs the parents after onReorderEnd returns
    // must copy them.
    const ItemReferenceSpan held(parents.data(), parents.size());
    forEachViewer(WalkOrder::End, [&](ItemSourceViewer* viewer) { viewer->onReorderEnd(held); });
    batches.pop_back();
}

void ItemSource::notifyItemChanged(const ItemIndex& index) {
    IndexRangeSet ranges;
    // A single row is a range with equal ends: row 4 becomes {4, 4}.
    ranges.push_back({index.row, index.row});
    // The parent comes from the index's own source, while the viewers told are those of this
    // object.
    const ItemIndex parentIndex = index.isValid() ? index.source->parent(index) : ItemIndex{};
    notifyItemsChanged(parentIndex, ranges);
}

// Rows keep their places, so neither the registry nor the batch stack is involved.
void ItemSource::notifyItemsChanged(const ItemIndex& parentIndex, const IndexRangeSet& ranges) {
    forEachViewer(WalkOrder::End,
                  [&](ItemSourceViewer* viewer) { viewer->onItemsChanged(parentIndex, ranges); });
}

// The viewer side.

ItemSourceViewer::~ItemSourceViewer() {
    // When the source died first, detachViewers has set `source` to null, so this does not reach
    // into a destroyed list.
    if (source) source->viewers.remove(this);
}

void ItemSourceViewer::setSource(ItemSource* newSource, ItemWidgetDelegate* newDelegate, bool notify) {
    if (newSource == source && newDelegate == delegate) return;
    // Runs while getSource and getDelegate still answer the old pair, so the viewer can release
    // what it built from them.
    if (notify) onSourceChanging(newSource, newDelegate);
    if (newSource != source) {
        // The link is part of the viewer itself, so it must leave the old list before it joins
        // another.
        if (source) source->viewers.remove(this);
        source = newSource;
        if (source) source->viewers.addFirst(this);
    }
    // Dropping the delegate along with the source lets the calls below pass `source` to a delegate
    // without a null check.
    delegate = source ? newDelegate : nullptr;
    if (notify) onSourceChanged();
}

QZWidget* ItemSourceViewer::createItemWidget(const ItemIndex& index, int32_t column, QZWidget* existing,
                                             int32_t* span) {
    // The delegate's answer is final here, even null; only createEditor and commitEditor fall back
    // to the source.
    if (delegate) return delegate->createItemWidget(source, index, column, existing, this, span);
    return source ? source->createItemWidget(index, column, existing, this, span) : nullptr;
}

void ItemSourceViewer::updateItemWidget(uint32_t flags, const ItemIndex& index, QZWidget* widget) {
    if (delegate) {
        delegate->updateItemWidget(source, flags, index, widget, this);
        return;
    }
    if (source) source->updateItemWidget(flags, index, widget, this);
}

QZWidget* ItemSourceViewer::createEditor(const ItemIndex& index, int32_t column) {
    if (delegate)
        if (QZWidget* editor = delegate->createEditor(source, index, column, this)) return editor;
    return source ? source->createEditor(index, column, this) : nullptr;
}

bool ItemSourceViewer::commitEditor(const ItemIndex& index, int32_t column, QZWidget* editor) {
    // A true answer from the delegate ends the commit, so the source does not receive the same
    // edit twice.
    if (delegate && delegate->commitEditor(source, index, column, editor)) return true;
    return source && source->commitEditor(index, column, editor);
}

uint32_t ItemSourceViewer::decorationFlags(const ItemIndex& index) {
    // A delegate that answers 0 hides the source's own flags.
    if (delegate) return delegate->decorationFlags(source, index, this);
    return source ? source->decorationFlags(index) : 0;
}

QZWidget* ItemSourceViewer::createDecorationWidget(const ItemIndex& index, int32_t kind, QZWidget* existing) {
    if (delegate) return delegate->createDecorationWidget(source, index, kind, existing, this);
    return source ? source->createDecorationWidget(index, kind, existing, this) : nullptr;
}

bool ItemSourceViewer::usesItemDecorations() {
    if (!source) return false;
    // Tests one bit: an isEditable answer of 0x3 gives true, while 0x1 leaves the decision to the
    // delegate.
    if (source->isEditable() & ItemSourceEditable::kDecorations) return true;
    return delegate && delegate->usesDecorations();
}

} // namespace qz
