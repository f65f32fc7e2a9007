// The process-wide state the text area reaches through qz::fontRegistry() and qz::requestExtraFrames(),
// beside the foundation's tables (qz/base/tests/ProcessTables.cpp, worker pool included). In the toolkit it
// belongs to the toolkit context; tests, benchmarks and tools that draw or lay out text without the toolkit
// link these instead.
#include "qz/text/FontRegistry.h"

#include <algorithm>

namespace qz {

FontRegistry* fontRegistry() {
    static FontRegistry fonts;
    return &fonts;
}

// Nothing here runs frames; the request is kept only so that it answers the previous value.
int32_t requestExtraFrames(int32_t n) {
    static int32_t extraFrames = 0;
    const int32_t previous = extraFrames;
    extraFrames = std::max(previous, n);
    return previous;
}

} // namespace qz
