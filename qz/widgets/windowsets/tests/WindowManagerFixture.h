// A window manager over the dock fixture's root and dock container, with kinds of dock window registered
// by name, and a counter of a signal's emissions.
#pragma once

#include "qz/widgets/docking/tests/DockFixture.h"
#include "qz/widgets/windowsets/WindowManager.h"

#include "jx/Signal.h"

#include <memory>

namespace qz::testing {

class SignalCounter {
public:
    explicit SignalCounter(jx::Signal<>& signal) {
        slot.setCallback(this, &SignalCounter::hit);
        slot.connect(&signal);
    }
    void hit() { ++count; }
    int count = 0;

private:
    jx::Slot<> slot;
};

// A dock window whose notes are its UI state: saved as they stand, restored by a count of restores.
class NotesWindow : public QZDockWindow, public WindowUIStateHandler {
public:
    WindowUIStateHandler* getUIStateHandler() override { return this; }
    jx::ImmutableString saveUIState() override { return notes; }
    void restoreUIState(const jx::ImmutableString& text) override {
        notes = text;
        ++restores;
    }

    jx::ImmutableString notes;
    int restores = 0;
};

class WindowManagerFixture : public DockFixture {
protected:
    void SetUp() override {
        DockFixture::SetUp();
        manager = std::make_unique<WindowManager>();
        manager->rootWidget.set(root);
        manager->mainDockContainer.set(container);
    }
    void TearDown() override {
        manager.reset();
        DockFixture::TearDown();
    }

public:
    // A kind whose factory makes a dock window titled with the kind's text and counts what it made.
    WindowRegistry::Handle kind(const char* text, uint8_t flags = 0, int32_t maxInstances = 0) {
        int* made = &factoryCalls;
        return manager->registry.add(
            text,
            [made, text]() -> QZWindow* {
                ++*made;
                auto* w = new QZDockWindow;
                w->setText(text);
                return w;
            },
            flags, maxInstances);
    }
    // A kind of NotesWindow titled with the kind's text.
    WindowRegistry::Handle notesKind(const char* text) {
        return manager->registry.add(
            text,
            [text]() -> QZWindow* {
                auto* w = new NotesWindow;
                w->setText(text);
                return w;
            },
            0, 0);
    }
    QZDockWindow* show(WindowRegistry::Handle h) {
        return static_cast<QZDockWindow*>(manager->showWindow(h));
    }

    std::unique_ptr<WindowManager> manager;
    int factoryCalls = 0;
};

} // namespace qz::testing
