// Replays the seed corpus of the font fuzzer through the same work the fuzzer does, so the ordinary
// build runs every seed under its own sanitizers.
#include "qz/text/fuzz/FontFuzzing.h"
#include "tools/testsupport/FuzzCorpus.h"

#include <gtest/gtest.h>

namespace {

TEST(FontFuzzCorpus, EverySeedRunsCleanly) {
    const std::vector<qz::test::FuzzSeed> seeds = qz::test::readFuzzCorpus(QZ_FONT_FUZZ_CORPUS_DIR);
    EXPECT_GE(seeds.size(), 4u) << "the seed corpus is missing";
    for (const qz::test::FuzzSeed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        qz::fuzzing::runFontFile(seed.data(), seed.size());
    }
}

} // namespace
