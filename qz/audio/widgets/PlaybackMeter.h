// qz::PlaybackMeter: the state of a playback level meter: the level drawn, the highest level ever, the
// held peak of the last holdMs (a fixed ring of 256 levels, no allocation per update) and the clip latch.
#pragma once

#include "qz/audio/analysis/PlaybackClock.h"

#include <cstdint>
#include <functional>

namespace qz {

class QZWidget;
struct PaintProps;

// Application thread only.
class PlaybackMeter {
public:
    static constexpr int32_t kHistorySize = 256;
    static constexpr float kSilence = -145.0f;

    // A NaN changes nothing drawn; every other level updates the level, the maximum, the held peak and
    // the clip latch.
    void addLevel(float v);
    // A level to 0..1: the map when set, else linear over the range (0 for an empty range).
    float normalized(float v) const;
    // The held peak's colour band: 0 low (< 20 % of the range), 1 middle (< 80 %), 2 high.
    int32_t peakBand() const;

    std::function<float(float)> valueMap;
    float x = 0.0f, y = 0.0f, width = 100.0f, height = 6.0f;
    float value = kSilence;
    float level = kSilence;
    float rangeMin = -60.0f, rangeMax = 0.0f;
    bool showClip = true;
    int32_t holdMs = 600;
    float maxLevel = kSilence;
    float heldPeak = kSilence;
    struct Entry {
        float level;
        int64_t time; // nanoseconds of the clock
    };
    Entry history[kHistorySize] = {};
    int32_t historyStart = 0, historyCount = 0;
    bool clipLatched = false;
    PlaybackClockFn clock = &playbackClockNanoseconds;

    // 0xAABBGGRR colours.
    uint32_t clipLit = 0xffef476f;
    uint32_t clipUnlit = 0xff808080;
    uint32_t low = 0xff50df46;
    uint32_t middle = 0xffffe100;
    uint32_t high = 0xffef476f;
    uint32_t background = 0xb3808080;
    uint32_t maxMarker = 0xff14151a;
    // The seven custom properties in the order above, "--qz-<prefix>-clipped" and so on.
    void lookUpColors(const QZWidget& widget, const PaintProps& props, const uint32_t (&names)[7]);
    uint32_t peakColor() const;

private:
    void holdPeak();
};

} // namespace qz
