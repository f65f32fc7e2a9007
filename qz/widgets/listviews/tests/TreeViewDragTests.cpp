// The tree view's drag and drop on the headless backend: drop positions by drop mode, the badge text, drags
// refused for unselected items and "drag_start" without a handler, the handler's redirects to parents (and
// their limit), the drop-target marking and marker line, spring-loaded expansion and its restart, and the
// auto-scroll steps near the bottom edge.
#include "qz/widgets/listviews/QZTreeView.h"

#include "qz/base/ThreadState.h"
#include "qz/core/DragData.h"
#include "qz/core/QZDragHandlerWidget.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetListener.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/listengine/AutoScroll.h"
#include "qz/widgets/listengine/tests/EngineTestTree.h"
#include "qz/widgets/listviews/tests/TreeViewFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::testing {
namespace {

using qz::test::EngineTestTree;

// Items answer their text as "item <id>".
class DragTree : public EngineTestTree {
public:
    // The badge of a drag with one item shows this text, which is how the badge test recognises
    // item 5.
    Value value(const ItemIndex& index, int32_t) const override {
        const std::string text = "item " + std::to_string(idOf(index));
        return Value(jx::ImmutableString(text.c_str(), text.size()));
    }
};

// Accepts what it is asked and writes it down, so that tests compare whole sequences of questions.
// The two redirect flags choose which targets are passed on to their parent.
class RecordingDragHandler : public TreeDragHandler {
public:
    bool canStartDrag(QZTreeView*, const ItemIndex&) override { return true; }
    void collectDragItems(QZTreeView*, const ItemIndex& item, std::vector<ItemIndex>& out) override {
        // The dragged item comes after the extra ones, so the drag holds extra.size() + 1 items.
        for (const ItemIndex& i : extra)
            out.push_back(i);
        out.push_back(item);
    }
    // Leaves the text as it is, so the badge shows the view's own wording.
    void dragLabelText(jx::ImmutableString&, const std::vector<ItemIndex>&, int32_t) override {}
    void onDragStarted(TreeDragData* data) override { started = int32_t(data->items.size()); }
    void checkDrop(TreeDropAnswer& out, TreeDragData*, const ItemIndex& target, int32_t position,
                   uint32_t) override {
        // Target and position in one number: item 5 with Into, which is 0, gives 50, and item 0
        // with Into gives 0.
        asked.push_back(EngineTestTree::idOf(target) * 10 + position);
        out.accept = 1;
        out.dropEffect = DropEffect::Move;
        // With redirectLeaves, item 5 is passed on but its parent 0 is not, because it has
        // children. redirectAlways passes on both.
        out.redirect = redirectAlways || (redirectLeaves && !target.source->hasChildren(target)) ? 1 : 0;
        // Asks for expansion on leaves too; leaving those out is up to the view.
        out.expandOnHover = 1;
    }
    void drop(TreeDragData*, const ItemIndex& target, int32_t position, uint32_t) override {
        dropped.push_back(EngineTestTree::idOf(target) * 10 + position);
    }
    void onDragEnded() override { ++ended; }

    std::vector<ItemIndex> extra;
    std::vector<int32_t> asked, dropped; // id x 10 + position
    bool redirectLeaves = false, redirectAlways = false;
    int32_t started = 0, ended = 0;
};

struct DragStartEvents : WidgetListener {
    bool onWidgetEvent(QZWidget*, const WidgetEvent& event) override {
        if (event.type == EventType::Custom && event.id == jx::hashId("drag_start"))
            items.push_back(EngineTestTree::idOf(event.item));
        // The event is only observed, not consumed.
        return false;
    }
    std::vector<int32_t> items;
};

// Top level 0 (children 4, 5, 6; 4 holds 7), 1, 2, 3; 0 open, 4 closed.
class TreeViewDrag : public TreeViewFixtureT<DragTree> {
protected:
    void SetUp() override {
        TreeViewFixtureT::SetUp();
        for (int32_t i = 0; i < 4; ++i)
            tree.add(-1);
        for (int32_t i = 0; i < 3; ++i)
            tree.add(0);
        // Gives item 4 a child, so that it is a closed item that can spring open.
        tree.add(4);
        showView({0, 0, 200, 300});
        // Items 4, 5 and 6 have rows only while 0 is open, and most drag events here aim at them.
        view->setItemExpanded(tree.indexOf(0), true);
        view->addListener(&starts);
        pass();
        // One payload serves all the events of a test, as in a real drag, and the view writes the
        // allowed effects back into it.
        payload.data.payload = std::make_unique<TreeDragData>();
    }
    // A drag event over a row's cell, `y` pixels below the top of its inner row.
    WidgetEvent dragEvent(uint32_t type, int32_t id, int32_t y) {
        WidgetEvent e(type);
        QZVirtualTreeRow* row = rowOf(id);
        e.target = row ? static_cast<QZWidget*>(&row->innerRow) : view;
        e.y = y;
        e.x = 30;
        e.payload = &payload;
        return e;
    }

    DragStartEvents starts;
    DragDataObject payload;
};

TEST_F(TreeViewDrag, DropPositionsByMode) {
    struct Case {
        int32_t mode;
        int32_t y;
        int32_t position;
    };
    // The results fit a row 20 pixels high. Mode 0 takes under 5 as Before, over 15 as After, and
    // both limits themselves as Into. Mode 1 is Into at either end. Mode 2 splits at the middle: 9
    // is Before, 10 is After.
    const Case cases[] = {{0, 4, TreeDropPosition::Before}, {0, 10, TreeDropPosition::Into},
                          {0, 16, TreeDropPosition::After}, {0, 0, TreeDropPosition::Before},
                          {0, 5, TreeDropPosition::Into},   {0, 15, TreeDropPosition::Into},
                          {1, 2, TreeDropPosition::Into},   {1, 18, TreeDropPosition::Into},
                          {2, 9, TreeDropPosition::Before}, {2, 10, TreeDropPosition::After}};
    for (const Case& c : cases) {
        view->dropMode = c.mode;
        ItemIndex item;
        // Starts from a value that none of the cases expect, so a position left unset fails.
        int32_t position = -1;
        ASSERT_TRUE(view->dropTargetAt(dragEvent(EventType::DragOver, 5, c.y), item, position));
        EXPECT_EQ(item, tree.indexOf(5));
        EXPECT_EQ(position, c.position) << "mode " << c.mode << " at " << c.y;
    }
}

// A mouse drag does not start while a platform drag is over the window; a touch drag does, at the touch
// distance (20 px at scale 1).
TEST_F(TreeViewDrag, RowDragsWaitForAPlatformDragUnlessTouched) {
    UIContext* context = currentUIContext();
    ASSERT_NE(context, nullptr);
    // Only a selected item drags, so without this the cases would fail for a reason other than the
    // one they test.
    view->selection.setCurrentItem(tree.indexOf(5), SelectOpReplace, SelectReasonUnknown, false);
    struct Case {
        const char* name;
        bool touch;
        bool externalDrag;
        int64_t travelSquared;
        bool starts;
    };
    // Distances are compared as squares: 36 is 6 pixels, 10000 is 100 and 400 is 20. The last
    // case, 399, falls just short of the touch distance.
    const Case cases[] = {
        {"mouse", false, false, 36, true},
        {"mouse under a platform drag", false, true, 10000, false},
        {"touch under a platform drag", true, true, 400, true},
        {"touch short of its distance", true, false, 399, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        starts.items.clear();
        context->dragState.externalDrag = c.externalDrag ? 1 : 0;
        // Capture on the row plays the part of the held button or finger; the single move event
        // below then decides.
        QZWidget::setCapturedWidget(rowOf(5), 1, c.touch);
        context->pointerTravelSquared = c.travelSquared;
        WidgetEvent e(EventType::MouseMove);
        e.target = &rowOf(5)->innerRow;
        e.source = c.touch ? 1 : 0;
        view->onEvent(e);
        QZWidget::setCapturedWidget(nullptr, 1, false);
        // The context outlives the case, so the flag has to be put back before the next one.
        context->dragState.externalDrag = 0;
        // No handler is set in this test, so a drag that starts is seen as one "drag_start" for
        // item 5.
        EXPECT_EQ(starts.items, c.starts ? std::vector<int32_t>{5} : std::vector<int32_t>{});
    }
}

TEST_F(TreeViewDrag, StartingDragsBadgesAndRefusals) {
    RecordingDragHandler handler;
    UIContext* context = currentUIContext();
    ASSERT_NE(context, nullptr);
    // Fakes a press on the row followed by a move of 100 pixels. That is well past the start
    // distance, so only the selection decides whether a drag begins.
    const auto move = [&](int32_t id) {
        QZWidget::setCapturedWidget(rowOf(id), 1, false);
        context->pointerTravelSquared = 10000;
        WidgetEvent e(EventType::MouseMove);
        e.target = &rowOf(id)->innerRow;
        const bool handled = view->onEvent(e);
        QZWidget::setCapturedWidget(nullptr, 1, false);
        return handled;
    };
    view->selection.setCurrentItem(tree.indexOf(5), SelectOpReplace, SelectReasonUnknown, false);
    EXPECT_FALSE(move(6)) << "an unselected item does not drag";
    EXPECT_TRUE(starts.items.empty());
    move(5);
    EXPECT_EQ(starts.items, std::vector<int32_t>{5}) << "without a handler: drag_start";

    struct Case {
        std::vector<int32_t> extra;
        const char* badge;
    };
    // A single item shows its own text; several show a count that includes the dragged one: 1, 2
    // and 5 make "3 items".
    const Case cases[] = {{{}, "item 5"}, {{1, 2}, "3 items"}};
    view->dragHandler = &handler;
    for (const Case& c : cases) {
        handler.extra.clear();
        for (int32_t id : c.extra)
            handler.extra.push_back(tree.indexOf(id));
        ASSERT_TRUE(view->startRowDrag(tree.indexOf(5), false));
        // A drag that has started holds the mouse capture through its own widget, which is the way
        // to reach it from here.
        auto* drag = typedCast<QZDragHandlerWidget>(QZWidget::getCapturedWidget());
        ASSERT_NE(drag, nullptr);
        QZLabel* badge = nullptr;
        // The cast gives null for other kinds of widget, so the loop ends at the first label or at
        // the end of the children.
        for (QZWidget* w = drag->firstChild(); w && !badge; w = w->nextInList())
            badge = typedCast<QZLabel>(w);
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(std::string(badge->getText().c_str()), c.badge);
        EXPECT_EQ(handler.started, int32_t(c.extra.size()) + 1);
        // Release the capture before killing its holder, then settle, so that the next case starts
        // with no drag under way.
        QZWidget::setCapturedWidget(nullptr, 1, false);
        QZWidget::die(drag);
        settle();
    }
}

TEST_F(TreeViewDrag, DropsRedirectMarkAndSpring) {
    RecordingDragHandler handler;
    view->dragHandler = &handler;
    // Into 5, marked on its row; before 6, a marker line between 5 and 6.
    EXPECT_TRUE(view->handleDragEvent(dragEvent(EventType::DragEnter, 5, 10)));
    EXPECT_EQ(view->dropTargetRow.get(), rowOf(5));
    // The effect the handler answered has reached the payload, where the drag's source can read
    // it.
    EXPECT_EQ(payload.data.allowedEffects, DropEffect::Move);
    // At y 2 the drop is before item 6. The mark on row 5 has to go as the line comes: the two are
    // not shown together.
    EXPECT_TRUE(view->handleDragEvent(dragEvent(EventType::DragOver, 6, 2)));
    EXPECT_EQ(view->dropTargetRow.get(), nullptr);
    ASSERT_NE(view->dropMarker.get(), nullptr);
    // The top edge of row 6, converted to the coordinates in which the marker is placed.
    const int32_t between = rowOf(6)->innerRow.convertToAncestor({0, 0}, view->container.getParent()).y;
    const jx::RectT<int32_t> marker = view->dropMarker->getRect();
    // The line is centred on the edge: 2 pixels high, it starts 1 pixel above it.
    EXPECT_EQ(marker.y + marker.h / 2, between);
    EXPECT_EQ(marker.h, 2);

    // A leaf redirects to its parent: the drop lands into 0, marked on 0's row.
    handler.redirectLeaves = true;
    handler.asked.clear();
    EXPECT_TRUE(view->handleDragEvent(dragEvent(EventType::DragOver, 5, 10)));
    // Item 5 is asked and redirects; its parent 0 is asked next, with Into, and keeps the drop.
    EXPECT_EQ(handler.asked, (std::vector<int32_t>{50, 0}));
    EXPECT_EQ(view->dropTargetRow.get(), rowOf(0));
    EXPECT_EQ(view->dropMarker.get(), nullptr);
    // The event still points at row 5. The drop resolves the redirect again and so lands on 0.
    view->handleDragEvent(dragEvent(EventType::DragDrop, 5, 10));
    EXPECT_EQ(handler.dropped, std::vector<int32_t>{0});
    EXPECT_EQ(handler.ended, 1);
    EXPECT_EQ(view->dropTargetRow.get(), nullptr);
    // Redirects stop at the top level.
    handler.redirectAlways = true;
    handler.asked.clear();
    view->handleDragEvent(dragEvent(EventType::DragOver, 5, 10));
    // Item 0 still answers with a redirect, but it has no parent, so no third question follows.
    EXPECT_EQ(handler.asked, (std::vector<int32_t>{50, 0}));
    handler.redirectAlways = handler.redirectLeaves = false;

    // Staying into the closed item 4 expands it half a second on the backend's clock after the pointer came;
    // a pass through another row restarts the wait.
    const auto after = [&](double seconds) {
        backend.now += seconds;
        pass();
        return view->isItemExpanded(tree.indexOf(4));
    };
    backend.now = 100.0;
    view->handleDragEvent(dragEvent(EventType::DragOver, 4, 10));
    ASSERT_TRUE(view->dragHoverItem.isValid());
    // Steps in binary fractions, so that the clock adds up exactly.
    EXPECT_FALSE(after(0.25));
    // One pixel further on the same item: movement within a row must not restart the wait.
    view->handleDragEvent(dragEvent(EventType::DragOver, 4, 11));
    EXPECT_FALSE(after(0.125)) << "the same item keeps its start: 0.375 s";
    view->handleDragEvent(dragEvent(EventType::DragOver, 6, 10));
    EXPECT_FALSE(view->dragHoverItem.isValid()) << "a leaf does not spring";
    view->handleDragEvent(dragEvent(EventType::DragOver, 4, 10));
    EXPECT_FALSE(after(0.25)) << "restarted: 0.25 s, not 0.625";
    EXPECT_FALSE(after(0.125));
    // 0.25 + 0.125 + 0.125 since the return to item 4: reaching exactly half a second is enough.
    EXPECT_TRUE(after(0.125)) << "0.5 s";
    EXPECT_FALSE(view->dragHoverItem.isValid());

    // Leaving undoes the hover state and withdraws the effect, so the payload no longer promises a
    // move.
    view->handleDragEvent(dragEvent(EventType::DragLeave, 4, 10));
    EXPECT_EQ(view->dragHoverActive, 0);
    EXPECT_EQ(payload.data.allowedEffects, DropEffect::None);
    // Another payload is not the view's business.
    DragDataObject files;
    files.data.payload = std::make_unique<DragFileList>();
    WidgetEvent other = dragEvent(EventType::DragOver, 5, 10);
    other.payload = &files;
    EXPECT_FALSE(view->handleDragEvent(other));
}

TEST_F(TreeViewDrag, AutoScrollStepsNearTheBottomAtNinetySixDpi) {
    // Adds 200 rows after the first four, so that there is enough to scroll for the largest step.
    tree.insert(-1, 4, 200);
    pass();
    UIContext* context = currentUIContext();
    const jx::RectT<int32_t> pad = view->container.getParent()->getPaddingRect();
    const int32_t bottom = pad.y + pad.h;
    struct Case {
        int32_t belowBottom; // pointer y relative to the content's bottom edge
        int64_t step;
    };
    // The zone begins 30 pixels above the bottom edge. At -40 the pointer is still outside it; at
    // -20 it is 10 pixels in and scrolls by 1, at 0 it is 30 in and scrolls by 15. Further out the
    // step grows more slowly.
    const Case cases[] = {{-40, 0}, {-20, 1}, {0, 15}, {60, 35}, {400, 45}};
    for (const Case& c : cases) {
        // Each case starts again from 100, so the steps of earlier cases do not add up.
        view->setScrollPosition(0, 100, true);
        pass();
        const int64_t before = view->scrollInfo.y;
        QZWidget::setCapturedWidget(view, 1, false);
        context->pointerRootPosition =
            view->container.getParent()->convertToRoot({50, bottom + c.belowBottom});
        view->dragAutoScroll();
        QZWidget::setCapturedWidget(nullptr, 1, false);
        EXPECT_EQ(view->scrollInfo.y - before, c.step) << c.belowBottom;
        // Checks the table against the shared function too, with limits 30 pixels inside both
        // edges, so view and engine cannot drift apart unnoticed.
        EXPECT_EQ(c.step, autoScrollStep(bottom + c.belowBottom, pad.y + 30, bottom - 30, 30))
            << "the engine's rule";
    }
}

} // namespace
} // namespace qz::testing
