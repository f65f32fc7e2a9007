// The gradient band the plot band tests draw through the CPU reference renderer.
#pragma once

#include "qz/audio/widgets/PlotBands.h"

namespace qz::testing {

// A green plain fill blended half way with a gradient from red (0xAABBGGRR) at the band's top edge to blue
// at its bottom edge.
inline WaveformStyle redToBlueBandBlendedHalf() {
    WaveformStyle style;
    style.topFillColor = 0xFF00FF00;
    style.useGradient = true;
    style.gradientBlend = 0.5f;
    style.gradientStops.insertStop(0.0f, 0xFF0000FF); // red
    style.gradientStops.insertStop(1.0f, 0xFFFF0000); // blue
    return style;
}

} // namespace qz::testing
