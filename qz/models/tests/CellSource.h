// A string source for the item-model and item-widget tests: its items answer their record's flags and
// image, its cells may hold typed values, and it accepts edits into those cells.
#pragma once

#include "qz/models/StringItemSource.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace qz::testing {

class CellSource : public StringItemSource {
public:
    uint32_t itemFlags(const ItemIndex& index) const override {
        const StringItem* item = recordOf(index);
        return item ? item->flags : 0;
    }
    int32_t columnCount() const override { return 2; }
    bool columnInfo(int32_t column, ColumnInfo& out) const override {
        if (column < 0 || column > 1) return false;
        out.flags = column == 1 ? readOnlySecondColumn * ColumnInfo::kReadOnly : ColumnInfo::kExpand;
        return true;
    }
    // Values other than the record texts: prefix searches must read them through value().
    ItemIndex childWithTextPrefix(const ItemIndex& parent, std::string_view prefix) const override {
        return ItemSource::childWithTextPrefix(parent, prefix);
    }
    Value value(const ItemIndex& index, int32_t column) const override {
        auto it = cells.find({index.row, column});
        if (it == cells.end()) return StringItemSource::value(index, column);
        Value out;
        out.copyFrom(*it->second);
        return out;
    }
    uint32_t isEditable() const override { return editable; }
    bool setValue(const ItemIndex& index, int32_t column, const Value& edited) override {
        committed = std::to_string(index.row) + "/" + std::to_string(column) + " type " +
                    std::to_string(edited.type()) + " " + std::string(edited.toString().view());
        return true;
    }
    void setCell(int32_t row, int32_t column, Value&& cell) {
        cells[{row, column}] = std::make_unique<Value>(std::move(cell));
    }

    std::map<std::pair<int32_t, int32_t>, std::unique_ptr<Value>> cells;
    uint32_t editable = ItemSourceEditable::kInPlace;
    uint32_t readOnlySecondColumn = 0;
    std::string committed;
};

} // namespace qz::testing
