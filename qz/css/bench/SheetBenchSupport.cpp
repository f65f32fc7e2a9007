// The sheets and the node peer of the CSS benchmarks.
#include "SheetBenchSupport.h"

#include "qz/css/DefaultStyleSheet.h"
#include "qz/css/StyleContext.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace cssbench {

namespace {

const std::string kOracleDir = QZ_CSS_ORACLE_DIR;
const char* const kPaths[2] = {"bootstrap/dist/css/bootstrap.css", "bulma/css/bulma.css"};

// A file that can't be opened yields an empty string: inserting its buffer adds no characters, and
// nothing here reports the failure. Callers detect missing packages by testing for empty text.
std::string readSheet(const char* relative) {
    std::ifstream in(kOracleDir + "/node_modules/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

const std::string& sheet(int which) {
    // Both files are read on the first call and kept for the life of the process, so returned
    // references stay valid. `which` indexes the array directly and must be 0 or 1.
    static const std::string sheets[2] = {readSheet(kPaths[0]), readSheet(kPaths[1])};
    return sheets[which];
}

const char* sheetName(int which) {
    return which == 0 ? "bootstrap.css" : "bulma.css";
}

std::string_view defaultSheet() {
    // The view points straight at the embedded bytes, with no copy. It is empty when no embedded
    // file has the expected path.
    for (const qz::css::EmbeddedFile& f : qz::css::defaultStyleSheetFiles())
        if (std::string_view(f.path) == qz::css::kDefaultStyleSheetPath)
            return {reinterpret_cast<const char*>(f.data), f.size};
    return {};
}

void compareWithPeer(benchmark::State& state, const std::string& peerFlags,
                     const std::function<void(const std::string&)>& ours) {
    std::string command = "node " + kOracleDir + "/bench-peer.mjs " + peerFlags;
    // The peer gets the paths in kPaths order, and the sscanf below expects its results in that
    // same order: bootstrap, then bulma.
    for (const char* path : kPaths)
        command += " " + kOracleDir + "/node_modules/" + path;
    for (auto _ : state) {
        double ourSpeed[2];
        for (int which = 0; which < 2; ++which) {
            // Fetched before the clock starts, so the first call's file reading is not timed.
            const std::string& text = sheet(which);
            const auto start = std::chrono::steady_clock::now();
            size_t runs = 0;
            double elapsed = 0;
            // The clock is read after each run, so at least one run happens and `elapsed` includes
            // the run that crosses the second. 200,000 bytes parsed 500 times in 1.0 s give 100
            // MB/s.
            for (; elapsed < 1.0; ++runs) {
                ours(text);
                elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            ourSpeed[which] = double(text.size()) * double(runs) / elapsed / 1e6;
        }
        FILE* pipe = popen(command.c_str(), "r");
        char line[512] = {};
        const bool read = pipe && std::fgets(line, sizeof line, pipe);
        // pclose waits for node to exit and returns its status, so a script that prints a line and
        // then fails is still rejected below.
        const int status = pipe ? pclose(pipe) : -1;
        double peer[2] = {0, 0};
        if (!read || status != 0 ||
            std::sscanf(line, "{\"bootstrap.css\":%lf,\"bulma.css\":%lf}", &peer[0], &peer[1]) != 2) {
            state.SkipWithError("the node peer did not run: build css_oracle_install and install node");
            return;
        }
        state.counters["bootstrap_MBps"] = ourSpeed[0];
        state.counters["bootstrap_peer_MBps"] = peer[0];
        state.counters["bootstrap_ratio"] = ourSpeed[0] / peer[0];
        state.counters["bulma_MBps"] = ourSpeed[1];
        state.counters["bulma_peer_MBps"] = peer[1];
        state.counters["bulma_ratio"] = ourSpeed[1] / peer[1];
    }
}

} // namespace cssbench
