// qz::autoScrollStep: quadratic near the band, linear further out, capped.
#include "qz/widgets/listengine/AutoScroll.h"

#include <algorithm>

namespace qz {

int32_t autoScrollStep(int32_t position, int32_t bandStart, int32_t bandEnd, int32_t margin) {
    if (position >= bandStart && position <= bandEnd) return 0;
    const bool before = position < bandStart;
    // 64-bit so that far-away pointers cannot overflow the square.
    const int64_t e = before ? int64_t(bandStart) - position : int64_t(position) - bandEnd;
    const int64_t m = margin;
    const int64_t near = m * m / 60;
    const int64_t step = e <= m ? e * e / 60 : std::min(near + (e - m) / 3, 3 * near);
    return static_cast<int32_t>(before ? -step : step);
}

} // namespace qz
