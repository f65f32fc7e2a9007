// The natural name order.
#include "qz/widgets/filebrowser/NaturalOrder.h"

#include <algorithm>
#include <cstring>

namespace qz {

namespace {

bool isDigit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }
unsigned char foldAscii(unsigned char c) noexcept { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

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
            while (ka < na && pa[ka] == '0') ++ka;
            while (kb < nb && pb[kb] == '0') ++kb;
            size_t ea = ka, eb = kb;
            while (ea < na && isDigit(pa[ea])) ++ea;
            while (eb < nb && isDigit(pb[eb])) ++eb;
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

// Key layout: each ASCII-folded byte as itself; each digit run as '0' (all digits sort alike against
// other bytes, and no other byte lies between them), the count of significant digits in two bytes, those
// digits and the count of skipped zeros in two bytes; then a 0 byte (never in a name) and the raw bytes
// for the tie. Runs longer than 65535 digits do not occur in file names.
void appendNaturalSortKey(std::string_view name, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const size_t n = name.size();
    const auto appendCount = [&](size_t count) {
        out.push_back(char((count >> 8) & 0xFF));
        out.push_back(char(count & 0xFF));
    };
    for (size_t i = 0; i < n;) {
        if (!isDigit(p[i])) {
            out.push_back(char(foldAscii(p[i++])));
            continue;
        }
        size_t k = i;
        while (k < n && p[k] == '0') ++k;
        size_t e = k;
        while (e < n && isDigit(p[e])) ++e;
        out.push_back('0');
        appendCount(e - k);
        out.append(name.data() + k, e - k);
        appendCount(k - i);
        i = e;
    }
    out.push_back('\0');
    out.append(name);
}

void naturalOrderPermutation(std::span<const std::string_view> names, std::vector<uint32_t>& order) {
    struct Keyed {
        size_t offset;
        uint32_t length;
        uint32_t index;
    };
    std::string keys;
    size_t total = 0;
    for (std::string_view name : names)
        total += name.size() * 2 + 8;
    keys.reserve(total);
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const size_t start = keys.size();
        appendNaturalSortKey(names[i], keys);
        keyed.push_back({start, uint32_t(keys.size() - start), uint32_t(i)});
    }
    const char* base = keys.data();
    std::sort(keyed.begin(), keyed.end(), [base](const Keyed& a, const Keyed& b) {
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
