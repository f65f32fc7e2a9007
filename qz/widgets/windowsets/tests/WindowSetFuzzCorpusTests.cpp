// Replays the seed corpus of the window-set fuzzer through the same work the fuzzer does, so the ordinary
// build runs every seed under its own sanitizers. Damaged seeds are reported by the readers.
#include "qz/widgets/windowsets/fuzz/WindowSetFuzzing.h"
#include "tools/testsupport/FuzzCorpus.h"
#include "tools/testsupport/LogWatch.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

TEST(WindowSetFuzzCorpus, EverySeedRunsCleanly) {
    const std::vector<test::FuzzSeed> seeds = test::readFuzzCorpus(QZ_WINDOWSET_FUZZ_CORPUS_DIR);
    EXPECT_GE(seeds.size(), 4u) << "the seed corpus is missing";
    WindowRegistry kinds;
    fuzzing::registerFuzzWindowKinds(kinds);
    test::ExpectLogWarning anything("", false);
    for (const test::FuzzSeed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        fuzzing::runWindowSetText(seed.data(), seed.size(), kinds);
    }
}

} // namespace
} // namespace qz::testing
