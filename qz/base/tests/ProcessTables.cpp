// The process-wide tables the foundation reaches through qz::fileSystem(), qz::translations(),
// qz::nodeRefRegistry() and qz::asyncPool(). In the toolkit they are members of the toolkit context; the
// foundation's tests and tools, which link no toolkit library, hold their own here.
#include "qz/base/FileSystem.h"
#include "qz/base/Language.h"
#include "qz/base/QZNodeRefTree.h"
#include "qz/base/ThreadPool.h"

namespace qz {
namespace {

// Never destroyed, as the toolkit's own: static destructors must not run beside live workers.
async::ThreadPool& processPool() {
    static async::ThreadPool* workers = new async::ThreadPool;
    return *workers;
}

} // namespace

FileSystem& fileSystem() {
    static FileSystem mountTable;
    return mountTable;
}

Language& translations() {
    static Language translationTable;
    return translationTable;
}

QZNodeRefRegistry& nodeRefRegistry() {
    static QZNodeRefRegistry nodeReferences;
    return nodeReferences;
}

async::ThreadPool* asyncPool() {
    return &processPool();
}

async::ThreadPool* resizeAsyncPool(uint32_t n) {
    processPool().ensureThreads(n);
    return &processPool();
}

bool stopAsyncPool(uint32_t timeoutMs) {
    return processPool().stopWithin(timeoutMs);
}

} // namespace qz
