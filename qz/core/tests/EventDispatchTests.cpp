// Event dispatch: the order in which listeners, the event hook, handlers, onEvent and ancestors see an
// event; consumption, suspension, deletion during delivery; the event accessors.
#include "ToolkitFixture.h"
#include "qz/core/DragData.h"
#include "qz/core/QZWidget.h"
#include "qz/core/WidgetEvent.h"

#include <string>
#include <vector>

namespace qz::testing {
namespace {

using Trace = std::vector<std::string>;

// Logs each delivery with both its own name and the target's, which shows that the target stays
// the same while an event bubbles. The static_cast in onEvent holds only while each event target
// in these tests is an EventWidget.
class EventWidget : public QZWidget {
public:
    EventWidget(std::string name, Trace* trace) : name(std::move(name)), trace(trace) {}
    bool onEvent(const WidgetEvent& event) override {
        trace->push_back(name + ".onEvent target=" + static_cast<EventWidget*>(event.target)->name);
        return consumeInOnEvent;
    }
    // A handler that logs, optionally deletes a widget, and answers `consume`.
    void addHandler(bool consume, QZWidget* toDelete = nullptr) {
        // The tag is the handler's index at the time it is added, so the first one on "child" logs
        // as "child.handler0". It is built here and captured by value, so a later change to the
        // vector does not alter it.
        const std::string tag = name + ".handler" + std::to_string(eventHandlers.size());
        eventHandlers.push_back({[this, tag, consume, toDelete](QZWidget*, const WidgetEvent&) {
                                     // Logged before the deletion, because `toDelete` may be this
                                     // widget or its parent, and `this` must not be used after
                                     // that.
                                     trace->push_back(tag);
                                     if (toDelete) delete toDelete;
                                     return consume;
                                 },
                                 nullptr});
    }
    std::string name;
    Trace* trace;
    bool consumeInOnEvent = false;
};

// Stands for the first stage of a dispatch. The tests create listeners on the stack, so each has
// to be removed from its widget before it goes out of scope.
class EventListener : public WidgetListener {
public:
    EventListener(Trace* trace, bool consume) : trace(trace), consume(consume) {}
    bool onWidgetEvent(QZWidget*, const WidgetEvent&) override {
        trace->push_back("listener");
        return consume;
    }
    Trace* trace;
    bool consume;
};

class EventHook {
public:
    explicit EventHook(Trace* trace) : trace(trace) { slot.setCallback(this, &EventHook::onEvent); }
    // `handled` comes in with the listener's answer, which is logged before the hook changes it.
    // The hook only ever raises it to true, so it cannot undo an earlier consumption.
    void onEvent(QZWidget*, const WidgetEvent&, bool& handled) {
        trace->push_back(std::string("hook handled=") + (handled ? "1" : "0"));
        if (consume) handled = true;
    }
    Trace* trace;
    bool consume = false;
    jx::Slot<QZWidget*, const WidgetEvent&, bool&> slot;
};

// root > parent > child; events go to the child.
class EventDispatch : public ToolkitFixture {
protected:
    void SetUp() override {
        // The base has to run first, because connecting the hook below needs `ui`.
        ToolkitFixture::SetUp();
        root = new EventWidget("root", &trace);
        parent = new EventWidget("parent", &trace);
        child = new EventWidget("child", &trace);
        root->insertChildRelative(parent, ChildRelation::Before, nullptr, 0);
        parent->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
        hook.slot.connect(&ui->signals.widgetEvent);
    }
    void TearDown() override {
        // The reverse of SetUp: the hook is cut off and the widgets are deleted while the toolkit
        // still exists. Deleting root takes parent and child with it.
        hook.slot.disconnect();
        delete root;
        ToolkitFixture::TearDown();
    }
    Trace trace;
    EventHook hook{&trace};
    EventWidget* root = nullptr;
    EventWidget* parent = nullptr;
    EventWidget* child = nullptr;
};

TEST_F(EventDispatch, UnconsumedEventVisitsEveryStageAndBubblesToTheRoot) {
    EventListener listener(&trace, false);
    child->addListener(&listener);
    child->addHandler(false);
    parent->addHandler(false);
    WidgetEvent event(EventType::MouseDown);
    EXPECT_FALSE(dispatchEvent(child, event));
    // The listener and the hook run once, for the target only. After them each widget on the way
    // up runs its handlers and then its onEvent; root has no handler and so logs onEvent alone.
    const Trace expected = {"listener",
                            "hook handled=0",
                            "child.handler0",
                            "child.onEvent target=child",
                            "parent.handler0",
                            "parent.onEvent target=child",
                            "root.onEvent target=child"};
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(event.target, child);
    // The listener is a local and the child lives on until TearDown, so it must be taken off here.
    child->removeListener(&listener);
}

TEST_F(EventDispatch, ConsumptionStopsDeliveryWhereItHappens) {
    struct Case {
        const char* name;
        bool listenerConsumes, hookConsumes, childHandlerConsumes, childOnEventConsumes,
            parentHandlerConsumes;
        Trace expected;
    };
    // Consumption does not cut in at the same point for each stage. A consuming listener still
    // lets the hook run, which sees handled=1, but no handler. A consuming handler on the target
    // still lets the target's onEvent run and stops only the bubbling. On an ancestor a consuming
    // handler ends delivery at once: the trace stops at "parent.handler0", without the parent's
    // onEvent.
    const Case cases[] = {
        {"listener", true, false, false, false, false, {"listener", "hook handled=1"}},
        {"hook", false, true, false, false, false, {"listener", "hook handled=0"}},
        {"handler",
         false,
         false,
         true,
         false,
         false,
         {"listener", "hook handled=0", "child.handler0", "child.onEvent target=child"}},
        {"onEvent",
         false,
         false,
         false,
         true,
         false,
         {"listener", "hook handled=0", "child.handler0", "child.onEvent target=child"}},
        {"ancestor handler",
         false,
         false,
         false,
         false,
         true,
         {"listener", "hook handled=0", "child.handler0", "child.onEvent target=child", "parent.handler0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        // The widgets are shared by all cases. Without this, handlers from earlier cases would run
        // again and the new one would be tagged handler1 instead of handler0.
        child->eventHandlers.clear();
        parent->eventHandlers.clear();
        EventListener listener(&trace, c.listenerConsumes);
        child->addListener(&listener);
        hook.consume = c.hookConsumes;
        child->addHandler(c.childHandlerConsumes);
        // Assigned in each round and not only when true, so that the "onEvent" case does not carry
        // over into the one after it. The same goes for hook.consume.
        child->consumeInOnEvent = c.childOnEventConsumes;
        parent->addHandler(c.parentHandlerConsumes);
        WidgetEvent event(EventType::Click);
        EXPECT_TRUE(dispatchEvent(child, event));
        EXPECT_EQ(trace, c.expected);
        child->removeListener(&listener);
    }
}

TEST_F(EventDispatch, SuspendedDeliveryAnswersFalse) {
    // On the target: the listener and hook still run, nothing after them.
    child->changeFlags(WidgetFlags::EventsSuspended, 0);
    WidgetEvent event(EventType::KeyDown);
    EXPECT_FALSE(dispatchEvent(child, event));
    // No listener is attached in this test, so the hook's entry is the only one left; the child's
    // onEvent is missing because of the suspension.
    EXPECT_EQ(trace, Trace{"hook handled=0"});

    // On an ancestor: bubbling stops below it.
    child->changeFlags(0, WidgetFlags::EventsSuspended);
    // The first argument of changeFlags sets flags and the second clears them: the child takes
    // events again, and now the parent does not.
    parent->changeFlags(WidgetFlags::EventsSuspended, 0);
    trace.clear();
    EXPECT_FALSE(dispatchEvent(child, event));
    EXPECT_EQ(trace, (Trace{"hook handled=0", "child.onEvent target=child"}));
}

TEST_F(EventDispatch, DeletionDuringDeliveryCountsAsHandled) {
    struct Case {
        const char* name;
        int handlerOn; // 0 child, 1 parent
        int deletes;   // 0 child, 1 parent
        Trace expected;
    };
    // Each trace ends with the handler that deletes. Once the target is gone nothing bubbles
    // either: in the first case the parent still exists but logs nothing. Deleting the parent
    // takes the child, the target, along.
    const Case cases[] = {
        {"target deletes itself", 0, 0, {"hook handled=0", "child.handler0"}},
        {"target deletes its parent", 0, 1, {"hook handled=0", "child.handler0"}},
        {"ancestor deletes itself",
         1,
         1,
         {"hook handled=0", "child.onEvent target=child", "parent.handler0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        // The previous round deleted the child or the whole parent branch, so both fixture
        // pointers may dangle. Only root is kept, and the branch is built anew.
        root->deleteAllChildren();
        parent = new EventWidget("parent", &trace);
        child = new EventWidget("child", &trace);
        root->insertChildRelative(parent, ChildRelation::Before, nullptr, 0);
        parent->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
        EventWidget* victim = c.deletes == 0 ? child : parent;
        (c.handlerOn == 0 ? child : parent)->addHandler(false, victim);
        // A handler appended after the deleting one must not run.
        (c.handlerOn == 0 ? child : parent)->addHandler(true);
        WidgetEvent event(EventType::Click);
        // The deleting handler itself answers false, so true can only come from the deletion.
        EXPECT_TRUE(dispatchEvent(child, event));
        EXPECT_EQ(trace, c.expected);
    }
}

TEST_F(EventDispatch, HandlersAppendedDuringDeliveryRunInTheSameDispatch) {
    // The handler changes the very vector it is being called from, so the dispatch must neither
    // hold on to the old storage nor fix the number of handlers in advance.
    child->eventHandlers.push_back({[this](QZWidget*, const WidgetEvent&) {
                                        trace.push_back("first");
                                        // Enough to move the vector's storage.
                                        for (int i = 0; i < 16; ++i)
                                            child->eventHandlers.push_back({});
                                        // The vector now holds the running handler and 16 empty
                                        // entries, 17 in all, so this one is tagged
                                        // "child.handler17" and brings the size to 18.
                                        child->addHandler(true);
                                        return false;
                                    },
                                    nullptr});
    WidgetEvent event(EventType::Click);
    EXPECT_TRUE(dispatchEvent(child, event));
    // The 16 entries without a callback are passed over and leave no mark in the trace.
    EXPECT_EQ(trace, (Trace{"hook handled=0", "first", "child.handler17", "child.onEvent target=child"}));
    ASSERT_EQ(child->eventHandlers.size(), 18u);
    EXPECT_TRUE(static_cast<bool>(child->eventHandlers[0].callback)) << "the running handler is kept";
}

TEST_F(EventDispatch, DispatchSetsTheCurrentFontScaleAndTarget) {
    child->scale = 2.5f;
    WidgetEvent event(EventType::Custom);
    dispatchEvent(child, event);
    EXPECT_EQ(ui->currentScale, 2.5f);
    EXPECT_EQ(ui->currentFont, child->resolvedFont);
    // Set only after the dispatch, which shows that getTargetID reads the id through the target
    // pointer and not from a copy. An event without a target answers 0.
    child->id = 0x1234;
    EXPECT_EQ(event.getTargetID(), 0x1234u);
    EXPECT_EQ(WidgetEvent().getTargetID(), 0u);
}

TEST(WidgetEvent, DragDataOnlyForDragEventsWithADragPayload) {
    DragDataObject drag;
    TypedObject other;
    struct Case {
        uint32_t type;
        TypedObject* payload;
        bool expectData;
    };
    // Both conditions are needed: a drag payload on a Menu event gives nothing, and neither does a
    // DragOver with another kind of object or a DragLeave with no payload.
    const Case cases[] = {
        {EventType::DragEnter, &drag, true},  {EventType::DragDrop, &drag, true},
        {EventType::Menu, &drag, false},      {EventType::AnimationStop, &drag, false},
        {EventType::DragOver, &other, false}, {EventType::DragLeave, nullptr, false},
    };
    for (const Case& c : cases) {
        WidgetEvent event(c.type);
        event.payload = c.payload;
        // Compared by address: the event must hand out the payload's own data, so that what a
        // target writes there reaches the drag.
        EXPECT_EQ(event.getDragData(), c.expectData ? &drag.data : nullptr) << c.type;
    }
}

TEST(WidgetEvent, DefaultsAndItemIndexRoundTrip) {
    WidgetEvent event;
    EXPECT_EQ(event.count, 1);
    EXPECT_EQ(event.getItemIndex().row, -1);
    EXPECT_FALSE(event.getItemIndex().isValid());
    // The two pointers are made-up values that are only stored and compared; they must never be
    // followed.
    ItemIndex index{reinterpret_cast<void*>(0x10), reinterpret_cast<ItemSource*>(0x20), 7, 0};
    event.setItemIndex(index);
    EXPECT_EQ(event.getItemIndex(), index);
    EXPECT_TRUE(event.getItemIndex().isValid());
    EXPECT_STREQ(event.getClassName(), "WidgetEvent");
}

} // namespace
} // namespace qz::testing
