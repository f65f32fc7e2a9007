// qz::autoScrollStep: how far a list or tree view scrolls per frame while a drag or a selection band holds
// the pointer near or beyond one of its edges.
#pragma once

#include <cstdint>

namespace qz {

// 0 while `position` lies in [bandStart, bandEnd]; otherwise, with e the distance outside the band,
// e * e / 60 up to the margin m, then m * m / 60 + (e - m) / 3, at most three times m * m / 60 (integer
// divisions). Negative before the band, positive after it. Pixels per frame.
int32_t autoScrollStep(int32_t position, int32_t bandStart, int32_t bandEnd, int32_t margin);

} // namespace qz
