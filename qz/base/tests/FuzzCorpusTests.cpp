// Replays the seed corpora of the foundation's fuzzers (the ".qzr" reader, the zip file system and the
// language strings) through the same work each fuzzer does, so the ordinary build runs every seed under
// its own sanitizers.
#include "qz/base/PlatformFileSystem.h"
#include "qz/base/fuzz/LanguageFuzzing.h"
#include "qz/base/fuzz/QZNodeFuzzing.h"
#include "qz/base/fuzz/ZipFuzzing.h"

#include "FileSystemTestSupport.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs every file of the corpus folder through `run`; answers how many there were.
template <typename Run>
int replayCorpus(const char* folder, Run run) {
#if defined(_WIN32)
    const qz::FilePath corpus(std::string("Z:") + folder);
#else
    const qz::FilePath corpus(folder);
#endif
    qz::PlatformFileSystem host("./");
    uint64_t handle = 0;
    qz::FilePath entry;
    int seeds = 0;
    for (bool ok = host.findFirst(handle, corpus, entry); ok; ok = host.findNext(handle, corpus, entry)) {
        const std::string bytes = qz::test::readHostFile(entry);
        SCOPED_TRACE(std::string(entry.view()));
        run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    host.findClose(handle);
    return seeds;
}

TEST(FuzzCorpus, EveryQzrSeedRunsCleanly) {
    EXPECT_GE(replayCorpus(QZ_FUZZ_CORPUS_DIR, qz::fuzzing::runQzrText), 12) << "the seed corpus is missing";
}

TEST(FuzzCorpus, EveryZipSeedRunsCleanly) {
    EXPECT_GE(replayCorpus(QZ_ZIP_FUZZ_CORPUS_DIR, qz::fuzzing::runZipArchive), 4)
        << "the seed corpus is missing";
}

TEST(FuzzCorpus, EveryLanguageSeedRunsCleanly) {
    // The node reader reports what it cannot read in damaged seeds.
    qz::test::ExpectLogWarning anything("", false);
    EXPECT_GE(replayCorpus(QZ_LANGUAGE_FUZZ_CORPUS_DIR, qz::fuzzing::runLanguageFile), 3)
        << "the seed corpus is missing";
    EXPECT_EQ(qz::translations().count(), 0u) << "the table is left empty for the next user";
}

} // namespace
