// Shared widget values: creation, reading from and writing into widgets, and propagation.
#include "qz/core/WidgetValue.h"

#include "qz/core/QZWidget.h"

#include <algorithm>
#include <cstdint>

namespace qz {

namespace {

// Integer values are 32-bit; wider widget values saturate instead of wrapping.
int32_t saturateToInt32(int64_t v) {
    // For example, 3,000,000,000 becomes 2,147,483,647, where a plain cast would give a negative
    // number. The result is in range, so the cast loses nothing.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// The old value is left first because a connection is a single list link and cannot sit in two
// lists. `value` must not be null. The connection stays in place even when the write answers
// false, and a busy value is joined without being written.
bool WidgetConnection::connect(WidgetConnection& connection, WidgetValue* value, QZWidget* widget) {
    disconnect(connection);
    connection.value = value;
    connection.widget = widget;
    value->connections.addLast(&connection);
    return WidgetValue::pushToWidget(value, widget);
}

void WidgetConnection::disconnect(WidgetConnection& connection) {
    if (connection.value) connection.value->connections.remove(&connection);
    connection.value = nullptr;
    connection.widget = nullptr;
}

void ConnectionTable::clear() {
    observers.removeAll();
    values.removeAll(true);
}

WidgetValue::WidgetValue(uint32_t id, int32_t type, ConnectionTable* table)
    : id(id), value(type), table(table) {}

WidgetValue::~WidgetValue() {
    jx::LinkListOf<WidgetConnection>::Iterator it(connections);
    // The iterator steps past a connection before handing it out, so the loop can unlink that
    // connection without losing its place.
    while (WidgetConnection* connection = it.getAndStep()) {
        connections.remove(connection);
        connection->value = nullptr;
        connection->widget = nullptr;
    }
}

WidgetValue* WidgetValue::getOrCreate(ConnectionTable& table, uint32_t id, int32_t type) {
    // An existing value keeps the type it was created with; `type` counts only for a new one.
    if (WidgetValue* existing = table.find(id)) return existing;
    auto* created = new WidgetValue(id, type, &table);
    if (!table.values.add(id, created)) {
        // The table did not take the value, so it is still owned here and would leak without the
        // delete.
        delete created;
        return nullptr;
    }
    return created;
}

void WidgetValue::pullFromWidget(WidgetValue* value, QZWidget* widget) {
    // Stops the echo: when pushToWidget writes 7 into a widget and its setter reports a change,
    // that report returns here instead of starting another round.
    if (value->busy) return;
    switch (value->value.type()) {
    case Value::kString:
        value->value.setString(widget->getText());
        break;
    case Value::kDouble:
        value->value.setDouble(widget->getValueDouble());
        break;
    case Value::kBool:
        value->value.setBool(static_cast<uint32_t>(saturateToInt32(widget->getValue())));
        break;
    case Value::kInt:
        value->value.setInt(saturateToInt32(widget->getValue()));
        break;
    // A type without a reader leaves the stored value as it was, yet propagate still runs below.
    default:
        break;
    }
    propagate(value, widget);
}

void WidgetValue::pushFromWidget(WidgetConnection& connection, QZWidget* widget) {
    if (!connection.value || connection.value->busy) return;
    pullFromWidget(connection.value, widget);
}

bool WidgetValue::pushToWidget(WidgetValue* value, QZWidget* widget) {
    if (value->busy) return true;
    // Set before the setter runs, because the setter may report the change back at once. Each case
    // breaks to the common exit, so the flag is cleared again for handled and unhandled types
    // alike.
    value->busy = 1;
    bool written = true;
    switch (value->value.type()) {
    // A null value counts as written although the widget is left untouched.
    case Value::kNull:
        break;
    case Value::kString:
        widget->setText(value->value.toString());
        break;
    case Value::kDouble:
        widget->setValueDouble(value->value.getDouble());
        break;
    case Value::kBool:
    case Value::kInt:
        widget->setValue(value->value.getInt());
        break;
    default:
        written = false;
        break;
    }
    value->busy = 0;
    return written;
}

bool WidgetValue::propagate(WidgetValue* value, QZWidget* excluded) {
    if (ConnectionTable* table = value->table) {
        jx::LinkListOf<ConnectionObserver>::Iterator it(table->observers);
        while (ConnectionObserver* observer = it.getAndStep())
            observer->onValueChanged(*table, *value);
    }
    bool all = true;
    jx::LinkListOf<WidgetConnection>::Iterator it(value->connections);
    while (WidgetConnection* connection = it.getAndStep()) {
        // The excluded widget is the source of the change and already holds the value.
        if (connection->widget == excluded) continue;
        // The write stands before `&&` so that it still runs after an earlier failure; with the
        // operands swapped, one failed widget would keep the later ones from being updated.
        all = pushToWidget(value, connection->widget) && all;
    }
    return all;
}

} // namespace qz
