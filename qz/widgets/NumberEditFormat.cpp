// Checking and applying the format strings of number fields.
#include "qz/widgets/NumberEditFormat.h"

#include "jx/Format.h"

#include <cstdint>
#include <cstring>

namespace qz {

// Guards printf-style formatting of one value: the check counts conversions while scanning, and
// the overloads below then hand the format to the formatter unchecked, so a field's format must
// pass the check for its type first.
bool isNumberFormatFor(std::string_view format, bool forDouble) {
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // The formatter reads a C string, so text behind an embedded NUL would be checked but not
        // used.
        if (format[i] == '\0') return false;
        if (format[i] != '%') continue;
        ++i;
        if (i < format.size() && format[i] == '%') continue;
        // strchr also finds the terminator of the flag string, hence the separate test for NUL.
        while (i < format.size() && std::strchr("-+ #0", format[i]) && format[i] != '\0')
            ++i;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9')
            ++i;
        if (i < format.size() && format[i] == '.') {
            ++i;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9')
                ++i;
        }
        if (i >= format.size()) return false;
        const char* letters = forDouble ? "fFeEgGaA" : "diuxXo";
        if (format[i] == '\0' || !std::strchr(letters, format[i])) return false;
        ++conversions;
    }
    // "%d%%" counts one conversion and passes; "%%" counts none, "%d %d" two, and both fail.
    return conversions == 1;
}

size_t formatNumberText(char (&out)[32], const char* format, int value) {
    uint64_t written = 0;
    jx::formatToBuffer({sizeof out, &written, out}, format, value);
    return size_t(written);
}

size_t formatNumberText(char (&out)[32], const char* format, double value) {
    uint64_t written = 0;
    jx::formatToBuffer({sizeof out, &written, out}, format, value);
    return size_t(written);
}

size_t formatNumberText(char (&out)[32], int digits, double value) {
    uint64_t written = 0;
    if (digits < 0)
        jx::formatToBuffer({sizeof out, &written, out}, "%g", value);
    else
        jx::formatToBuffer({sizeof out, &written, out}, "%.*f", digits, value);
    return size_t(written);
}

} // namespace qz
