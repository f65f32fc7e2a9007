// What the CSS benchmarks share: the two real sheets from the oracle's npm packages, the toolkit's own
// default sheet, and a comparison in the same run with a peer under node (tools/css-oracle/bench-peer.mjs).
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <string_view>

namespace cssbench {

// bootstrap.css (0) or bulma.css (1); empty when the packages are not installed.
const std::string& sheet(int which);
const char* sheetName(int which);

// The toolkit's default style sheet as embedded in the library.
std::string_view defaultSheet();

// Runs `ours` over each sheet for about a second, then the peer script with `peerFlags`, and reports both
// speeds in MB/s and their ratio as counters.
void compareWithPeer(benchmark::State& state, const std::string& peerFlags,
                     const std::function<void(const std::string&)>& ours);

} // namespace cssbench
