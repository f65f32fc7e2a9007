// qz::latestImageTableRevision: the revision last given to any image table of the process. It moves on
// whenever a fragment is added to or deleted from any table, so that code keeping a fragment it found can
// tell with one load that no table has changed since.
#pragma once

#include <atomic>
#include <cstdint>

namespace qz {

inline std::atomic<uint32_t> gImageTableRevision{1};

inline uint32_t latestImageTableRevision() {
    return gImageTableRevision.load(std::memory_order_relaxed);
}
inline void noteImageTableChange() {
    gImageTableRevision.fetch_add(1, std::memory_order_relaxed);
}

} // namespace qz
