// Replays the seed corpus of the raster image fuzzer (with the inputs it once failed on) through the same
// work the fuzzer does, so the ordinary build runs every seed under its own sanitizers.
#include "qz/graphics/image/fuzz/ImageFuzzing.h"
#include "testsupport/FuzzCorpus.h"

#include <gtest/gtest.h>

namespace {

TEST(ImageFuzzCorpus, EverySeedRunsCleanly) {
    EXPECT_GE(qz::test::replayFuzzCorpus(QZ_IMAGE_FUZZ_CORPUS_DIR, qz::fuzzing::runImageBytes), 9u)
        << "the seed corpus is missing";
}

} // namespace
