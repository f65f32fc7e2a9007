// Block copies into and out of the sample rings of the audio tap and the visualizers' processors: position
// p of a ring of `size` slots (a power of two) lives in slot p mod size, and a ring that has taken `written`
// positions holds the last `size` of them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qz {

// Stores source[0 ... n) at positions `position` ... position + n - 1, zeros for a null source.
inline void copyIntoRing(float* ring, uint32_t size, uint64_t position, const float* source,
                         uint32_t n) noexcept {
    for (uint32_t done = 0; done < n;) {
        const uint32_t slot = uint32_t((position + done) & (size - 1));
        const uint32_t run = std::min(n - done, size - slot);
        if (source != nullptr)
            std::memcpy(ring + slot, source + done, size_t(run) * sizeof(float));
        else
            std::memset(ring + slot, 0, size_t(run) * sizeof(float));
        done += run;
    }
}

// Copies `count` samples from `position` on, zeros for positions the ring does not hold. Unsigned: a position
// that wrapped below zero lies far above every held one and reads as zeros.
inline void copyFromRing(const float* ring, uint32_t size, uint64_t written, float* destination,
                         uint64_t position, uint64_t count) noexcept {
    const uint64_t oldest = written > size ? written - size : 0;
    uint64_t j = 0;
    if (position < oldest) {
        j = std::min(oldest - position, count);
        std::memset(destination, 0, size_t(j) * sizeof(float));
    }
    const uint64_t first = position + j;
    const uint64_t held = first < written ? std::min(written - first, count - j) : 0;
    for (uint64_t done = 0; done < held;) {
        const uint64_t slot = (first + done) & (size - 1);
        const uint64_t run = std::min<uint64_t>(held - done, size - slot);
        std::memcpy(destination + j + done, ring + slot, size_t(run) * sizeof(float));
        done += run;
    }
    j += held;
    std::memset(destination + j, 0, size_t(count - j) * sizeof(float));
}

} // namespace qz
