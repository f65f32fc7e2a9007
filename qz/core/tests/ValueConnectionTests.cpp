// Shared widget values: propagation between connected widgets, the setter chosen by the value's type,
// the busy flag that stops echoes, scoping by group roots, leaving, observers, and the place of the
// connection step in event dispatch.
#include "ToolkitFixture.h"
#include "jx/Hash.h"
#include "qz/core/QZWidget.h"
#include "qz/core/WidgetConnection.h"
#include "qz/core/WidgetEvent.h"

#include <cstdio>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using Log = std::vector<std::string>;

// A value widget of a given kind that logs its setters and, like real value widgets, reports every
// change it takes with a Changed event.
class ValueWidget : public QZWidget {
public:
    ValueWidget(const char* name, int32_t kind, Log* log) : name(name), kind(kind), log(log) {}
    // The kind of the first widget to connect under a name fixes the type of the shared value: 1
    // gives text, 2 a double, 3 and 4 an integer, and 0 leaves nothing to write.
    int32_t getValueKind() const override { return kind; }
    void setValue(int64_t v) override {
        // Logged before storing, because storing dispatches an event at once. The write thus
        // stands in the log ahead of the reports it causes.
        log->push_back(name + ".setValue " + std::to_string(v));
        store(v, static_cast<double>(v), std::to_string(v));
    }
    int64_t getValue() const override { return integer; }
    void setValueDouble(double v) override {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        log->push_back(name + ".setValueDouble " + text);
        // The integer is cut toward zero, so 2.5 is kept as integer 2, number 2.5 and text "2.5".
        store(static_cast<int64_t>(v), v, text);
    }
    double getValueDouble() const override { return number; }
    void setText(const jx::ImmutableString& t) override {
        log->push_back(name + ".setText " + std::string(t.view()));
        // Parsing stops at the first character that does not fit, so "2.5" gives integer 2 and
        // number 2.5. All three forms are filled, and a widget of any kind then has a value to
        // hand over.
        store(std::atoll(std::string(t.view()).c_str()), std::atof(std::string(t.view()).c_str()),
              std::string(t.view()));
    }
    jx::ImmutableString getText() const override { return jx::ImmutableString::fromView(text); }
    bool onEvent(const WidgetEvent& event) override {
        // Returning false leaves the event unconsumed, so logging here does not change how
        // dispatch goes on.
        if (event.type == EventType::Changed) log->push_back(name + ".onEvent");
        return false;
    }
    // What a user's edit does: the widget takes the value and reports it.
    void edit(int64_t v) { store(v, static_cast<double>(v), std::to_string(v)); }

    std::string name;
    int32_t kind;
    Log* log;
    int64_t integer = 0;
    double number = 0.0;
    std::string text;

private:
    // All three fields must be set before the dispatch, since the connection step reads the
    // widget's new value during it. Nothing compares old and new: storing an equal value reports
    // too, so only the busy flag keeps two connected widgets from answering each other forever.
    void store(int64_t i, double d, std::string t) {
        integer = i;
        number = d;
        text = std::move(t);
        WidgetEvent changed(EventType::Changed);
        dispatchEvent(this, changed);
    }
};

// The log without the widgets' reports: only what was written into them.
Log writes(const Log& log) {
    // Only lines containing ".onEvent" are dropped; the order of the rest is kept.
    Log kept;
    for (const std::string& line : log)
        if (line.find(".onEvent") == std::string::npos) kept.push_back(line);
    return kept;
}

const QZID kGain = jx::hashId("gain");
const QZID kGroup = jx::hashId("band");

// The widgets hang under a root of the test's own, and all of them write to one log, so a test can
// check the order of writes across widgets.
class ValueConnections : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        root = new QZWidget;
    }
    void TearDown() override {
        // The widgets must go while the context still exists, because their connections sit in its
        // table.
        delete root;
        ToolkitFixture::TearDown();
    }
    ValueWidget* add(QZWidget* parent, const char* name, int32_t kind, QZID group = 0) {
        auto* w = new ValueWidget(name, kind, &log);
        // The group has to be set before connecting: a widget uses a group root's table only if
        // their group ids match, and otherwise the context's table.
        w->groupId = group;
        parent->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        return w;
    }
    QZWidget* addGroupRoot(QZID group) {
        auto* g = new QZWidget;
        g->groupId = group;
        root->insertChildRelative(g, ChildRelation::Before, nullptr, 0);
        // This alone gives the widget a connection record, which holds the group's table, even if
        // the widget itself is never connected.
        g->setIsGroupRoot(true);
        return g;
    }
    // Null when the widget has no record. The pointer leads into the record, so it must not be
    // used after the record is released.
    static ConnectionTable* tableOf(QZWidget* groupRoot) {
        ConnectionRecord* record = connection_pool::get(groupRoot->connectionHandle);
        return record ? &record->table : nullptr;
    }
    Log log;
    QZWidget* root = nullptr;
};

TEST_F(ValueConnections, SliderAndNumberFieldFollowEachOtherWithoutEcho) {
    ValueWidget* slider = add(root, "slider", 4);
    ValueWidget* field = add(root, "field", 2);
    // Not connected yet, so this only gives the slider a value for the new connection to pick up.
    slider->edit(30);
    slider->setConnection(kGain, false);
    // The new value is filled from the slider and written back into it.
    EXPECT_EQ(writes(log), (Log{"slider.setValue 30"}));
    ASSERT_NE(ui->connectionTable.find(kGain), nullptr);
    EXPECT_EQ(ui->connectionTable.find(kGain)->value.getInt(), 30);

    log.clear();
    field->setConnection(kGain, false);
    EXPECT_EQ(writes(log), (Log{"field.setValue 30"}))
        << "the joining widget takes the value; the first is not written";
    // The second field is true although false was asked for: with no group root above, the widget
    // lands in the context's table.
    EXPECT_EQ(field->getConnection(), (WidgetConnectionInfo{kGain, true}));

    // Each widget reports the change it was given; the busy value stops that echo.
    log.clear();
    // The slider's report runs the connection step, which writes 55 into the field. The field
    // reports in turn, but the value is busy and nothing goes back to the slider. Only then does
    // the slider's own handler run, so its line comes last.
    slider->edit(55);
    EXPECT_EQ(log, (Log{"field.setValue 55", "field.onEvent", "slider.onEvent"}));
    log.clear();
    field->edit(12);
    EXPECT_EQ(log, (Log{"slider.setValue 12", "slider.onEvent", "field.onEvent"}));
    EXPECT_EQ(slider->integer, 12);
}

// The setter follows the type of the shared value, not the kind of the widget being written. A
// text widget of kind 1 connected first makes the second widget receive setText, even if that one
// is of kind 4.
TEST_F(ValueConnections, TheValueTypeChoosesTheSetter) {
    struct Case {
        int32_t firstKind;
        int32_t secondKind;
        const char* firstText; // the first widget's value, through the setter of its own kind
        Log written;           // what connecting the second widget writes into it
    };
    const Case cases[] = {
        {1, 4, "42", {"second.setText 42"}},          {1, 2, "2.5", {"second.setText 2.5"}},
        {4, 1, "42", {"second.setValue 42"}},         {3, 1, "1", {"second.setValue 1"}},
        {2, 4, "2.5", {"second.setValueDouble 2.5"}}, {0, 4, "9", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.firstKind << " -> " << c.secondKind);
        root->deleteAllChildren();
        // Deleting the widgets does not remove the named value, which would keep the type of the
        // previous case. The table is emptied so that each case's first widget sets the type
        // again.
        ui->connectionTable.clear();
        ValueWidget* first = add(root, "first", c.firstKind);
        ValueWidget* second = add(root, "second", c.secondKind);
        // Fills integer, number and text together, so one call serves first widgets of every kind
        // in the table.
        first->setText(c.firstText);
        first->setConnection(kGain, false);
        log.clear();
        second->setConnection(kGain, false);
        EXPECT_EQ(writes(log), c.written);
    }
}

TEST_F(ValueConnections, AValueOfAnotherTypeIsNotWritten) {
    ValueWidget* widget = add(root, "w", 4);
    WidgetValue* value = WidgetValue::getOrCreate(ui->connectionTable, kGain, Value::kColor);
    ASSERT_NE(value, nullptr);
    // The type asked for counts only on creation. The existing colour value comes back for an
    // integer request.
    EXPECT_EQ(WidgetValue::getOrCreate(ui->connectionTable, kGain, Value::kInt), value)
        << "one value per name";
    EXPECT_FALSE(WidgetValue::pushToWidget(value, widget));
    EXPECT_TRUE(log.empty());
    // The busy check comes before the type check: the same colour value that was just refused now
    // reports success, still without a write.
    value->busy = 1;
    EXPECT_TRUE(WidgetValue::pushToWidget(value, widget)) << "a busy value writes nothing and succeeds";
    EXPECT_TRUE(log.empty());
    value->busy = 0;
}

// Both group roots carry the same group id, yet each has a table of its own, so one name stands
// for three separate values here: one per root and one in the context.
TEST_F(ValueConnections, GroupRootsScopeTheirValuesAndGlobalSharesTheContexts) {
    QZWidget* groupA = addGroupRoot(kGroup);
    QZWidget* groupB = addGroupRoot(kGroup);
    ValueWidget* inA = add(groupA, "inA", 4, kGroup);
    ValueWidget* inB = add(groupB, "inB", 4, kGroup);
    ValueWidget* globalA = add(groupA, "globalA", 4, kGroup);
    ValueWidget* globalB = add(groupB, "globalB", 4, kGroup);
    ValueWidget* otherGroup = add(groupA, "otherGroup", 4, jx::hashId("other"));
    inA->setConnection(kGain, false);
    inB->setConnection(kGain, false);
    globalA->setConnection(kGain, true);
    globalB->setConnection(kGain, true);
    // Sits below the first group root but belongs to another group, so it passes that root by and
    // joins the context's value, although it did not ask for the global one.
    otherGroup->setConnection(kGain, false);

    ASSERT_NE(tableOf(groupA), nullptr);
    ASSERT_NE(tableOf(groupB), nullptr);
    WidgetValue* valueA = tableOf(groupA)->find(kGain);
    WidgetValue* valueB = tableOf(groupB)->find(kGain);
    WidgetValue* global = ui->connectionTable.find(kGain);
    ASSERT_TRUE(valueA && valueB && global);
    EXPECT_NE(valueA, valueB);
    EXPECT_EQ(valueA->connections.count(), 1);
    EXPECT_EQ(global->connections.count(), 3) << "both global widgets and the one outside the group";
    EXPECT_EQ(inA->getConnection(), (WidgetConnectionInfo{kGain, false}));
    EXPECT_EQ(globalB->getConnection(), (WidgetConnectionInfo{kGain, true}));

    log.clear();
    inA->edit(7);
    EXPECT_EQ(inB->integer, 0) << "another group root's value";
    EXPECT_EQ(globalA->integer, 0);
    // Reaches both other widgets on the context's value, while the member of the same group root
    // keeps its 7: the name is shared, the value is not.
    globalA->edit(9);
    EXPECT_EQ(globalB->integer, 9);
    EXPECT_EQ(otherGroup->integer, 9);
    EXPECT_EQ(inA->integer, 7);
}

TEST_F(ValueConnections, TheTopWidgetScopesOnlyWithARecord) {
    // A matching group id is not enough by itself. Until the widget is made a group root it has no
    // table to offer, and the child falls through to the context's.
    root->groupId = kGroup;
    ValueWidget* a = add(root, "a", 4, kGroup);
    a->setConnection(kGain, false);
    EXPECT_EQ(a->getConnection(), (WidgetConnectionInfo{kGain, true})) << "a top widget without record";
    root->setIsGroupRoot(true);
    ValueWidget* b = add(root, "b", 4, kGroup);
    b->setConnection(kGain, false);
    EXPECT_EQ(b->getConnection(), (WidgetConnectionInfo{kGain, false}));
    ASSERT_NE(tableOf(root), nullptr);
    EXPECT_NE(tableOf(root)->find(kGain), nullptr);
}

TEST_F(ValueConnections, LeavingKeepsAGroupRootsRecordAndReleasesOthers) {
    const uint32_t before = connection_pool::liveCount();
    QZWidget* group = addGroupRoot(kGroup);
    ValueWidget* member = add(group, "member", 4, kGroup);
    ValueWidget* loose = add(root, "loose", 4);
    member->setConnection(kGain, false);
    loose->setConnection(kGain, false);
    group->setConnection(jx::hashId("own"), false);
    // Three records, not four: the group root's own connection uses the record it already had for
    // its table.
    EXPECT_EQ(connection_pool::liveCount(), before + 3);

    // An id of 0 means leaving. The group root's record must survive this, since the table its
    // members are connected to lives in it.
    group->setConnection(0, false);
    EXPECT_EQ(group->getConnection(), WidgetConnectionInfo{});
    ASSERT_NE(connection_pool::get(group->connectionHandle), nullptr) << "a group root keeps its record";
    EXPECT_EQ(member->getConnection(), (WidgetConnectionInfo{kGain, false})) << "its table stays";

    // This widget is no group root, so nothing else needs its record. It goes back to the pool and
    // the handle becomes invalid, while the value it left stays in the context's table with no
    // connections.
    loose->setConnection(0, false);
    EXPECT_EQ(loose->connectionHandle, kInvalidHandle);
    EXPECT_EQ(loose->getConnection(), WidgetConnectionInfo{});
    EXPECT_EQ(ui->connectionTable.find(kGain)->connections.count(), 0);
    EXPECT_EQ(connection_pool::liveCount(), before + 2);

    // Deletion does what leaving does: the record is freed and the value in the group's table
    // loses its connection. Only the group root's record is then left, and it goes with the root.
    delete member;
    EXPECT_EQ(connection_pool::liveCount(), before + 1);
    EXPECT_EQ(tableOf(group)->find(kGain)->connections.count(), 0);
    delete group;
    EXPECT_EQ(connection_pool::liveCount(), before);
}

TEST_F(ValueConnections, ClearingGroupRootEmptiesItsTableButKeepsItsOwnConnection) {
    QZWidget* group = addGroupRoot(kGroup);
    ValueWidget* member = add(group, "member", 4, kGroup);
    member->setConnection(kGain, false);
    group->setConnection(jx::hashId("own"), true);
    // The values in the group's table are destroyed and their members detached, but the record has
    // a second use, the widget's own connection in the context's table, and so it stays.
    group->setIsGroupRoot(false);
    EXPECT_FALSE(group->getFlags() & WidgetFlags::IsGroupRoot);
    ASSERT_NE(connection_pool::get(group->connectionHandle), nullptr);
    EXPECT_EQ(group->getConnection(), (WidgetConnectionInfo{jx::hashId("own"), true}));
    EXPECT_EQ(tableOf(group)->values.count(), 0u);
    EXPECT_EQ(member->getConnection(), WidgetConnectionInfo{}) << "its value went with the table";

    // Without a connection of its own the record goes.
    QZWidget* bare = addGroupRoot(kGroup);
    // Being a group root is the only reason for this record, so dropping that role must release
    // it.
    ASSERT_NE(bare->connectionHandle, kInvalidHandle);
    bare->setIsGroupRoot(false);
    EXPECT_EQ(bare->connectionHandle, kInvalidHandle);
}

TEST_F(ValueConnections, DestroyingValuesLeavesTheWidgetsUnconnected) {
    ValueWidget* a = add(root, "a", 4);
    ValueWidget* b = add(root, "b", 4);
    a->setConnection(kGain, false);
    b->setConnection(kGain, false);
    // Destroys the value while two widgets are still connected to it. Each must be detached, or
    // the edit below would reach for a value that is gone.
    ui->connectionTable.clear();
    EXPECT_EQ(a->getConnection(), WidgetConnectionInfo{});
    log.clear();
    a->edit(3);
    EXPECT_EQ(log, (Log{"a.onEvent"}));
    EXPECT_EQ(b->integer, 0);
}

// Writes to the same log as the widgets, which makes the order of observer calls and widget writes
// visible. Reading the value as an integer fits only widgets whose kind gives an integer value.
class RecordingObserver : public ConnectionObserver {
public:
    explicit RecordingObserver(Log* log) : log(log) {}
    void onValueChanged(ConnectionTable& table, WidgetValue& value) override {
        log->push_back("observer " + std::to_string(value.value.getInt()));
        lastTable = &table;
    }
    Log* log;
    ConnectionTable* lastTable = nullptr;
};

TEST_F(ValueConnections, ObserversHearOfAChangeBeforeTheWidgetsAreWritten) {
    ValueWidget* a = add(root, "a", 4);
    ValueWidget* b = add(root, "b", 4);
    a->setConnection(kGain, false);
    b->setConnection(kGain, false);
    RecordingObserver observer(&log);
    ui->connectionTable.observers.addLast(&observer);
    log.clear();
    a->edit(5);
    // The shared value already holds 5 when the observer is called. The observer appears once
    // although the second widget reports a change as well, because the busy value ignores that
    // report.
    EXPECT_EQ(log, (Log{"observer 5", "b.setValue 5", "b.onEvent", "a.onEvent"}));
    EXPECT_EQ(observer.lastTable, &ui->connectionTable);
    // The observer lives on the stack and the table keeps a pointer to it, so it has to leave
    // before the test returns.
    ui->connectionTable.observers.remove(&observer);
}

class HookRecorder {
public:
    explicit HookRecorder(Log* log) : log(log) { slot.setCallback(this, &HookRecorder::onEvent); }
    void onEvent(QZWidget* widget, const WidgetEvent& event, bool&) {
        // The signal belongs to the context and carries events of other widgets too. The cast
        // holds only because the tests that connect this hook raise Changed events from value
        // widgets alone.
        if (event.type == EventType::Changed)
            log->push_back("hook " + static_cast<ValueWidget*>(widget)->name);
    }
    Log* log;
    jx::Slot<QZWidget*, const WidgetEvent&, bool&> slot;
};

class ListenerRecorder : public WidgetListener {
public:
    explicit ListenerRecorder(Log* log) : log(log) {}
    bool onWidgetEvent(QZWidget*, const WidgetEvent&) override {
        // Logs every event it is given, whatever the type, and returns false so that the later
        // steps of the dispatch still run.
        log->push_back("listener");
        return false;
    }
    Log* log;
};

TEST_F(ValueConnections, DispatchRunsTheConnectionAfterTheHookAndBeforeHandlers) {
    ValueWidget* source = add(root, "source", 4);
    ValueWidget* peer = add(root, "peer", 4);
    source->setConnection(kGain, false);
    peer->setConnection(kGain, false);
    peer->changeFlags(WidgetFlags::EventsSuspended, 0); // the peer's own report reaches the hook only
    HookRecorder hook(&log);
    hook.slot.connect(&ui->signals.widgetEvent);
    ListenerRecorder listener(&log);
    source->addListener(&listener);
    source->eventHandlers.push_back({[this](QZWidget*, const WidgetEvent&) {
                                         log.push_back("handler");
                                         return false;
                                     },
                                     nullptr});
    // Set directly, bypassing the store step, so no event is sent yet and the dispatch below is
    // the only one the log records for this widget.
    source->integer = 8;
    log.clear();
    WidgetEvent changed(EventType::Changed);
    EXPECT_FALSE(dispatchEvent(source, changed));
    // The peer's write and its hook line fall between the source's hook and handler, because the
    // connection step finishes writing to the peer before the source's dispatch goes on.
    EXPECT_EQ(log,
              (Log{"listener", "hook source", "peer.setValue 8", "hook peer", "handler", "source.onEvent"}));
    // The source outlives this test body, while the listener and the hook are on the stack, so
    // both are detached here.
    source->removeListener(&listener);
    hook.slot.disconnect();
}

} // namespace
} // namespace qz::testing
