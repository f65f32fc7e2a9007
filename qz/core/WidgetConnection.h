// The widget side of shared values: each widget that is connected or is a group root has a connection
// record in a process-wide pool, addressed by the widget's 16-bit connection handle (0xFFFF none). A group
// root's record also holds the table that scopes the values of its group.
#pragma once

#include "qz/core/WidgetValue.h"

#include <cstdint>

namespace qz {

class QZWidget;

// What a widget is connected to: the value's identifier (0 none) and whether the value is the UI
// context's rather than a group root's.
struct WidgetConnectionInfo {
    uint32_t name = 0;
    bool global = false;
    friend bool operator==(const WidgetConnectionInfo&, const WidgetConnectionInfo&) = default;
};

// Releasing a record empties its table (deleting its values) and leaves its value.
struct ConnectionRecord {
    ConnectionRecord() = default;
    ~ConnectionRecord() {
        table.clear();
        WidgetConnection::disconnect(connection);
    }
    ConnectionRecord(const ConnectionRecord&) = delete;
    ConnectionRecord& operator=(const ConnectionRecord&) = delete;

    WidgetConnection connection;
    ConnectionTable table; // used only while the widget is a group root
};

namespace connection_pool {
// A handle with a fresh record; 0xFFFF when the pool is full.
uint16_t allocate();
// Releases a live record; nothing for 0xFFFF or a handle that is not live.
void release(uint16_t handle);
// The record of a live handle, else null. Records never move while their handle is live.
ConnectionRecord* get(uint16_t handle);
// Records in use, process-wide.
uint32_t liveCount();
} // namespace connection_pool

// For a Changed event of a widget with a connection record: the record's value takes the widget's value
// and hands it to every other connected widget. Nothing for a widget without a record.
void pushFromWidgetConnection(QZWidget* widget);

} // namespace qz
