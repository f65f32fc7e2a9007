// Changing the proxy's order and filter text while views are attached: one reorder batch for a re-sort
// with the proxy's references kept on their items, and per parent at most one remove and one insert
// batch for a new filter text, re-testing only the rows the change of text can affect.
#include "qz/models/ProxySourceFilterSortDetail.h"

#include "jx/Hash.h"

#include <algorithm>

namespace qz {

namespace {

// Re-sorts built nodes in place and applies filter texts, either at once or after a delay through
// a message. Both jobs work on two tables of a node: rows lists the shown input rows in proxy
// order, and inputToRow holds each input row's position in that list, or -1 while it is hidden. A
// sort collects the reference mappings before it touches the tables and rekeys afterwards. A
// filter change is first classed as narrowed, widened or unrelated, and the class then travels
// down from the root node to decide which rows are tested.
const uint32_t kFilterMessageId = jx::hashId("filter");

bool containsBytes(std::string_view text, std::string_view part) noexcept {
    return part.size() <= text.size() && text.find(part) != std::string_view::npos;
}

} // namespace

// The new settings are stored even without an input; false then only means that there was nothing
// to sort.
bool ProxySourceFilterSort::sort(int32_t order, int32_t column) {
    column = std::max(column, -1);
    if (order == sortOrder && column == sortColumn) return true;
    sortOrder = order;
    sortColumn = column;
    if (!getInput()) return false;
    resortAll();
    return true;
}

void ProxySourceFilterSort::resortAll() {
    beginReorder({});
    std::vector<ReferenceMapping> mappings;
    // Must run before the rows move, because the proxy indexes held by references still follow the
    // old order here.
    collectReferenceMappings(mappings);
    if (nodes) {
        for (auto& [key, owned] : *nodes) {
            ParentNode& node = *owned;
            sortRows(node, node.rows);
            // With five input rows and rows {4, 1, 3}, the rebuilt table is {-1, 1, -1, 2, 0}.
            std::fill(node.inputToRow.begin(), node.inputToRow.end(), -1);
            for (size_t p = 0; p < node.rows.size(); ++p)
                node.inputToRow[size_t(node.rows[p])] = int32_t(p);
        }
    }
    remapReferences(mappings);
    endReorder();
}

void ProxySourceFilterSort::collectReferenceMappings(std::vector<ReferenceMapping>& out) const {
    out.clear();
    ScratchVector<ItemIndex> held(jx::Arena::current());
    const_cast<ProxySourceFilterSort*>(this)->getReferenceRegistry().collectIndexes(held);
    out.reserve(held.size());
    for (const ItemIndex& proxyIndex : held)
        out.push_back({ItemReference::fromIndex(mapToSource(proxyIndex)), proxyIndex});
}

void ProxySourceFilterSort::remapReferences(std::vector<ReferenceMapping>& mappings) {
    ScratchVector<ItemIndex> oldIndexes(jx::Arena::current());
    ScratchVector<ItemIndex> newIndexes(jx::Arena::current());
    // The new indexes are looked up before the registry changes and go over in a single rekey, so
    // two references that swap rows 1 and 2 are handed over together and not half moved.
    for (const ReferenceMapping& mapping : mappings) {
        if (isRootIndex(mapping.proxyIndex)) continue;
        const ItemIndex now = mapFromSource(mapping.input.index());
        if (now == mapping.proxyIndex) continue;
        oldIndexes.push_back(mapping.proxyIndex);
        newIndexes.push_back(now);
    }
    getReferenceRegistry().rekey(oldIndexes, newIndexes);
    mappings.clear();
}

jx::ImmutableString ProxySourceFilterSort::filterText() {
    // While a delayed text is waiting it is reported in place of the applied one, so a caller
    // reads back what it last set.
    return getMessageByID(kFilterMessageId) ? pendingFilter : appliedFilter;
}

void ProxySourceFilterSort::setFilterTextDeferred(const jx::ImmutableString& text, double delaySeconds) {
    // Dropping the waiting message restarts the delay, so of several quick calls only the last
    // text gets applied.
    deleteAllMessages();
    pendingFilter = text;
    postMessageDelayed(kFilterMessageId, nullptr, delaySeconds);
}

void ProxySourceFilterSort::onMessageReceived(Message&) {
    setFilterText(jx::ImmutableString(pendingFilter));
}

void ProxySourceFilterSort::setFilterText(const jx::ImmutableString& text) {
    deleteAllMessages();
    const bool empty = isEmptyFilter(text);
    if (!getInput()) {
        filterIsEmpty = empty;
        appliedFilter = text;
        return;
    }
    const std::string_view was = appliedFilter.view();
    const std::string_view now = text.view();
    // Going from "abc" to "ab" widens: text containing the first also contains the second, so
    // shown rows need no test. Going from "ab" to "abc" narrows, so hidden rows need none. Going
    // from "ab" to "cd" is unrelated and tests both kinds.
    int32_t mode;
    if (was.empty() && now.empty()) return;
    if (was.empty()) {
        mode = kNarrowed;
    } else if (now.empty()) {
        mode = kWidened;
    } else if (was == now) {
        return;
    } else if (now.size() <= was.size() && containsBytes(was, now)) {
        mode = kWidened;
    } else if (was.size() <= now.size() && containsBytes(now, was)) {
        mode = kNarrowed;
    } else {
        mode = kUnrelated;
    }
    if (!nodes) { // between the begin and end of an input reset: the rebuild applies it
        filterIsEmpty = empty;
        appliedFilter = text;
        return;
    }
    const ItemIndex inputRoot = rootIndexOf(getInput());
    // The root node has to exist under the old text, so that the refilter below finds a previous
    // state to compare with and can announce the difference.
    findOrCreateNode(inputRoot);
    filterIsEmpty = empty;
    appliedFilter = text;
    refilter(inputRoot, mode);
}

void ProxySourceFilterSort::refilter(const ItemIndex& inputParent, int32_t mode) {
    ParentNode* top = nodeOf(inputParent);
    if (!top) return;
    PassScope pass(*this);
    // Depth first, parents before their children, without recursion; nodes dropped while their parent
    // is re-filtered are not visited.
    ScratchVector<ParentNode*> stack(jx::Arena::current());
    stack.push_back(top);
    while (!stack.empty()) {
        ParentNode* node = stack.back();
        stack.pop_back();
        // The pointer is looked up before it is dereferenced, since its node may have been freed
        // while it waited on the stack.
        if (!liveNodes.count(node)) continue;
        refilterNode(*node, mode);
        // Children are read only after their parent was re-filtered, and pushed in reverse so that
        // the first one is popped first.
        for (size_t i = node->childNodes.size(); i-- > 0;)
            if (node->childNodes[i].node) stack.push_back(node->childNodes[i].node);
    }
}

void ProxySourceFilterSort::refilterNode(ParentNode& node, int32_t mode) {
    RowList removals(jx::Arena::current());
    RowList additions(jx::Arena::current());
    const int32_t count = int32_t(node.inputToRow.size());
    if (filterIsEmpty) {
        // Without a filter the mode plays no part: equal sizes mean that no row is hidden,
        // otherwise each hidden row comes back untested.
        if (int32_t(node.rows.size()) == count) return;
        for (int32_t r = 0; r < count; ++r)
            if (node.inputToRow[size_t(r)] < 0) additions.push_back(r);
    } else {
        for (int32_t r = 0; r < count; ++r) {
            const bool shown = node.inputToRow[size_t(r)] >= 0;
            if (shown ? mode == kWidened : mode == kNarrowed) continue;
            const bool passes = getInput() && passesFilter(inputIndexOf(node, r));
            if (shown && !passes) removals.push_back(r);
            if (!shown && passes) additions.push_back(r);
        }
    }
    // Both lists hold input rows, not proxy positions, so the removal does not invalidate the
    // additions collected with it.
    if (!removals.empty()) removeRows(node, removals, true);
    if (additions.empty()) return;
    if (sortsByValueOrReverse()) sortRows(node, additions);
    insertRows(node, additions, true);
}

} // namespace qz
