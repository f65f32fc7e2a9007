// qz::GradientStopList: the value type of a multi-colour gradient, an ordered list of colour stops
// {colour, position 0 … 1, midpoint}, which the gradient editors edit and the plot styles and colour maps
// sample. Colours are 0xAABBGGRR. Up to 8 stops live inside the list without touching the heap.
#pragma once

#include <llvm/ADT/SmallVector.h>

#include <cstdint>

namespace qz {

struct GradientStop {
    uint32_t color = 0;
    float position = 0.0f;
    float midpoint = 0.5f; // where between this stop and the next the colours mix half and half
};

class GradientStopList {
public:
    static constexpr uint8_t kLinear = 0;
    static constexpr uint8_t kRadial = 1;

    // Inserts a stop after every stop at the same or a smaller position and answers its index. The
    // position is clamped to 0 … 1 (NaN gives 0), the midpoint to 0.0001 … 0.9999 (NaN gives 0.0001).
    uint32_t insertStop(float position, uint32_t color, float midpoint = 0.5f);
    // Inserts a stop with the colour the list shows at the clamped position and midpoint 0.5.
    uint32_t insertStopAt(float position);
    // The colour at a position (clamped to 0 … 1): the surrounding stops interpolated premultiplied in
    // double precision (Color::lerpPremultiplied), the fraction bent by the left stop's midpoint; the end
    // stops' colours beyond them, the right one's across a segment of no width; 0 for an empty list.
    uint32_t colorAt(float position) const;
    // A colour map of count entries, entry j = colorAt(j / (count - 1)) to the bit (entry 0 of a lone
    // entry is colorAt(0)), built in one pass over the stops instead of a search per entry.
    void fillColorMap(uint32_t* out, uint32_t count) const;
    // Nothing for an index below 0 or at or above the count.
    void removeStop(int32_t index);
    // Mirrors the gradient: positions become 1 - position and each segment keeps its shape.
    void reverse();
    // Each answers false and changes nothing for an index out of range or a stored value already equal.
    // The midpoint is clamped before the comparison; a position stays between its neighbours (0 and 1 at
    // the ends) and NaN is refused.
    bool setStopColor(int32_t index, uint32_t color);
    bool setStopMidpoint(int32_t index, float midpoint);
    bool setStopPosition(int32_t index, float position);

    void clear() { stops_.clear(); }
    uint32_t size() const { return uint32_t(stops_.size()); }
    bool empty() const { return stops_.empty(); }
    const GradientStop& operator[](uint32_t i) const { return stops_[i]; }
    const GradientStop* begin() const { return stops_.begin(); }
    const GradientStop* end() const { return stops_.end(); }
    // Whether the stops still sit in their inline room (a grown list keeps its heap buffer).
    bool isInline() const { return stops_.capacity() <= kInlineStops; }

    // Linear or radial; the list's own operations never read it.
    uint8_t getType() const { return type_; }
    void setType(uint8_t type) { type_ = type; }

private:
    static constexpr uint32_t kInlineStops = 8;

    bool validIndex(int32_t index) const { return index >= 0 && uint32_t(index) < stops_.size(); }

    llvm::SmallVector<GradientStop, kInlineStops> stops_;
    uint8_t type_ = kLinear;
};

} // namespace qz
