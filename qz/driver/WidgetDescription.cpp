// Description lines and tree dumps of widgets.
#include "qz/driver/WidgetDescription.h"

#include "qz/base/ByteBuffer.h"
#include "qz/base/ThreadState.h"
#include "qz/core/QZWidget.h"
#include "qz/driver/DriverText.h"

#include <cstdio>
#include <string_view>

namespace qz {

namespace {

// Appends a widget to a caller's buffer in three forms: one description line, one JSON object, or
// a tree dump with one line per widget. The description line and each tree line are first built in
// a local buffer, so the whole line can be cut to its byte limit before it reaches the output. The
// JSON goes straight to the output and has no limit. The tree and the JSON take their state bits
// from reportedState and name them through one shared table. No state is kept between calls.
constexpr size_t kLineLimit = 512;
constexpr size_t kTreeLineLimit = 768;
constexpr size_t kTreeTextBytes = 40;
// Classes added by code, then those of the "css-class" text: two groups of four, each ending at a 0.
constexpr int kClassGroups = 2;
// forEachClassHash in the header walks the same array with the literals 2 and 4, so both places
// must change together.
constexpr int kClassGroupSize = 4;
constexpr int32_t kMaxTreeDepth = 256; // deeper levels are not indented further

struct StateName {
    uint32_t bit;
    const char* name;
};

// Table order is output order in both the tree line and the JSON. A set bit that has no entry here
// gets no name, though the JSON still carries it in state_bits.
constexpr StateName kStateNames[] = {
    {StateBits::Disabled, "disabled"},
    {StateBits::FocusVisible, "visible-focus"},
    {StateBits::Focused, "focus"},
    {StateBits::ParentFocused, "parent-focused"},
    {StateBits::ChildFocused, "child-focused"},
    {StateBits::Pressed, "pressed"},
    {StateBits::ParentPressed, "parent-pressed"},
    {StateBits::ChildPressed, "child-pressed"},
    {StateBits::PressedRight, "pressed-right"},
    {StateBits::PressedOther, "pressed-other"},
    {StateBits::Selected, "selected"},
    {StateBits::ParentSelected, "parent-selected"},
    {StateBits::Active, "active"},
    {StateBits::ParentActive, "parent-active"},
    {StateBits::Hovered, "hovered"},
    {StateBits::ParentHovered, "parent-hovered"},
    {StateBits::ChildHovered, "child-hovered"},
    {StateBits::DropTarget, "drop-target"},
    {StateBits::KeyEdit, "key-editing"},
    {StateBits::Indeterminate, "indeterminate"},
    {StateBits::Link, "link"},
    {StateBits::Visited, "visited"},
};

void appendText(ByteBuffer& out, std::string_view text) {
    out.append(text.data(), int32_t(text.size()));
}

// Each call can add at most 159 bytes, since snprintf returns the length it wanted and not the
// length it wrote; the min keeps the append inside the array. Text of unbounded length therefore
// goes through appendText or the JSON helpers instead.
void appendFormat(ByteBuffer& out, const char* format, auto... values) {
    char text[160];
    const int n = std::snprintf(text, sizeof text, format, values...);
    if (n > 0) out.append(text, std::min(n, int(sizeof text) - 1));
}

// Ids live only as hashes: the text is never known.
const char* idText(const QZWidget* widget) {
    return widget->id != 0 ? "(unavailable)" : "";
}

// A 0 ends its own group and not the whole walk: with slots {A, 0, 0, 0} and {B, 0, 0, 0} the
// result is "#A.#B". `first` is shared by both groups, so the dot also appears between them.
void appendClasses(ByteBuffer& out, const QZWidget* widget) {
    bool first = true;
    for (int group = 0; group < kClassGroups; ++group) {
        const uint32_t* classes = widget->styleKey.classes + group * kClassGroupSize;
        for (int slot = 0; slot < kClassGroupSize && classes[slot] != 0; ++slot) {
            appendFormat(out, "%s#%08x", first ? "" : ".", unsigned(classes[slot]));
            first = false;
        }
    }
}

void appendStateNames(ByteBuffer& out, uint32_t state) {
    bool first = true;
    for (const StateName& entry : kStateNames) {
        if (!(state & entry.bit)) continue;
        // The label is written with the first name found, so a widget without a named state gets
        // no " state=" at all.
        if (first)
            appendText(out, " state=");
        else
            appendText(out, "|");
        appendText(out, entry.name);
        first = false;
    }
}

// Appends `line` cut to `limit` bytes on a UTF-8 boundary.
void appendCut(ByteBuffer& out, const ByteBuffer& line, size_t limit) {
    appendText(out, cutAtUtf8Boundary(line.view(), limit));
}

// Indentation counts towards the line limit: at depth 256 or more it takes 512 of the 768 bytes.
// The newline is added after the cut, so even a shortened line ends properly.
void appendTreeLine(ByteBuffer& out, QZWidget* widget, int32_t depth) {
    ByteBuffer line;
    for (int32_t i = 0; i < std::min(depth, kMaxTreeDepth); ++i)
        appendText(line, "  ");
    const jx::ImmutableString type = widget->getClassNameString();
    // This is the widget's own rectangle, without the offsets of its ancestors, unlike the window
    // coordinates of the description line.
    const jx::RectT<int32_t> r = widget->getRect();
    appendText(line, std::string_view(type.data(), type.size()));
    appendFormat(line, " id=%s id_hash=%u rect=%d,%d,%d,%d css=\"", idText(widget), unsigned(widget->id), r.x,
                 r.y, r.w, r.h);
    appendClasses(line, widget);
    appendText(line, "\"");
    appendStateNames(line, reportedState(widget));
    const jx::ImmutableString text = widget->getText();
    if (text.size() > 0) {
        const std::string_view whole(text.data(), text.size());
        // The text is cut before it is escaped, so the limit counts raw bytes and an escape
        // sequence is never split. A 41-byte text shows 40 bytes and "...", a 40-byte text shows
        // whole.
        const std::string_view shown = cutAtUtf8Boundary(whole, kTreeTextBytes);
        appendText(line, " text=\"");
        appendJsonEscaped(line, shown);
        appendText(line, shown.size() < whole.size() ? "...\"" : "\"");
    }
    appendCut(out, line, kTreeLineLimit);
    appendText(out, "\n");
}

} // namespace

uint32_t reportedState(QZWidget* widget) {
    // Without a current UI context only the bits inside StateBits::Mask of the stored state are
    // returned.
    return currentUIContext() ? QZWidget::getEffectiveState(widget, 0) : widget->state & StateBits::Mask;
}

void appendWidgetJson(ByteBuffer& out, QZWidget* widget) {
    if (!widget) {
        appendText(out, "null");
        return;
    }
    const uint32_t idHash = widget->id;
    const jx::ImmutableString text = widget->getText();
    const jx::RectT<int32_t> r = widgetViewportRect(widget);
    const bool visible = widget->getVisibility() == 0;
    // Read from the widget's stored bit, whereas state_bits below may hold the effective state.
    const bool enabled = !(widget->state & StateBits::Disabled);
    const int64_t value = widget->getValue();
    appendText(out, "{\"type\":");
    appendJsonString(out, widget->getClassName());
    appendFormat(out, ",\"id\":\"%s\",\"id_hash\":%u,\"value\":%d,\"text\":", idText(widget),
                 unsigned(idHash), int(value));
    appendJsonString(out, std::string_view(text.data(), text.size()));
    const uint32_t state = reportedState(widget);
    appendFormat(out,
                 ",\"rect\":{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d},\"visible\":%s,\"enabled\":%s,\"state_"
                 "bits\":%u,\"state\":[",
                 r.x, r.y, r.w, r.h, visible ? "true" : "false", enabled ? "true" : "false", unsigned(state));
    bool first = true;
    for (const StateName& entry : kStateNames) {
        if (!(state & entry.bit)) continue;
        appendFormat(out, "%s\"%s\"", first ? "" : ",", entry.name);
        first = false;
    }
    appendText(out, "],\"css_classes\":[");
    first = true;
    forEachClassHash(widget, [&](uint32_t hash) {
        appendFormat(out, "%s%u", first ? "" : ",", unsigned(hash));
        first = false;
    });
    appendText(out, "]}");
}

jx::RectT<int32_t> widgetViewportRect(QZWidget* widget) {
    QZWidget* root = widget->getRoot();
    // The root's own rectangle is already the answer; the offset added below is for the widgets
    // under it.
    if (root == widget) return widget->getRect();
    // The root's position is added to the rectangle within the root: a widget at 10,20 under a
    // root at 5,7 gives 15,27.
    jx::RectT<int32_t> r = widget->getRootRect();
    r.x += root->getRect().x;
    r.y += root->getRect().y;
    return r;
}

void appendWidgetLine(ByteBuffer& out, QZWidget* widget) {
    if (!widget) {
        appendText(out, "none");
        return;
    }
    ByteBuffer line;
    const jx::ImmutableString type = widget->getClassNameString();
    appendText(line, "type=");
    appendText(line, std::string_view(type.data(), type.size()));
    appendFormat(line, " id=%s id_hash=%u text=", idText(widget), unsigned(widget->id));
    const jx::ImmutableString text = widget->getText();
    appendJsonString(line, std::string_view(text.data(), text.size()));
    const jx::RectT<int32_t> r = widgetViewportRect(widget);
    appendFormat(line, " value=%lld rect=%d,%d,%d,%d visible=%d enabled=%d css_classes=\"",
                 static_cast<long long>(widget->getValue()), r.x, r.y, r.w, r.h,
                 widget->getVisibility() == 0 ? 1 : 0, (widget->state & StateBits::Disabled) ? 0 : 1);
    appendClasses(line, widget);
    appendText(line, "\"");
    appendCut(out, line, kLineLimit);
}

// Parents come before their children, and recursion goes as deep as the tree. The widget must not
// be null, unlike in the two functions above.
void appendWidgetTree(ByteBuffer& out, QZWidget* widget, int32_t depth) {
    appendTreeLine(out, widget, depth);
    for (QZWidget* child = widget->firstChild(); child; child = child->nextInList())
        appendWidgetTree(out, child, depth + 1);
}

} // namespace qz
