// qza::Editor, the base of a product's editor, and qza::EditorContext, what its build receives: the
// plug-in core and the parameter binder that keeps the editor's widgets and the parameters in step.
#pragma once

#include <cstdint>

namespace qz {
class QZWidget;
}

namespace qza {

class ParamBinder;
class PluginCore;

struct EditorContext {
    PluginCore* core = nullptr;
    ParamBinder* binder = nullptr; // null: parameter widgets are not bound
};

// Application thread only.
class Editor {
public:
    virtual ~Editor() = default;

    // Builds the editor's widget tree; answers its root (without a parent), null when it cannot.
    virtual qz::QZWidget* build(const EditorContext& context) = 0;
    // The editor closes: its widgets are about to go.
    virtual void tearDown() {}
    // A parameter's plain value changed outside the editor's own widgets (host, state, another widget).
    virtual void onParamChanged(uint32_t index, float plain) {
        (void)index;
        (void)plain;
    }
    // Once per UI frame, after the parameter changes of that frame.
    virtual void onFrame() {}
};

} // namespace qza
