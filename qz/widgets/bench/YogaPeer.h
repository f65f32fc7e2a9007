// The layout benchmarks' peer: a script of tools/css-oracle run under node, which lays out its tree with
// yoga-layout and prints {"yoga": microseconds per layout}.
#pragma once

#include <cstdio>
#include <string>

namespace qzbench {

// Runs <oracle dir>/<script>; false when node, the packages or the answer are missing.
inline bool runYogaPeer(const std::string& oracleDir, const char* script, double& microseconds) {
    FILE* pipe = popen(("node " + oracleDir + "/" + script).c_str(), "r");
    char line[256] = {};
    const bool read = pipe && std::fgets(line, sizeof line, pipe);
    const int status = pipe ? pclose(pipe) : -1;
    return read && status == 0 && std::sscanf(line, "{\"yoga\":%lf}", &microseconds) == 1;
}

} // namespace qzbench
