// A selection viewer for the tests that writes every notification as one line of text, with the reported
// ranges turned into item ids while the rows still mean what they meant when they were reported.
#pragma once

#include "qz/models/ItemSelectionSource.h"
#include "qz/models/tests/SelectionTestTree.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qz::test {

inline std::string idListText(std::vector<int32_t> ids) {
    std::sort(ids.begin(), ids.end());
    std::string text = "[";
    for (size_t i = 0; i < ids.size(); ++i)
        text += (i ? "," : "") + std::to_string(ids[i]);
    return text + "]";
}

inline std::vector<int32_t> idsOfRanges(const SelectionRangeList& ranges) {
    std::vector<int32_t> ids;
    for (const SelectionRange& r : ranges) {
        const ItemIndex parent = r.parent.index();
        for (int32_t row = r.first; row <= r.last; ++row)
            ids.push_back(parent.isValid() ? SelectionTestTree::idOf(parent.source->child(row, parent)) : -3);
    }
    return ids;
}

class SelectionRecorder : public ItemSelectionViewer {
public:
    void onSelectionChanged(const SelectionRangeList& deselected, const SelectionRangeList& selected,
                            SelectReason reason) override {
        events.push_back("sel " + std::to_string(reason) + " " + idListText(idsOfRanges(deselected)) + " " +
                         idListText(idsOfRanges(selected)));
    }
    void onCurrentItemChanged(const ItemIndex& oldIndex, const ItemIndex& newIndex,
                              SelectReason reason) override {
        events.push_back("cur " + std::to_string(reason) + " " +
                         std::to_string(SelectionTestTree::idOf(oldIndex)) + " " +
                         std::to_string(SelectionTestTree::idOf(newIndex)));
    }
    void onSelectionSourceChanged() override { events.push_back("source"); }

    std::vector<std::string> events;
};

} // namespace qz::test
