// The worker pool the analysis library schedules on (the oscilloscope's correlation) through
// qz::asyncPool(). In the toolkit the toolkit context holds it; the tap and feed tests link the analysis
// library without the toolkit, so they hold their own.
#include "qz/base/ThreadPool.h"

namespace qz {

async::ThreadPool* asyncPool() {
    // Never destroyed, as the toolkit's own: static destructors must not run beside live workers.
    static async::ThreadPool* workers = new async::ThreadPool;
    return workers;
}

} // namespace qz
