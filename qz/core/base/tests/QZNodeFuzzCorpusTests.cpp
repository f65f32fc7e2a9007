// Replays the seed corpus of the ".qzr" fuzzer through the same work the fuzzer does, so the ordinary
// build runs every seed under its own sanitizers.
#include "qz/core/base/PlatformFileSystem.h"
#include "qz/core/base/fuzz/QZNodeFuzzing.h"

#include "FileSystemTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QZNodeFuzzCorpus, EverySeedRunsCleanly) {
#if defined(_WIN32)
    const qz::FilePath corpus(std::string("Z:") + QZ_FUZZ_CORPUS_DIR);
#else
    const qz::FilePath corpus(QZ_FUZZ_CORPUS_DIR);
#endif
    qz::PlatformFileSystem host("./");
    uint64_t handle = 0;
    qz::FilePath entry;
    int seeds = 0;
    for (bool ok = host.findFirst(handle, corpus, entry); ok; ok = host.findNext(handle, corpus, entry)) {
        const std::string bytes = qz::test::readHostFile(entry);
        SCOPED_TRACE(std::string(entry.view()));
        qz::fuzzing::runQzrText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 12) << "the seed corpus is missing";
}

} // namespace
