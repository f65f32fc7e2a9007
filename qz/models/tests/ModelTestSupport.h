// Helpers of the item-model tests: a viewer that records its notifications as text, and string sources
// built from a list of texts.
#pragma once

#include "qz/models/ItemSource.h"
#include "qz/models/StringItemSource.h"

#include <functional>
#include <string>
#include <vector>

namespace qz::testing {

inline std::string describeRanges(const IndexRangeSet& ranges) {
    std::string out = "[";
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (i) out += ",";
        out += std::to_string(ranges[i].first) + ":" + std::to_string(ranges[i].second);
    }
    return out + "]";
}

// The parent as "root", "-" (invalid) or its row path from the root ("2.0").
inline std::string describeParent(const ItemIndex& parent) {
    if (!parent.isValid()) return "-";
    if (isRootIndex(parent)) return "root";
    std::string path;
    for (ItemIndex at = parent; at.isValid() && !isRootIndex(at); at = at.source->parent(at))
        path = std::to_string(at.row) + (path.empty() ? "" : "." + path);
    return path;
}

// Appends "name:Notification(...)" to a shared trace; `hook` runs after recording (may detach viewers).
class RecordingViewer : public ItemSourceViewer {
public:
    RecordingViewer(std::string name, std::vector<std::string>* trace)
        : name(std::move(name)), trace(trace) {}

    void onSourceDestroyed() override { record("Destroyed"); }
    void onSourceChanging(ItemSource*, ItemWidgetDelegate*) override { record("Changing"); }
    void onSourceChanged() override { record("Changed"); }
    void onResetBegin() override { record("ResetBegin"); }
    void onResetEnd() override { record("ResetEnd"); }
    void onItemsChanged(const ItemIndex& parent, const IndexRangeSet& ranges) override {
        record("ItemsChanged(" + describeParent(parent) + describeRanges(ranges) + ")");
    }
    void onInsertBegin(const ItemIndex& parent, const IndexRangeSet& ranges) override {
        record("InsertBegin(" + describeParent(parent) + describeRanges(ranges) + ")");
    }
    void onInsertEnd(const ItemIndex& parent, const IndexRangeSet& ranges) override {
        record("InsertEnd(" + describeParent(parent) + describeRanges(ranges) + ")");
    }
    void onRemoveBegin(const ItemIndex& parent, const IndexRangeSet& ranges) override {
        record("RemoveBegin(" + describeParent(parent) + describeRanges(ranges) + ")");
    }
    void onRemoveEnd(const ItemIndex& parent, const IndexRangeSet& ranges) override {
        record("RemoveEnd(" + describeParent(parent) + describeRanges(ranges) + ")");
    }
    void onReorderBegin(ItemReferenceSpan parents) override {
        record("ReorderBegin(" + std::to_string(parents.size()) + ")");
    }
    void onReorderEnd(ItemReferenceSpan parents) override {
        record("ReorderEnd(" + std::to_string(parents.size()) + ")");
    }

    std::string name;
    std::vector<std::string>* trace;
    std::function<void(const std::string&)> hook;

private:
    void record(const std::string& what) {
        trace->push_back(name + ":" + what);
        if (hook) hook(what);
    }
};

// A string source holding the texts as top-level items, filled silently.
inline void fillStrings(StringItemSource& source, const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
        source.appendItem(new StringItem(jx::ImmutableString::fromView(text)), true);
}

inline std::string topLevelTexts(StringItemSource& source) {
    std::string out;
    for (ItemIndex at = source.firstChild(source.rootIndex()); at.isValid(); at = source.nextSibling(at)) {
        if (!out.empty()) out += ",";
        out += std::string(ItemSource::itemText(at, 0).view());
    }
    return out;
}

// One insert batch of several {at, count} pairs under `parent`; the new items take texts from `make`.
inline void insertRows(StringItemSource& source, const ItemIndex& parent, const IndexRangeSet& pairs,
                       const std::function<std::string()>& make) {
    StringItem* record = source.recordOf(parent);
    source.beginInsertItems(parent, pairs);
    // From the last pair back, so every `at` still names its old row.
    for (size_t i = pairs.size(); i-- > 0;)
        for (int32_t k = 0; k < pairs[i].second; ++k) {
            auto* item = new StringItem(jx::ImmutableString::fromView(make()));
            record->children.insertAt(item, pairs[i].first);
            item->parent = record;
        }
    source.endInsertItems();
}

// One remove batch of sorted, disjoint [first, last] ranges under `parent`.
inline void removeRows(StringItemSource& source, const ItemIndex& parent, const IndexRangeSet& ranges) {
    StringItem* record = source.recordOf(parent);
    source.beginRemoveItems(parent, ranges);
    for (size_t i = ranges.size(); i-- > 0;)
        for (int32_t row = ranges[i].second; row >= ranges[i].first; --row)
            delete record->children.removeAt(row);
    source.endRemoveItems();
}

} // namespace qz::testing
