// Piano keys over a frequency axis.
#include "qz/audio/widgets/PianoKeyboardLayer.h"

#include "jx/Hash.h"
#include "qz/audio/widgets/QZWaveformPlotRoot.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cmath>

namespace qz {
namespace {

// Draws piano keys along a frequency axis by turning the pitch edges of a key into frequencies and
// those into pixels through a callable. The two public drawing functions differ only in that
// callable: one asks the plot root, the other computes a row on a fixed logarithmic axis. White
// keys are outlined first and black keys filled in a second pass, so the black ones lie on top.
// The overlay adds the strip's placement, the clip and a cached key colour.
constexpr uint32_t kKeyStrokeFlags = 16; // anti-aliased
constexpr int32_t kLowestKey = 21;       // A0
constexpr int32_t kHighestKey = 108;     // C8
constexpr double kBlackKeyHalfWidth = 0.42;
constexpr double kBlackKeyDepth = 0.62;

bool isBlackKey(int32_t cls) {
    return cls == 1 || cls == 3 || cls == 6 || cls == 8 || cls == 10;
}

// A white key's reach in semitones below and above its own pitch, by pitch class.
void whiteKeyExtent(int32_t cls, double& lower, double& upper) {
    // Neighbouring white keys meet in the middle of the black key between them: D at 62 reaches
    // from 61 to 63. B and C, like E and F, have none between and meet half a semitone away.
    lower = (cls == 0 || cls == 5) ? -0.5 : -1.0;
    upper = (cls == 4 || cls == 11) ? 0.5 : 1.0;
}

double pitchFrequency(double p) {
    return 440.0 * std::exp2((p - 69.0) / 12.0);
}

double pitchOfHz(double hz) {
    // Zero, negative, NaN and sub-1 Hz input counts as 1 Hz, which keeps the logarithm finite.
    return 12.0 * std::log2(std::max(hz > 0.0 ? hz : 1.0, 1.0) / 440.0) + 69.0;
}

int32_t roundedPixel(double v) {
    // Converting a NaN or an out-of-range double to int32_t is undefined, so NaN becomes 0 and the
    // rest is held within ±1e9.
    if (!(v == v)) return 0;
    return int32_t(std::round(std::clamp(v, -1e9, 1e9)));
}

template <typename PixelOfHz>
void drawKeys(DrawList& list, const jx::RectT<int>& strip, bool vertical, PixelOfHz pixelOf, double lowHz,
              double highHz, uint32_t color, float radius, float strokeWidth) {
    // A white key reaches up to a semitone from its pitch, so one more key is tried on either
    // side: 440 to 880 Hz gives 68 to 82.
    const double low = std::floor(pitchOfHz(lowHz)) - 1.0, high = std::ceil(pitchOfHz(highHz)) + 1.0;
    // The limits go one key past the far end, so a range off the keyboard comes out empty: above
    // C8, p0 is 109 and p1 is 108.
    const int32_t p0 = int32_t(std::max<double>(kLowestKey, std::min<double>(low, kHighestKey + 1)));
    const int32_t p1 = int32_t(std::min<double>(kHighestKey, std::max<double>(high, kLowestKey - 1)));
    if (p1 < p0) return;
    const auto span = [&](double from, double to, int32_t& a, int32_t& b) {
        // Rows fall as pitch rises on the logarithmic axis, so the two pixels are sorted before
        // use.
        const int32_t u = pixelOf(pitchFrequency(from)), v = pixelOf(pitchFrequency(to));
        a = std::min(u, v);
        b = std::max(u, v);
        return a < b;
    };
    int32_t a = 0, b = 0;
    for (int32_t p = p0; p <= p1; ++p) {
        const int32_t cls = p % 12;
        if (isBlackKey(cls)) continue;
        double lower, upper;
        whiteKeyExtent(cls, lower, upper);
        if (!span(p + lower, p + upper, a, b)) continue;
        list.beginPath();
        if (vertical)
            list.roundedRectVaryingI({strip.x, a, strip.w, b - a}, radius, 0.0f, 0.0f, radius);
        else
            list.roundedRectVaryingI({a, strip.y, b - a, strip.h}, 0.0f, 0.0f, radius, radius);
        list.stroke(color, strokeWidth, kKeyStrokeFlags);
    }
    const int32_t depth = int32_t(std::round(kBlackKeyDepth * (vertical ? strip.w : strip.h)));
    for (int32_t p = p0; p <= p1; ++p) {
        if (!isBlackKey(p % 12) || !span(p - kBlackKeyHalfWidth, p + kBlackKeyHalfWidth, a, b)) continue;
        if (vertical)
            list.fillRectI({strip.x + strip.w - depth, a, depth, b - a}, color);
        else
            list.fillRectI({a, strip.y, b - a, depth}, color);
    }
}

} // namespace

void drawPianoKeys(DrawList& list, const jx::RectT<int>& strip, bool vertical, const QZWaveformPlotRoot& root,
                   const jx::RectT<int>& plotRect, double lowHz, double highHz, uint32_t color,
                   float cornerRadius, float strokeWidth) {
    drawKeys(
        list, strip, vertical, [&](double hz) { return roundedPixel(root.valueToPixelX(hz, plotRect)); },
        lowHz, highHz, color, cornerRadius, strokeWidth);
}

void drawPianoKeysLog(DrawList& list, const jx::RectT<int>& strip, bool vertical, const PianoLogAxis& axis,
                      double lowHz, double highHz, uint32_t color, float cornerRadius, float strokeWidth) {
    const auto pixelOf = [&](double hz) {
        // lowHz lands on the bottom edge. With 4 octaves over 400 pixels, twice lowHz lies 100
        // pixels higher.
        return roundedPixel((1.0 - std::log2(hz / axis.lowHz) / axis.octaves) * axis.rect.h + axis.rect.y);
    };
    drawKeys(list, strip, vertical, pixelOf, lowHz, highHz, color, cornerRadius, strokeWidth);
}

void PianoKeyboardLayer::paintOverlay(DrawList& list, const jx::RectT<int>& r) {
    const QZWaveformPlotRoot* root = typedCast<QZWaveformPlotRoot>(owner);
    if (!root || !root->logFrequency) return;
    if (int64_t(root->styleKey.appliedGeneration) != colorGeneration) {
        colorGeneration = root->styleKey.appliedGeneration;
        keyColor = root->getCSSVarColorByHash(jx::hashId("--piano-key"), 0xFF746860);
    }
    const DpiRatio dpi = root->getDpiRatio();
    const int32_t depth = dpi.scale(34), margin = dpi.scale(4);
    const jx::RectT<int> strip{r.x, r.y + r.h - margin - depth, r.w, depth};
    // A plot too low for the strip and its margin gets no keys.
    if (strip.y < r.y) return;
    const float ratio = float(dpi.to) / float(dpi.from);
    const jx::RangeD hz = root->toDisplayRange(root->view);
    list.save();
    list.intersectClipI(r);
    drawPianoKeys(list, strip, false, *root, r, hz.min, hz.max, keyColor, ratio,
                  std::max(1.0f, std::round(ratio)));
    list.restore();
}

} // namespace qz
