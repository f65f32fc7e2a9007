// Replays the seed corpora of the text markup fuzzer and the value editors' fuzzer through the same work
// each fuzzer does, so the ordinary build runs every seed under its own sanitizers; the value editors run
// on the started toolkit, as in the fuzzer.
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/widgets/fuzz/MarkupFuzzing.h"
#include "qz/widgets/fuzz/ValueEditFuzzing.h"
#include "tools/testsupport/FuzzCorpus.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

TEST(MarkupFuzzCorpus, EverySeedRunsCleanly) {
    const std::vector<test::FuzzSeed> seeds = test::readFuzzCorpus(QZ_MARKUP_FUZZ_CORPUS_DIR);
    EXPECT_GE(seeds.size(), 6u) << "the seed corpus is missing";
    for (const test::FuzzSeed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        fuzzing::runMarkupText(seed.data(), seed.size());
    }
}

class ValueEditFuzzCorpus : public ToolkitFixture {};

TEST_F(ValueEditFuzzCorpus, EverySeedRunsCleanly) {
    const std::vector<test::FuzzSeed> seeds = test::readFuzzCorpus(QZ_VALUE_EDIT_FUZZ_CORPUS_DIR);
    EXPECT_GE(seeds.size(), 6u) << "the seed corpus is missing";
    for (const test::FuzzSeed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        fuzzing::runValueEditText(seed.data(), seed.size());
    }
}

} // namespace
} // namespace qz::testing
