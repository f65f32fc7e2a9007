// Connection records, their pool, and how widgets join, leave and scope shared values.
#include "qz/core/WidgetConnection.h"

#include "qz/base/HandlePool.h"
#include "qz/base/ThreadState.h"
#include "qz/core/QZWidget.h"
#include "qz/core/UIContext.h"

#include <mutex>

namespace qz {

namespace {

struct RecordPool {
    std::mutex lock;
    GrowableHandlePool<ConnectionRecord> records;
};

RecordPool& recordPool() {
    static RecordPool instance; // created on first use; at exit it releases every live record
    return instance;
}

// The nearest ancestor that is a group root of the widget's group; else the top widget when it is in
// that group. The widget itself never scopes its own connection.
QZWidget* connectionScope(QZWidget* widget) {
    QZWidget* top = widget;
    for (QZWidget* a = widget->getParent(); a; a = a->getParent()) {
        if ((a->getFlags() & WidgetFlags::IsGroupRoot) && a->groupId == widget->groupId) return a;
        top = a;
    }
    return top != widget && top->groupId == widget->groupId ? top : nullptr;
}

void releaseRecordOf(QZWidget* widget) {
    connection_pool::release(widget->connectionHandle);
    widget->connectionHandle = kInvalidHandle;
}

// The widget's record, allocated when it has none; null when the pool is full.
ConnectionRecord* ensureRecord(QZWidget* widget) {
    if (ConnectionRecord* record = connection_pool::get(widget->connectionHandle)) return record;
    const uint16_t handle = connection_pool::allocate();
    if (handle == kInvalidHandle) return nullptr;
    widget->connectionHandle = handle;
    return connection_pool::get(handle);
}

} // namespace

namespace connection_pool {

uint16_t allocate() {
    RecordPool& p = recordPool();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.records.allocate();
}

void release(uint16_t handle) {
    if (handle == kInvalidHandle) return;
    RecordPool& p = recordPool();
    std::lock_guard<std::mutex> guard(p.lock);
    p.records.release(handle);
}

ConnectionRecord* get(uint16_t handle) {
    if (handle == kInvalidHandle) return nullptr;
    RecordPool& p = recordPool();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.records.get(handle);
}

uint32_t liveCount() {
    RecordPool& p = recordPool();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.records.count();
}

} // namespace connection_pool

void pushFromWidgetConnection(QZWidget* widget) {
    if (ConnectionRecord* record = connection_pool::get(widget->connectionHandle))
        WidgetValue::pushFromWidget(record->connection, widget);
}

void QZWidget::setConnection(QZID name, bool global) {
    if (name == 0) {
        ConnectionRecord* record = connection_pool::get(connectionHandle);
        if (!record) return;
        WidgetConnection::disconnect(record->connection);
        if (!(flags & WidgetFlags::IsGroupRoot)) releaseRecordOf(this);
        return;
    }
    ConnectionRecord* record = ensureRecord(this);
    if (!record) return; // pool full: the widget stays unconnected
    UIContext* context = currentUIContext();
    ConnectionTable* table = context ? &context->connectionTable : nullptr;
    if (!global) {
        if (QZWidget* scope = connectionScope(this)) {
            if (ConnectionRecord* scoping = connection_pool::get(scope->connectionHandle))
                table = &scoping->table;
        }
    }
    if (!table) return;
    WidgetValue* value = table->find(name);
    if (!value) {
        value = WidgetValue::getOrCreate(*table, name, getValueKind());
        if (!value) return;
        WidgetValue::pullFromWidget(value, this);
    }
    WidgetConnection::connect(record->connection, value, this);
}

WidgetConnectionInfo QZWidget::getConnection() const {
    const ConnectionRecord* record = connection_pool::get(connectionHandle);
    if (!record || !record->connection.value) return {};
    const WidgetValue* value = record->connection.value;
    const UIContext* context = currentUIContext();
    return {value->id, context && value->table == &context->connectionTable};
}

void QZWidget::setIsGroupRoot(bool on) {
    if (on == ((flags & WidgetFlags::IsGroupRoot) != 0)) return;
    if (on) {
        flags |= WidgetFlags::IsGroupRoot;
        ensureRecord(this); // its table scopes the group; without one the group uses the UI context's
        return;
    }
    flags &= ~WidgetFlags::IsGroupRoot;
    ConnectionRecord* record = connection_pool::get(connectionHandle);
    if (!record) return;
    record->table.clear();
    if (!record->connection.value) releaseRecordOf(this);
}

} // namespace qz
