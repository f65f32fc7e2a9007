/*
 * Lets the CPU reference renderer read a toolkit's viewports: attachToToolkit connects the
 * renderer to the drawing context and registers toolkitViewportContent, which looks up a
 * viewport's retained paint list.
 */
#include "qz/platform/testing/ReferenceViewports.h"

#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/Viewport.h"
#include "qz/graphics/render/RenderTargetPool.h"

namespace qz::testing {

bool toolkitViewportContent(Viewport* viewport, reference::ViewportContent& out) {
    if (!viewport->context) return false;
    const RetainedListEntry* entry = viewport->context->retainedLists.entry(viewport->paintList);
    // A handle of 0xFFFF counts as no list, and out is left untouched.
    if (!entry || entry->list.listHandle == 0xFFFF) return false;
    out.width = viewport->width;
    out.height = viewport->height;
    out.clearColour = viewport->clearColour;
    out.list = entry->list.listHandle;
    return true;
}

void attachToToolkit(reference::ReferenceRenderer& renderer) {
    ToolkitContext* toolkit = toolkitContext();
    // Without a drawing context the renderer stays unattached and gets no content source.
    if (!toolkit->graphics) return;
    renderer.attach(*toolkit->graphics, RenderTargetPool::instance());
    renderer.setViewportContentSource(&toolkitViewportContent);
}

} // namespace qz::testing
