// A delegate for tests and benchmarks whose rows are cells alone: no editors, no decorations, and
// nothing to update on a cell it made. Subclasses say which cells a row gets.
#pragma once

#include "qz/models/ItemSource.h"

namespace qz::test {

class CellOnlyDelegate : public ItemWidgetDelegate {
public:
    void updateItemWidget(ItemSource*, uint32_t, const ItemIndex&, QZWidget*, ItemSourceViewer*) override {}
    QZWidget* createEditor(ItemSource*, const ItemIndex&, int32_t, ItemSourceViewer*) override { return nullptr; }
    bool commitEditor(ItemSource*, const ItemIndex&, int32_t, QZWidget*) override { return false; }
    bool usesDecorations() override { return false; }
    uint32_t decorationFlags(ItemSource*, const ItemIndex&, ItemSourceViewer*) override { return 0; }
    QZWidget* createDecorationWidget(ItemSource*, const ItemIndex&, int32_t, QZWidget*, ItemSourceViewer*) override {
        return nullptr;
    }
};

} // namespace qz::test
