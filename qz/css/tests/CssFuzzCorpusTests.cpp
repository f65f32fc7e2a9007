// Replays the seed corpus of the CSS fuzzer, and the oracle's sheets it is also seeded with, through the
// same work the fuzzer does, so the ordinary build runs every seed under its own sanitizers. The colour
// expressions' messages go to a logger without sinks, as in the fuzzer.
#include "qz/css/fuzz/CssFuzzing.h"
#include "testsupport/FuzzCorpus.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

namespace qz::css {
namespace {

TEST(CssFuzzCorpus, EverySeedRunsCleanly) {
    Logger logger(jx::ImmutableString::fromLiteral("Fuzz"), LogLevel::Trace);
    test::ExpectLogWarning anything("", false);
    const auto run = [&](const uint8_t* data, size_t size) { fuzzing::runCssText(data, size, logger); };
    const size_t seeds = test::replayFuzzCorpus(QZ_CSS_FUZZ_CORPUS_DIR, run) +
                         test::replayFuzzCorpus(QZ_CSS_ORACLE_SHEETS_DIR, run);
    EXPECT_GE(seeds, 6u) << "the seed corpus is missing";
}

} // namespace
} // namespace qz::css
