// 16-bit handles to value lists that stay in the style sheet declaring them (font-feature settings), so a
// widget never keeps a raw pointer into a sheet: freeing the sheet makes its handles stale, and a stale
// handle reads as an empty list. Low byte: slot + 1; high byte: the slot's generation; 0: no list.
// Application thread only.
#pragma once

#include "qz/css/CSSValue.h"

#include <cstdint>

namespace qz::css {

inline constexpr uint32_t kValueHandleSlots = 255;

// The handle of the list (the same one for a list already registered); 0 for a null list, a count of 0
// or a full table.
uint16_t registerValueHandle(const CSSValue* list, uint8_t count);
// The list of a handle; null and 0 for handle 0 or a stale handle.
const CSSValue* lookupValueHandle(uint16_t handle, uint8_t& count);
// Makes every handle into [begin, end) stale and frees its slot.
void invalidateValueHandles(const void* begin, const void* end);

} // namespace qz::css
