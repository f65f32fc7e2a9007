// The CPU reference renderer as a started toolkit's renderer, for tests and tools without a GPU: it
// reads viewports back by drawing their painted lists into an image of their own.
#pragma once

#include "qz/graphics/render/reference/ReferenceRenderer.h"

namespace qz::testing {

// A viewport's pixel size, clear colour and painted list; false when it has no painted list yet.
bool toolkitViewportContent(Viewport* viewport, reference::ViewportContent& out);
// After ToolkitContext::start with `renderer`: attaches it to the toolkit's drawing context and layer
// pool and lets it read the toolkit's viewports.
void attachToToolkit(reference::ReferenceRenderer& renderer);

} // namespace qz::testing
