// qz::RenderStatsWindowHooks: how the frame step opens and closes the render statistics window, which
// lives in a library above the core. That library installs them; without them the flag does nothing.
#pragma once

namespace qz {

class QZWidget;

struct RenderStatsWindowHooks {
    // Builds the window inside the root and sizes it; answers the window (null when it could not).
    QZWidget* (*open)(QZWidget* root) = nullptr;
    // Closes a window that `open` answered.
    void (*close)(QZWidget* window) = nullptr;
};

void setRenderStatsWindowHooks(const RenderStatsWindowHooks& hooks);
const RenderStatsWindowHooks& renderStatsWindowHooks();

} // namespace qz
