// The process-wide table behind the style value handles.
#include "qz/css/ValueHandles.h"

#include <functional>

namespace qz::css {

namespace {

// Maps value lists to slots of a fixed table and hands out numbers that name a slot and its
// generation. Registering returns the slot that holds the same list and count, else fills the
// first freed slot, else opens a new one. Lookup compares generations, and invalidation empties
// the slots whose list starts in a range and raises their generation.
struct ValueSlot {
    const CSSValue* list = nullptr;
    uint8_t count = 0;
    uint8_t generation = 0;
};

ValueSlot slots[kValueHandleSlots];
uint16_t slotsInUse = 0;

uint16_t handleOf(uint32_t slot) {
    return uint16_t((slot + 1) | uint32_t(slots[slot].generation) << 8);
}

} // namespace

uint16_t registerValueHandle(const CSSValue* list, uint8_t count) {
    if (!list || count == 0) return 0;
    int32_t firstFree = -1;
    for (uint32_t i = 0; i < slotsInUse; ++i) {
        if (slots[i].list == list && slots[i].count == count) return handleOf(i);
        if (!slots[i].list && firstFree < 0) firstFree = int32_t(i);
    }
    uint32_t slot;
    if (firstFree >= 0) {
        slot = uint32_t(firstFree);
    } else {
        if (slotsInUse >= kValueHandleSlots) return 0;
        slot = slotsInUse++;
    }
    slots[slot].list = list;
    slots[slot].count = count;
    return handleOf(slot);
}

const CSSValue* lookupValueHandle(uint16_t handle, uint8_t& count) {
    count = 0;
    if (handle == 0) return nullptr;
    const uint32_t slot = (handle & 0xFFu) - 1;
    // A low byte of 0 wraps the slot to 0xFFFFFFFF, which the first test refuses before the table
    // is indexed.
    if (slot >= slotsInUse || slots[slot].generation != (handle >> 8) || !slots[slot].list) return nullptr;
    count = slots[slot].count;
    return slots[slot].list;
}

void invalidateValueHandles(const void* begin, const void* end) {
    if (!begin || begin == end) return;
    // std::less orders pointers into unrelated arrays, where a plain < is unspecified.
    const std::less<const void*> before;
    for (uint32_t i = 0; i < slotsInUse; ++i) {
        const void* p = slots[i].list;
        if (!p || before(p, begin) || !before(p, end)) continue;
        slots[i] = ValueSlot{nullptr, 0, uint8_t(slots[i].generation + 1)};
    }
}

} // namespace qz::css
