// Test doubles of the virtual list's row engine: a flat source whose children are ids (or, for huge lists,
// the row numbers themselves) and a host whose rows are plain records with heights chosen per item.
#pragma once

#include "qz/models/ItemSource.h"
#include "qz/widgets/listengine/VirtualRowEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qz::test {

// Children of the invisible root only. With `virtualCount` set the list holds that many items whose ids are
// their row numbers + 1 and never change; otherwise `ids` lists them.
class VirtualRowTestSource : public ItemSource {
public:
    // Item ids in row order, used while virtualCount is negative. The rig fills them from 1, so
    // row 0 has id 1 and its item pointer is not null.
    std::vector<uint32_t> ids;
    // Zero or more overrides ids, so a list of 1000000000 items needs no memory per item; -1 goes
    // back to ids.
    int32_t virtualCount = -1;
    // Keyed by id rather than row, so an item keeps its flags when its row number changes. An id
    // without an entry reads as 0.
    std::unordered_map<uint32_t, uint32_t> flags;

    int32_t count() const { return virtualCount >= 0 ? virtualCount : int32_t(ids.size()); }
    // Does no range check: with ids in use, row must lie in [0, count()), which child() tests
    // before it calls this.
    uint32_t idAt(int32_t row) const { return virtualCount >= 0 ? uint32_t(row) + 1 : ids[size_t(row)]; }
    // Undoes the cast in child(): the id itself is stored as the pointer's value, so id 7 is
    // pointer value 7 and must never be dereferenced.
    static uint32_t idOf(const ItemIndex& index) { return uint32_t(reinterpret_cast<uintptr_t>(index.item)); }

    Value value(const ItemIndex&, int32_t) const override { return {}; }
    uint32_t itemFlags(const ItemIndex& index) const override {
        auto it = flags.find(idOf(index));
        return it == flags.end() ? 0 : it->second;
    }
    // The one place that builds item indexes and checks bounds. A parent other than the root, or a
    // row outside [0, count()), gives an empty index, and the sibling and first/last lookups rely
    // on that. In a list of 5, nextSibling of row 4 asks for row 5 and gets the empty index.
    ItemIndex child(int32_t row, const ItemIndex& parent) const override {
        if (!isRootIndex(parent) || row < 0 || row >= count()) return {};
        return {reinterpret_cast<void*>(uintptr_t(idAt(row))), const_cast<VirtualRowTestSource*>(this), row,
                0};
    }
    ItemIndex nextSibling(const ItemIndex& index) const override { return child(index.row + 1, rootOf()); }
    ItemIndex previousSibling(const ItemIndex& index) const override {
        return child(index.row - 1, rootOf());
    }
    ItemIndex parent(const ItemIndex& index) const override {
        return index.isValid() ? rootOf() : ItemIndex{};
    }
    ItemIndex firstChild(const ItemIndex& parent) const override { return child(0, parent); }
    // For an empty list this asks for row -1, which child() turns into an empty index.
    ItemIndex lastChild(const ItemIndex& parent) const override { return child(count() - 1, parent); }
    int32_t childCount(const ItemIndex& parent) const override { return isRootIndex(parent) ? count() : 0; }
    bool hasChildren(const ItemIndex& parent) const override { return childCount(parent) > 0; }

private:
    ItemIndex rootOf() const { return rootIndexOf(const_cast<VirtualRowTestSource*>(this)); }
};

// A row of the test host: what a row widget would hold.
struct VirtualTestRow {
    ItemIndex item;
    // Relative to the engine's rowOrigin, not to the viewport; viewportY() in the rig adds the
    // two.
    int32_t y = 0;
    int32_t height = 0;
    bool inContainer = false;
};

class VirtualRowTestHost : public VirtualRowHost {
public:
    // Tests replace this to vary heights by id. Rows already measured keep their old height until
    // the test sets engine.remeasure and lays out again.
    std::function<int32_t(uint32_t id)> heightOf = [](uint32_t) { return 20; };
    VirtualRowTestSource* source = nullptr;
    std::vector<VirtualTestRow*> container; // children in order
    // Keeps each row alive as long as the host, so the raw pointers in container and pool stay
    // valid even when this vector grows.
    std::vector<std::unique_ptr<VirtualTestRow>> owned;
    std::vector<VirtualTestRow*> pool;
    // Running totals that tests compare before and after a step. With an empty pool acquireRow
    // raises both created and acquired; with a pooled row only acquired, so an unchanged created
    // proves reuse.
    int64_t created = 0, acquired = 0, recycled = 0, rebound = 0, updated = 0, measured = 0;

    void* acquireRow(const ItemIndex& item) override {
        ++acquired;
        VirtualTestRow* row;
        if (pool.empty()) {
            owned.push_back(std::make_unique<VirtualTestRow>());
            row = owned.back().get();
            ++created;
        } else {
            row = pool.back();
            pool.pop_back();
        }
        row->item = item;
        return row;
    }
    // A position equal to the container's size appends. The flag check reports a row inserted
    // twice without a recycle between.
    void insertRow(void* row, int32_t position) override {
        auto* r = static_cast<VirtualTestRow*>(row);
        EXPECT_FALSE(r->inContainer);
        EXPECT_LE(size_t(position), container.size());
        r->inContainer = true;
        container.insert(container.begin() + position, r);
    }
    // The row leaves the container but stays in owned, and its item is cleared so that a pooled
    // row doesn't keep a stale index.
    void recycleRow(void* row) override {
        auto* r = static_cast<VirtualTestRow*>(row);
        ++recycled;
        auto it = std::find(container.begin(), container.end(), r);
        EXPECT_TRUE(it != container.end());
        if (it != container.end()) container.erase(it);
        r->inContainer = false;
        r->item = {};
        pool.push_back(r);
    }
    // Counts the call even for a hidden item, which answers kRowGone in place of a height. Without
    // a source nothing is hidden.
    int32_t measureRow(void* row) override {
        ++measured;
        auto* r = static_cast<VirtualTestRow*>(row);
        if (source && (source->itemFlags(r->item) & ItemFlags::kHidden)) return kRowGone;
        return heightOf(VirtualRowTestSource::idOf(r->item));
    }
    void placeRow(void* row, int32_t y, int32_t height) override {
        auto* r = static_cast<VirtualTestRow*>(row);
        r->y = y;
        r->height = height;
    }
    void rebindRow(void* row, const ItemIndex& item) override {
        ++rebound;
        static_cast<VirtualTestRow*>(row)->item = item;
    }
    // Stores the index just as rebindRow does but leaves the counter alone, so rebound counts only
    // rebindRow calls.
    void renumberRow(void* row, const ItemIndex& item) override {
        static_cast<VirtualTestRow*>(row)->item = item;
    }
    // Answers true when the item is now hidden, by the same flag that makes measureRow answer
    // kRowGone.
    bool updateRow(void*, const ItemIndex& item) override {
        ++updated;
        return source && (source->itemFlags(item) & ItemFlags::kHidden);
    }
};

// Engine, host and source wired as the view wires them.
struct VirtualRowRig {
    VirtualRowTestSource source;
    VirtualRowTestHost host;
    // Must stay declared after host: members are initialised in declaration order, and the engine
    // is constructed from the host.
    VirtualRowEngine engine{host};

    // Source, geometry and cache extent are all set before the first layout, so a new rig can be
    // inspected at once. Passing 0 items leaves ids empty, and a test may then set virtualCount
    // and lay out again.
    VirtualRowRig(int32_t items, int32_t viewport, int32_t cache = 0, int32_t padTop = 0,
                  int32_t padBottom = 0, int32_t spacing = 0) {
        for (int32_t i = 0; i < items; ++i)
            source.ids.push_back(uint32_t(i) + 1);
        host.source = &source;
        engine.setSource(&source, {});
        engine.setGeometry(viewport, padTop, padBottom, spacing);
        engine.setScaledCacheExtent(cache);
        engine.remeasure = 1;
        engine.layoutRows();
    }
    // Stores the position as given and lays out at once, so the rows can be read right after the
    // call.
    void scrollTo(int64_t position) {
        engine.scroll.position = position;
        engine.layoutRows();
    }
    // The viewport y of the row at container position i.
    int64_t viewportY(int32_t i) const { return int64_t(engine.rowOrigin) + engine.slot(i).y; }
};

} // namespace qz::test
