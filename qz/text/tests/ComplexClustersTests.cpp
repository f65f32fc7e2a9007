#include "qz/text/ComplexClusters.h"

#include <gtest/gtest.h>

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
        {"e\xCC\x81x", {{0, 3}}},                                     // e + combining acute
        {"a\xCC\x81\xCC\xA7", {{0, 5}}},                              // two marks
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x92\xBB!", {{0, 11}}}, // man ZWJ laptop
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB", {{0, 8}}}, // DE flag, lone indicator
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", {{0, 8}, {8, 16}}},
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", {{0, 8}}},               // thumbs up, skin tone
        {"1\xEF\xB8\x8F\xE2\x83\xA3", {{0, 7}}},                      // keycap one
        {"\xE2\x80\x8Dx", {}},                                        // a joiner before a letter
        {"\xE0\xB8\x81\xE0\xB8\xB2", {{0, 6}}},                       // Thai ko kai + sara aa
        {"\xCC\x81", {}},                                             // a lone mark
        {"\xFF\xCC\x81", {{0, 3}}},                                   // a bad byte takes the mark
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
    const Case cases[] = {{0x2FF, false}, {0x300, true},   {0x36F, true},    {0x370, false}, {0x670, true},
                          {0x671, false}, {0x200D, true},  {0x200C, false},  {0x20E3, true}, {0xFE0F, true},
                          {0xFE10, false}, {0x1F3FB, true}, {0x1F3FF, true}, {0x1F400, false}, {'a', false}};
    for (const Case& c : cases) EXPECT_EQ(isCombiningMark(c.cp), c.mark) << std::hex << c.cp;
}
