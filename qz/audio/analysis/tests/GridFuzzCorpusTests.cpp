// Replays the seed corpus of the grids' fuzzer (with the inputs it once failed on) through the same work
// the fuzzer does, so the ordinary build runs every seed under its own sanitizers.
#include "qz/audio/analysis/fuzz/GridFuzzing.h"
#include "testsupport/FuzzCorpus.h"

#include <gtest/gtest.h>

namespace {

TEST(GridFuzzCorpus, EverySeedRunsCleanly) {
    EXPECT_GE(qz::test::replayFuzzCorpus(QZ_GRID_FUZZ_CORPUS_DIR, qz::fuzzing::runGridInput), 5u)
        << "the seed corpus is missing";
}

} // namespace
