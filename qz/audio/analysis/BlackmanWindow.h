// The Blackman window of the spectrum analyzer and the spectrogram.
#pragma once

#include <cstdint>

namespace qz {

// w[j] = 0.42 - 0.5 cos(2 pi j / (n - 1)) + 0.08 cos(4 pi j / (n - 1)) for j = 0 ... n-1, computed in double
// and stored as float; a window of length 1 is the single value 1. Not normalised.
void fillBlackmanWindow(float* window, int32_t n);

} // namespace qz
