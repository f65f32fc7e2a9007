// Replays the seed corpus of the widgets fuzzer through the same work the fuzzer does, so the ordinary
// build runs every seed under its own sanitizers; the 300-level seed must end in the one logged refusal.
#include "qz/reflection/fuzz/WidgetsFuzzing.h"
#include "qz/reflection/tests/ReflectionFixture.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class WidgetsFuzzCorpus : public qz::testing::ReflectionFixture {
protected:
    void SetUp() override {
        ReflectionFixture::SetUp();
        qz::fuzzing::registerEveryWidgetClass();
    }
};

struct CorpusSeed {
    std::string name;
    std::string bytes;
};

std::vector<CorpusSeed> readCorpus() {
    std::vector<CorpusSeed> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(QZ_WIDGETS_FUZZ_CORPUS_DIR)) {
        std::ifstream file(entry.path(), std::ios::binary);
        seeds.push_back({entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(file),
                                                                       std::istreambuf_iterator<char>())});
    }
    std::sort(seeds.begin(), seeds.end(),
              [](const CorpusSeed& a, const CorpusSeed& b) { return a.name < b.name; });
    return seeds;
}

qz::fuzzing::InflatedTree inflateSeed(const CorpusSeed& seed) {
    return qz::fuzzing::inflateWidgetsText(reinterpret_cast<const uint8_t*>(seed.bytes.data()),
                                           seed.bytes.size());
}

TEST_F(WidgetsFuzzCorpus, EverySeedInflatesIntoAProperTree) {
    const std::vector<CorpusSeed> seeds = readCorpus();
    ASSERT_GE(seeds.size(), 6u) << "the seed corpus is missing";
    for (const CorpusSeed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        qz::test::ExpectLogWarning anything("", false);
        const qz::fuzzing::InflatedTree tree = inflateSeed(seed);
        EXPECT_TRUE(tree.linked);
        EXPECT_FALSE(tree.hostInflating);
        EXPECT_GT(tree.widgets, 0);
        EXPECT_LE(tree.depth, qz::WidgetsReader::kMaxDepth + 1);
    }
}

TEST_F(WidgetsFuzzCorpus, TheDeepSeedEndsInOneLoggedRefusal) {
    const std::vector<CorpusSeed> seeds = readCorpus();
    const auto deep = std::find_if(seeds.begin(), seeds.end(),
                                   [](const CorpusSeed& s) { return s.name == "deep_300_levels.qzr"; });
    ASSERT_NE(deep, seeds.end()) << "the 300-level seed is missing";
    qz::fuzzing::InflatedTree tree;
    {
        qz::test::ExpectLogWarning refusal("Widgets nested deeper than 256 levels are not created");
        tree = inflateSeed(*deep);
        EXPECT_EQ(refusal.matched(), 1);
    }
    // One chain of QZWidget nodes: every level up to the limit is created, none below it.
    EXPECT_EQ(tree.depth, qz::WidgetsReader::kMaxDepth);
    EXPECT_EQ(tree.widgets, qz::WidgetsReader::kMaxDepth);
    EXPECT_TRUE(tree.linked);

    // The refusal is told again for the next inflation, and only then.
    qz::test::ExpectLogWarning again("nested deeper than 256");
    inflateSeed(*deep);
    EXPECT_EQ(again.matched(), 1);
}

} // namespace
