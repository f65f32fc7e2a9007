// The QZListView fixture of the key, click, hover and scrolling tests: a view over a flat string source
// whose rows hold one 20 px cell, with a listener that notes the clicks and Changed events it sends.
#pragma once

#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetListener.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/models/StringItemSource.h"
#include "qz/widgets/listviews/QZListView.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace qz::testing {

class ListViewKeyCell : public QZWidget {
public:
    // The size ignores the argument and the item, so rows are equally high and tests can reason in
    // whole rows.
    PreferredSize getPreferredContentSize(uint32_t) override {
        return {10, 50, kUnboundedSize, 20, 20, 20, 0};
    }
};

class ListViewKeyDelegate : public test::CellOnlyDelegate {
public:
    // A widget handed in is reused as it is, which works because the cell keeps nothing about its
    // item.
    QZWidget* createItemWidget(ItemSource*, const ItemIndex&, int32_t, QZWidget* existing, ItemSourceViewer*,
                               int32_t* span) override {
        *span = 1;
        return existing ? existing : new ListViewKeyCell();
    }
};

// Clicks without a valid item are dropped, while custom events without one are kept with row -1.
// The answer is false for whatever arrives, noted or not.
struct ListViewKeyEvents : WidgetListener {
    bool onWidgetEvent(QZWidget*, const WidgetEvent& event) override {
        if (event.type == EventType::Click && event.item.isValid())
            clicks.push_back({event.item.row, event.count});
        if (event.type == EventType::Changed) changedIds.push_back(event.id);
        if (event.type == EventType::Custom)
            customs.push_back({event.id, event.item.isValid() ? event.item.row : -1});
        return false;
    }
    std::vector<std::pair<int32_t, int32_t>> clicks;
    std::vector<QZID> changedIds;
    std::vector<std::pair<QZID, int32_t>> customs; // id and item row
};

inline constexpr uint32_t kListKeySep = 0x2, kListKeyDisabled = 0x20, kListKeyHidden = 0x40;

class ListViewKeys : public ToolkitFixture {
protected:
    // Appends one top-level item per flag word and shows them in a new, focused view. It neither
    // empties the source nor removes an earlier view, so a test that builds twice must do both
    // first. The listener joins after the source is set, so it misses events sent before that.
    void build(const std::vector<uint32_t>& flags, bool tree = false) {
        for (uint32_t f : flags)
            source.appendItem(new StringItem(jx::ImmutableString("item"), 0, f), true);
        view = new QZListView();
        mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setRect({0, 0, 200, 600});
        view->setTree(tree);
        view->ItemSourceViewer::setSource(&source, &delegate);
        view->addListener(&events);
        layout();
        QZWidget::setFocus(view, FocusReason::Programmatic, true);
    }
    // The view dies first, while the source, delegate and listener it was given still exist as
    // members, and before the base class tears down.
    void TearDown() override {
        if (view) QZWidget::die(view);
        settle();
        ToolkitFixture::TearDown();
    }
    // Rows are brought in line with the source before the layout runs, so that rowAt and the
    // rectangles can be read right after a change.
    void layout() {
        view->syncRows();
        view->invalidate(3, false);
        view->layoutNow();
        view->rowLayout.layoutNow();
    }
    ItemIndex item(int32_t row) { return source.child(row, source.rootIndex()); }
    // Sends the key down and then up, but returns only what the key down answered. The layout
    // comes after both, so callers see the rows as the key left them.
    bool press(uint32_t code, uint32_t modifiers = 0) {
        const bool consumed = view->invokeKey(view, int32_t(code), 0, modifiers, true, 0, 0, 0);
        view->invokeKey(view, int32_t(code), 0, modifiers, false, 0, 0, 0);
        layout();
        return consumed;
    }
    // The row counts among siblings, so a first child and the first top-level item both give 0.
    // Tree tests have to check the depth as well.
    int32_t current() {
        const ItemIndex c = view->getSelection().currentItem();
        return c.isValid() ? c.row : -1;
    }
    // Walks the root's children only, so a selected item deeper in the tree does not show up here.
    std::vector<int32_t> selectedRows() {
        std::vector<int32_t> rows;
        for (int32_t r = 0; r < source.childCount(source.rootIndex()); ++r)
            if (view->getSelection().isSelected(item(r))) rows.push_back(r);
        return rows;
    }
    QZSubtreeLayout* rowAt(int32_t r) { return static_cast<QZSubtreeLayout*>(view->rowLayout.getChildAt(r)); }

    StringItemSource source;
    ListViewKeyDelegate delegate;
    ListViewKeyEvents events;
    QZListView* view = nullptr;
};

} // namespace qz::testing
