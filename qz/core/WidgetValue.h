// Shared widget values: widgets connected under one identifier share a qz::WidgetValue, and a change in one
// of them is written into the others. Values live in a qz::ConnectionTable (one per UI context, one per
// group root); qz::WidgetConnection is one widget's membership in a value.
#pragma once

#include "jx/HashTable.h"
#include "jx/LinkList.h"
#include "qz/base/Value.h"

#include <cstdint>

namespace qz {

class ConnectionTable;
class QZWidget;
class WidgetValue;

// Links one widget to a shared value; both pointers are null while it is not connected.
struct WidgetConnection : jx::LinkOf<WidgetConnection> {
    WidgetValue* value = nullptr;
    QZWidget* widget = nullptr;

    // Leaves the previous value, joins `value` and writes it into the widget; answers the write's result.
    static bool connect(WidgetConnection& connection, WidgetValue* value, QZWidget* widget);
    static void disconnect(WidgetConnection& connection);
};

// Told about every change of any value of the table it observes (before the widgets are written).
class ConnectionObserver : public jx::LinkOf<ConnectionObserver> {
public:
    virtual ~ConnectionObserver() = default;
    virtual void onValueChanged(ConnectionTable& table, WidgetValue& value) = 0;
};

// Owns its values. Application thread only.
class ConnectionTable {
public:
    ConnectionTable() = default;
    ~ConnectionTable() { clear(); }
    ConnectionTable(const ConnectionTable&) = delete;
    ConnectionTable& operator=(const ConnectionTable&) = delete;

    WidgetValue* find(uint32_t id) const noexcept { return values.get(id); }
    // Empties the observer list and deletes every value; their widgets stay, unconnected.
    void clear();

    jx::HashTableAutoDeleteOf<WidgetValue> values;
    jx::LinkListOf<ConnectionObserver> observers;
};

class WidgetValue {
public:
    // Value types: 1 text, 2 double, 3 and 4 integer; 0 copies nothing.
    WidgetValue(uint32_t id, int32_t type, ConnectionTable* table);
    // Leaves every connection still linked without value or widget.
    ~WidgetValue();
    WidgetValue(const WidgetValue&) = delete;
    WidgetValue& operator=(const WidgetValue&) = delete;

    // The table's value for `id`, else a new one of `type` added to the table; null when adding fails.
    static WidgetValue* getOrCreate(ConnectionTable& table, uint32_t id, int32_t type);
    // Takes the widget's current value and passes it to the table's observers and the other widgets.
    // Nothing while the value is being written into widgets.
    static void pullFromWidget(WidgetValue* value, QZWidget* widget);
    // pullFromWidget for the connection's value; nothing without one.
    static void pushFromWidget(WidgetConnection& connection, QZWidget* widget);
    // Writes the value into one widget with the setter of the value's type (not the widget's kind).
    // True while busy (nothing written); false for a type no setter takes.
    static bool pushToWidget(WidgetValue* value, QZWidget* widget);
    // Observers first, then every connected widget but `excluded`; true when every write succeeded.
    static bool propagate(WidgetValue* value, QZWidget* excluded);

    uint32_t id;
    Value value;
    ConnectionTable* table;
    jx::LinkListOf<WidgetConnection> connections;
    uint8_t busy = 0; // set while the value is written into a widget, so its echo stops here
};

} // namespace qz
