// Reduction of sample and spectrum arrays to one {min, max} pair per pixel column: the six column
// reducers (ring or clamped indexing; linear, cubic or no interpolation), the level pyramid that
// summarises long arrays, the dispatchers the waveform plot root calls and the baseline rule.
// Application thread (paint time); nothing here allocates except the vectors the caller hands in.
#pragma once

#include "qz/audio/analysis/AudioListener.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qz {

// One pixel column: the smallest and largest value. After band mapping the same pair holds the pixel
// rows of the upper (min) and lower (max) edge.
struct ColumnRange {
    float min = 0.0f;
    float max = 0.0f;
    bool operator==(const ColumnRange& o) const { return min == o.min && max == o.max; }
};

// Maps a position in plot units to a fractional sample index.
using PlotXMapping = std::function<double(double)>;

// A min/max summary of a sample array, built once by its owner and only read by the plot.
// Entry i of channel c at level l is levels[l][c * e + i] (e entries per channel) and covers frames
// [i * m, (i + 1) * m) with m = baseBlock << (l * levelShift).
struct LevelPyramid {
    std::vector<std::vector<ColumnRange>> levels;
    uint32_t channelCount = 0;
    uint32_t frameCount = 0;
    uint32_t baseBlock = 1;
    uint32_t levelShift = 1;

    // Fills the levels from the first min(channelCount, 2) channels of data: level 0 from blocks of
    // baseBlock frames, each further level from 2^levelShift entries of the one below, until a level
    // has one entry per channel. baseBlock 0 counts as 1; levelShift 0 builds level 0 only.
    void build(const AudioBlock& data, uint32_t baseBlock, uint32_t levelShift);

    // {min, max} of frames [a, b) of a channel; {0, 0} without levels, frames or such a channel.
    ColumnRange minMax(int64_t a, int64_t b, uint32_t channel) const;

    // Level for a span of s frames per column: the one below the level whose entries are about one
    // column wide, 0 for spans below 2, at most the last level.
    uint32_t levelFor(double s) const;
    uint64_t entriesPerChannel(uint32_t level) const;
    uint64_t framesPerEntry(uint32_t level) const;
};

// The six reducers. values: n samples; x0, x1: the view in plot units; out: count columns; scanLimit:
// samples examined per column at most (0 = all); map: plot units to fractional sample index, or null.
// Nothing is written when n is 0. A column whose position is not finite becomes {0, 0}.
void reduceColumnsLinearRing(const float* values, uint32_t n, double x0, double x1, ColumnRange* out,
                             uint32_t count, int32_t scanLimit, const PlotXMapping* map);
void reduceColumnsCubicRing(const float* values, uint32_t n, double x0, double x1, ColumnRange* out,
                            uint32_t count, int32_t scanLimit, const PlotXMapping* map);
void reduceColumnsNearestRing(const float* values, uint32_t n, double x0, double x1, ColumnRange* out,
                              uint32_t count, int32_t scanLimit, const PlotXMapping* map);
void reduceColumnsLinear(const float* values, uint32_t n, double x0, double x1, ColumnRange* out,
                         uint32_t count, int32_t scanLimit, const PlotXMapping* map);
void reduceColumnsCubic(const float* values, uint32_t n, double x0, double x1, ColumnRange* out,
                        uint32_t count, int32_t scanLimit, const PlotXMapping* map);
void reduceColumnsNearest(const float* values, uint32_t n, double x0, double x1, ColumnRange* out,
                          uint32_t count, int32_t scanLimit, const PlotXMapping* map);

// Reduces the first min(channelCount, 2) channels of data into columns[0] and columns[1] (each as
// long as columns[0]). interpolation 1 linear, 2 cubic, else nearest; ring: index modulo frameCount.
void reduceRawToColumns(const AudioBlock& data, double x0, double x1, std::vector<ColumnRange>* columns,
                        bool ring, int32_t interpolation, int32_t scanLimit, const PlotXMapping* map);

// As reduceRawToColumns with clamped indexing, through the pyramid when one with levels is given and a
// column spans at least baseBlock plot units.
void reduceToColumns(const AudioBlock& data, const LevelPyramid* pyramid, double x0, double x1,
                     std::vector<ColumnRange>* columns, int32_t interpolation, int32_t scanLimit,
                     const PlotXMapping* map);

// Resizes out to count and fills it with the pyramid's {min, max} of frames [start, start + span)
// split into count columns; columns outside the summarised frames are {0, 0}.
void reducePyramidColumns(const LevelPyramid& pyramid, int64_t start, int64_t span, uint32_t count,
                          uint32_t channel, std::vector<ColumnRange>& out);

// Baseline modes of the plot root.
enum PlotBaseline : int32_t { kBaselineNone = 0, kBaselineZero = 1, kBaselineBottom = 2, kBaselineTop = 3 };

// Stretches every column to the zero line (1), the bottom value (2) or the top value (3).
void applyBaseline(int32_t mode, ColumnRange* columns, uint32_t count, float bottom, float top);

} // namespace qz
