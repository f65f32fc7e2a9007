// The process-wide state the text area reaches through qz::fontRegistry(), qz::asyncPool() and
// qz::requestExtraFrames(). In the toolkit it belongs to the toolkit context; tests, benchmarks and tools
// that draw or lay out text without the toolkit link these instead.
#include "qz/base/ThreadPool.h"
#include "qz/base/ThreadQueue.h"
#include "qz/text/FontRegistry.h"

#include <algorithm>

namespace qz {
namespace {

// Never destroyed, as the toolkit's own: static destructors must not run beside live workers.
async::ThreadPool& pool() {
    static async::ThreadPool* workers = new async::ThreadPool;
    return *workers;
}

} // namespace

FontRegistry* fontRegistry() {
    static FontRegistry fonts;
    return &fonts;
}

async::ThreadPool* asyncPool() {
    return &pool();
}

async::ThreadPool* resizeAsyncPool(uint32_t n) {
    pool().ensureThreads(n);
    return &pool();
}

void stopAsyncPool() {
    pool().stop();
}

// Nothing here runs frames; the request is kept only so that it answers the previous value.
int32_t requestExtraFrames(int32_t n) {
    static int32_t extraFrames = 0;
    const int32_t previous = extraFrames;
    extraFrames = std::max(previous, n);
    return previous;
}

} // namespace qz
