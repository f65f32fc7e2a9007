// The SVG code on damaged input: every prefix of every SVG test file, single-byte damage of each, and
// the fuzzer's seeds (with the inputs it once failed on) run the fuzzer's work under the sanitizers of
// the build. Each input sits in a heap block of exactly its size, so a read past its end is reported.
#include "ImageTestSupport.h"

#include "qz/graphics/image/fuzz/SvgFuzzing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

struct NamedFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<NamedFile> filesIn(const char* folder) {
    std::vector<NamedFile> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        files.push_back({entry.path().filename().string(), qztest::readFileBytes(entry.path())});
    }
    std::sort(files.begin(), files.end(),
              [](const NamedFile& a, const NamedFile& b) { return a.name < b.name; });
    return files;
}

void runExactly(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[std::max<size_t>(size, 1)]);
    std::copy(data, data + size, copy.get());
    qz::fuzzing::runSvgText(copy.get(), size);
}

// Fewer files in the test folder than this means the folder is missing or not the one the tests expect.
constexpr size_t kSvgTestFilesAtLeast = 11;

TEST(SvgRobustness, EveryPrefixOfTheTestFilesRunsCleanly) {
    const std::vector<NamedFile> files = filesIn(QZ_SVG_TEST_DIR);
    ASSERT_GE(files.size(), kSvgTestFilesAtLeast) << "the SVG test files are missing";
    for (const NamedFile& file : files) {
        SCOPED_TRACE(file.name);
        for (size_t n = 0; n <= file.bytes.size(); ++n)
            runExactly(file.bytes.data(), n);
    }
}

// Each byte in turn damaged once: replaced by a character that ends or opens a construct of the grammar,
// or dropped (the kinds of damage take turns from byte to byte, which keeps the run short).
TEST(SvgRobustness, SingleByteDamageOfTheTestFilesRunsCleanly) {
    const char replacements[] = {'\0', '<', '>', '"', '\'', '/', '-', '(', ')', ';', '#', 'e', '.', '9'};
    constexpr size_t kKinds = std::size(replacements) + 1; // the last kind drops the byte
    const std::vector<NamedFile> files = filesIn(QZ_SVG_TEST_DIR);
    ASSERT_GE(files.size(), kSvgTestFilesAtLeast) << "the SVG test files are missing";
    size_t turn = 0;
    for (const NamedFile& file : files) {
        SCOPED_TRACE(file.name);
        for (size_t at = 0; at < file.bytes.size(); ++at) {
            std::vector<uint8_t> damaged = file.bytes;
            const size_t kind = turn++ % kKinds;
            if (kind < std::size(replacements))
                damaged[at] = uint8_t(replacements[kind]);
            else
                damaged.erase(damaged.begin() + std::ptrdiff_t(at));
            runExactly(damaged.data(), damaged.size());
        }
    }
}

TEST(SvgRobustness, EveryFuzzerSeedRunsCleanly) {
    const std::vector<NamedFile> seeds = filesIn(QZ_SVG_FUZZ_CORPUS_DIR);
    for (const NamedFile& seed : seeds) {
        SCOPED_TRACE(seed.name);
        runExactly(seed.bytes.data(), seed.bytes.size());
    }
    EXPECT_FALSE(seeds.empty()) << "the fuzzer's seeds are missing";
}

} // namespace
