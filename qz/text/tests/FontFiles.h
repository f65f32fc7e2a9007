// Test support: the Debian font files the oracle tests and benchmarks use, and reading one table out of
// a TrueType/OpenType file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fonttest {

inline constexpr const char* kFiraCode = "/usr/share/fonts/truetype/firacode/FiraCode-Regular.ttf";
inline constexpr const char* kJetBrainsMono =
    "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf";
inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The whole file; empty when it cannot be read.
std::vector<uint8_t> readFileBytes(const std::string& path);
// The bytes of the table `tag` ("GSUB") of a single-font file; empty when absent or out of bounds.
std::vector<uint8_t> fontTable(const std::vector<uint8_t>& font, const char* tag);

} // namespace fonttest
