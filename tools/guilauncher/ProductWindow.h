// The launcher's product mode: the editor of a Valdora instance of its own, opened as the DLL opens it
// (the same core, view and application code), in a stand-in hosted window of the headless backend. Native
// builds only: on Windows the view opens real child windows on the window thread.
#pragma once

#include "audioplugins/valdora/editor/ValdoraApp.h"
#include "qz/platform/testing/HeadlessHostedWindows.h"

#include <cstdint>

namespace qza {
class Vst3Plugin;
class Vst3ViewBase;
} // namespace qza

namespace qz {
class UIContext;
}

namespace qz::launcher {

// Application thread only; make it after the toolkit has started and end it before the toolkit shuts down.
class ProductWindow {
public:
    ProductWindow() = default;
    // Removes the view, then terminates and releases the instance.
    ~ProductWindow();
    ProductWindow(const ProductWindow&) = delete;
    ProductWindow& operator=(const ProductWindow&) = delete;

    // Initialises the instance and attaches its editor view at width x height; false when either fails.
    bool open(int32_t width, int32_t height);
    // The editor window's UI context, null until open succeeded.
    UIContext* context() const;
    // The view's timer step: the core's UI tick and the host resize the editor asks for.
    void tick();

private:
    qza::PluginAppFactory factory_; // the editor window's application
    testing::HeadlessHostedWindows windows_;
    qza::Vst3Plugin* plugin_ = nullptr;
    qza::Vst3ViewBase* view_ = nullptr;
    bool attached_ = false;
};

} // namespace qz::launcher
