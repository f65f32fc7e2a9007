// Replays the seed corpora of the text markup fuzzer and the value editors' fuzzer through the same work
// each fuzzer does, so the ordinary build runs every seed under its own sanitizers; the value editors run
// on the started toolkit, as in the fuzzer.
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/widgets/fuzz/MarkupFuzzing.h"
#include "qz/widgets/fuzz/ValueEditFuzzing.h"
#include "testsupport/FuzzCorpus.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

TEST(MarkupFuzzCorpus, EverySeedRunsCleanly) {
    EXPECT_GE(test::replayFuzzCorpus(QZ_MARKUP_FUZZ_CORPUS_DIR, fuzzing::runMarkupText), 6u)
        << "the seed corpus is missing";
}

class ValueEditFuzzCorpus : public ToolkitFixture {};

TEST_F(ValueEditFuzzCorpus, EverySeedRunsCleanly) {
    EXPECT_GE(test::replayFuzzCorpus(QZ_VALUE_EDIT_FUZZ_CORPUS_DIR, fuzzing::runValueEditText), 6u)
        << "the seed corpus is missing";
}

} // namespace
} // namespace qz::testing
