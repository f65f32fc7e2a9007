// Running oracle tools through the shell.
#include "OracleToolsPosix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <sys/wait.h>

namespace oracle {

// Collects standard output only. If popen fails, the status keeps its default of -1.
CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[65536];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    // pclose waits for the command and returns a wait status, not an exit code. A command ended by
    // a signal has no exit code and becomes -1.
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string fontOracleCommand(const std::string& mode, const std::string& font) {
    return "/usr/bin/python3 " QZ_TEXT_TEST_DIR "/font_oracle.py " + mode + " '" + font + "'";
}

std::unordered_map<uint32_t, uint16_t> loadCmap(const std::string& font) {
    std::unordered_map<uint32_t, uint16_t> cmap;
    const CommandResult r = runCommand(fontOracleCommand("cmap", font));
    // EXPECT rather than ASSERT, since gtest's fatal assertions cannot be used in a function that
    // returns a value. The caller gets whatever pairs were parsed.
    EXPECT_EQ(r.status, 0) << "fontTools (python3-fonttools) could not dump the cmap of " << font;
    std::istringstream lines(r.output);
    uint32_t cp = 0, glyph = 0;
    while (lines >> cp >> glyph)
        cmap[cp] = static_cast<uint16_t>(glyph);
    return cmap;
}

} // namespace oracle
