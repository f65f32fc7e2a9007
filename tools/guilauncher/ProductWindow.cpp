// The product mode's instance and editor view.
#include "tools/guilauncher/ProductWindow.h"

#include "audioplugins/valdora/ValdoraDescriptor.h"
#include "audioplugins/valdora/ValdoraFactory.h"
#include "plugin/Vst3Plugin.h"
#include "plugin/Vst3ViewBase.h"

namespace qz::launcher {

// Also cleans up after an open that stopped halfway: each pointer is tested by itself, and
// removed() is called only when attached() had succeeded. The view goes before the instance that
// created it.
ProductWindow::~ProductWindow() {
    if (view_) {
        if (attached_) view_->removed();
        view_->release();
    }
    if (plugin_) {
        plugin_->terminate();
        plugin_->release();
    }
}

// Call it once, since it assigns both pointers without looking at earlier values. A false return
// leaves what was already made to the destructor.
bool ProductWindow::open(int32_t width, int32_t height) {
    plugin_ = new qza::Vst3Plugin(valdora::getDescriptor(), valdora::createProcessor);
    if (plugin_->initialize(nullptr) != Steinberg::kResultOk) return false;
    view_ = static_cast<qza::Vst3ViewBase*>(plugin_->createView("editor"));
    if (!view_) return false;
    // The headless windows take any parent; the view only asks that there is one.
    attached_ = view_->attached(this, "HWND") == Steinberg::kResultOk;
    if (!attached_) return false;
    Steinberg::ViewRect size{0, 0, width, height};
    view_->onSize(&size);
    return true;
}

UIContext* ProductWindow::context() const {
    // attached_ is true only once view_ is set, so it stands in for a null check.
    return attached_ ? testing::HeadlessHostedWindows::contextOf(view_->window()) : nullptr;
}

void ProductWindow::tick() {
    if (attached_) view_->tick();
}

} // namespace qz::launcher
