// qz::NeedleGauge: an analogue moving-needle gauge as a plain record: range, ballistics, scale, texts,
// colours and the drawing. QZNeedleMeter holds one; the product's sprite needle embeds one for its range
// and ballistics.
#pragma once

#include "jx/Geometry.h"
#include "jx/ImmutableString.h"

#include <cstdint>
#include <vector>

namespace qz {

class DrawList;
class Font;

struct NeedleGauge {
    NeedleGauge() = default;
    ~NeedleGauge();
    NeedleGauge(const NeedleGauge&) = delete;
    NeedleGauge& operator=(const NeedleGauge&) = delete;

    // maxValue = min + 1 when the two are equal; a non-finite end changes nothing.
    void setRange(float min, float max);
    // Time constants in milliseconds, each at least 1; a non-finite one changes nothing.
    void setBallistics(float riseMilliseconds, float fallMilliseconds);
    // A value that is not finite changes nothing.
    void setTarget(float value);
    void jumpTo(float value);
    // One ballistics step of `seconds`; nothing when seconds ≤ 0.
    void step(float seconds);
    // The shown value is within a hundred-thousandth of the range of the target: further steps would not
    // move the needle visibly, so its owner can stop repainting it.
    bool atRest() const;
    // Radians from straight up, positive clockwise; values outside the range clamp to the arc's ends.
    float valueToAngle(float value) const;
    // Takes a use of the font, dropping the one held (null holds none).
    void setFont(Font* f);

    void paint(DrawList& list) const;
    void paintTick(DrawList& list, float value, bool major) const;

    jx::RectT<float> bounds{};
    float minValue = 0.0f;
    float maxValue = 20.0f;
    float target = 0.0f;
    float shown = 0.0f;
    float riseMs = 120.0f;
    float fallMs = 380.0f;
    float startDeg = -38.0f;
    float endDeg = 38.0f;
    int32_t minorTicks = 1;
    bool reversed = false;
    std::vector<float> ticks;
    jx::ImmutableString label;
    jx::ImmutableString unit;
    Font* font = nullptr; // one use held
    float tickLabelHeight = 11.0f;
    float pivotYRatio = 1.06f;
    float needleLengthRatio = 0.92f;
    float unitYRatio = 0.44f;
    float labelYRatio = 0.6f;
    uint32_t faceColor = 0xff12100e;
    uint32_t rimColor = 0xff000000;
    uint32_t tickColor = 0xffd8d2c4;
    uint32_t textColor = 0xffd8d2c4;
    uint32_t needleColor = 0xfff2ede2;
    uint32_t pivotColor = 0xff2a2724;
};

// A major tick's label: "%.1f" below 10 in magnitude when not whole, else "%.0f"; cut to 15 characters.
void needleTickLabel(float value, char (&out)[16]);

} // namespace qz
