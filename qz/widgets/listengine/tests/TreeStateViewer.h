// A viewer that forwards a source's notifications to a tree node state, as the tree view does.
#pragma once

#include "qz/widgets/listengine/ListviewTreeState.h"

namespace qz::test {

// Structural notifications go on to the state in begin and end pairs. The ranges are handed over
// at the begin call, and the end call passes just the parent.
class TreeStateViewer : public ItemSourceViewer {
public:
    explicit TreeStateViewer(ItemSource& source) {
        setSource(&source, nullptr, false);
        // The state gets the source as well, since it is a separate object from the viewer that
        // receives the notifications.
        state.setSource(&source);
    }
    // Detaches the state, so it keeps no pointer to a source that is gone.
    void onSourceDestroyed() override { state.setSource(nullptr); }
    void onSourceChanging(ItemSource*, ItemWidgetDelegate*) override {}
    void onSourceChanged() override {}
    void onResetBegin() override {}
    // Only the end of a reset reaches the state; the begin call is ignored.
    void onResetEnd() override { state.onResetEnd(); }
    void onItemsChanged(const ItemIndex&, const IndexRangeSet&) override {}
    void onInsertBegin(const ItemIndex& p, const IndexRangeSet& r) override { state.onInsertBegin(p, r); }
    void onInsertEnd(const ItemIndex& p, const IndexRangeSet&) override { state.onInsertEnd(p); }
    void onRemoveBegin(const ItemIndex& p, const IndexRangeSet& r) override { state.onRemoveBegin(p, r); }
    void onRemoveEnd(const ItemIndex& p, const IndexRangeSet&) override { state.onRemoveEnd(p); }
    void onReorderBegin(ItemReferenceSpan parents) override { state.onReorderBegin(parents); }
    void onReorderEnd(ItemReferenceSpan) override { state.onReorderEnd(); }

    ListviewTreeState state;
};

} // namespace qz::test
