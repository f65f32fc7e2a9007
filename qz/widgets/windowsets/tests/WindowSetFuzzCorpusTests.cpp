// Replays the seed corpus of the window-set fuzzer through the same work the fuzzer does, so the ordinary
// build runs every seed under its own sanitizers. Damaged seeds are reported by the readers.
#include "qz/widgets/windowsets/fuzz/WindowSetFuzzing.h"
#include "testsupport/FuzzCorpus.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

TEST(WindowSetFuzzCorpus, EverySeedRunsCleanly) {
    WindowRegistry kinds;
    fuzzing::registerFuzzWindowKinds(kinds);
    test::ExpectLogWarning anything("", false);
    const size_t seeds =
        test::replayFuzzCorpus(QZ_WINDOWSET_FUZZ_CORPUS_DIR, [&](const uint8_t* data, size_t size) {
            fuzzing::runWindowSetText(data, size, kinds);
        });
    EXPECT_GE(seeds, 5u) << "the seed corpus is missing";
}

} // namespace
} // namespace qz::testing
