// Stored CSS values back as CSS-like text, for the style inspector: the number form every value text uses
// and the colour text.
#pragma once

#include <cstdint>
#include <string>

namespace qz {

// The shortest decimal text that reads back as the same 32-bit float: fixed or exponent form, whichever
// is shorter, fixed on a tie (12.0 gives "12", 0.1 gives "0.1", 1e20 gives "1e+20").
std::string cssNumberText(float value);
// The same for a 64-bit value.
std::string cssNumberText(double value);
// A colour 0xAABBGGRR: "#rrggbb" when opaque, else "rgba(r, g, b, a)" with alpha to three decimals.
std::string cssColorText(uint32_t color);

} // namespace qz
