// A started toolkit on the headless backend with a panel under the main root that records the events its
// controls report (their own and the ones bubbling up from their parts), and the steps of scripted input
// on the backend's clock.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/tests/InputFixture.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qz::testing {

// Records "name:Type" for each event reaching it whose target has a name; events carry "+" while their
// gesture goes on (a drag's Changed, a repeated Click).
class EventPanel : public QZWidget {
public:
    explicit EventPanel(std::vector<std::string>* trace) : trace(trace) {}
    bool onEvent(const WidgetEvent& event) override {
        if (!recorded.count(event.type)) return false;
        auto it = names.find(event.target);
        if (it == names.end()) return false;
        std::string entry = it->second + ":" + eventName(event.type);
        if (event.inProgress) entry += "+";
        trace->push_back(entry);
        return false;
    }
    std::vector<std::string>* trace;
    std::map<const QZWidget*, std::string> names;
    std::set<uint32_t> recorded{EventType::Click, EventType::Changed};
};

class ControlsFixture : public InputFixture {
public:
    using Step = std::function<void()>;

    void SetUp() override {
        InputFixture::SetUp();
        // The controls' copies and pastes stay in the fixture: under wine the system clipboard is the
        // display's, shared with every test process running beside this one.
        toolkit->platform.getClipboardText = [this] { return clipboard; };
        toolkit->platform.setClipboardText = [this](const jx::ImmutableString& text) { clipboard = text; };
        panel = new EventPanel(&trace);
        panel->rect = {0, 0, 400, 300};
        root->insertChildRelative(panel, ChildRelation::Before, nullptr, 0);
    }
    void TearDown() override {
        delete panel;
        panel = nullptr;
        InputFixture::TearDown();
    }
    // Inserts a control into `parent` (the panel when null) at `r` and names it for the trace.
    template <typename T>
    T* place(T* control, const char* name, jx::RectT<int32_t> r, QZWidget* parent = nullptr) {
        (parent ? parent : panel)->insertChildRelative(control, ChildRelation::Before, nullptr, 0);
        control->setRect(r);
        panel->names[control] = name;
        return control;
    }
    void name(const QZWidget* w, const char* n) { panel->names[w] = n; }
    void log(std::string entry) { trace.push_back(std::move(entry)); }
    void run(const std::vector<Step>& steps) {
        for (const Step& step : steps)
            step();
    }
    std::string take() {
        std::string out = joined();
        trace.clear();
        return out;
    }
    // Settles the frame, runs the steps and answers their trace.
    std::string runScript(const std::vector<Step>& steps) {
        settle();
        trace.clear();
        run(steps);
        return take();
    }
    // Empties the panel and the input state between scripts, then lets time pass.
    void resetPanel() {
        QZWidget::setFocus(nullptr, FocusReason::None, false);
        panel->deleteAllChildren();
        panel->names.clear();
        panel->changeFlags(0, WidgetFlags::IsGroupRoot);
        ui->keyClickState = KeyClickState::Released;
        backend.now += 10.0;
        settle();
    }

    Step down(int32_t x, int32_t y, uint32_t modifiers = 0) {
        return [=, this] { root->dispatchPointerAt({x, y}, 1, 1, modifiers, false); };
    }
    Step move(int32_t x, int32_t y, uint32_t modifiers = 0) {
        return [=, this] { root->invokePointerMove({x, y}, modifiers, false); };
    }
    Step up(int32_t x, int32_t y) {
        return [=, this] { root->invokePointerUp({x, y}, 1, 0, false); };
    }
    Step click(int32_t x, int32_t y) {
        return [=, this] {
            backend.now += 2.0; // no double clicks between steps; animations start at this frame's time
            toolkit->frameTick();
            root->dispatchPointerAt({x, y}, 1, 1, 0, false);
            root->invokePointerUp({x, y}, 1, 0, false);
        };
    }
    Step key(uint32_t code, bool isDown, uint32_t modifiers = 0) {
        return [=, this] { root->invokeKey(root, int32_t(code), 0, modifiers, isDown, 0, 0, 0); };
    }
    Step press(uint32_t code) {
        return [=, this] {
            root->invokeKey(root, int32_t(code), 0, 0, true, 0, 0, 0);
            root->invokeKey(root, int32_t(code), 0, 0, false, 0, 0, 0);
        };
    }
    Step focus(QZWidget* w) {
        return [=] { QZWidget::setFocus(w, FocusReason::None, false); };
    }
    // Moves the clock and runs a frame (delayed messages and animations).
    Step wait(double seconds) {
        return [=, this] {
            backend.now += seconds;
            toolkit->frameTick();
        };
    }
    Step note(const char* text) {
        return [=, this] { trace.push_back(text); };
    }
    Step value(const QZWidget* w) {
        return [=, this] { trace.push_back(panel->names[w] + "=" + std::to_string(w->getValue())); };
    }

    EventPanel* panel = nullptr;
    jx::ImmutableString clipboard; // what the controls copied (shutdown drops the hooks before it goes)
};

} // namespace qz::testing
