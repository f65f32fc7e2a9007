// Replays the seed corpus of the font fuzzer through the same work the fuzzer does, so the ordinary
// build runs every seed under its own sanitizers.
#include "qz/text/fuzz/FontFuzzing.h"
#include "testsupport/FuzzCorpus.h"

#include <gtest/gtest.h>

namespace {

TEST(FontFuzzCorpus, EverySeedRunsCleanly) {
    EXPECT_GE(qz::test::replayFuzzCorpus(QZ_FONT_FUZZ_CORPUS_DIR, qz::fuzzing::runFontFile), 4u)
        << "the seed corpus is missing";
}

} // namespace
