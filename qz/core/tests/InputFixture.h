// A started toolkit with a tree of recording widgets under the main viewport's root: each widget appends
// the events it receives (and the hooks focus, hover and capture call) to one shared trace.
#pragma once

#include "ToolkitFixture.h"
#include "qz/core/QZWidget.h"
#include "qz/core/WidgetEvent.h"

#include <set>
#include <string>
#include <vector>

namespace qz::testing {

// The type is used as an index, so the order of the names has to follow the values of EventType.
// Index 2 gives "MouseDown"; 19 is past the last name and gives "Other".
inline const char* eventName(uint32_t type) {
    static const char* const names[] = {"Click",     "LongClick", "MouseDown", "MouseUp",     "MouseMove",
                                        "TouchDown", "TouchUp",   "TouchMove", "TouchCancel", "Wheel",
                                        "Changed",   "Edit",      "KeyDown",   "KeyUp",       "KeyPressed",
                                        "KeyChar",   "Hover",     "Shortcut",  "ContextMenu"};
    return type < sizeof(names) / sizeof(names[0]) ? names[type] : "Other";
}

// Recording and consuming are separate: a type listed in consumed alone is answered with true but
// leaves no entry.
class RecordingWidget : public QZWidget {
    QZOBJECT(RecordingWidget, QZWidget)

public:
    RecordingWidget(std::string name, std::vector<std::string>* trace)
        : name(std::move(name)), trace(trace) {}
    bool onEvent(const WidgetEvent& event) override {
        // An event aimed at a descendant is not recorded here, so a press on the row does not
        // appear again under the list's name. Consumption below does not look at the target.
        if (event.target == this && recorded.count(event.type)) {
            std::string entry = name + ":" + eventName(event.type);
            if (withPosition || positioned.count(event.type))
                entry += "@" + std::to_string(event.x) + "," + std::to_string(event.y);
            if (withCount) entry += "#" + std::to_string(event.count);
            trace->push_back(entry);
            lastEvent = event;
        }
        return consumed.count(event.type) != 0;
    }
    void onFocusChanged(bool focused, int32_t) override {
        if (hooks) trace->push_back(name + (focused ? ":focus" : ":blur"));
    }
    void onCaptureChanged(bool captured) override {
        if (hooks) trace->push_back(name + (captured ? ":capture" : ":release"));
    }
    void onHoverChanged(bool hovered, int32_t) override {
        if (hooks) trace->push_back(name + (hovered ? ":enter" : ":leave"));
    }
    QZWidget* getFocusTarget(int32_t) override { return focusTarget ? focusTarget : this; }
    ScrollInfo getScrollInfo() const override { return scroll; }

    std::string name;
    // Borrowed from the fixture, so the vector has to outlive the widget.
    std::vector<std::string>* trace;
    // Moves, wheel and characters are left out to keep traces short; tests that need them insert
    // them.
    std::set<uint32_t> recorded{EventType::Click,       EventType::LongClick,  EventType::MouseDown,
                                EventType::MouseUp,     EventType::TouchDown,  EventType::TouchUp,
                                EventType::KeyDown,     EventType::KeyUp,      EventType::KeyPressed,
                                EventType::ContextMenu, EventType::TouchCancel};
    std::set<uint32_t> consumed;
    std::set<uint32_t> positioned;
    bool hooks = false;
    bool withPosition = false;
    bool withCount = false;
    QZWidget* focusTarget = nullptr;
    ScrollInfo scroll{};
    // Updated together with the trace, so it holds the last recorded event, not the last one
    // received.
    WidgetEvent lastEvent;
};

class InputFixture : public ToolkitFixture {
protected:
    // The base set-up has to run first, as the root belongs to the toolkit it starts.
    void SetUp() override {
        ToolkitFixture::SetUp();
        root = mainRoot();
        root->rect = {0, 0, 400, 300};
    }
    // The rectangle is relative to the parent, and the name becomes the prefix of the widget's
    // trace entries. Pass false for focusable to keep a container out of focus navigation.
    RecordingWidget* add(QZWidget* parent, const char* name, jx::RectT<int32_t> rect, bool focusable = true) {
        auto* w = new RecordingWidget(name, &trace);
        w->rect = rect;
        if (focusable) w->changeFlags(WidgetFlags::Focusable, 0);
        parent->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        return w;
    }
    // Puts single spaces between entries and none at the ends, so an empty trace gives an empty
    // string.
    std::string joined() const {
        std::string out;
        for (const std::string& s : trace)
            out += (out.empty() ? "" : " ") + s;
        return out;
    }

    QZWidget* root = nullptr;
    std::vector<std::string> trace;
};

} // namespace qz::testing
