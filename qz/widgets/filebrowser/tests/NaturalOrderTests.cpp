// The natural name order: its rules by example, and generated names against a Python transcription.
#include "qz/widgets/filebrowser/NaturalOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Holds three ways of ordering names to the same answers: compareNatural, compareNaturalThenBytes,
// and the byte order of the keys from appendNaturalSortKey. Results are reduced to their sign, the
// only part that is compared. Hand-written pairs show the rules, generated pairs check them in
// bulk, and naturalOrderPermutation is checked against a comparison sort.
int signOfNatural(int v) {
    return (v > 0) - (v < 0);
}

// The order of two names by their natural-order keys.
int signOfKeys(std::string_view a, std::string_view b) {
    // The keys are appended to the strings, so both must start empty. compare takes the bytes as
    // unsigned, which the key order relies on for bytes above 127.
    std::string ka, kb;
    qz::appendNaturalSortKey(a, ka);
    qz::appendNaturalSortKey(b, kb);
    return signOfNatural(ka.compare(kb));
}

std::string unhexName(const std::string& hex) {
    if (hex == "-") return {};
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(NaturalOrder, OrdersPairsByTheirRules) {
    struct Case {
        const char* a;
        const char* b;
        int natural;
        int tieBroken;
    };
    // "B" and "b" tie until bytes decide, 0x42 before 0x62. Zero padding counts before later text:
    // "a2b" precedes "a02a" although b follows a. The 20-digit number exceeds a signed 64-bit
    // integer and must still come after 9.
    const Case cases[] = {
        {"file2", "file10", -1, -1},
        {"a1", "a01", -1, -1},
        {"B", "b", 0, -1},
        {"b", "B", 0, 1},
        {"a", "a", 0, 0},
        {"", "a", -1, -1},
        {"a", "", 1, 1},
        {"a0", "a", 1, 1},
        {"x00", "x0", 1, 1},
        {"\xC3\xA9", "z", 1, 1},
        {"_", "a", -1, -1},
        {"a2b", "a02a", -1, -1},
        {"9", "10", -1, -1},
        {"007", "7", 1, 1},
        {"12345678901234567890", "9", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(signOfNatural(qz::compareNatural(c.a, c.b)), c.natural);
        EXPECT_EQ(signOfNatural(qz::compareNaturalThenBytes(c.a, c.b)), c.tieBroken);
        EXPECT_EQ(signOfKeys(c.a, c.b), c.tieBroken);
    }
}

TEST(NaturalOrder, SortsMixedCaseAndPaddedNames) {
    std::vector<std::string> names = {"b10", "B2", "a", "a02", "a2"};
    std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) {
        return qz::compareNaturalThenBytes(x, y) < 0;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"a", "a2", "a02", "B2", "b10"}));
    // "a" stands at 2 and 5, and the result lists 2 first, so equal names keep their given order.
    const std::vector<std::string_view> unsorted = {"b10", "B2", "a", "a02", "a2", "a"};
    std::vector<uint32_t> order;
    qz::naturalOrderPermutation(unsorted, order);
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 5, 4, 3, 1, 0}));
}

TEST(NaturalOrder, MatchesPythonTranscriptionOverGeneratedNames) {
    std::ifstream in(QZ_NATURAL_ORDER_CASES);
    ASSERT_TRUE(in) << "missing " << QZ_NATURAL_ORDER_CASES;
    std::string line;
    size_t count = 0, wrong = 0;
    // Filled completely before the views below are taken, because growing the vector could move
    // the strings under them.
    std::vector<std::string> firsts;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string ha, hb;
        int natural = 0, tieBroken = 0;
        fields >> ha >> hb >> natural >> tieBroken;
        const std::string a = unhexName(ha), b = unhexName(hb);
        firsts.push_back(a);
        ++count;
        if (signOfNatural(qz::compareNatural(a, b)) != natural ||
            signOfNatural(qz::compareNaturalThenBytes(a, b)) != tieBroken || signOfKeys(a, b) != tieBroken) {
            // Only the first five mismatches are printed, but all are counted.
            if (++wrong <= 5) ADD_FAILURE() << ha << " " << hb;
        }
    }
    EXPECT_EQ(count, 20000u);
    EXPECT_EQ(wrong, 0u);
    // Sorting by keys gives the stable comparison sort's order.
    std::vector<std::string_view> views(firsts.begin(), firsts.end());
    std::vector<uint32_t> byKeys;
    qz::naturalOrderPermutation(views, byKeys);
    std::vector<uint32_t> byCompare(views.size());
    // Starting from ascending indices, the stable sort leaves equal names lowest index first, as
    // the permutation must.
    for (uint32_t i = 0; i < byCompare.size(); ++i)
        byCompare[i] = i;
    std::stable_sort(byCompare.begin(), byCompare.end(), [&](uint32_t x, uint32_t y) {
        return qz::compareNaturalThenBytes(views[x], views[y]) < 0;
    });
    EXPECT_EQ(byKeys, byCompare);
}

} // namespace
