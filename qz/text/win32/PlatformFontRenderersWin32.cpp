/*
 * Gives the registry one DirectWrite renderer, created without a source, so it reads the
 * process-wide file system.
 */
#include "qz/text/PlatformFontRenderers.h"

#include "qz/text/FontRegistry.h"
#include "qz/text/win32/FontRendererDirectWrite.h"

namespace qz {

void addPlatformFontRenderers(FontRegistry& registry) {
    registry.addRenderer(FontRendererDirectWrite::create());
}

} // namespace qz
