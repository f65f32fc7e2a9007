// ValdoraApp: the product's application object, one per editor window (UI context). It registers the
// widget classes the editor needs, mounts the embedded resources once until the last editor has gone,
// builds the product editor bound to the window's plug-in core, keeps the binding current every frame,
// and tears the editor down when the window closes. qza::PluginAppFactory makes it.
#pragma once

#include "plugin/ParamBinder.h"
#include "plugin/PluginApp.h"

#include "qz/core/BaseApplication.h"

#include <memory>

namespace qz {
class QZWidget;
}

namespace valdora {

class ValdoraUI;

class ValdoraApp final : public qza::PluginApp {
    QZOBJECT(ValdoraApp, qza::PluginApp)

public:
    using PluginApp::PluginApp;
    ~ValdoraApp() override;

    void createUI() override;
    void destroyUI() override;
    void onClose(bool&) override {}
    void onFrame() override;
    void mountResources() override;

    qza::PluginCore* core() const noexcept { return core_; }
    ValdoraUI* editor() const noexcept { return editor_.get(); }
    qz::QZWidget* editorRoot() const noexcept { return editorRoot_; }
    qza::ParamBinder& binder() noexcept { return binder_; }

private:
    qza::PluginCore* core_ = nullptr;
    qza::ParamBinder binder_;
    std::unique_ptr<ValdoraUI> editor_;
    qz::QZWidget* editorRoot_ = nullptr; // owned by the window's widget tree
};

} // namespace valdora

namespace qza {

// The application factory of the plug-in: its one static instance, made at load, puts itself at the head
// of the toolkit's factories.
class PluginAppFactory final : public qz::ApplicationFactory {
public:
    qz::BaseApplication* create(uint64_t constructionValue) override;
};

} // namespace qza
