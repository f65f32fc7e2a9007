// The natural name order of the file browser: digit runs compare by value, ASCII letters without case,
// every other byte by its unsigned value.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz {

// Negative, 0 or positive. "file2" < "file10", "a1" < "a01", "B" == "b".
int compareNatural(std::string_view a, std::string_view b) noexcept;

// compareNatural, with names it finds equal ordered by their bytes, so that names differing only in
// case have one fixed order on a case-sensitive disk.
int compareNaturalThenBytes(std::string_view a, std::string_view b) noexcept;

} // namespace qz
