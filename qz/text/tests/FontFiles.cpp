// Reading test fonts.
#include "FontFiles.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace fonttest {

std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> fontTable(const std::vector<uint8_t>& font, const char* tag) {
    // Neither lambda checks bounds, so the size test and the loop condition below have to hold
    // before a read.
    const auto u16 = [&](size_t at) { return uint32_t(font[at]) << 8 | font[at + 1]; };
    const auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    if (font.size() < 12) return {};
    const uint32_t count = u16(4);
    // Records of 16 bytes follow a 12-byte header, so record 0 needs 28 bytes; a directory cut
    // short ends the search.
    for (uint32_t i = 0; i < count && 12 + 16 * (i + 1) <= font.size(); ++i) {
        const size_t record = 12 + 16 * size_t(i);
        if (std::memcmp(&font[record], tag, 4) != 0) continue;
        // 64 bits keep the sum below from wrapping: 0xFFFFFFF0 + 0x20 would be 0x10 in 32 bits and
        // pass the test.
        const uint64_t offset = u32(record + 8);
        const uint64_t length = u32(record + 12);
        if (offset + length > font.size()) return {};
        return std::vector<uint8_t>(font.begin() + offset, font.begin() + offset + length);
    }
    return {};
}

} // namespace fonttest
