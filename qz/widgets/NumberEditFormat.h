// The display text of a number field: the printf format a field accepts for its value type, and the
// text of a value in a 32-byte buffer (at most 31 characters).
#pragma once

#include <cstddef>
#include <string_view>

namespace qz {

// Whether `format` holds exactly one conversion of the value's type (int: d i u x X o; double: f F e E g G
// a A) with flags from "-+ #0", digits for width and precision, no '*' and no length modifier, besides
// any number of "%%". Anything else would read or write through a wrong argument.
bool isNumberFormatFor(std::string_view format, bool forDouble);

// Formats the value with a format isNumberFormatFor accepted for its type into `out` (32 bytes); answers
// the length written.
size_t formatNumberText(char (&out)[32], const char* format, int value);
size_t formatNumberText(char (&out)[32], const char* format, double value);
// The default double text: "%g" for digits < 0, else "%.*f".
size_t formatNumberText(char (&out)[32], int digits, double value);

} // namespace qz
