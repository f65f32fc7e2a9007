#include "qz/core/RenderStatsWindowHooks.h"

namespace qz {

namespace {
// Set at toolkit start by the library that owns the window, read by the frame step afterwards.
RenderStatsWindowHooks gRenderStatsWindowHooks;
} // namespace

void setRenderStatsWindowHooks(const RenderStatsWindowHooks& hooks) {
    gRenderStatsWindowHooks = hooks;
}

const RenderStatsWindowHooks& renderStatsWindowHooks() {
    return gRenderStatsWindowHooks;
}

} // namespace qz
