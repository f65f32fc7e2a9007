/*
 * Walks UTF-8 text once, growing a cluster from each start while the next code point attaches to
 * the one before it. The decision needs only the previous code point and whether a regional
 * indicator still waits for its partner. The code point that fails to join becomes the next start.
 */
#include "qz/text/ComplexClusters.h"

#include "jx/Utf8.h"

namespace qz {

namespace {

constexpr uint32_t kZeroWidthJoiner = 0x200D;

bool isRegionalIndicator(uint32_t cp) {
    return cp >= 0x1F1E6 && cp <= 0x1F1FF;
}

// Pictographs that a preceding ZERO WIDTH JOINER binds into an emoji sequence.
bool joinsAfterZwj(uint32_t c) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2300 && c <= 0x23FF) ||
           (c >= 0x2B00 && c <= 0x2BFF) || (c >= 0x2194 && c <= 0x21AA) || c == 0x2139 || c == 0x24C2 ||
           isCombiningMark(c);
}

} // namespace

// ZERO WIDTH JOINER, the variation selectors and the skin tones are listed too, so they extend a
// cluster like any mark.
bool isCombiningMark(uint32_t c) {
    struct Range {
        uint32_t first, last;
    };
    static constexpr Range marks[] = {
        {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
        {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x0E31, 0x0E3A}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
        {0x200D, 0x200D}, {0x20D0, 0x20FF}, {0xFE0E, 0xFE0F}, {0xFE20, 0xFE2F}, {0x1F3FB, 0x1F3FF},
    };
    for (const Range& r : marks)
        if (c >= r.first && c <= r.last) return true;
    return false;
}

void findComplexClusters(std::string_view text, std::vector<ByteRange>& ranges) {
    const char* bytes = text.data();
    const int32_t n = int32_t(text.size() > 0x7FFFFFFF ? 0x7FFFFFFF : text.size());
    int32_t start = 0;
    while (start < n) {
        int32_t at = start;
        uint32_t previous = jx::decodeUtf8At(bytes, at, n);
        bool pendingIndicator = isRegionalIndicator(previous);
        int32_t codePoints = 1;
        while (at < n) {
            int32_t next = at;
            const uint32_t c = jx::decodeUtf8At(bytes, next, n);
            bool joins = false;
            if (previous == kZeroWidthJoiner)
                joins = joinsAfterZwj(c);
            else
                joins = isCombiningMark(c) || (pendingIndicator && isRegionalIndicator(c));
            if (!joins) break;
            // Clears once a pair is complete, so four indicators in a row become two flags, bytes
            // 0 to 8 and 8 to 16, not one cluster. A mark in between clears it as well.
            pendingIndicator = isRegionalIndicator(c) && !pendingIndicator;
            previous = c;
            at = next;
            ++codePoints;
        }
        if (codePoints >= 2) ranges.emplace_back(start, at);
        start = at;
    }
}

} // namespace qz
