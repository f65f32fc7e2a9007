// The natural name order.
#include "qz/widgets/filebrowser/NaturalOrder.h"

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

} // namespace qz
