// qz::test::benchSmokeRun: whether a benchmark executable runs as the test script's smoke check
// (QZ_BENCH_SMOKE=1), which only proves that every benchmark still starts and finishes. Benchmarks whose
// single iteration takes seconds (a peer's slow path, minutes of audio) do a small share of their work
// then; their figures mean nothing in that run.
#pragma once

#include <cstdlib>
#include <string_view>

namespace qz::test {

inline bool benchSmokeRun() {
    static const bool smoke = [] {
        const char* value = std::getenv("QZ_BENCH_SMOKE");
        return value != nullptr && std::string_view(value) == "1";
    }();
    return smoke;
}

} // namespace qz::test
