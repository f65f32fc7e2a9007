/*
 * Adds no renderer here, so the registry's list stays unchanged.
 */
#include "qz/text/PlatformFontRenderers.h"

namespace qz {

void addPlatformFontRenderers(FontRegistry&) {}

} // namespace qz
