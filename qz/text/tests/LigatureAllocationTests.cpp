// Applying a table allocates nothing once its scratch exists: runs of up to 128 glyphs fit the inline
// buffers, and a longer run grows them once and keeps the storage.
#include "GsubBytes.h"
#include "PoolBuild.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

namespace {

int allocationsDuring(qz::LigatureTable& table, const std::string& text,
                      std::vector<qz::LigatureSpan>& spans) {
    qz::test::ScopedAllocationCounter counter;
    qz::applyLigatures(table, text, texttest::identityGlyph, nullptr, spans);
    return int(counter.allocations());
}

TEST(LigatureAllocation, WarmTablesApplyWithoutAllocating) {
    using namespace gsubtest;
    // Twenty lookups that all start on "a", so the pending list outgrows nothing below 16 and then grows.
    std::vector<BlobPtr> lookups{lookup(1, {single2(coverage1({'a'}), {'A'})})};
    std::vector<uint16_t> calt;
    for (uint16_t i = 1; i <= 20; ++i) {
        lookups.push_back(
            lookup(6, {chain3({}, {coverage1({'a'})}, {coverage1({uint16_t('b' + i)})}, {{0, 0}})}));
        calt.push_back(i);
    }
    std::unique_ptr<qz::LigatureTable> table = texttest::buildOnPool(gsubtest::calt(lookups, calt));
    ASSERT_TRUE(table && table->usable());
    std::vector<qz::LigatureSpan> spans;
    spans.reserve(256);

    std::string ascii;
    for (int i = 0; i < 128; ++i)
        ascii += "ac"[i % 2];
    std::string mixed = "\xc3\xa9\xe2\x82\xac" + ascii.substr(0, 120);
    qz::applyLigatures(*table, ascii, texttest::identityGlyph, nullptr, spans); // fills the ASCII cache
    EXPECT_EQ(allocationsDuring(*table, ascii, spans), 0);
    EXPECT_EQ(allocationsDuring(*table, mixed, spans), 0);
    EXPECT_EQ(spans.size(), 1u); // the rules did run

    const std::string longer = ascii + ascii + ascii;
    allocationsDuring(*table, longer, spans);
    EXPECT_EQ(allocationsDuring(*table, longer, spans), 0);
}

} // namespace
