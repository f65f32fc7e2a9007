// Test support (native only): running the Debian oracle tools. A missing tool makes the calling test fail.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace oracle {

struct CommandResult {
    int status = -1; // exit status; non-zero when the tool is missing or failed
    std::string output;
};

CommandResult runCommand(const std::string& command);

// The script beside the tests that asks fontTools.
std::string fontOracleCommand(const std::string& mode, const std::string& font);

// The font's Unicode cmap from fontTools; empty (and a test failure) when the oracle did not run.
std::unordered_map<uint32_t, uint16_t> loadCmap(const std::string& font);

} // namespace oracle
