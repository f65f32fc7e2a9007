// Edit fields on the headless toolkit with the fixed-metric "StyleEditMono" font (10 px a character,
// 20 px a row), the clipboard held in a string, and a listener that notes each field's Edit ids and
// Changed events in the trace in the order they are dispatched.
#pragma once

#include "ControlsFixture.h"
#include "StyleEditFixture.h"

#include "jx/Hash.h"
#include "qz/core/WidgetListener.h"
#include "qz/text/FontRegistry.h"
#include "qz/widgets/QZEditField.h"

#include <memory>
#include <string>
#include <vector>

namespace qz::testing {

// Notes "name:selection_changed", "name:caret_changed" and "name:Changed" for events targeted at a field.
class EditEventNotes : public WidgetListener {
public:
    EditEventNotes(std::vector<std::string>* trace, std::string name) : trace(trace), name(std::move(name)) {}
    bool onWidgetEvent(QZWidget* widget, const WidgetEvent& event) override {
        if (event.target != widget) return false;
        if (event.type == EventType::Changed) trace->push_back(name + ":Changed");
        if (event.type == EventType::Edit) {
            if (event.id == jx::hashId("selection_changed"))
                trace->push_back(name + ":selection_changed");
            else if (event.id == jx::hashId("caret_changed"))
                trace->push_back(name + ":caret_changed");
        }
        return false;
    }
    std::vector<std::string>* trace;
    std::string name;
};

class EditFieldFixture : public ControlsFixture {
public:
    void SetUp() override {
        ControlsFixture::SetUp();
        panel->recorded.clear(); // the notes below record the fields' events
        toolkit->fonts.shutdown();
        toolkit->fonts.addRenderer(std::make_unique<StyleEditMonoRenderer>());
        toolkit->fonts.registerFontFile("StyleEditMono", "/fonts/style-edit-mono.ttf", 0);
        mono.family = toolkit->fonts.findFamily("StyleEditMono");
        mono.setSizePx(20.0f);
        toolkit->platform.getClipboardText = [this] { return jx::ImmutableString::fromView(clipboard); };
        toolkit->platform.setClipboardText = [this](const jx::ImmutableString& text) {
            clipboard = text.view();
        };
    }
    void TearDown() override {
        resetPanel();
        notes.clear();
        toolkit->platform.getClipboardText = nullptr;
        toolkit->platform.setClipboardText = nullptr;
        ControlsFixture::TearDown();
    }

    // A field in the panel (or `parent`) at `r` with the mono font, its events noted under `name`.
    template <typename T = QZEditField>
    T* field(const char* name, jx::RectT<int32_t> r, QZWidget* parent = nullptr) {
        T* f = place(new T, name, r, parent);
        f->setFont(mono);
        auto note = std::make_unique<EditEventNotes>(&trace, name);
        f->addListener(note.get());
        notes.push_back(std::move(note));
        settle();
        return f;
    }
    Step type(std::string_view text) {
        return [=, this] {
            for (char c : text)
                root->invokeChar(root, int32_t(uint8_t(c)), 0, 0);
        };
    }
    Step command(QZWidget* target, const char* id) {
        return [=] {
            WidgetEvent event(EventType::Shortcut);
            event.id = jx::hashId(id);
            dispatchEvent(target, event);
        };
    }
    // Dispatches a command id to a widget at once and answers whether it was consumed.
    static bool runCommand(QZWidget* target, const char* id) {
        WidgetEvent event(EventType::Shortcut);
        event.id = jx::hashId(id);
        return dispatchEvent(target, event);
    }
    static std::string textOf(const QZWidget* w) { return std::string(w->getText().view()); }
    static std::string selectionOf(QZEditFieldCustom* f) {
        StyleEdit& e = f->getEngine();
        if (!e.hasSelection()) return "-";
        return std::to_string(e.toOffset(e.getSelectionStart())) + "-" +
               std::to_string(e.toOffset(e.getSelectionStop()));
    }

    FontDescription mono;
    std::string clipboard;
    std::vector<std::unique_ptr<EditEventNotes>> notes;
};

} // namespace qz::testing
