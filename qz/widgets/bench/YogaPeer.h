// What the layout benchmarks share: the leaf of their trees, and their peer, a script of tools/css-oracle
// run under node, which lays out its tree with yoga-layout and prints {"yoga": microseconds per layout}.
#pragma once

#include "qz/core/QZWidget.h"

#include <cstdio>
#include <string>

namespace qzbench {

// A leaf 20 px wide (up to 10 000) and 10 px tall (up to 10 000).
class LayoutLeaf : public qz::QZWidget {
public:
    qz::PreferredSize getPreferredSize(uint32_t) override { return {0, 20, 10000, 0, 10, 10000, 0}; }
};

// Runs <the CSS oracle's folder>/<script>; false when node, the packages or the answer are missing.
inline bool runYogaPeer(const char* script, double& microseconds) {
    const std::string oracleDir = QZ_CSS_ORACLE_DIR;
    FILE* pipe = popen(("node " + oracleDir + "/" + script).c_str(), "r");
    char line[256] = {};
    const bool read = pipe && std::fgets(line, sizeof line, pipe);
    const int status = pipe ? pclose(pipe) : -1;
    return read && status == 0 && std::sscanf(line, "{\"yoga\":%lf}", &microseconds) == 1;
}

} // namespace qzbench
