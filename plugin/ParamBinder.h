// qza::ParamBinder: keeps editor widgets and plug-in parameters in step. A gesture on a bound widget
// becomes begin/perform/end edits on the core; once per UI frame, values changed elsewhere (host
// automation, state loads) are written back into the widgets and reported to the editor.
#pragma once

#include "qz/core/WidgetListener.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qz {
class QZWidget;
class WidgetEvent;
} // namespace qz

namespace qza {

class Editor;
class PluginCore;

// Application thread only.
class ParamBinder {
public:
    // One bound widget; listens to its events.
    class Slot final : public qz::WidgetListener {
    public:
        Slot(ParamBinder* binder, qz::QZWidget* widget, uint32_t paramIndex, float value)
            : binder(binder), widget(widget), paramIndex(paramIndex), lastValue(value) {}

        void onWidgetDelete(qz::QZWidget* w) override;
        // Never consumes the event.
        bool onWidgetEvent(qz::QZWidget* w, const qz::WidgetEvent& event) override;

        ParamBinder* binder;
        qz::QZWidget* widget; // null once the widget is deleted
        uint32_t paramIndex;
        float lastValue; // the plain value last shown in the widget
        uint8_t gestureOpen = 0;
    };

    ParamBinder() = default;
    ~ParamBinder();
    ParamBinder(const ParamBinder&) = delete;
    ParamBinder& operator=(const ParamBinder&) = delete;

    // Remembers the core and takes its current plain values as the ones already reported; slots of an
    // earlier build are unbound first.
    void init(PluginCore* core);
    // Binds a widget to the parameter at a table index: a knob takes the parameter's range, display
    // curve, value text and default; every widget takes the current value. Nothing without a core or a
    // widget, or for an index outside the table.
    void bind(qz::QZWidget* widget, int32_t index);
    // Once per frame: moves waiting edits into the ring, reports changed values to the editor and writes
    // them into the bound widgets.
    void update();
    // update, then the editor's per-frame call.
    void frameUpdate(Editor* editor);
    // Ends open gestures, leaves every widget, and forgets core and editor (the editor closes).
    void unbindAll();

    PluginCore* core() const noexcept { return core_; }
    Editor* editor() const noexcept { return editor_; }
    void setEditor(Editor* editor) noexcept { editor_ = editor; }
    const std::vector<std::unique_ptr<Slot>>& slots() const noexcept { return slots_; }
    // The binder itself is writing a widget's value or notifying the editor.
    bool isUpdating() const noexcept { return updating_ != 0; }

private:
    void setWidgetValue(qz::QZWidget* widget, float plain);

    PluginCore* core_ = nullptr;
    Editor* editor_ = nullptr;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::unique_ptr<float[]> valueCache_; // plain values last reported to the editor, by index
    uint32_t cacheCount_ = 0;
    uint8_t updating_ = 0;
};

} // namespace qza
