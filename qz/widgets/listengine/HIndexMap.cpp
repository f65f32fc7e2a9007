// qz::hashItemIndex: the key under which the handle maps find an item.
#include "qz/widgets/listengine/HIndexMap.h"

namespace qz {

namespace {

constexpr uint64_t kGolden = 0x9e3779b97f4a7c15ULL;
constexpr uint64_t kSplitMixMultiplier = 0xbf58476d1ce4e5b9ULL;

// The SplitMix64 finaliser.
uint64_t splitMix(uint64_t z) noexcept {
    z ^= z >> 30;
    z *= 0xbf58476d1ce4e5b9ULL;
    z ^= z >> 27;
    z *= 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return z;
}

} // namespace

uint64_t hashItemIndex(const ItemIndex& index) noexcept {
    const uint64_t item = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(index.item));
    const uint64_t a = splitMix(item + kGolden);
    // The different constants added to r and e keep row and extra apart in the XOR below; without
    // them equal values, such as 0 and 0, would cancel and leave only the item pointer.
    const uint64_t r = splitMix(uint64_t(static_cast<uint32_t>(index.row)) + kGolden) + kGolden;
    const uint64_t e = splitMix(uint64_t(static_cast<uint32_t>(index.extra)) + kGolden) + kSplitMixMultiplier;
    const uint64_t h = splitMix((a ^ r ^ e) + kGolden);
    // The one hash equal to the empty marker moves down by one, as a stored key must differ from
    // it.
    return h == U64HandleMap::kEmptyKey ? U64HandleMap::kEmptyKey - 1 : h;
}

} // namespace qz
