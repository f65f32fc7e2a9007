// The platform's own font renderers, which the registry lists before the portable TrueType renderer.
#pragma once

namespace qz {

class FontRegistry;

// Appends the platform renderers to the registry's list (none where the platform has no renderer).
void addPlatformFontRenderers(FontRegistry& registry);

} // namespace qz
