/*
 * Builds the shared font registry on the first call and keeps a running total of requested frames.
 */
#include "qz/text/ToolkitServices.h"

#include "qz/text/FontRegistry.h"

namespace qz {

namespace {
uint64_t extraFrames = 0;
}

FontRegistry& fontRegistry() {
    static FontRegistry registry;
    return registry;
}

void requestExtraFrames(uint32_t n) { extraFrames += n; }

uint64_t requestedExtraFrames() { return extraFrames; }

} // namespace qz
