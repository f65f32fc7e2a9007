// ViewportManager: the title, size, position and settings of a viewport's native window.
#include "qz/core/ViewportManager.h"

#include "qz/core/BackendI.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"

namespace qz {

namespace {

// The UI context's interface, else the one the backend offers of its own.
BackendViewportI* interfaceOrBackends(UIContext* context) {
    if (context->viewportInterface) return context->viewportInterface;
    BackendI* backend = toolkitContext()->backend;
    return backend ? backend->getViewportInterface() : nullptr;
}

} // namespace

void ViewportManager::setPlatformTitle(Viewport* viewport, const char* title) {
    if (BackendViewportI* platform = interfaceOrBackends(context_); platform && viewport)
        platform->setWindowTitle(viewport, title);
}

void ViewportManager::setPlatformSize(Viewport* viewport, jx::Vec2T<int32_t> size) {
    if (BackendViewportI* platform = interfaceOrBackends(context_); platform && viewport)
        platform->setWindowSize(viewport, size);
}

void ViewportManager::setPlatformPosition(Viewport* viewport, jx::Vec2T<int32_t> position) {
    if (BackendViewportI* platform = context_->viewportInterface; platform && viewport)
        platform->setWindowPosition(viewport, position);
}

void ViewportManager::updatePlatformWindow(Viewport* viewport, const WindowSettingsRecord& settings) {
    if (BackendViewportI* platform = context_->viewportInterface; platform && viewport)
        platform->updateWindowSettings(viewport, settings);
}

} // namespace qz
