// Replays the seed corpus of the grids' fuzzer (with the inputs it once failed on) through the same work
// the fuzzer does, so the ordinary build runs every seed under its own sanitizers.
#include "qz/audio/fuzz/GridFuzzing.h"
#include "tools/testsupport/FuzzCorpus.h"

#include <gtest/gtest.h>

namespace {

TEST(GridFuzzCorpus, EverySeedRunsCleanly) {
    const std::vector<qz::test::FuzzSeed> seeds = qz::test::readFuzzCorpus(QZ_GRID_FUZZ_CORPUS_DIR);
    EXPECT_GE(seeds.size(), 5u) << "the seed corpus is missing";
    for (const qz::test::FuzzSeed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        qz::fuzzing::runGridInput(seed.data(), seed.size());
    }
}

} // namespace
