// The proxy's attachment to its input, the mapping between proxy and input indexes, navigation over the
// row tables and the item queries it forwards to the input.
#include "qz/models/ProxySourceFilterSort.h"

namespace qz {

// Presents an input source filtered and sorted by translating indexes through per-parent tables. A
// proxy index carries the address of its parent's node as its item and a position in that node's
// rows as its row; the root uses a special handle instead. Item queries map such an index to the
// input and call the input with it, while navigation works on the tables and builds missing nodes
// on demand. The nested viewer listens to the input and turns its notifications into updates of
// the tables, with resets freeing the nodes inside a batch of the proxy.
ProxySourceFilterSort::ProxySourceFilterSort() = default;

ProxySourceFilterSort::~ProxySourceFilterSort() {
    // Viewers go first, while the node tables behind their indexes still exist.
    detachViewers();
    freeAllNodes();
    insertWatch.release();
    // The viewer's own destructor unlinks it from the input without telling anyone.
}

void ProxySourceFilterSort::setInput(ItemSource* input) {
    if (input == getInput()) return;
    // The reset batch comes from the input viewer: onSourceChanging opens it and frees the nodes,
    // onSourceChanged rebuilds them and closes it.
    inputViewer.setSource(input, nullptr);
}

void ProxySourceFilterSort::setOptions(bool live, bool keepAncestors, bool keepDescendants) {
    beginReset();
    // Rows built under the old options must not outlive them, so the nodes go before the options
    // change and are rebuilt afterwards, all before views hear the end of the reset.
    freeAllNodes();
    liveUpdate = live;
    keepAncestorsOfMatches = keepAncestors;
    keepDescendantsOfMatches = keepDescendants;
    if (getInput()) resetNodes();
    endReset();
}

// Indexes and mapping.

ProxySourceFilterSort::ParentNode* ProxySourceFilterSort::liveNode(const void* item) const noexcept {
    // The pointer comes from an index that may be older than the last rebuild, so it is looked up
    // by address and not dereferenced. The root handle is not a node and answers null as well.
    if (!item || item == kRootItemHandle) return nullptr;
    return liveNodes.count(item) ? static_cast<ParentNode*>(const_cast<void*>(item)) : nullptr;
}

ProxySourceFilterSort::ParentNode* ProxySourceFilterSort::nodeOf(const ItemIndex& inputParent) const {
    // Only looks up and never creates, unlike nodeForProxyParent; null also covers the time when
    // no node map exists.
    if (!nodes) return nullptr;
    auto it = nodes->find(inputParent);
    return it == nodes->end() ? nullptr : it->second.get();
}

const ProxySourceFilterSort::ParentNode* ProxySourceFilterSort::findNode(const ItemIndex& inputParent) const {
    return nodeOf(inputParent);
}

ItemIndex ProxySourceFilterSort::inputIndexOf(const ParentNode& node, int32_t inputRow) const noexcept {
    // Rebuilt from the stored tables without asking the input. The caller must pass a row within
    // the node's input children, as there is no range check.
    return {node.inputChildren.item(inputRow), getInput(), inputRow, node.inputChildren.extra(inputRow)};
}

ItemIndex ProxySourceFilterSort::inputParentOf(const ItemIndex& inputIndex) const {
    // The input's root has no parent, so an invalid answer is a normal result here.
    if (!inputIndex.isValid()) return {};
    return inputIndex.source->parent(inputIndex);
}

ItemIndex ProxySourceFilterSort::mapToSource(const ItemIndex& index) const {
    // An index of another source, a negative row or a detached input gives the invalid index,
    // which the forwarded queries turn into an empty answer.
    if (index.source != this || index.row < 0 || !getInput()) return {};
    if (index.item == kRootItemHandle) return rootIndexOf(getInput());
    const ParentNode* node = liveNode(index.item);
    if (!node || index.row >= int32_t(node->rows.size())) return {};
    // With rows {2, 0}, proxy row 0 is input row 2 and proxy row 1 is input row 0; input row 1 is
    // hidden.
    return inputIndexOf(*node, node->rows[size_t(index.row)]);
}

ItemIndex ProxySourceFilterSort::mapFromSource(const ItemIndex& inputIndex) {
    ItemSource* input = getInput();
    if (!input || !inputIndex.isValid() || inputIndex.source != input || !nodes) return {};
    const ItemIndex inputParent = inputIndex.source->parent(inputIndex);
    // An input index without a parent is taken as the input's root and answers the proxy's root.
    if (!inputParent.isValid()) return rootIndex();
    if (inputParent.source != input) return {};
    ParentNode* node = nodeOf(inputParent);
    if (!node) node = createNodeIfShown(inputParent);
    if (!node || inputIndex.row >= int32_t(node->inputToRow.size())) return {};
    // The reverse table: for rows {2, 0} over three input children it is {1, -1, 0}, so input row
    // 2 gives proxy row 0, and input row 1 gives -1 and thus the invalid index.
    const int32_t row = node->inputToRow[size_t(inputIndex.row)];
    if (row < 0) return {};
    return {node, this, row, 0};
}

// Navigation. Questions about a parent make its node when it has none.

ProxySourceFilterSort::ParentNode* ProxySourceFilterSort::nodeForProxyParent(const ItemIndex& proxyParent) {
    if (!getInput() || !nodes || proxyParent.source != this || proxyParent.row < 0) return nullptr;
    const ItemIndex inputParent = mapToSource(proxyParent);
    if (!inputParent.isValid()) return nullptr;
    if (ParentNode* node = nodeOf(inputParent)) return node;
    // The item of the proxy parent is the node that lists it, which makes it the parent node of
    // the new one. For the root handle liveNode answers null, so the root's node has no parent
    // node.
    return createNode(inputParent, liveNode(proxyParent.item));
}

ItemIndex ProxySourceFilterSort::child(int32_t row, const ItemIndex& parentIndex) const {
    // The cast is needed because a const question may have to create the node and its tables. The
    // index returned carries that node, not the input's item.
    ParentNode* node = const_cast<ProxySourceFilterSort*>(this)->nodeForProxyParent(parentIndex);
    if (!node || row < 0 || row >= int32_t(node->rows.size())) return {};
    return {node, const_cast<ProxySourceFilterSort*>(this), row, 0};
}

ItemIndex ProxySourceFilterSort::nextSibling(const ItemIndex& index) const {
    if (!getInput() || index.source != this || index.row < 0) return {};
    const ParentNode* node = liveNode(index.item);
    if (!node || index.row + 1 >= int32_t(node->rows.size())) return {};
    // Siblings share the same node, so only the row changes.
    return {index.item, index.source, index.row + 1, 0};
}

ItemIndex ProxySourceFilterSort::previousSibling(const ItemIndex& index) const {
    if (!getInput() || index.source != this || index.row < 1) return {};
    const ParentNode* node = liveNode(index.item);
    // A row equal to the row count is accepted: with three rows, row 3 steps back to row 2, while
    // row 4 is invalid.
    if (!node || index.row > int32_t(node->rows.size())) return {};
    return {index.item, index.source, index.row - 1, 0};
}

ItemIndex ProxySourceFilterSort::parent(const ItemIndex& index) const {
    if (!getInput() || index.source != this || index.row < 0 || index.item == kRootItemHandle) return {};
    const ParentNode* node = liveNode(index.item);
    if (!node) return {};
    auto* self = const_cast<ProxySourceFilterSort*>(this);
    if (const ParentNode* up = node->parentNode) {
        const int32_t inputRow = node->inputParent.row;
        if (inputRow < 0 || inputRow >= int32_t(up->inputToRow.size())) return {};
        // The node's key holds the parent's input row, and the upper node's reverse table turns it
        // into the parent's proxy row. With {1, -1, 0}, an input row of 2 gives proxy row 0.
        const int32_t row = up->inputToRow[size_t(inputRow)];
        if (row < 0) return {};
        return {const_cast<ParentNode*>(up), self, row, 0};
    }
    // No parent node means either the root's own node, answered directly, or a detached one,
    // handled below.
    if (isRootIndex(node->inputParent)) return self->rootIndex();
    // A node made without its parent's node: ask the mapping.
    return self->mapFromSource(node->inputParent);
}

ItemIndex ProxySourceFilterSort::firstChild(const ItemIndex& parentIndex) const {
    return child(0, parentIndex);
}

ItemIndex ProxySourceFilterSort::lastChild(const ItemIndex& parentIndex) const {
    const ParentNode* node = const_cast<ProxySourceFilterSort*>(this)->nodeForProxyParent(parentIndex);
    // Without this check an empty node would yield row -1.
    if (!node || node->rows.empty()) return {};
    return {const_cast<ParentNode*>(node), const_cast<ProxySourceFilterSort*>(this),
            int32_t(node->rows.size()) - 1, 0};
}

int32_t ProxySourceFilterSort::childCount(const ItemIndex& parentIndex) const {
    const ParentNode* node = const_cast<ProxySourceFilterSort*>(this)->nodeForProxyParent(parentIndex);
    // Counts the rows shown, not the input's children.
    return node ? int32_t(node->rows.size()) : 0;
}

bool ProxySourceFilterSort::hasChildren(const ItemIndex& parentIndex) const {
    // A parent whose children are all filtered out has none here, even if the input says
    // otherwise. Asking may build the parent's node.
    return childCount(parentIndex) > 0;
}

// Forwarded queries: the mapped index and every other argument go to the input unchanged.

Value ProxySourceFilterSort::value(const ItemIndex& index, int32_t column) const {
    const ItemIndex in = mapToSource(index);
    return in.isValid() ? in.source->value(in, column) : Value();
}

int32_t ProxySourceFilterSort::columnCount() const {
    return getInput() ? getInput()->columnCount() : 0;
}

bool ProxySourceFilterSort::columnInfo(int32_t column, ColumnInfo& out) const {
    // Without an input this answers false and leaves `out` untouched.
    return getInput() && getInput()->columnInfo(column, out);
}

uint32_t ProxySourceFilterSort::itemFlags(const ItemIndex& index) const {
    const ItemIndex in = mapToSource(index);
    return in.isValid() ? in.source->itemFlags(in) : 0;
}

ItemSource* ProxySourceFilterSort::itemSubmenu(const ItemIndex& index) const {
    const ItemIndex in = mapToSource(index);
    return in.isValid() ? in.source->itemSubmenu(in) : nullptr;
}

QZID ProxySourceFilterSort::itemIconId(const ItemIndex& index, int32_t column) const {
    const ItemIndex in = mapToSource(index);
    return in.isValid() ? in.source->itemIconId(in, column) : 0;
}

QZID ProxySourceFilterSort::itemId(const ItemIndex& index) const {
    const ItemIndex in = mapToSource(index);
    return in.isValid() ? in.source->itemId(in) : 0;
}

Value ProxySourceFilterSort::itemUserValue(const ItemIndex& index) const {
    const ItemIndex in = mapToSource(index);
    return in.isValid() ? in.source->itemUserValue(in) : Value();
}

QZWidget* ProxySourceFilterSort::createItemWidget(const ItemIndex& index, int32_t column, QZWidget* existing,
                                                  ItemSourceViewer* viewer, int32_t* span) {
    const ItemIndex in = mapToSource(index);
    return in.isValid() ? in.source->createItemWidget(in, column, existing, viewer, span) : nullptr;
}

bool ProxySourceFilterSort::setItemFlags(const ItemIndex&, uint32_t, bool) {
    // Unlike the other item calls, this one is not forwarded: the proxy refuses every flag change,
    // even for an index that maps to an input item.
    return false;
}

void ProxySourceFilterSort::loadChildren(const ItemIndex& index) {
    const ItemIndex in = mapToSource(index);
    if (in.isValid()) in.source->loadChildren(in);
}

void ProxySourceFilterSort::updateItemWidget(uint32_t flags, const ItemIndex& index, QZWidget* widget,
                                             ItemSourceViewer* viewer) {
    const ItemIndex in = mapToSource(index);
    if (in.isValid()) in.source->updateItemWidget(flags, in, widget, viewer);
}

uint32_t ProxySourceFilterSort::decorationFlags(const ItemIndex& index) {
    const ItemIndex in = mapToSource(index);
    return in.isValid() ? in.source->decorationFlags(in) : 0;
}

QZWidget* ProxySourceFilterSort::createDecorationWidget(const ItemIndex& index, int32_t kind,
                                                        QZWidget* existing, ItemSourceViewer* viewer) {
    const ItemIndex in = mapToSource(index);
    return in.isValid() ? in.source->createDecorationWidget(in, kind, existing, viewer) : nullptr;
}

bool ProxySourceFilterSort::activateItem(const ItemIndex& index, QZWidget* rowWidget,
                                         ItemSourceViewer* viewer, int32_t modifiers) {
    const ItemIndex in = mapToSource(index);
    return in.isValid() && in.source->activateItem(in, rowWidget, viewer, modifiers);
}

uint32_t ProxySourceFilterSort::isEditable() const {
    return getInput() ? getInput()->isEditable() : 0;
}

bool ProxySourceFilterSort::setValue(const ItemIndex& index, int32_t column, const Value& v) {
    const ItemIndex in = mapToSource(index);
    // The edit is made in the input itself; this method moves and refilters no row.
    return in.isValid() && in.source->setValue(in, column, v);
}

bool ProxySourceFilterSort::canSort(int32_t) const {
    // Ordering happens in the proxy's own tables, so the input is not asked.
    return true;
}

// The input viewer.

void ProxySourceFilterSort::InputViewer::onSourceDestroyed() {
    // Same as a reset but with no rebuild, since the source is going away; views find an empty
    // proxy when the batch ends.
    proxy->beginReset();
    proxy->freeAllNodes();
    proxy->endReset();
}

void ProxySourceFilterSort::InputViewer::onSourceChanging(ItemSource*, ItemWidgetDelegate*) {
    // Changing the source runs through the same pair as a reset, and neither the new source nor
    // the delegate is looked at.
    onResetBegin();
}
void ProxySourceFilterSort::InputViewer::onSourceChanged() {
    onResetEnd();
}

void ProxySourceFilterSort::InputViewer::onResetBegin() {
    // The batch opens before the nodes are freed, because indexes that views hold point at those
    // nodes.
    proxy->beginReset();
    proxy->freeAllNodes();
}

void ProxySourceFilterSort::InputViewer::onResetEnd() {
    // After a detach there is no source and the proxy stays empty. The rebuild precedes the end of
    // the batch, so views that read again then find complete tables.
    if (getSource()) proxy->resetNodes();
    proxy->endReset();
}

void ProxySourceFilterSort::InputViewer::onItemsChanged(const ItemIndex& parentIndex,
                                                        const IndexRangeSet& ranges) {
    // Ranges are passed on one by one, unlike insertions and removals, which hand over the whole
    // set.
    for (const IndexRange& range : ranges)
        proxy->onInputItemsChanged(parentIndex, range.first, range.second);
}

void ProxySourceFilterSort::InputViewer::onInsertBegin(const ItemIndex& parentIndex, const IndexRangeSet&) {
    // The ranges are left out at this point; the end notification passes them on.
    proxy->onInputInsertBegin(parentIndex);
}

void ProxySourceFilterSort::InputViewer::onInsertEnd(const ItemIndex& parentIndex,
                                                     const IndexRangeSet& ranges) {
    proxy->onInputInsertEnd(parentIndex, ranges);
}

void ProxySourceFilterSort::InputViewer::onRemoveBegin(const ItemIndex& parentIndex,
                                                       const IndexRangeSet& ranges) {
    // The ranges are needed already at the begin, and the end passes them again.
    proxy->onInputRemoveBegin(parentIndex, ranges);
}

void ProxySourceFilterSort::InputViewer::onRemoveEnd(const ItemIndex& parentIndex,
                                                     const IndexRangeSet& ranges) {
    proxy->onInputRemoveEnd(parentIndex, ranges);
}

void ProxySourceFilterSort::InputViewer::onReorderBegin(ItemReferenceSpan parents) {
    // A reorder carries the affected parents as references instead of ranges of rows.
    proxy->onInputReorderBegin(parents);
}
void ProxySourceFilterSort::InputViewer::onReorderEnd(ItemReferenceSpan parents) {
    proxy->onInputReorderEnd(parents);
}

} // namespace qz
