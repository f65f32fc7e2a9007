// The Blackman window of the spectrum analyzer and the spectrogram.
#include "qz/audio/analysis/BlackmanWindow.h"

#include <cmath>
#include <numbers>

namespace qz {

void fillBlackmanWindow(float* window, int32_t n) {
    if (n == 1) {
        window[0] = 1.0f;
        return;
    }
    const double step = 2.0 * std::numbers::pi / double(n - 1);
    for (int32_t j = 0; j < n; ++j)
        window[j] = float(0.42 - 0.5 * std::cos(step * double(j)) + 0.08 * std::cos(2.0 * step * double(j)));
}

} // namespace qz
