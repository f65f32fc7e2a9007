// The playback meter record: level updates and the peak-hold window.
#include "qz/audio/widgets/PlaybackMeter.h"

#include "qz/core/PaintProps.h"
#include "qz/core/QZWidget.h"

#include <algorithm>
#include <cmath>

namespace qz {

// Follows a playback level: an accepted value becomes the current level, raises the maximum, joins
// a ring of timed levels and may set the clip latch. holdPeak has to run after level is stored,
// because it records that field. It recomputes the held peak from the entries still inside the
// hold window, and the band and colour queries read the result.
void PlaybackMeter::addLevel(float v) {
    if (std::isnan(v)) return;
    level = v;
    maxLevel = std::max(maxLevel, v);
    holdPeak();
    if (level >= rangeMax) clipLatched = true;
}

void PlaybackMeter::holdPeak() {
    const int64_t now = clock();
    // A full ring gives up its oldest entry, so more than 256 levels within holdMs shorten the
    // window.
    if (historyCount == kHistorySize) {
        historyStart = (historyStart + 1) % kHistorySize;
        historyCount = kHistorySize - 1;
    }
    history[(historyStart + historyCount) % kHistorySize] = {level, now};
    ++historyCount;
    // Widened before multiplying: in 32 bits, anything above 2147 ms would overflow.
    const int64_t oldest = now - int64_t(holdMs) * 1000000;
    // The newest entry is kept whatever its age, so the scan below has a level to start from.
    while (historyCount > 1 && history[historyStart].time < oldest) {
        historyStart = (historyStart + 1) % kHistorySize;
        --historyCount;
    }
    float peak = history[historyStart].level;
    for (int32_t i = 1; i < historyCount; ++i)
        peak = std::max(peak, history[(historyStart + i) % kHistorySize].level);
    heldPeak = peak;
}

float PlaybackMeter::normalized(float v) const {
    if (valueMap) return valueMap(v);
    if (!(rangeMax > rangeMin)) return 0.0f;
    return std::clamp((v - rangeMin) / (rangeMax - rangeMin), 0.0f, 1.0f);
}

int32_t PlaybackMeter::peakBand() const {
    const float p = (heldPeak - rangeMin) / (rangeMax - rangeMin);
    return p < 0.2f ? 0 : p < 0.8f ? 1 : 2;
}

void PlaybackMeter::lookUpColors(const QZWidget& w, const PaintProps& props, const uint32_t (&names)[7]) {
    const uint32_t text = props.textColor, next = uint32_t(props.textAlign);
    clipLit = w.getCSSVarColorByHash(names[0], clipLit);
    clipUnlit = w.getCSSVarColorByHash(names[1], (text & 0x00ffffffu) | 0x80000000u);
    low = w.getCSSVarColorByHash(names[2], low);
    middle = w.getCSSVarColorByHash(names[3], middle);
    high = w.getCSSVarColorByHash(names[4], high);
    background = w.getCSSVarColorByHash(names[5], (next & 0x00ffffffu) | 0xb3000000u);
    maxMarker = w.getCSSVarColorByHash(names[6], maxMarker);
}

uint32_t PlaybackMeter::peakColor() const {
    const int32_t band = peakBand();
    return band == 0 ? low : band == 1 ? middle : high;
}

} // namespace qz
