// Colours as the oracle scene texts write them.
#pragma once

#include <cstdint>
#include <string>

namespace qz::reference::test {

// RRGGBBAA text to 0xAABBGGRR.
inline uint32_t parseColor(const std::string& text) {
    const uint32_t v = uint32_t(std::stoul(text, nullptr, 16));
    return ((v >> 24) & 0xFF) | (((v >> 16) & 0xFF) << 8) | (((v >> 8) & 0xFF) << 16) | ((v & 0xFF) << 24);
}

} // namespace qz::reference::test
