// Queries over items that go through the virtual operations of each index's own source.
#include "qz/models/ItemSource.h"

namespace qz {

namespace {

// Static helpers search and climb a tree knowing only an index: they call the source stored in
// that index, so they work for every kind of source. Searches among siblings start at a first
// child or neighbour and step until an item fits or the index turns invalid. Climbs repeat
// parent() until it answers an invalid index, so they rely on a source giving its root no parent.
// An invalid index is both the input that finds nothing and the answer for nothing found.
bool isSelectableItem(const ItemIndex& index) {
    return (index.source->itemFlags(index) & ItemFlags::kUnselectableMask) == 0;
}

// `at` when it is selectable, else the first selectable sibling met stepping with `step`; invalid if none.
ItemIndex selectableFrom(ItemIndex at, ItemIndex (ItemSource::*step)(const ItemIndex&) const) {
    while (at.isValid() && !isSelectableItem(at))
        at = (at.source->*step)(at);
    return at.isValid() ? at : ItemIndex{};
}

} // namespace

jx::ImmutableString ItemSource::itemText(const ItemIndex& index, int32_t column) {
    if (!index.isValid()) return {};
    return index.source->value(index, column).toString();
}

ItemIndex ItemSource::firstSelectableChild(const ItemIndex& parent) {
    if (!parent.isValid()) return {};
    // The first child is itself a candidate; the stepping starts only if it cannot be selected.
    return selectableFrom(parent.source->firstChild(parent), &ItemSource::nextSibling);
}

ItemIndex ItemSource::nextSelectable(const ItemIndex& index) {
    if (!index.isValid()) return {};
    // The search starts one past `index`, so the item itself is not returned, and it does not wrap
    // round at the end.
    return selectableFrom(index.source->nextSibling(index), &ItemSource::nextSibling);
}

ItemIndex ItemSource::previousSelectable(const ItemIndex& index) {
    if (!index.isValid()) return {};
    return selectableFrom(index.source->previousSibling(index), &ItemSource::previousSibling);
}

ItemIndex ItemSource::findChildById(QZID id) {
    return findChildById(rootIndex(), id);
}

ItemIndex ItemSource::findChildById(const ItemIndex& parent, QZID id) {
    if (!parent.isValid()) return {};
    // A linear search of the direct children only; of several with the same id, the first in
    // sibling order wins.
    for (ItemIndex at = parent.source->firstChild(parent); at.isValid(); at = at.source->nextSibling(at))
        if (at.source->itemId(at) == id) return at;
    return {};
}

ItemIndex ItemSource::findTopLevelByTextPrefix(std::string_view prefix) {
    return findChildByTextPrefix(rootIndex(), prefix);
}

ItemIndex ItemSource::findChildByTextPrefix(const ItemIndex& parent, std::string_view prefix) {
    if (!parent.isValid()) return {};
    // Goes through the parent's source, so that a source can answer from its own records instead
    // of building a Value for each child.
    return parent.source->childWithTextPrefix(parent, prefix);
}

ItemIndex ItemSource::childWithTextPrefix(const ItemIndex& parent, std::string_view prefix) const {
    for (ItemIndex at = firstChild(parent); at.isValid(); at = at.source->nextSibling(at)) {
        const Value text = at.source->value(at, 0);
        // The type is tested before the conversion, so a number is skipped even if its text would
        // match. Empty text does not match either, whatever the prefix.
        if (text.type() != Value::kString) continue;
        const jx::ImmutableString string = text.toString();
        if (!string.empty() && startsWithAsciiFolded(string.view(), prefix)) return at;
    }
    return {};
}

bool ItemSource::isSameOrDescendant(const ItemIndex& index, const ItemIndex& ancestor) {
    if (!index.isValid() || !ancestor.isValid() || index.source != ancestor.source) return false;
    // The walk begins at `index`, so an item counts as its own descendant.
    for (ItemIndex at = index; at.isValid(); at = at.source->parent(at))
        if (at == ancestor) return true;
    return false;
}

int32_t ItemSource::depth(const ItemIndex& index) {
    int32_t steps = 0;
    if (!index.isValid()) return 0;
    // Counts the parents above the item: 0 for the root, 1 for a top-level item, 2 for its child.
    // An invalid index gives 0 as well, so the result does not tell it from the root.
    for (ItemIndex at = index.source->parent(index); at.isValid(); at = at.source->parent(at))
        ++steps;
    return steps;
}

ItemIndex ItemSource::ancestorUnder(const ItemIndex& index, const ItemIndex& parent) {
    if (!index.isValid() || !parent.isValid() || index.source != parent.source) return {};
    for (ItemIndex at = index; at.isValid();) {
        const ItemIndex up = at.source->parent(at);
        // A direct child of `parent` is returned as it is. When `index` equals `parent`, the climb
        // starts above it and ends with the invalid index.
        if (up == parent) return at;
        at = up;
    }
    return {};
}

ItemIndex ItemSource::commonAncestor(const ItemIndex& a, const ItemIndex& b) {
    ItemIndex childA, childB;
    return commonAncestor(a, b, childA, childB);
}

ItemIndex ItemSource::commonAncestor(const ItemIndex& a, const ItemIndex& b, ItemIndex& childOnPathA,
                                     ItemIndex& childOnPathB) {
    // The outputs are reset before `a` and `b` are read, so they must not be the same objects.
    // Early returns leave both invalid.
    childOnPathA = childOnPathB = ItemIndex{};
    if (!a.isValid() || !b.isValid() || a.source != b.source) return {};
    if (a == b) return a;
    // Bring both to the same depth, then climb together; the last steps taken are the children on the paths.
    int32_t depthA = depth(a), depthB = depth(b);
    ItemIndex atA = a, atB = b;
    ItemIndex belowA, belowB;
    // Take a = X/Y/Z at depth 3 and b = W at depth 1. This loop climbs twice, leaving atA at X and
    // belowA at Y; the joint climb then reaches the root with X and W as the children. With b = X
    // the joint climb does not run, and childOnPathB stays invalid because b is the ancestor
    // itself.
    while (depthA > depthB) {
        belowA = atA;
        atA = atA.source->parent(atA);
        --depthA;
    }
    while (depthB > depthA) {
        belowB = atB;
        atB = atB.source->parent(atB);
        --depthB;
    }
    while (atA.isValid() && atB.isValid() && !(atA == atB)) {
        belowA = atA;
        belowB = atB;
        atA = atA.source->parent(atA);
        atB = atB.source->parent(atB);
    }
    if (!atA.isValid() || !atB.isValid()) return {};
    childOnPathA = belowA;
    childOnPathB = belowB;
    return atA;
}

} // namespace qz
