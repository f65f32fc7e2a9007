// Hosted windows where there is no window thread (native builds): no window opens and no backend runs.
#include "qz/platform/HostedWindows.h"

namespace qz::platform {

void* openHostedWindow(void*, int32_t&, int32_t&, void*) { return nullptr; }
int32_t closeHostedWindow(void*) { return 0; }
void resizeHostedWindow(void*, int32_t, int32_t) {}
bool stopBeforeUnload() { return true; }
float systemDpiScale() { return 1.0f; }

namespace detail {
bool stopIdleBackend() { return true; }
} // namespace detail

} // namespace qz::platform
