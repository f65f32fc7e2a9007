// qz::ScrollOptions: how a scrollable widget takes scroll requests.
#pragma once

#include <cstdint>

namespace qz {

struct ScrollOptions {
    static constexpr int kDominantAxisByte = 10;
    uint8_t bytes[16] = {};
    // A scroll delta in both axes keeps only its larger axis.
    bool dominantAxisOnly() const noexcept { return bytes[kDominantAxisByte] != 0; }
};

} // namespace qz
