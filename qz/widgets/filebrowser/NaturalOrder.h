// The natural name order of the file browser: digit runs compare by value, ASCII letters without case,
// every other byte by its unsigned value.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// Negative, 0 or positive. "file2" < "file10", "a1" < "a01", "B" == "b".
int compareNatural(std::string_view a, std::string_view b) noexcept;

// compareNatural, with names it finds equal ordered by their bytes, so that names differing only in
// case have one fixed order on a case-sensitive disk.
int compareNaturalThenBytes(std::string_view a, std::string_view b) noexcept;

// Appends to `out` a key whose byte order (memcmp, a shorter prefix first) is the order of
// compareNaturalThenBytes: sorting many names by precomputed keys saves the digit-run parsing that every
// comparison would repeat.
void appendNaturalSortKey(std::string_view name, std::string& out);

// The positions of `names` in compareNaturalThenBytes order (equal names keep their positions' order).
void naturalOrderPermutation(std::span<const std::string_view> names, std::vector<uint32_t>& order);

} // namespace qz
