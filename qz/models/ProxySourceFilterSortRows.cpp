// The proxy's row tables: making and dropping nodes, the pass rule, the row order, and the removal and
// insertion of proxy rows inside change batches.
#include "qz/models/ProxySourceFilterSortDetail.h"

#include <algorithm>

namespace qz {

namespace {

// Whether `needle` occurs in `text`, ASCII letters folded to upper case, other bytes exact.
bool containsFoldingAscii(std::string_view text, std::string_view needle) noexcept {
    // The fold runs on both sides, so "aBc" is found by "ABC". Bytes outside a to z pass through
    // unchanged, which leaves UTF-8 sequences to compare byte by byte.
    const auto fold = [](char c) noexcept { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    if (needle.size() > text.size()) return false;
    for (size_t start = 0; start + needle.size() <= text.size(); ++start) {
        size_t i = 0;
        while (i < needle.size() && fold(text[start + i]) == fold(needle[i]))
            ++i;
        // An empty needle arrives here at start 0 with i == 0, so it occurs in every text, the
        // empty one included.
        if (i == needle.size()) return true;
    }
    return false;
}

} // namespace

// Nodes.

ProxySourceFilterSort::ParentNode* ProxySourceFilterSort::createNode(const ItemIndex& inputParent,
                                                                     ParentNode* parentNode) {
    // A null `nodes` means the tables have been freed; nothing is made until resetNodes sets up a
    // new map.
    if (!nodes || !inputParent.isValid()) return nullptr;
    if (ParentNode* existing = nodeOf(inputParent)) return existing;
    auto owned = std::make_unique<ParentNode>();
    ParentNode* node = owned.get();
    node->inputParent = inputParent;
    node->parentNode = parentNode;
    // The map owns the node, while liveNodes and the parent's childNodes hold plain pointers to
    // it. destroyNode uses liveNodes to tell whether such a pointer still refers to a node.
    nodes->emplace(inputParent, std::move(owned));
    liveNodes.insert(node);
    buildRows(*node);
    if (parentNode) {
        // Appending keeps the list sorted only if the new row is above the last one. With 4 at the
        // back, adding row 2 clears the flag and sortChildNodes restores the order when it is next
        // called; a dead entry at the back (row below 0) clears it too.
        if (parentNode->childNodesSorted && !parentNode->childNodes.empty()) {
            const int32_t lastRow = parentNode->childNodes.back().index.row;
            if (lastRow < 0 || lastRow >= inputParent.row) parentNode->childNodesSorted = false;
        }
        parentNode->childNodes.push_back({inputParent, node});
    }
    return node;
}

ProxySourceFilterSort::ParentNode* ProxySourceFilterSort::findOrCreateNode(const ItemIndex& inputParent) {
    if (ParentNode* node = nodeOf(inputParent)) return node;
    // If the parent has no node yet, the new one gets a null parentNode and is entered in no
    // childNodes list, so destroying an ancestor's subtree does not reach it.
    return createNode(inputParent, nodeOf(inputParentOf(inputParent)));
}

// Works upwards first: missing ancestor nodes are made by recursion, and the climb ends at the
// index without a parent, which gets its node unconditionally. As soon as one ancestor's row is
// filtered out the result is null, so no node is made below a hidden row.
ProxySourceFilterSort::ParentNode* ProxySourceFilterSort::createNodeIfShown(const ItemIndex& inputIndex) {
    if (!inputIndex.isValid()) return nullptr;
    const ItemIndex up = inputParentOf(inputIndex);
    if (!up.isValid()) return findOrCreateNode(inputIndex);
    if (ParentNode* node = nodeOf(inputIndex)) return node;
    ParentNode* parentNode = nodeOf(up);
    if (!parentNode) parentNode = createNodeIfShown(up);
    if (!parentNode || inputIndex.row >= int32_t(parentNode->inputToRow.size())) return nullptr;
    if (parentNode->inputToRow[size_t(inputIndex.row)] < 0) return nullptr;
    return createNode(inputIndex, parentNode);
}

bool ProxySourceFilterSort::isInputItemShown(const ItemIndex& inputIndex) const {
    if (!inputIndex.isValid()) return false;
    const ItemIndex up = inputParentOf(inputIndex);
    if (!up.isValid() || up.row < 0) return true;
    const ParentNode* node = nodeOf(up);
    if (!node || inputIndex.row >= int32_t(node->inputToRow.size())) return false;
    return node->inputToRow[size_t(inputIndex.row)] != -1;
}

// Fills three tables that must agree: inputChildren (by input row), rows (proxy row to input row)
// and inputToRow (the inverse, -1 for a row that is filtered out).
void ProxySourceFilterSort::buildRows(ParentNode& node) {
    PassScope pass(*this);
    ItemSource* input = getInput();
    node.rows.clear();
    node.inputChildren.clear();
    node.inputToRow.clear();
    if (!input || node.inputParent.source != input) return;
    const int32_t count = std::max(0, input->childCount(node.inputParent));
    node.inputChildren.reserve(count);
    // The walk stops at whichever ends first, the sibling chain or the reported count. The tables
    // are then sized by the children actually collected, not by the count.
    for (ItemIndex at = input->firstChild(node.inputParent);
         at.isValid() && node.inputChildren.size() < count; at = input->nextSibling(at))
        node.inputChildren.push(at.item, at.extra);
    const int32_t n = node.inputChildren.size();
    node.inputToRow.assign(size_t(n), -1);
    node.rows.reserve(size_t(n));
    if (filterIsEmpty) {
        for (int32_t r = 0; r < n; ++r)
            node.rows.push_back(r);
    } else if (sortColumn < 0 && sortOrder == 2) {
        // With no sort column, order 2 means descending input rows. Testing the rows from the back
        // yields that order directly, so the reversal further down applies only to the unfiltered
        // case.
        for (int32_t r = n; r-- > 0;)
            if (passesFilter(inputIndexOf(node, r))) node.rows.push_back(r);
    } else {
        for (int32_t r = 0; r < n; ++r)
            if (passesFilter(inputIndexOf(node, r))) node.rows.push_back(r);
    }
    if (sortColumn >= 0) {
        sortRows(node, node.rows);
    } else if (sortOrder == 2 && filterIsEmpty) {
        std::reverse(node.rows.begin(), node.rows.end());
    }
    // Must come after sorting or reversing, since it records final positions. For rows {2, 0} out
    // of three children, inputToRow becomes {1, -1, 0}.
    for (size_t p = 0; p < node.rows.size(); ++p)
        node.inputToRow[size_t(node.rows[p])] = int32_t(p);
}

void ProxySourceFilterSort::resetNodes() {
    freeAllNodes();
    nodes = std::make_unique<NodeMap>();
    // Only the root's node is built here; nodes for deeper parents come from later calls of
    // findOrCreateNode or createNodeIfShown.
    findOrCreateNode(rootIndexOf(getInput()));
}

void ProxySourceFilterSort::freeAllNodes() {
    nodes.reset();
    // liveNodes points into the nodes just freed, so it has to be emptied together with the map.
    liveNodes.clear();
    matchCache.clear();
}

// Frees the node and its subtree but leaves the entry in the parent's childNodes. dropChildNodes
// removes that entry itself; other readers of the list must test liveNodes before following the
// pointer.
void ProxySourceFilterSort::destroyNode(ParentNode* node) {
    if (!node || !nodes) return;
    // Gather the subtree first (no recursion: trees may be deep), then free it.
    ScratchVector<ParentNode*> doomed(jx::Arena::current());
    doomed.push_back(node);
    // The vector grows during the loop, so it is walked by position and its size is read again
    // each time.
    for (size_t i = 0; i < doomed.size(); ++i)
        for (const ParentNode::ChildEntry& entry : doomed[i]->childNodes)
            if (entry.node && liveNodes.count(entry.node)) doomed.push_back(entry.node);
    // Going backwards frees descendants before the node that led to them.
    for (size_t i = doomed.size(); i-- > 0;) {
        ParentNode* gone = doomed[i];
        // Erasing from liveNodes compares only the address. A node gathered twice is therefore
        // skipped the second time, before its freed memory would be read.
        if (!liveNodes.erase(gone)) continue;
        auto it = nodes->find(gone->inputParent);
        // The key may meanwhile belong to another node; the entry goes only if it still owns this
        // one.
        if (it != nodes->end() && it->second.get() == gone) nodes->erase(it);
    }
}

// The row is part of the map key, so the entry is taken out under the old key before the row
// changes. The ParentNode itself does not move and pointers to it stay good. When several nodes
// shift, the calls must be ordered so that the new key is free. The parent's childNodes entry has
// its own copy of the index, which is not updated here.
void ProxySourceFilterSort::rekeyNode(ParentNode* node, int32_t newRow) {
    auto handle = nodes->extract(node->inputParent);
    node->inputParent.row = newRow;
    if (handle.empty()) return;
    handle.key() = node->inputParent;
    nodes->insert(std::move(handle));
}

void ProxySourceFilterSort::sortChildNodes(ParentNode& node) {
    // Code that changes an entry's row, or marks an entry dead, must clear the flag, or this
    // returns at once and the dead entries stay.
    if (node.childNodesSorted) return;
    node.childNodesSorted = true;
    auto& list = node.childNodes;
    const auto dead = [](const ParentNode::ChildEntry& e) { return !e.index.source || e.index.row < 0; };
    std::stable_sort(list.begin(), list.end(),
                     [&](const ParentNode::ChildEntry& a, const ParentNode::ChildEntry& b) {
                         // Dead entries order behind the live ones and count as equal to each
                         // other, which keeps the comparison a strict weak order and gathers them
                         // at the tail for popping.
                         if (dead(a) || dead(b)) return !dead(a) && dead(b);
                         return a.index.row < b.index.row;
                     });
    while (!list.empty() && dead(list.back()))
        list.pop_back();
}

// Walks both lists in step, so inputRows must be ascending. With child rows 1, 4, 7 and inputRows
// 3, 4, 5, the node at 4 is destroyed while 1 and 7 are kept.
void ProxySourceFilterSort::dropChildNodes(ParentNode& node, const RowList& inputRows) {
    sortChildNodes(node);
    size_t next = 0, kept = 0;
    auto& list = node.childNodes;
    for (size_t i = 0; i < list.size(); ++i) {
        ParentNode::ChildEntry entry = list[i];
        while (next < inputRows.size() && inputRows[next] < entry.index.row)
            ++next;
        if (next < inputRows.size() && inputRows[next] == entry.index.row) {
            destroyNode(entry.node);
            continue;
        }
        // An entry whose node was already freed elsewhere is dropped here as well.
        if (!entry.node || !liveNodes.count(entry.node)) continue;
        list[kept++] = entry;
    }
    list.resize(kept);
}

// The pass rule.

bool ProxySourceFilterSort::matchesFilter(const ItemIndex& inputIndex) const {
    if (appliedFilter.length() == 0) return true;
    if (!inputIndex.isValid()) return false;
    Value v = inputIndex.source->value(inputIndex, 0);
    // Only column 0 is tested, and a value that is not a string does not match, whatever it would
    // look like as text.
    if (v.type() != Value::kString) return false;
    const jx::ImmutableString text = v.getString();
    return containsFoldingAscii(text.view(), appliedFilter.view());
}

bool ProxySourceFilterSort::passesFilter(const ItemIndex& inputIndex) {
    if (filterIsEmpty || !getInput()) return true;
    // With keepAncestorsOfMatches a row also passes for a match somewhere below it. The check for
    // a match above comes last and only runs if this one fails.
    if (keepAncestorsOfMatches ? matchesOrHasMatchingDescendant(inputIndex) : matchesFilter(inputIndex))
        return true;
    return keepDescendantsOfMatches && hasMatchingAncestor(inputIndex);
}

bool ProxySourceFilterSort::hasMatchingAncestor(const ItemIndex& inputIndex) {
    if (!inputIndex.isValid() || isRootIndex(inputIndex)) return false;
    for (ItemIndex up = inputIndex.source->parent(inputIndex); up.isValid(); up = up.source->parent(up)) {
        if (matchCacheActive) {
            // A cached false says that neither the ancestor nor anything below it matches, so its
            // own test can be skipped. A cached true may stem from a descendant alone, so the
            // ancestor is still tested itself.
            auto it = matchCache.find(up);
            if (it != matchCache.end() && !it->second) continue;
        }
        if (matchesFilter(up)) return true;
    }
    return false;
}

// Recurses depth first together with matchesOrHasMatchingDescendant and stops at the first match,
// so later siblings may have no cache entry.
bool ProxySourceFilterSort::hasMatchingDescendant(const ItemIndex& inputIndex) {
    if (!inputIndex.isValid()) return false;
    ItemSource* source = inputIndex.source;
    for (ItemIndex c = source->firstChild(inputIndex); c.isValid(); c = source->nextSibling(c))
        if (matchesOrHasMatchingDescendant(c)) return true;
    return false;
}

bool ProxySourceFilterSort::matchesOrHasMatchingDescendant(const ItemIndex& inputIndex) {
    if (matchCacheActive) {
        auto it = matchCache.find(inputIndex);
        if (it != matchCache.end()) return it->second;
    }
    const bool answer = matchesFilter(inputIndex) || hasMatchingDescendant(inputIndex);
    // Looked up afresh instead of reusing the earlier iterator, because the recursion in between
    // adds entries to the same map.
    if (matchCacheActive) matchCache[inputIndex] = answer;
    return answer;
}

// The row order.

void ProxySourceFilterSort::sortRows(const ParentNode& node, std::span<int32_t> inputRows) const {
    if (sortColumn < 0) {
        // Without a sort column the input row numbers alone decide: descending for order 2,
        // ascending otherwise.
        if (sortOrder == 2)
            std::sort(inputRows.begin(), inputRows.end(), std::greater<int32_t>());
        else
            std::sort(inputRows.begin(), inputRows.end());
        return;
    }
    // Each value is read once; the input row breaks every tie, so the order is total.
    struct Keyed {
        Value value;
        int32_t row;
    };
    const RowOrder order(*this, node, true);
    ScratchVector<Keyed> keyed(jx::Arena::current());
    keyed.reserve(inputRows.size());
    for (int32_t r : inputRows)
        keyed.push_back({order.valueOf(r), r});
    std::sort(keyed.begin(), keyed.end(),
              [&](const Keyed& a, const Keyed& b) { return order.before(a.value, a.row, b.value, b.row); });
    for (size_t i = 0; i < keyed.size(); ++i)
        inputRows[i] = keyed[i].row;
}

// Translates input rows to ranges of proxy rows, skipping rows that are out of bounds or not
// shown. Proxy rows 4, 5, 2 give {4,5} and {2,2} with the unsorted mark; removeRows needs the
// ranges ascending, hence the normalize at the end.
IndexRangeSet ProxySourceFilterSort::rowRanges(const ParentNode& node, const RowList& inputRows) const {
    IndexRangeSet set;
    for (int32_t r : inputRows) {
        if (r < 0 || r >= int32_t(node.inputToRow.size())) continue;
        const int32_t p = node.inputToRow[size_t(r)];
        if (p < 0) continue;
        if (set.empty() || p > set.back().second + 1) {
            set.push_back({p, p});
        } else if (p == set.back().second + 1) {
            set.back().second = p;
        } else if (p < set.back().first) {
            set.push_back({p, p});
            set.unsorted = 1;
        }
    }
    set.normalize();
    return set;
}

void ProxySourceFilterSort::removeRows(ParentNode& node, const RowList& inputRows, bool notify) {
    if (inputRows.empty()) return;
    const ItemIndex proxyParent = mapFromSource(node.inputParent);
    if (!proxyParent.isValid()) return;
    // The ranges depend on inputToRow, so they are taken before any table changes, and
    // beginRemoveItems is called while the old rows are still in place.
    const IndexRangeSet ranges = rowRanges(node, inputRows);
    if (ranges.empty()) return;
    if (notify) beginRemoveItems(proxyParent, ranges);
    // Close up block by block; only the rows behind the first range change place.
    int32_t kept = ranges.front().first;
    // With rows 5, 1, 8, 3, 9 and ranges {1,1} and {3,3}, 8 moves to position 1 and 9 to position
    // 2, leaving 5, 8, 9. Writes land at or before the range being handled, so the rows of later
    // ranges are still intact when they are marked -1.
    for (size_t i = 0; i < ranges.size(); ++i) {
        for (int32_t p = ranges[i].first; p <= ranges[i].second; ++p)
            node.inputToRow[size_t(node.rows[size_t(p)])] = -1;
        const int32_t blockEnd = i + 1 < ranges.size() ? ranges[i + 1].first : int32_t(node.rows.size());
        std::copy(node.rows.begin() + ranges[i].second + 1, node.rows.begin() + blockEnd,
                  node.rows.begin() + kept);
        kept += blockEnd - ranges[i].second - 1;
    }
    for (int32_t p = ranges.front().first; p < kept; ++p)
        node.inputToRow[size_t(node.rows[size_t(p)])] = p;
    node.rows.resize(size_t(kept));
    if (!notify) return;
    // Needs inputRows ascending. Without notify the child nodes are left as they are.
    dropChildNodes(node, inputRows);
    endRemoveItems();
}

// Each result pair is {position in the present rows, number of new rows to put in front of it},
// not first and last. inputRows must already be in the proxy's order.
IndexRangeSet ProxySourceFilterSort::insertionRanges(const ParentNode& node, const RowList& inputRows) const {
    IndexRangeSet ranges;
    // Values take part only if a column sorts and liveUpdate is on; otherwise empty values are
    // passed and the row numbers are all the comparison has to go on.
    const RowOrder order(*this, node, sortColumn >= 0 && liveUpdate);
    const Value none;
    ScratchVector<Value> newValues(jx::Arena::current());
    if (order.byValue) {
        newValues.reserve(inputRows.size());
        for (int32_t r : inputRows)
            newValues.push_back(order.valueOf(r));
    }
    const auto newValue = [&](size_t i) -> const Value& { return order.byValue ? newValues[i] : none; };
    const int32_t m = int32_t(node.rows.size());
    int32_t lo = 0;
    for (size_t i = 0; i < inputRows.size();) {
        const int32_t x = inputRows[i];
        int32_t hi = m;
        // A lower-bound search. `lo` is kept from one new row to the next, since a later row
        // cannot belong further forward.
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            const int32_t current = node.rows[size_t(mid)];
            const Value v = order.byValue ? order.valueOf(current) : Value();
            if (order.before(v, current, newValue(i), x))
                lo = mid + 1;
            else
                hi = mid;
        }
        // Past the last present row, so the remaining new rows are appended as one range.
        if (lo == m) {
            ranges.push_back({m, int32_t(inputRows.size() - i)});
            break;
        }
        const int32_t current = node.rows[size_t(lo)];
        const Value v = order.byValue ? order.valueOf(current) : Value();
        size_t run = 1;
        // Takes along the following new rows that also precede the row at `lo`. In ascending row
        // order, present rows 2, 5, 9 and new rows 3, 4, 7, 12 give {1,2}, {2,1} and {3,1}.
        while (i + run < inputRows.size() && order.before(newValue(i + run), inputRows[i + run], v, current))
            ++run;
        ranges.push_back({lo, int32_t(run)});
        i += run;
    }
    return ranges;
}

// inputToRow must already be large enough for the new input rows; only `rows` grows here.
void ProxySourceFilterSort::insertRows(ParentNode& node, const RowList& inputRows, bool notify) {
    if (inputRows.empty()) return;
    const ItemIndex proxyParent = mapFromSource(node.inputParent);
    if (!proxyParent.isValid()) return;
    const IndexRangeSet ranges = insertionRanges(node, inputRows);
    if (notify) beginInsertItems(proxyParent, ranges);
    const int32_t m = int32_t(node.rows.size());
    const int32_t k = int32_t(inputRows.size());
    node.rows.resize(size_t(m + k));
    // Open up block by block from the back; each range's new rows go in front of its block.
    int32_t blockEnd = m, placed = k;
    // `placed` is the number of new rows still to be placed, and so the distance the current block
    // moves. For rows 2, 5, 9 with 3, 4, 7, 12 going in, 12 lands at 6, 9 moves to 5, 7 lands at
    // 4, 5 moves to 3, then 3 and 4 fill 1 and 2. Working from the front would overwrite rows not
    // yet moved.
    for (size_t i = ranges.size(); i-- > 0;) {
        const int32_t at = ranges[i].first;
        std::copy_backward(node.rows.begin() + at, node.rows.begin() + blockEnd,
                           node.rows.begin() + blockEnd + placed);
        placed -= ranges[i].second;
        std::copy(inputRows.begin() + placed, inputRows.begin() + placed + ranges[i].second,
                  node.rows.begin() + at + placed);
        blockEnd = at;
    }
    // Rows ahead of the first insertion keep their position and need no new number.
    for (int32_t p = ranges.empty() ? m + k : ranges.front().first; p < m + k; ++p)
        node.inputToRow[size_t(node.rows[size_t(p)])] = p;
    if (notify) endInsertItems();
}

// Compares each changed row with its two neighbours only. That suffices if the rows were in order
// before and inputRows names every row whose value changed. With values 10, 20, 30, changing 20 to
// 35 fails against 30 and asks for a new sort.
bool ProxySourceFilterSort::needsResort(const ParentNode& node, const RowList& inputRows) {
    if (sortColumn < 0) return false;
    const RowOrder order(*this, node, true);
    const int32_t count = int32_t(node.rows.size());
    for (int32_t r : inputRows) {
        if (r < 0 || r >= int32_t(node.inputToRow.size())) continue;
        const int32_t p = node.inputToRow[size_t(r)];
        if (p < 0) continue;
        const Value v = order.valueOf(r);
        if (p > 0) {
            const int32_t prev = node.rows[size_t(p - 1)];
            // The order is total, so in a sorted table the previous row is strictly before this
            // one even when their values are equal.
            if (!order.before(order.valueOf(prev), prev, v, r)) return true;
        }
        if (p < count - 1) {
            const int32_t next = node.rows[size_t(p + 1)];
            if (!order.before(v, r, order.valueOf(next), next)) return true;
        }
    }
    return false;
}

} // namespace qz
