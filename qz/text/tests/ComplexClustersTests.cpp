#include "qz/text/ComplexClusters.h"

#include "jx/Utf8.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace qz;

TEST(ComplexClusters, MarksJoinersFlagsAndModifiersFormRanges) {
    struct Case {
        const char* text;
        std::vector<ByteRange> ranges;
    };
    const Case cases[] = {
        {"plain", {}},
        {"", {}},
        {"e\xCC\x81x", {{0, 3}}},                                       // e + combining acute
        {"a\xCC\x81\xCC\xA7", {{0, 5}}},                                // two marks
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x92\xBB!", {{0, 11}}},   // man ZWJ laptop
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB", {{0, 8}}}, // DE flag, lone indicator
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", {{0, 8}, {8, 16}}},
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", {{0, 8}}}, // thumbs up, skin tone
        {"1\xEF\xB8\x8F\xE2\x83\xA3", {{0, 7}}},        // keycap one
        {"\xE2\x80\x8Dx", {}},                          // a joiner before a letter
        {"\xE0\xB8\x81\xE0\xB8\xB2", {{0, 6}}},         // Thai ko kai + sara aa
        {"\xCC\x81", {}},                               // a lone mark
        {"\xFF\xCC\x81", {{0, 3}}},                     // a bad byte takes the mark
    };
    for (const Case& c : cases) {
        std::vector<ByteRange> ranges = {{-7, -7}};
        findComplexClusters(c.text, ranges);
        ranges.erase(ranges.begin());
        EXPECT_EQ(ranges, c.ranges) << c.text;
    }
}

TEST(ComplexClusters, CombiningMarkRanges) {
    struct Case {
        uint32_t cp;
        bool mark;
    };
    const Case cases[] = {{0x2FF, false},  {0x300, true},   {0x36F, true},   {0x370, false},   {0x670, true},
                          {0x671, false},  {0x200D, true},  {0x200C, false}, {0x20E3, true},   {0xFE0F, true},
                          {0xFE10, false}, {0x1F3FB, true}, {0x1F3FF, true}, {0x1F400, false}, {'a', false}};
    for (const Case& c : cases)
        EXPECT_EQ(isCombiningMark(c.cp), c.mark) << std::hex << c.cp;
}

// Every reported range lies inside one ICU grapheme cluster, except where the finder deliberately
// joins more: a pictograph after ZERO WIDTH JOINER, U+0E32 (a spacing Thai vowel it treats as a mark)
// and U+1AB0-U+1AFF, which it takes as marks even where ICU's Unicode data has them unassigned.
TEST(ComplexClusters, RangesStayInsideIcuGraphemeClusters) {
    std::ifstream in(std::string(QZ_TEXT_ORACLES) + "/graphemes.txt");
    ASSERT_TRUE(in) << "missing ICU references: python3-icu (scripts/setup.sh)";
    std::string hex, boundaryList;
    int texts = 0;
    while (in >> hex >> boundaryList) {
        std::string text;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            text.push_back(char(std::stoul(hex.substr(i, 2), nullptr, 16)));
        std::vector<int32_t> boundaries;
        std::stringstream list(boundaryList);
        for (std::string item; std::getline(list, item, ',');)
            boundaries.push_back(std::stoi(item));
        std::vector<ByteRange> ranges;
        findComplexClusters(text, ranges);
        for (const ByteRange& r : ranges) {
            for (int32_t b : boundaries) {
                if (b <= r.first || b >= r.second) continue;
                int32_t at = b, before = b;
                const uint32_t cp = jx::decodeUtf8At(text.data(), at, int32_t(text.size()));
                jx::utf8Prev(text.data(), before);
                int32_t prevAt = before;
                const uint32_t previous = jx::decodeUtf8At(text.data(), prevAt, int32_t(text.size()));
                const bool deliberate = previous == 0x200D || cp == 0x0E32 || (cp >= 0x1AB0 && cp <= 0x1AFF);
                EXPECT_TRUE(deliberate) << hex << " range " << r.first << "-" << r.second << " crosses " << b;
            }
        }
        ++texts;
    }
    EXPECT_GT(texts, 1000);
}
