// The event log: a ring of the last 1024 widget events and focus changes, and the EVENTS command that
// reads it by sequence number.
#include "qz/driver/GUIDriver.h"

#include "qz/core/QZWidget.h"
#include "qz/core/WidgetEvent.h"
#include "qz/driver/DriverText.h"

#include <algorithm>
#include <cstdio>

namespace qz {

namespace {

// Indexed by the event type number, so the order must follow the type values in WidgetEvent.h. A
// number past the end is reported as "Other".
constexpr const char* kEventTypeNames[] = {
    "Click",      "LongClick",   "MouseDown",    "MouseUp",       "MouseMove",   "TouchDown", "TouchUp",
    "TouchMove",  "TouchCancel", "Wheel",        "Changed",       "Edit",        "KeyDown",   "KeyUp",
    "KeyPressed", "KeyChar",     "HoverChanged", "Shortcut",      "ContextMenu", "Menu",      "DragEnter",
    "DragOver",   "DragLeave",   "DragDrop",     "AnimationStop", "Custom",
};
// Indexed by EventRecord::kind: onWidgetEvent records 0, onFocusChanged records 1 for a gain and 2
// for a loss.
constexpr const char* kKindNames[] = {"event", "focus_gained", "focus_lost"};

// The number atol reads from the named argument; 0 when it is absent.
int32_t numberArgument(std::string_view rest, std::string_view name) {
    // A value that is present but 0 cannot be told from an absent one.
    std::string_view value;
    return findNamedArgument(rest, name, value) ? parseNumber(value) : 0;
}

} // namespace

// Sequence numbers start at 1, and number s lives in slot (s - 1) % 1024: event 1 goes to slot 0,
// and event 1025 overwrites it. dispatchEvents relies on this same mapping.
void GUIDriver::recordEvent(uint8_t kind, uint32_t typeOrReason, const QZWidget* widget) {
    const uint32_t n = eventCount_;
    eventCount_ = n + 1;
    EventRecord& r = events_[n % kEventLogSize];
    r.sequence = n + 1;
    r.kind = kind;
    // Only the low 16 bits are kept, so a focus reason of -1 would be shown as 65535.
    r.typeOrReason = uint16_t(typeOrReason);
    if (!widget) {
        r.widgetIdHash = 0;
        r.widgetClass = nullptr;
        r.widgetIdText = nullptr;
        return;
    }
    // The record keeps the id and class name but no pointer to the widget, so it can be printed
    // after the widget is gone.
    r.widgetIdHash = widget->id;
    r.widgetClass = widget->getClassName();
    r.widgetIdText = widget->id != 0 ? "(unavailable)" : "";
}

// The bool reference is left untouched: logging an event does not change how it is handled.
void GUIDriver::onWidgetEvent(QZWidget* widget, const WidgetEvent& event, bool&) {
    if (enabled_) recordEvent(0, event.type, widget);
}

void GUIDriver::onFocusChanged(QZWidget* widget, bool focused, int32_t reason) {
    if (enabled_) recordEvent(focused ? 1 : 2, uint32_t(reason), widget);
}

void appendEventJson(ByteBuffer& out, const GUIDriver::EventRecord& record) {
    char head[96];
    const char* kind = record.kind < 3 ? kKindNames[record.kind] : "event";
    int n = std::snprintf(head, sizeof head, "{\"seq\":%u,\"kind\":\"%s\"", unsigned(record.sequence), kind);
    // snprintf returns the length it wanted to write, so the count is capped at what the buffer
    // holds.
    out.append(head, std::min(n, int(sizeof head) - 1));
    if (record.kind == 0) {
        const char* type =
            record.typeOrReason < std::size(kEventTypeNames) ? kEventTypeNames[record.typeOrReason] : "Other";
        out.appendCString(",\"type\":\"");
        out.appendCString(type);
        out.appendCString("\"");
    } else {
        n = std::snprintf(head, sizeof head, ",\"reason\":%u", unsigned(record.typeOrReason));
        out.append(head, n);
    }
    n = std::snprintf(head, sizeof head, ",\"widget_id_hash\":%u", unsigned(record.widgetIdHash));
    out.append(head, n);
    if (record.widgetClass) {
        out.appendCString(",\"widget_class\":");
        appendJsonString(out, record.widgetClass);
    }
    if (record.widgetIdText && *record.widgetIdText) {
        out.appendCString(",\"widget_id\":");
        appendJsonString(out, record.widgetIdText);
    }
    out.appendCString("}");
}

void GUIDriver::dispatchEvents(std::string_view rest) {
    const uint32_t since = uint32_t(numberArgument(rest, "since"));
    // One unsigned test below covers every case: 0 - 1 wraps to 4294967295 and a negative number
    // is already huge, so both exceed 1023.
    uint32_t max = uint32_t(numberArgument(rest, "max"));
    // Absent, 0, negative or above the ring: the whole ring.
    if (max - 1 > kEventLogSize - 1) max = kEventLogSize;
    const uint32_t count = eventCount_;
    // since names the last event the caller has seen, so reading starts one after it. With 1500
    // events recorded and since=0, the oldest one left is 1500 - 1023 = 477.
    uint32_t first = since + 1;
    // Only records still in the ring can be asked for.
    if (count + 1 > kEventLogSize) first = std::max(first, count - (kEventLogSize - 1));
    // With 50 events, first=11 and max=10 the range ends at 20; with first=45 it ends at 50, the
    // newest.
    const uint32_t last = count < first + max ? count : first + max - 1;

    ByteBuffer reply;
    char head[96];
    // next_seq is the newest number recorded, even when max ends the list earlier.
    const int n = std::snprintf(head, sizeof head, "OK {\"next_seq\":%u,\"first_seq\":%u,\"events\":[",
                                unsigned(count), unsigned(first));
    reply.append(head, std::min(n, int(sizeof head) - 1));
    bool written = false;
    // The test for 0 ends the loop if s wraps round after the largest 32-bit number.
    for (uint32_t s = first; s <= last && s != 0; ++s) {
        const EventRecord& record = events_[(s - 1) % kEventLogSize];
        // A slot serves many numbers in turn (slot 0 holds 1, 1025, 2049), so the stored number
        // decides whether it is the one asked for.
        if (record.sequence != s) continue;
        if (written) reply.append(",", 1);
        appendEventJson(reply, record);
        written = true;
    }
    reply.append("]}\n", 3);
    writeReplyBytes(reply.view(), requestId_);
}

} // namespace qz
