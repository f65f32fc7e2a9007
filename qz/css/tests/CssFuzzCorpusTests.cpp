// Replays the seed corpus of the CSS fuzzer, and the oracle's sheets it is also seeded with, through the
// same work the fuzzer does, so the ordinary build runs every seed under its own sanitizers. The colour
// expressions' messages go to a logger without sinks, as in the fuzzer.
#include "qz/css/fuzz/CssFuzzing.h"
#include "tools/testsupport/FuzzCorpus.h"
#include "tools/testsupport/LogWatch.h"

#include <gtest/gtest.h>

namespace qz::css {
namespace {

TEST(CssFuzzCorpus, EverySeedRunsCleanly) {
    Logger logger(jx::ImmutableString::fromLiteral("Fuzz"), LogLevel::Trace);
    test::ExpectLogWarning anything("", false);
    size_t count = 0;
    for (const char* folder : {QZ_CSS_FUZZ_CORPUS_DIR, QZ_CSS_ORACLE_SHEETS_DIR}) {
        for (const test::FuzzSeed& seed : test::readFuzzCorpus(folder)) {
            SCOPED_TRACE(seed.name);
            fuzzing::runCssText(seed.data(), seed.size(), logger);
            ++count;
        }
    }
    EXPECT_GE(count, 6u) << "the seed corpus is missing";
}

} // namespace
} // namespace qz::css
