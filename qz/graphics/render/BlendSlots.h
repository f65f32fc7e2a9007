// The use counts of the 16 slots of the style engine's cache of rendered style images. A draw list that
// draws the cached image of slot i marks bit i of its slot bits and raises that slot's count; clearing the
// list gives the uses back, so the style engine only reuses a slot no list still draws. The counts live with
// the draw list, which gives them back; the style engine (qz::css) raises them.
#pragma once

#include <atomic>
#include <cstdint>

namespace qz::css {

inline constexpr uint32_t kBlendSlotCount = 16;

inline std::atomic<int32_t> blendSlotUses[kBlendSlotCount];

// Lowers the count of every slot whose bit is set in `slotBits`.
inline void releaseBlendSlots(uint16_t slotBits) {
    for (uint32_t i = 0; i < kBlendSlotCount; ++i)
        if (slotBits & (1u << i)) blendSlotUses[i].fetch_sub(1, std::memory_order_relaxed);
}

} // namespace qz::css
