// qz::FontRegistry: the process-wide registry of font families, held by the toolkit context. This holds
// the parts the toolkit runtime uses: the default description, the paint scale and the start and shutdown
// hooks; families, faces and renderers come with the font code.
#pragma once

#include "qz/text/FontDescription.h"

namespace qz {

// Application thread only.
class FontRegistry {
public:
    // Creates the platform and portable font renderers (toolkit start).
    void initRenderers() { renderersReady = true; }
    // Resolves the default families (UI context start).
    void resolveDefaults() {}
    // Releases renderers and faces (toolkit shutdown); the registry can be started again.
    void shutdown() {
        renderersReady = false;
        scale = 1.0f;
    }

    // The description that fills every unset field of a widget's font.
    const FontDescription& defaultDescription() const noexcept { return defaultDescription_; }
    bool hasRenderers() const noexcept { return renderersReady; }

    // The scale at which the viewport being painted draws text: max(DPI / 96, 1).
    float scale = 1.0f;

private:
    FontDescription defaultDescription_{};
    bool renderersReady = false;
};

} // namespace qz
