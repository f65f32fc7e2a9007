// The widget tree and its lifecycle: the order in which hooks, listeners and signals hear of insertion,
// removal, replacement, removal and deletion of all children, die and the destructor; weak pointers;
// repaint requests.
#include "ToolkitFixture.h"
#include "qz/core/QZBaseWindow.h"
#include "qz/core/QZWidget.h"
#include "qz/core/QZWidgetArrayBased.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/css/StyleContext.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using Trace = std::vector<std::string>;

// Declared ahead of its definition because TraceWidget::log calls it inside the class, while its
// body needs TraceWidget and TraceWindow complete for the dynamic casts.
std::string nameOf(const QZWidget* widget);

// A widget that turns each hook it receives into one line of text. It writes to a trace it does
// not own, shared with the listeners and the signal recorder, so a single vector shows how the
// three kinds of notification interleave. The trace has to outlive the widget, as even the
// destructor writes to it.
class TraceWidget : public QZWidget {
public:
    TraceWidget(std::string name, Trace* trace) : name(std::move(name)), trace(trace) {}
    // Runs before the base destructor, so "~C" stands ahead of whatever ~QZWidget reports, the
    // deletion of the children included.
    ~TraceWidget() override { trace->push_back("~" + name); }
    void onChildAdded(QZWidget* child, uint32_t info) override { log("childAdded", child, info); }
    void onFirstAttached() override { trace->push_back(name + ".firstAttached"); }
    void onAddedToParent(uint32_t info) override { log("addedToParent", nullptr, info); }
    void onChildRemoved(QZWidget* child, uint32_t info) override { log("childRemoved", child, info); }
    void onRemovedFromParent(uint32_t info) override { log("removedFromParent", nullptr, info); }
    void onChildRemovedDone(QZWidget* child, uint32_t info) override { log("childRemovedDone", child, info); }
    void onRemovedFromParentDone(QZWidget* old, uint32_t info) override {
        log("removedFromParentDone", old, info);
    }
    void onDie() override { trace->push_back(name + ".die"); }

    // log("childAdded", C, 5) on P gives "P.childAdded(C) 5". With a null other the parentheses
    // are dropped, as in "C.addedToParent 5". The expected traces compare whole strings, so a
    // change of format here breaks them all.
    void log(const char* what, const QZWidget* other, uint32_t info) {
        std::string entry = name + "." + what;
        if (other) entry += "(" + nameOf(other) + ")";
        trace->push_back(entry + " " + std::to_string(info));
    }
    std::string name;
    Trace* trace;
};

// A window that traces its death and deletion.
class TraceWindow : public QZBaseWindow {
public:
    TraceWindow(std::string name, Trace* trace) : name(std::move(name)), trace(trace) {}
    ~TraceWindow() override { trace->push_back("~" + name); }
    void onDie() override { trace->push_back(name + ".die"); }
    std::string name;
    Trace* trace;
};

// Goes by the dynamic type. A plain QZWidget, a null pointer and a traced widget whose derived
// destructor has already finished all read as "?", because both casts then yield null.
std::string nameOf(const QZWidget* widget) {
    if (const auto* traced = dynamic_cast<const TraceWidget*>(widget)) return traced->name;
    if (const auto* window = dynamic_cast<const TraceWindow*>(widget)) return window->name;
    return "?";
}

// Records what a widget tells its listeners. The tests keep these objects on the stack, so one
// must be detached, or its widget deleted, before it goes out of scope.
class TraceListener : public WidgetListener {
public:
    explicit TraceListener(Trace* trace, bool takeOver = false) : trace(trace), takeOver(takeOver) {}
    void onWidgetDelete(QZWidget* w) override { trace->push_back("L.delete(" + nameOf(w) + ")"); }
    // The entry is written before the answer is given, so the trace shows that the listener was
    // asked whether or not it takes over. Returning true asks for the widget to be kept, which
    // succeeds only if it has a parent.
    bool onWidgetDying(QZWidget* w) override {
        trace->push_back("L.dying(" + nameOf(w) + ")");
        return takeOver;
    }
    void onChildAdded(QZWidget* p, QZWidget* c, uint32_t info) override {
        trace->push_back("L.childAdded(" + nameOf(p) + "," + nameOf(c) + ") " + std::to_string(info));
    }
    void onChildRemoved(QZWidget* p, QZWidget* c, uint32_t info) override {
        trace->push_back("L.childRemoved(" + nameOf(p) + "," + nameOf(c) + ") " + std::to_string(info));
    }
    bool onWidgetEvent(QZWidget*, const WidgetEvent&) override {
        trace->push_back("L.event");
        // Unlinks while the widget is still walking its listener list, which is the situation the
        // self-removal test needs. The entry above is already written, so the call still counts.
        if (removeSelfOnEvent) unlinkListener();
        return false;
    }
    Trace* trace;
    bool takeOver;
    bool removeSelfOnEvent = false;
};

// Subscribes to the UI context's tree signals.
class SignalTrace {
public:
    // Each slot gets its callback before it is connected, so no signal can reach a slot that has
    // nothing to call. The callbacks are bound to this object's address, so it must stay where it
    // was constructed.
    SignalTrace(UISignals& signals, Trace* trace) : trace(trace) {
        destroyed.setCallback(this, &SignalTrace::onDestroyed);
        dying.setCallback(this, &SignalTrace::onDying);
        inserting.setCallback(this, &SignalTrace::onInserting);
        inserted.setCallback(this, &SignalTrace::onInserted);
        removing.setCallback(this, &SignalTrace::onRemoving);
        removed.setCallback(this, &SignalTrace::onRemoved);
        destroyed.connect(&signals.widgetDestroyed);
        dying.connect(&signals.widgetDying);
        inserting.connect(&signals.childInserting);
        inserted.connect(&signals.childInserted);
        removing.connect(&signals.childRemoving);
        removed.connect(&signals.childRemoved);
    }
    void onDestroyed(QZWidget* w) { trace->push_back("S.destroyed(" + nameOf(w) + ")"); }
    void onDying(QZWidget* w, bool& takenOver) {
        trace->push_back("S.dying(" + nameOf(w) + ")");
        // The flag is only ever raised, never reset, so a take-over already recorded in it is left
        // standing.
        if (takeOverDying) takenOver = true;
    }
    // A null following widget is written as "-", since nameOf would turn it into "?", the same
    // text as for an untraced widget. Adding C to an empty P with info 5 gives "S.inserting(P,C,-)
    // 5".
    void onInserting(QZWidget* p, QZWidget* c, QZWidget* following, uint32_t info) {
        trace->push_back("S.inserting(" + nameOf(p) + "," + nameOf(c) + "," +
                         (following ? nameOf(following) : "-") + ") " + std::to_string(info));
    }
    void onInserted(QZWidget* p, QZWidget* c, uint32_t info) {
        trace->push_back("S.inserted(" + nameOf(p) + "," + nameOf(c) + ") " + std::to_string(info));
    }
    void onRemoving(QZWidget* p, QZWidget* c, uint32_t info) {
        trace->push_back("S.removing(" + nameOf(p) + "," + nameOf(c) + ") " + std::to_string(info));
    }
    void onRemoved(QZWidget* p, QZWidget* c, uint32_t info) {
        trace->push_back("S.removed(" + nameOf(p) + "," + nameOf(c) + ") " + std::to_string(info));
    }
    Trace* trace;
    bool takeOverDying = false;
    jx::Slot<QZWidget*> destroyed;
    jx::Slot<QZWidget*, bool&> dying;
    jx::Slot<QZWidget*, QZWidget*, QZWidget*, uint32_t> inserting;
    jx::Slot<QZWidget*, QZWidget*, uint32_t> inserted;
    jx::Slot<QZWidget*, QZWidget*, uint32_t> removing;
    jx::Slot<QZWidget*, QZWidget*, uint32_t> removed;
};

// Gives each test a running context and one trace. A test has to delete the parentless widgets it
// made, while those left under the main root go when TearDown stops the context.
class WidgetTree : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        // Has to follow the base SetUp, which provides the context, and precede the first widget a
        // test creates.
        makeUIContextCurrent(ui);
    }
    void TearDown() override {
        // Stopping closes the viewports: every widget, the roots included, is gone.
        ui->stop();
        // Doubles as a leak check for each test: a detached widget that was not deleted keeps the
        // count above zero. It must be read between stop and destroyUIContext, since the counter
        // lives in the context.
        EXPECT_EQ(ui->liveWidgetCount, 0);
        toolkit->destroyUIContext(ui);
        ui = nullptr;
        toolkit->shutdown();
    }
    // The caller owns the result until it is inserted, after which deleting the parent deletes it
    // too. The trace is a fixture member, so it is still there when TearDown destroys the last
    // widgets.
    TraceWidget* make(const char* name) { return new TraceWidget(name, &trace); }
    // Names of the children, back to front.
    std::string order(QZWidget* parent) {
        std::string names;
        for (QZWidget* c = parent->firstChild(); c; c = c->nextInList())
            names += nameOf(c);
        return names;
    }
    Trace trace;
};

TEST_F(WidgetTree, InsertTellsSignalsHooksAndListenersInOrder) {
    TraceWidget* parent = make("P");
    TraceWidget* child = make("C");
    TraceListener listener(&trace);
    parent->addListener(&listener);
    SignalTrace signals(ui->signals, &trace);

    // The info value 5 has no other source in this test, so finding it in the entries shows that
    // it is passed through unchanged. The expected order is signals first, then the parent's hook,
    // the child's hooks and finally the listeners. firstAttached carries no info.
    parent->insertChildRelative(child, ChildRelation::Before, nullptr, 5);
    const Trace expected = {"S.inserting(P,C,-) 5", "S.inserted(P,C) 5", "P.childAdded(C) 5",
                            "C.firstAttached",      "C.addedToParent 5", "L.childAdded(P,C) 5"};
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(child->getParent(), parent);
    // The style keys form a tree of their own beside the widget tree, and insertion has to link
    // both.
    EXPECT_EQ(child->styleKey.parent, &parent->styleKey);
    EXPECT_TRUE(parent->getFlags() & WidgetFlags::NeedsPaint);
    EXPECT_EQ(parent->getLayoutLevel(), 3);

    // Re-inserting after a removal does not attach a second time.
    parent->removeChild(child, 0);
    // Drops the entries of the first insertion and of the removal, so the count below covers the
    // second insertion alone.
    trace.clear();
    parent->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "C.firstAttached"), 0);
    // Deletes the child as well, and does so while the listener and the signal recorder on the
    // stack are still alive.
    delete parent;
}

TEST_F(WidgetTree, RelationsAndReferencesPlaceTheChild) {
    struct Case {
        int32_t relation;
        const char* reference; // name of an existing child, or null
        const char* expected;  // back to front
    };
    // With a null reference the relation applies to the whole list: Before puts the child after
    // all others ("abX"), After puts it ahead of them ("Xab"). With a reference it is the
    // neighbour in back-to-front order, so Before "b" and After "a" both give "aXb".
    const Case cases[] = {
        {ChildRelation::Before, nullptr, "abX"}, {ChildRelation::After, nullptr, "Xab"},
        {ChildRelation::Before, "b", "aXb"},     {ChildRelation::After, "a", "aXb"},
        {ChildRelation::After, "b", "abX"},      {ChildRelation::Before, "a", "Xab"},
    };
    for (const Case& c : cases) {
        // Both parent types must give the same order, because the array-based one keeps an array
        // in addition to the sibling links.
        for (bool arrayBased : {false, true}) {
            SCOPED_TRACE(std::string(c.expected) + (arrayBased ? " array" : " list"));
            QZWidget* parent = arrayBased ? new QZWidgetArrayBased() : new QZWidget();
            TraceWidget* a = make("a");
            TraceWidget* b = make("b");
            parent->insertChildRelative(a, ChildRelation::Before, nullptr, 0);
            parent->insertChildRelative(b, ChildRelation::Before, nullptr, 0);
            // Only the first letter is looked at, so a reference name in the table must be "a" or
            // "b".
            QZWidget* reference = c.reference ? (c.reference[0] == 'a' ? a : b) : nullptr;
            parent->insertChildRelative(make("X"), c.relation, reference, 0);
            EXPECT_EQ(order(parent), c.expected);
            // The style mirror and its indexes follow the list.
            uint16_t index = 0;
            // Inserting in the middle has to renumber the siblings that follow: in "aXb" the index
            // of b moves from 1 to 2. The style key's prev must mirror the widget's, null for the
            // first child included.
            for (QZWidget* w = parent->firstChild(); w; w = w->nextInList(), ++index) {
                EXPECT_EQ(w->styleKey.index, index);
                EXPECT_EQ(w->styleKey.prev, w->prevInList() ? &w->prevInList()->styleKey : nullptr);
            }
            EXPECT_EQ(parent->styleKey.childCount, 3);
            // The cast is valid only for the parent created as QZWidgetArrayBased above.
            if (arrayBased) {
                std::string arrayOrder;
                for (QZWidget* w : static_cast<QZWidgetArrayBased*>(parent)->getChildArray())
                    arrayOrder += nameOf(w);
                EXPECT_EQ(arrayOrder, c.expected);
            }
            delete parent;
            // The deleted widgets have written their destructor entries, which would otherwise
            // pile up from case to case.
            trace.clear();
        }
    }
}

TEST_F(WidgetTree, RemoveTellsInOrderWithTheInfoGiven) {
    // Runs with two info values to show that the hooks, the listener and the signals all receive
    // the caller's value, and that their order does not depend on it.
    for (uint32_t info : {0u, 1u}) {
        SCOPED_TRACE(info);
        TraceWidget* parent = make("P");
        TraceWidget* child = make("C");
        parent->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
        TraceListener listener(&trace);
        parent->addListener(&listener);
        SignalTrace signals(ui->signals, &trace);
        // Cleared after the insertion, so the comparison below starts with the first entry of the
        // removal.
        trace.clear();
        parent->removeChild(child, info);
        const std::string i = " " + std::to_string(info);
        // The order differs from insertion: here the hooks and the listener come before the
        // signals. The two Done hooks close the sequence, and the child gets its former parent as
        // an argument because its own parent link is already null by then.
        const Trace expected = {
            "P.childRemoved(C)" + i,         "C.removedFromParent" + i, "L.childRemoved(P,C)" + i,
            "S.removing(P,C)" + i,           "S.removed(P,C)" + i,      "P.childRemovedDone(C)" + i,
            "C.removedFromParentDone(P)" + i};
        EXPECT_EQ(trace, expected);
        EXPECT_EQ(child->getParent(), nullptr);
        EXPECT_EQ(parent->getChildCount(), 0);
        EXPECT_EQ(parent->styleKey.firstChild, nullptr);
        // Detached by hand so that the parent no longer refers to the listener when the iteration
        // ends.
        parent->removeListener(&listener);
        // Removal hands the child back to the caller, so deleting the parent would no longer reach
        // it.
        delete child;
        delete parent;
        trace.clear();
    }
}

TEST_F(WidgetTree, ReplacePutsTheNewChildWhereTheOldOneWas) {
    QZWidget* parent = new QZWidgetArrayBased();
    TraceWidget* a = make("a");
    TraceWidget* old = make("o");
    TraceWidget* c = make("c");
    for (QZWidget* w : {static_cast<QZWidget*>(a), static_cast<QZWidget*>(old), static_cast<QZWidget*>(c)})
        parent->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
    // The children are "aoc" before this call and "anc" after it. The array has to swap the entry
    // in place: a size of 4 would mean the old child stayed in it, 2 that the new one was not
    // entered.
    parent->replaceChild(make("n"), old, 0);
    EXPECT_EQ(order(parent), "anc");
    EXPECT_EQ(static_cast<QZWidgetArrayBased*>(parent)->getChildArray().size(), 3u);
    EXPECT_EQ(old->getParent(), nullptr);
    // Replacing detaches the old child without deleting it, so it belongs to the test again.
    delete old;
    delete parent;
}

TEST_F(WidgetTree, RemoveAllAndDeleteAllGoFromFrontToBack) {
    QZWidget* parent = new QZWidgetArrayBased();
    // Insertion with Before and no reference appends, so c ends up frontmost and is expected to go
    // first in both halves of the test.
    std::vector<TraceWidget*> kids = {make("a"), make("b"), make("c")};
    for (TraceWidget* w : kids)
        parent->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
    SignalTrace signals(ui->signals, &trace);
    trace.clear();
    parent->removeAllChildren();
    Trace removedOrder;
    // The trace also holds the children's own hooks and the removing signals, so only the
    // completed removals are picked out. The parent is not a traced type and reads as "?".
    for (const std::string& e : trace) {
        if (e.rfind("S.removed(", 0) == 0) removedOrder.push_back(e);
    }
    EXPECT_EQ(removedOrder, (Trace{"S.removed(?,c) 0", "S.removed(?,b) 0", "S.removed(?,a) 0"}));
    // Emptying the parent must leave it array-based, with an empty array, since the same parent
    // takes the children again below.
    EXPECT_TRUE(parent->getFlags2() & WidgetFlags2::ArrayBased);
    EXPECT_TRUE(static_cast<QZWidgetArrayBased*>(parent)->getChildArray().empty());

    // removeAllChildren left the three widgets alive and parentless, so the same objects can be
    // inserted once more.
    for (TraceWidget* w : kids)
        parent->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
    trace.clear();
    parent->deleteAllChildren();
    Trace deleted;
    for (const std::string& e : trace) {
        // Only destructor entries start with '~', as the widget names here start with a letter. An
        // entry is never empty, so reading its first character is valid.
        if (e[0] == '~') deleted.push_back(e);
    }
    EXPECT_EQ(deleted, (Trace{"~c", "~b", "~a"}));
    // The pass barrier must not remain set once the deletion is over, since a widget with a
    // barrier does not pass paint requests on to its ancestors.
    EXPECT_FALSE(parent->getFlags2() & WidgetFlags2::PassBarrier);
    EXPECT_TRUE(parent->getFlags2() & WidgetFlags2::ArrayBased);
    delete parent;
}

TEST_F(WidgetTree, DieRunsOnceAndHonoursTakeOver) {
    struct Case {
        const char* name;
        bool withParent;
        bool listenerTakesOver;
        bool signalTakesOver;
        bool survives;
    };
    // Either a listener or the signal can keep a dying widget, but only while it has a parent. In
    // the last case the listener answers true and the widget is deleted all the same.
    const Case cases[] = {
        {"plain, parented", true, false, false, false},
        {"listener takes over, parented", true, true, false, true},
        {"signal takes over, parented", true, false, true, true},
        {"listener takes over, parentless", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceWidget* parent = make("P");
        TraceWidget* child = make("C");
        if (c.withParent) parent->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
        TraceListener listener(&trace, c.listenerTakesOver);
        child->addListener(&listener);
        // The child may be deleted by die, so its raw pointer is used afterwards only where the
        // case says it survives. The weak pointer tells which of the two happened.
        WidgetSafePtrT<QZWidget> watch(child);
        SignalTrace signals(ui->signals, &trace);
        signals.takeOverDying = c.signalTakesOver;
        trace.clear();

        QZWidget::die(child);
        EXPECT_EQ(static_cast<bool>(watch), c.survives);
        // An assertion and not an expectation, because the next lines index the first three
        // entries.
        ASSERT_GE(trace.size(), 3u);
        EXPECT_EQ(trace[0], "C.die");
        EXPECT_EQ(trace[1], "L.dying(C)");
        // The signal follows in the listener cases too: a listener that takes over does not keep
        // the signal from being sent.
        EXPECT_EQ(trace[2], "S.dying(C)");
        if (c.survives) {
            EXPECT_EQ(child->getParent(), parent);
            EXPECT_TRUE(child->isDying());
            trace.clear();
            QZWidget::die(child); // a second call does nothing
            EXPECT_TRUE(trace.empty());
        }
        // A surviving child still refers to the stack listener, so it is detached before both go.
        // In the other cases the child no longer exists and must not be touched.
        if (c.survives) child->removeListener(&listener);
        // Also deletes a surviving child, which is still attached. In the parentless case the
        // parent has no children.
        delete parent;
        trace.clear();
    }
}

TEST_F(WidgetTree, AWindowsOwnedWindowsDieBeforeIt) {
    TraceWidget* root = make("R");
    auto* owner = new TraceWindow("O", &trace);
    auto* first = new TraceWindow("A", &trace);
    auto* second = new TraceWindow("B", &trace);
    // Never inserted anywhere, so there is no parent under which it could stay on while dying.
    auto* parentless = new TraceWindow("N", &trace);
    // A window inside a widget that is dying already (its removal taken over) goes with that widget.
    TraceWidget* holder = make("H");
    auto* inside = new TraceWindow("I", &trace);
    for (QZWidget* w : {static_cast<QZWidget*>(owner), static_cast<QZWidget*>(first),
                        static_cast<QZWidget*>(second), static_cast<QZWidget*>(holder)})
        root->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
    holder->insertChildRelative(inside, ChildRelation::Before, nullptr, 0);
    TraceListener keeper(&trace, true);
    holder->addListener(&keeper);
    // The keeper answers true and the holder has a parent, so it stays in the tree marked as
    // dying. This has to happen before the owner dies, as the test is about a window whose
    // surrounding widget is already on its way out.
    QZWidget::die(holder);
    ASSERT_TRUE(holder->isDying());
    // All four windows get the same owner, so what happens to each one depends on where it sits in
    // the tree.
    for (QZBaseWindow* owned : {static_cast<QZBaseWindow*>(first), static_cast<QZBaseWindow*>(second),
                                static_cast<QZBaseWindow*>(parentless), static_cast<QZBaseWindow*>(inside)})
        QZBaseWindow::setOwner(owned, owner);
    WidgetSafePtrT<QZWidget> watchFirst(first), watchSecond(second), watchParentless(parentless);
    // Drops the entries from the holder's death, leaving only what the owner's death causes.
    trace.clear();

    QZWidget::die(owner);
    // Gives the position of an entry, or the trace's size if it is missing. In a trace of 10
    // entries an absent "A.die" yields 10, which is not below the owner's position, so the check
    // fails as it should.
    auto at = [&](const std::string& entry) {
        return std::find(trace.begin(), trace.end(), entry) - trace.begin();
    };
    const auto ownerDies = at("O.die");
    // Must hold before the comparisons: had the owner's entry been missing, its position would be
    // the size, and any entry present would count as earlier.
    ASSERT_LT(ownerDies, std::ptrdiff_t(trace.size()));
    for (const char* name : {"A", "B", "N"}) {
        SCOPED_TRACE(name);
        EXPECT_LT(at(std::string(name) + ".die"), ownerDies) << "an owned window dies first";
    }
    // A parented window may fade out before it goes (its removal taken over); the parentless one is gone.
    for (const WidgetSafePtrT<QZWidget>* watch : {&watchFirst, &watchSecond})
        EXPECT_TRUE(!*watch || (*watch)->isDying());
    EXPECT_FALSE(watchParentless);
    EXPECT_EQ(at("I.die"), std::ptrdiff_t(trace.size())) << "a window in a dying widget is not made to die";
    // The holder is still alive under the root, so the stack listener is detached before the
    // root's deletion takes the holder and the window inside it.
    holder->removeListener(&keeper);
    delete root;
}

TEST_F(WidgetTree, DestructorRemovesTellsAndDeletesChildren) {
    TraceWidget* parent = make("P");
    TraceWidget* child = make("C");
    TraceWidget* grandChild = make("G");
    parent->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    child->insertChildRelative(grandChild, ChildRelation::Before, nullptr, 0);
    TraceListener listener(&trace);
    // Sits on the child that is deleted, not on the parent, so it hears the deletion but not the
    // parent's loss of a child.
    child->addListener(&listener);
    SignalTrace signals(ui->signals, &trace);
    trace.clear();

    // The child leaves its parent first, with info 1. Then its listeners and the destroyed signal
    // are told, and only after that is the grandchild removed, with info 0, and deleted. The
    // grandchild is still a complete TraceWidget during its removal, so its hooks appear by name,
    // and "~G" comes after them. The listener has no entry for the grandchild's removal, being
    // unlinked by then.
    delete child;
    // The derived part is gone by the time the base destructor runs: the dying widget reads as "?" and its
    // own hooks are the base's.
    const Trace expected = {"~C",
                            "P.childRemoved(?) 1",
                            "S.removing(P,?) 1",
                            "S.removed(P,?) 1",
                            "P.childRemovedDone(?) 1",
                            "L.delete(?)",
                            "S.destroyed(?)",
                            "G.removedFromParent 0",
                            "S.removing(?,G) 0",
                            "S.removed(?,G) 0",
                            "G.removedFromParentDone(?) 0",
                            "~G",
                            "S.destroyed(?)"};
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(parent->getChildCount(), 0);
    // The destructor lets go of its listeners, so a listener can outlive the widget it was added
    // to.
    EXPECT_FALSE(listener.isLinked());
    delete parent;
}

TEST_F(WidgetTree, DeletingTheFocusedWidgetsParentClearsFocusWithoutMovingIt) {
    QZWidget* root = mainRoot();
    auto* container = new QZWidget();
    auto* focused = new QZWidget();
    auto* other = new QZWidget();
    focused->changeFlags(WidgetFlags::Focusable, 0);
    // A second focusable widget gives the focus somewhere to go. Without it, a null focus after
    // the deletion would not show that moving was avoided.
    other->changeFlags(WidgetFlags::Focusable, 0);
    root->insertChildRelative(container, ChildRelation::Before, nullptr, 0);
    root->insertChildRelative(other, ChildRelation::Before, nullptr, 0);
    container->insertChildRelative(focused, ChildRelation::Before, nullptr, 0);
    ASSERT_TRUE(QZWidget::setFocus(focused, FocusReason::None, false));
    // Set directly, so all three of the context's pointers refer to a widget that is deleted only
    // indirectly, as a descendant of the container.
    ui->hovered = focused;
    ui->captured = focused;
    delete container;
    EXPECT_EQ(ui->focused, nullptr);
    EXPECT_EQ(ui->hovered, nullptr);
    EXPECT_EQ(ui->captured, nullptr);

    // Removing the focused widget itself with info 0 moves the focus on.
    auto* next = new QZWidget();
    next->changeFlags(WidgetFlags::Focusable, 0);
    auto* box = new QZWidget();
    root->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
    box->insertChildRelative(next, ChildRelation::Before, nullptr, 0);
    ASSERT_TRUE(QZWidget::setFocus(next, FocusReason::None, false));
    box->removeChild(next, 0);
    // The test pins down only that the focus has left the removed widget and is held by some other
    // one, not which widget receives it.
    EXPECT_NE(ui->focused, next);
    EXPECT_NE(ui->focused, nullptr);
    // Detached by removeChild, so it is deleted here. The box and the other widget stay under the
    // main root until TearDown.
    delete next;
}

TEST_F(WidgetTree, SafePointersClearThemselvesAndKeepTheirLink) {
    auto* widget = new QZWidget();
    WidgetSafePtrT<QZWidget> first(widget);
    WidgetSafePtrT<QZWidget> second(widget);
    // A safe pointer is itself a listener of its widget, so each one adds an entry to the list.
    // That is how it learns of the deletion.
    EXPECT_EQ(widget->getListeners().count(), 2);

    first.set(widget); // already there: no unlink and relink
    // Unlinking and relinking would have put this pointer behind the second one in the list.
    EXPECT_EQ(widget->getListeners().first(), &first);

    std::vector<WidgetSafePtrT<QZWidget>> moved;
    // Moving hands the link over and leaves the source null. The count of 3 below is made up of
    // first and the two vector elements.
    moved.push_back(std::move(second));
    moved.emplace_back(widget);
    moved.reserve(16); // relocation keeps every element linked
    EXPECT_EQ(second.get(), nullptr);
    EXPECT_EQ(widget->getListeners().count(), 3);

    // Reaches the pointers at their present addresses. An element that had kept its link at the
    // address before the reallocation would not be cleared.
    delete widget;
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(moved[0].get(), nullptr);
    EXPECT_EQ(moved[1].get(), nullptr);
}

// Each row sets up one chain of root, mid and leaf and requests a repaint of the leaf. A hidden
// leaf with a size marks nothing, while a hidden one without width still marks the whole chain.
// With an invisible mid the leaf alone is marked, since the walk ends at mid without marking it. A
// barrier on the leaf also leaves only the leaf marked.
TEST_F(WidgetTree, InvalidatePaintMarksUpToTheFirstMarkedOrHidingAncestor) {
    constexpr uint32_t kInvisible = 1u << WidgetFlags::VisibilityShift;
    constexpr uint32_t kGone = 2u << WidgetFlags::VisibilityShift;
    struct Case {
        const char* name;
        uint32_t leafVisibility;
        int32_t leafWidth;
        uint32_t midVisibility;
        bool leafBarrier;
        bool leafMarked, midMarked, rootMarked;
    } const cases[] = {
        {"visible", 0, 20, 0, false, true, true, true},
        {"invisible with a size", kInvisible, 20, 0, false, false, false, false},
        {"gone with a size", kGone, 20, 0, false, false, false, false},
        {"invisible without width", kInvisible, 0, 0, false, true, true, true},
        {"invisible parent", 0, 20, kInvisible, false, true, false, false},
        {"own pass barrier", 0, 20, 0, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* root = new QZWidget();
        auto* mid = new QZWidget();
        auto* leaf = new QZWidget();
        root->insertChildRelative(mid, ChildRelation::Before, nullptr, 0);
        mid->insertChildRelative(leaf, ChildRelation::Before, nullptr, 0);
        // Inserting children sets paint marks itself, so the tree is wiped before the request
        // under test.
        root->clearPaintMarks();
        for (QZWidget* w : {root, mid, leaf})
            w->rect = {0, 0, 20, 20};
        // Width and flags are set after the wipe and before the request, because invalidatePaint
        // decides by the state it finds when called.
        leaf->rect.w = c.leafWidth;
        leaf->changeFlags(c.leafVisibility, 0);
        mid->changeFlags(c.midVisibility, 0);
        if (c.leafBarrier) leaf->changeFlags2(WidgetFlags2::PassBarrier, 0);

        leaf->invalidatePaint();
        EXPECT_EQ((leaf->getFlags() & WidgetFlags::NeedsPaint) != 0, c.leafMarked);
        EXPECT_FALSE(leaf->getFlags() & WidgetFlags::DescendantNeedsPaint);
        // Compares under the mask of both marks, so an ancestor must carry the descendant mark and
        // not NeedsPaint. A plain bit test would miss an ancestor wrongly marked for its own
        // repaint.
        EXPECT_EQ(mid->getFlags() & WidgetFlags::PaintMarks,
                  c.midMarked ? WidgetFlags::DescendantNeedsPaint : 0u);
        EXPECT_EQ(root->getFlags() & WidgetFlags::PaintMarks,
                  c.rootMarked ? WidgetFlags::DescendantNeedsPaint : 0u);
        leaf->changeFlags2(0, WidgetFlags2::PassBarrier);
        delete root;
    }
}

TEST_F(WidgetTree, InvalidatePaintOnASiblingStopsAtTheCommonParent) {
    auto* root = new QZWidget();
    auto* parent = new QZWidget();
    auto* first = new QZWidget();
    auto* second = new QZWidget();
    root->insertChildRelative(parent, ChildRelation::Before, nullptr, 0);
    parent->insertChildRelative(first, ChildRelation::Before, nullptr, 0);
    parent->insertChildRelative(second, ChildRelation::Before, nullptr, 0);
    root->clearPaintMarks();

    // Leaves the descendant mark on the parent and the root, which is the state the second request
    // meets.
    first->invalidatePaint();
    ASSERT_TRUE(root->getFlags() & WidgetFlags::DescendantNeedsPaint);
    root->changeFlags(
        0, WidgetFlags::DescendantNeedsPaint); // shows whether the second walk goes past the parent
    // The parent already carries the mark, so the walk ends there and the root's cleared mark
    // stays cleared. Stopping early relies on the rule that a marked widget's ancestors have been
    // marked already.
    second->invalidatePaint();
    EXPECT_TRUE(second->getFlags() & WidgetFlags::NeedsPaint);
    EXPECT_FALSE(root->getFlags() & WidgetFlags::DescendantNeedsPaint);
    delete root;
}

// Tries to add itself again from inside the deletion callback. The flag starts as true, so a false
// at the end proves both that the callback ran and that the widget refused.
class ListenerThatReattaches : public WidgetListener {
public:
    void onWidgetDelete(QZWidget* widget) override { attached = widget->addListener(this); }
    bool attached = true;
};

TEST_F(WidgetTree, DeadWidgetRefusesListeners) {
    auto* widget = new QZWidget();
    ListenerThatReattaches reattaching;
    widget->addListener(&reattaching);
    delete widget;
    EXPECT_FALSE(reattaching.attached);
    // Had the widget accepted the listener, this stack object would remain linked to freed memory.
    EXPECT_FALSE(reattaching.isLinked());
}

// The first two listeners unlink during the call and the third stays. Three entries show that the
// walk neither stops nor skips a neighbour when the current listener leaves the list, and one
// listener is left afterwards.
TEST_F(WidgetTree, ListenerRemovingItselfDuringAnEventLeavesTheOthersCalled) {
    auto* widget = new QZWidget();
    TraceListener a(&trace), b(&trace), c(&trace);
    a.removeSelfOnEvent = true;
    b.removeSelfOnEvent = true;
    widget->addListener(&a);
    widget->addListener(&b);
    widget->addListener(&c);
    alignas(8) unsigned char fakeEvent[8] = {};
    widget->notifyEvent(*reinterpret_cast<const WidgetEvent*>(fakeEvent));
    EXPECT_EQ(trace, (Trace{"L.event", "L.event", "L.event"}));
    EXPECT_EQ(widget->getListeners().count(), 1);
    delete widget;
}

TEST_F(WidgetTree, NewWidgetDefaultsAndInheritedScale) {
    // Set before the construction, as a widget takes its scale from the context at that moment. It
    // goes back to 1 only after the widget's scale has been checked.
    ui->currentScale = 2.0f;
    auto* widget = new QZWidget();
    EXPECT_EQ(widget->getGravity(), 5u);
    EXPECT_FLOAT_EQ(widget->opacity, 1.0f);
    EXPECT_EQ(widget->getVisibility(), 0u);
    EXPECT_FALSE(widget->getFlags() & WidgetFlags::Focusable);
    EXPECT_FALSE(widget->getFlags() & WidgetFlags::SizeCacheValid);
    EXPECT_TRUE(widget->getFlags() & WidgetFlags::StyleDirty);
    EXPECT_FLOAT_EQ(widget->scale, 2.0f);
    EXPECT_EQ(widget->retainedListHandle, 0xFFFF);
    EXPECT_EQ(widget->styleKey.owner, widget);
    EXPECT_EQ(widget->styleKey.attributeHandle, 0xFFFF);
    ui->currentScale = 1.0f;
    delete widget;
}

TEST_F(WidgetTree, StyleContextReferencesBalanceAcrossTheTree) {
    css::StyleContext* style = ui->styleContext;
    // Lets pending work finish first, so the reference count taken next is a stable base for the
    // comparisons.
    settle();
    const int32_t before = style->refCount;
    auto* parent = new QZWidget();
    auto* child = new QZWidget();
    mainRoot()->insertChildRelative(parent, ChildRelation::Before, nullptr, 0);
    parent->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    settle();
    EXPECT_EQ(child->styleKey.context, style);
    EXPECT_EQ(style->refCount, before); // inside the tree they share the root's reference
    // Two widgets leave the tree but the count rises by one: the detached subtree holds a single
    // reference for parent and child together, and deleting the parent gives it back.
    mainRoot()->removeChild(parent, 0); // a parentless subtree holds one reference of its own
    EXPECT_EQ(style->refCount, before + 1);
    delete parent;
    EXPECT_EQ(style->refCount, before);
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

// Overrides only the integer accessors, so the double variants of the base class have to go
// through them. The initial 99 matches none of the expected results and would show a setter that
// was not reached.
class IntegerWidget : public QZWidget {
public:
    void setValue(int64_t v) override { value = v; }
    int64_t getValue() const override { return value; }
    int64_t value = 99;
};

TEST_F(WidgetTree, DoubleValuesTruncateTowardZeroIntoTheIntegerSetter) {
    struct Case {
        double in;
        int64_t out;
    };
    // 2.9 and -2.9 give 2 and -2, where rounding down would give -3 for the second. A magnitude of
    // 1e30 lies beyond the 64-bit range and has to end at its limits, as a plain cast of such a
    // value is undefined in C++.
    const Case cases[] = {{2.9, 2}, {-2.9, -2}, {0.0, 0}, {1e30, INT64_MAX}, {-1e30, INT64_MIN}};
    IntegerWidget widget;
    for (const Case& c : cases) {
        widget.setValueDouble(c.in);
        EXPECT_EQ(widget.value, c.out) << c.in;
    }
    widget.setValue(7);
    EXPECT_DOUBLE_EQ(widget.getValueDouble(), 7.0);
}

} // namespace
} // namespace qz::testing
