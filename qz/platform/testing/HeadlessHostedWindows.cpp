// Hosted windows as UI contexts of the calling thread.
#include "qz/platform/testing/HeadlessHostedWindows.h"

#include "qz/base/ThreadState.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/Viewport.h"

#include <algorithm>

namespace qz::testing {

namespace {

void sizeMainViewport(UIContext* context, int32_t width, int32_t height, float scale) {
    Viewport* main = context->viewports.getMainViewport();
    if (!main) return;
    main->osScale = scale;
    // Logical and pixel size are the same here whatever the scale; only osScale carries it.
    main->logicalWidth = main->width = width;
    main->logicalHeight = main->height = height;
}

} // namespace

HeadlessHostedWindows::HeadlessHostedWindows() {
    platform::setHostedWindowStandIn(this);
}

HeadlessHostedWindows::~HeadlessHostedWindows() {
    while (!open_.empty())
        close(open_.back());
    platform::setHostedWindowStandIn(nullptr);
}

void* HeadlessHostedWindows::open(void*, int32_t& width, int32_t& height, void* owner) {
    ToolkitContext* toolkit = toolkitContext();
    UIContext* previous = currentUIContext();
    UIContext* context = toolkit->createUIContext(uint64_t(reinterpret_cast<uintptr_t>(owner)));
    if (!context) return nullptr;
    open_.push_back(context);
    // The new context is current while it is sized and started. Afterwards the earlier one is
    // current again, or the new one stays so if there was none.
    makeUIContextCurrent(context);
    sizeMainViewport(context, width, height, scale);
    context->start();
    makeUIContextCurrent(previous ? previous : context);
    return context;
}

void HeadlessHostedWindows::close(void* window) {
    auto found = std::find(open_.begin(), open_.end(), static_cast<UIContext*>(window));
    // The handle is only compared until it is found, so one that was already closed is ignored
    // without being dereferenced.
    if (found == open_.end()) return;
    UIContext* context = *found;
    // Erased first, so that the choice of the next current context below cannot pick the one being
    // destroyed.
    open_.erase(found);
    UIContext* previous = currentUIContext();
    makeUIContextCurrent(context);
    context->stop();
    toolkitContext()->destroyUIContext(context);
    makeUIContextCurrent(previous != context ? previous : (open_.empty() ? nullptr : open_.front()));
}

void HeadlessHostedWindows::resize(void* window, int32_t width, int32_t height) {
    auto found = std::find(open_.begin(), open_.end(), static_cast<UIContext*>(window));
    if (found == open_.end()) return;
    ++resizes;
    sizeMainViewport(*found, width, height, scale);
}

} // namespace qz::testing
