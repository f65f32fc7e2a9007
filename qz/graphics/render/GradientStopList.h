// qz::GradientStopList: an ordered list of colour stops {colour, position 0 … 1, midpoint}, the fill
// gradient of the plot styles and of the colour maps. Colours are 0xAABBGGRR.
#pragma once

#include <cstdint>
#include <vector>

namespace qz {

struct GradientStop {
    uint32_t color = 0;
    float position = 0.0f;
    float midpoint = 0.5f; // where between this stop and the next the colours mix half and half
};

class GradientStopList {
public:
    // Inserts a stop keeping the list sorted by position (after stops at the same position).
    // position is clamped to 0 … 1, midpoint to 0.0001 … 0.9999.
    void insertStop(float position, uint32_t color, float midpoint = 0.5f);
    // The colour at a position (clamped to 0 … 1): the surrounding stops interpolated premultiplied in
    // double precision (Color::lerpPremultiplied), the fraction bent by the left stop's midpoint; the end
    // stops' colours beyond them, the right one's across a segment of no width; 0 for an empty list.
    uint32_t colorAt(float position) const;

    void clear() { stops_.clear(); }
    uint32_t size() const { return uint32_t(stops_.size()); }
    bool empty() const { return stops_.empty(); }
    const GradientStop& operator[](uint32_t i) const { return stops_[i]; }

private:
    std::vector<GradientStop> stops_;
};

} // namespace qz
