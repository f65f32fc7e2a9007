// A flat list source for the benchmarks: item handles stay put, rows are positions in one vector, and a
// single-row removal goes through the source's batch like any array list's.
#pragma once

#include "qz/models/ItemSource.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qz::bench {

// Serves a flat list whose item handles are addresses in a fixed array, while a separate vector
// holds the row order, so a removal shifts rows but leaves the other handles unchanged. The
// navigation methods meet in child, which checks parent and row; stepping past either end gives an
// invalid index.
class BenchListSource : public ItemSource {
public:
    // The count must not be negative, as the cast to size_t would make it huge. The integers
    // themselves are never read; their addresses serve as handles.
    explicit BenchListSource(int32_t count) : pool(std::make_unique<int32_t[]>(size_t(count))) {
        items.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            items.push_back(&pool[size_t(i)]);
    }
    // Detaching happens here because virtual calls no longer reach this class's overrides once its
    // destructor has finished.
    ~BenchListSource() override { detachViewers(); }

    ItemIndex at(int32_t row) const { return child(row, rootIndexOf(const_cast<BenchListSource*>(this))); }
    void removeRow(int32_t row) {
        const IndexRangeSet range{{row, row}};
        beginRemoveItems(rootIndex(), range);
        // The erase stands between begin and end: the batch opens while the row still exists and
        // closes once it is gone.
        items.erase(items.begin() + row);
        endRemoveItems();
    }

    Value value(const ItemIndex&, int32_t) const override { return Value(); }
    ItemIndex child(int32_t row, const ItemIndex& parent) const override {
        if (!isRootIndex(parent) || row < 0 || row >= int32_t(items.size())) return {};
        return {items[size_t(row)], const_cast<BenchListSource*>(this), row, 0};
    }
    ItemIndex nextSibling(const ItemIndex& index) const override {
        // The step starts from the row stored in the index, so that row must be current.
        return index.isValid() && !isRootIndex(index) ? at(index.row + 1) : ItemIndex{};
    }
    ItemIndex previousSibling(const ItemIndex& index) const override {
        return index.isValid() && !isRootIndex(index) ? at(index.row - 1) : ItemIndex{};
    }
    ItemIndex parent(const ItemIndex& index) const override {
        return index.isValid() && !isRootIndex(index) ? rootIndexOf(const_cast<BenchListSource*>(this))
                                                      : ItemIndex{};
    }
    ItemIndex firstChild(const ItemIndex& parent) const override { return child(0, parent); }
    ItemIndex lastChild(const ItemIndex& parent) const override {
        // An empty list asks for row -1, which child rejects.
        return child(int32_t(items.size()) - 1, parent);
    }
    int32_t childCount(const ItemIndex& parent) const override {
        return isRootIndex(parent) ? int32_t(items.size()) : 0;
    }
    bool hasChildren(const ItemIndex& parent) const override { return childCount(parent) > 0; }

private:
    std::unique_ptr<int32_t[]> pool;
    std::vector<int32_t*> items;
};

} // namespace qz::bench
