// qz::MeterScale: the labels beside a level meter, each centred where the meter shows its value. The
// first and last labels stay inside the strip: the mapped range is inset by half their widths.
#pragma once

#include "jx/Geometry.h"

#include <functional>
#include <string>
#include <vector>

namespace qz {

class DrawList;
class Font;

// Application thread only.
class MeterScale {
public:
    MeterScale() = default;
    ~MeterScale();
    MeterScale(const MeterScale&) = delete;
    MeterScale& operator=(const MeterScale&) = delete;

    // Takes a use of the font, dropping the one held; a different font marks the labels dirty.
    void setFont(Font* f);
    Font* getFont() const noexcept { return font; }
    // Rebuilds the texts and widths when labelsDirty, then marks the layout dirty.
    void updateLabels();
    // Recomputes the insets when layoutDirty and there are ticks.
    void updateLayout();
    // The bars of the negative values and the label texts.
    void paintLabels(DrawList& list) const;
    // The centre x of tick i's label.
    float labelX(size_t i) const;

    // A value to a fraction 0..1 of the usable width; unset: linear between the first and last tick.
    std::function<float(float)> positionFn;
    // A value to its label; unset: fixed-point with two decimals.
    std::function<std::string(float)> labelFn;
    jx::RectT<float> bounds{0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<float> ticks;
    float leftInset = 0.0f;
    float rightInset = 0.0f;
    float usableWidth = 0.0f;
    bool layoutDirty = true;
    bool labelsDirty = true;
    std::vector<std::string> labels;
    std::vector<float> labelWidths;
    uint32_t tickColor = 0xffffffffu; // the bars of the negative values
    uint32_t textColor = 0xffffffffu;

private:
    float position(float v) const;

    Font* font = nullptr; // one use held
};

} // namespace qz
