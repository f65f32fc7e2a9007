// A delegate for tests and benchmarks whose rows are cells alone: no editors, no decorations, and
// nothing to update on a cell it made. Subclasses say which cells a row gets; one gives every row a
// fixed-height cell.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/models/ItemSource.h"

namespace qz::test {

class CellOnlyDelegate : public ItemWidgetDelegate {
public:
    void updateItemWidget(ItemSource*, uint32_t, const ItemIndex&, QZWidget*, ItemSourceViewer*) override {}
    QZWidget* createEditor(ItemSource*, const ItemIndex&, int32_t, ItemSourceViewer*) override {
        return nullptr;
    }
    bool commitEditor(ItemSource*, const ItemIndex&, int32_t, QZWidget*) override { return false; }
    bool usesDecorations() override { return false; }
    uint32_t decorationFlags(ItemSource*, const ItemIndex&, ItemSourceViewer*) override { return 0; }
    QZWidget* createDecorationWidget(ItemSource*, const ItemIndex&, int32_t, QZWidget*,
                                     ItemSourceViewer*) override {
        return nullptr;
    }
};

// A cell 10 to 40 px wide and 20 px high.
class FixedRowCell : public QZWidget {
    QZOBJECT(FixedRowCell, QZWidget)

public:
    PreferredSize getPreferredContentSize(uint32_t) override {
        return {10, 40, kUnboundedSize, 20, 20, 20, 0};
    }
};

// Every column gets a FixedRowCell; a row keeps the one it has.
class FixedRowCellDelegate : public CellOnlyDelegate {
public:
    QZWidget* createItemWidget(ItemSource*, const ItemIndex&, int32_t, QZWidget* existing, ItemSourceViewer*,
                               int32_t* span) override {
        *span = 1;
        return existing ? existing : new FixedRowCell();
    }
};

} // namespace qz::test
