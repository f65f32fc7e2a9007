// The plug-in application's link to its window's plug-in core.
#include "plugin/PluginApp.h"

#include "qz/base/ThreadState.h"
#include "qz/core/UIContext.h"

namespace qza {

PluginCore* PluginApp::coreOfCurrentContext() {
    qz::UIContext* context = qz::currentUIContext();
    return context ? reinterpret_cast<PluginCore*>(uintptr_t(context->creatorValue)) : nullptr;
}

} // namespace qza
