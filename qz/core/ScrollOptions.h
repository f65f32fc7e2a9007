// qz::ScrollOptions: how a scrollable widget takes scroll requests.
#pragma once

#include <cstdint>

namespace qz {

struct ScrollOptions {
    double speedFactor = 1.0;      // animated scroll requests are multiplied by it
    uint8_t firstFlag = 0;         // read by the touch-pad gesture dispatch
    uint8_t disableOverscroll = 0; // no rubber band, no bounce
    uint8_t lockDominantAxis = 0;  // a drag or a two-axis delta keeps only its larger axis
    // A scroll delta in both axes keeps only its larger axis.
    bool dominantAxisOnly() const noexcept { return lockDominantAxis != 0; }
};

} // namespace qz
