// Damaged copies of Fira Code's GSUB table: strided truncations and seeded byte mutations, bounded in
// number, each built on the task pool and checked for a consistent table that applies to code text.
#include "FontFiles.h"
#include "PoolBuild.h"
#include "TableChecks.h"

#include <gtest/gtest.h>

#include <future>
#include <random>

namespace {

const char* const kTexts[] = {"a->b != c <= d ===> e |> f :: g", "/* x */ www <!-- --> ||= &&& ###",
                              "<=<<>>=>"};

void buildAndApply(std::vector<uint8_t> bytes, const std::string& what) {
    std::unique_ptr<qz::LigatureTable> table = texttest::buildOnPool(std::move(bytes));
    ASSERT_TRUE(table) << what;
    texttest::expectConsistent(*table);
    ASSERT_FALSE(::testing::Test::HasFatalFailure()) << what;
    std::vector<qz::LigatureSpan> spans;
    for (const char* text : kTexts)
        qz::applyLigatures(*table, text, texttest::identityGlyph, nullptr, spans);
}

std::vector<uint8_t> firaGsub() {
    std::vector<uint8_t> gsub = fonttest::fontTable(fonttest::readFileBytes(fonttest::kFiraCode), "GSUB");
    EXPECT_FALSE(gsub.empty()) << "missing " << fonttest::kFiraCode << " (fonts-firacode)";
    return gsub;
}

TEST(LigatureFuzz, StridedTruncationsOfFiraCode) {
    const std::vector<uint8_t> gsub = firaGsub();
    ASSERT_FALSE(gsub.empty());
    const size_t stride = gsub.size() / 40 + 1;
    for (size_t n = 0; n < gsub.size(); n += stride)
        buildAndApply(std::vector<uint8_t>(gsub.begin(), gsub.begin() + n), "length " + std::to_string(n));
}

TEST(LigatureFuzz, SeededMutationsOfFiraCodeBuiltSideBySide) {
    // The mutants are built four at a time on the pool, as several faces' jobs would be.
    const std::vector<uint8_t> gsub = firaGsub();
    ASSERT_FALSE(gsub.empty());
    qz::resizeAsyncPool(4);
    std::mt19937 random(20261213);
    std::vector<std::future<std::unique_ptr<qz::LigatureTable>>> builds;
    for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> bytes = gsub;
        const int changes = 1 + int(random() % 16);
        for (int i = 0; i < changes; ++i)
            bytes[random() % bytes.size()] = uint8_t(random());
        builds.push_back(texttest::startBuildOnPool(std::move(bytes)));
    }
    for (size_t i = 0; i < builds.size(); ++i) {
        const std::unique_ptr<qz::LigatureTable> table = builds[i].get();
        ASSERT_TRUE(table) << "round " << i;
        texttest::expectConsistent(*table);
        ASSERT_FALSE(::testing::Test::HasFatalFailure()) << "round " << i;
        std::vector<qz::LigatureSpan> spans;
        for (const char* text : kTexts)
            qz::applyLigatures(*table, text, texttest::identityGlyph, nullptr, spans);
    }
}

} // namespace
