// The natural name order.
#include "qz/widgets/filebrowser/NaturalOrder.h"

#include <algorithm>
#include <cstring>

namespace qz {

namespace {

bool isDigit(unsigned char c) noexcept {
    return c >= '0' && c <= '9';
}
unsigned char foldAscii(unsigned char c) noexcept {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

} // namespace

int compareNatural(std::string_view a, std::string_view b) noexcept {
    const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
    const size_t na = a.size(), nb = b.size();
    size_t i = 0, j = 0;
    while (i < na) {
        if (j == nb) return 1;
        const unsigned char ca = pa[i], cb = pb[j];
        if (isDigit(ca) && isDigit(cb)) {
            size_t ka = i, kb = j;
            while (ka < na && pa[ka] == '0')
                ++ka;
            while (kb < nb && pb[kb] == '0')
                ++kb;
            size_t ea = ka, eb = kb;
            while (ea < na && isDigit(pa[ea]))
                ++ea;
            while (eb < nb && isDigit(pb[eb]))
                ++eb;
            // More significant digits is the larger number.
            if (ea - ka != eb - kb) return ea - ka < eb - kb ? -1 : 1;
            for (size_t k = 0; k < ea - ka; ++k)
                if (pa[ka + k] != pb[kb + k]) return pa[ka + k] < pb[kb + k] ? -1 : 1;
            if (ka - i != kb - j) return ka - i < kb - j ? -1 : 1;
            i = ea;
            j = eb;
            continue;
        }
        const unsigned char fa = foldAscii(ca), fb = foldAscii(cb);
        if (fa != fb) return fa < fb ? -1 : 1;
        ++i;
        ++j;
    }
    return j < nb ? -1 : 0;
}

int compareNaturalThenBytes(std::string_view a, std::string_view b) noexcept {
    if (const int natural = compareNatural(a, b)) return natural;
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    if (const int bytes = common ? std::memcmp(a.data(), b.data(), common) : 0) return bytes < 0 ? -1 : 1;
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

namespace {

// Key layout: each ASCII-folded byte as itself; each digit run as '0' (all digits sort alike against
// other bytes, and no other byte lies between them), the count of significant digits in two bytes, those
// digits and the count of skipped zeros in two bytes; then a 0 byte (never in a name) and the raw bytes
// for the tie. Runs longer than 65535 digits do not occur in file names. `out` has room for
// keyCapacity(name) bytes; answers the length written.
size_t writeNaturalSortKey(std::string_view name, char* out) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const size_t n = name.size();
    char* at = out;
    for (size_t i = 0; i < n;) {
        if (!isDigit(p[i])) {
            *at++ = char(foldAscii(p[i++]));
            continue;
        }
        size_t k = i;
        while (k < n && p[k] == '0')
            ++k;
        size_t e = k;
        while (e < n && isDigit(p[e]))
            ++e;
        *at++ = '0';
        *at++ = char(((e - k) >> 8) & 0xFF);
        *at++ = char((e - k) & 0xFF);
        std::memcpy(at, name.data() + k, e - k);
        at += e - k;
        *at++ = char(((k - i) >> 8) & 0xFF);
        *at++ = char((k - i) & 0xFF);
        i = e;
    }
    *at++ = '\0';
    std::memcpy(at, name.data(), n);
    return size_t(at - out) + n;
}

// A digit run of d digits takes d + 5 bytes, at most 5 per name byte (a lone digit); then the separator
// and the raw bytes.
size_t keyCapacity(std::string_view name) noexcept {
    return name.size() * 6 + 1;
}

} // namespace

void appendNaturalSortKey(std::string_view name, std::string& out) {
    const size_t start = out.size();
    out.resize(start + keyCapacity(name));
    out.resize(start + writeNaturalSortKey(name, out.data() + start));
}

void naturalOrderPermutation(std::span<const std::string_view> names, std::vector<uint32_t>& order) {
    // The key's first sixteen bytes as two big-endian numbers decide most comparisons; a shorter key is
    // padded with zero bytes, which only ever ties (the full keys then decide).
    struct Keyed {
        uint64_t head;
        uint64_t next;
        uint32_t offset;
        uint32_t length;
        uint32_t index;
    };
    size_t total = 0;
    for (std::string_view name : names)
        total += keyCapacity(name);
    std::vector<char> keys(total);
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    size_t used = 0;
    const auto bigEndianAt = [&](size_t start, size_t length, size_t from) {
        uint64_t value = 0;
        for (size_t k = from; k < from + 8; ++k)
            value = (value << 8) | (k < length ? uint8_t(keys[start + k]) : 0u);
        return value;
    };
    for (size_t i = 0; i < names.size(); ++i) {
        const size_t length = writeNaturalSortKey(names[i], keys.data() + used);
        keyed.push_back({bigEndianAt(used, length, 0), bigEndianAt(used, length, 8), uint32_t(used),
                         uint32_t(length), uint32_t(i)});
        used += length;
    }
    const char* base = keys.data();
    std::sort(keyed.begin(), keyed.end(), [base](const Keyed& a, const Keyed& b) {
        if (a.head != b.head) return a.head < b.head;
        if (a.next != b.next) return a.next < b.next;
        const int bytes = std::memcmp(base + a.offset, base + b.offset, std::min(a.length, b.length));
        if (bytes != 0) return bytes < 0;
        if (a.length != b.length) return a.length < b.length;
        return a.index < b.index;
    });
    order.resize(names.size());
    for (size_t i = 0; i < keyed.size(); ++i)
        order[i] = keyed[i].index;
}

} // namespace qz
