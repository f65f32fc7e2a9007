// The product application: per editor window, widget registration, the resource mount, the editor's
// build and binding, the per-frame binding and the tear-down.
#include "audioplugins/valdora/editor/ValdoraApp.h"

#include "audioplugins/valdora/editor/StandaloneWidgets.h"
#include "audioplugins/valdora/editor/ValdoraUI.h"
#include "audioplugins/valdora/resources/EmbeddedResources.h"
#include "plugin/EditorBuild.h"
#include "plugin/PluginCore.h"

#include "qz/base/ThreadState.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/QZWidget.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/driver/GUIDriver.h"
#include "qz/reflection/WidgetClasses.h"

namespace qza {

// A failed allocation gives null instead of an exception.
qz::BaseApplication* PluginAppFactory::create(uint64_t constructionValue) {
    return new (std::nothrow) valdora::ValdoraApp(constructionValue);
}

} // namespace qza

namespace valdora {

ValdoraApp::~ValdoraApp() = default;

void ValdoraApp::createUI() {
    // All classes are registered before the panel is built, because resources may name them.
    qza::registerPluginWidgets();
    qz::registerExtendedWidgetClasses();
    registerStandaloneWidgets();
    qz::GUIDriver::start();

    core_ = coreOfCurrentContext();
    // Without a core the window stays empty, and onFrame() returns early on the same null.
    if (core_ == nullptr) return;
    qz::ToolkitContext* toolkit = qz::toolkitContext();
    // The flag lives in the toolkit context, not in this object, so a second editor window finds
    // the resources mounted and skips the work.
    if (!toolkit->resourcesMounted) {
        toolkit->resourcesMounted = 1;
        mountResources();
    }
    qz::QZWidget* root = qz::currentViewportRoot();
    if (root == nullptr) return;
    editor_ = std::make_unique<ValdoraUI>();
    editorRoot_ = qza::buildEditor(core_, &binder_, editor_.get(), root->getContentRoot(nullptr));
}

void ValdoraApp::destroyUI() {
    // The editor drops its panel pointers before it is deleted. The widgets themselves belong to
    // the window's tree and are not freed here.
    if (editor_) {
        editor_->tearDown();
        editor_.reset();
    }
    editorRoot_ = nullptr;
    binder_.unbindAll();
    qz::ToolkitContext* toolkit = qz::toolkitContext();
    // While another editor view is open the count is not zero and the resources stay, since that
    // view still uses them.
    if (qza::PluginCore::openEditorViews() == 0 && toolkit->resourcesMounted) {
        toolkit->resourcesMounted = 0;
        releaseResources();
    }
    core_ = nullptr;
}

void ValdoraApp::onFrame() {
    if (core_ == nullptr) return;
    // Focus goes to the editor's root only when no widget holds it, so a control that has the
    // focus keeps it.
    if (editorRoot_ != nullptr && qz::QZWidget::getFocusedWidget() == nullptr)
        qz::QZWidget::setFocus(editorRoot_, qz::FocusReason::Programmatic, false);
    binder_.frameUpdate(editor_.get());
}

void ValdoraApp::mountResources() {
    qz::UIContext* context = qz::currentUIContext();
    if (context == nullptr || context->styleContext == nullptr) return;
    qza::mountEmbeddedResources(qz::toolkitContext()->fonts, *context->styleContext);
}

} // namespace valdora
