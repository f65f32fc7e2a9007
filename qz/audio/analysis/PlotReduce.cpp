// Column reduction: positions are converted to indices only after clamping, so views of any size or
// non-finite ends stay defined, and a column never reads a sample twice however wide it is.
#include "qz/audio/analysis/PlotReduce.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qz {
namespace {

// Far beyond any array, and small enough that sums and differences of two indices cannot overflow.
constexpr double kReduceIndexLimit = 1152921504606846976.0; // 2^60

int64_t reduceIndex(double v) {
    if (!(v > -kReduceIndexLimit)) return v != v ? 0 : -int64_t(1) << 60;
    if (v > kReduceIndexLimit) return int64_t(1) << 60;
    return int64_t(v);
}

int64_t reduceClampIndex(int64_t j, int64_t n) {
    return j < 0 ? 0 : (j >= n ? n - 1 : j);
}

int64_t reduceRingIndex(int64_t j, int64_t n) {
    const int64_t r = j % n;
    return r < 0 ? r + n : r;
}

// Lowers mn and raises mx with values[0 .. count), four lanes at a time; the same result as the plain
// loop because every lane starts from the caller's values.
void scanColumnMinMax(const float* values, int64_t count, float& mn, float& mx) {
    float mn0 = mn, mn1 = mn, mn2 = mn, mn3 = mn, mx0 = mx, mx1 = mx, mx2 = mx, mx3 = mx;
    int64_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const float a = values[j], b = values[j + 1], c = values[j + 2], d = values[j + 3];
        if (a < mn0) mn0 = a;
        if (a > mx0) mx0 = a;
        if (b < mn1) mn1 = b;
        if (b > mx1) mx1 = b;
        if (c < mn2) mn2 = c;
        if (c > mx2) mx2 = c;
        if (d < mn3) mn3 = d;
        if (d > mx3) mx3 = d;
    }
    for (; j < count; ++j) {
        if (values[j] < mn0) mn0 = values[j];
        if (values[j] > mx0) mx0 = values[j];
    }
    for (float v : {mn0, mn1, mn2, mn3})
        if (v < mn) mn = v;
    for (float v : {mx0, mx1, mx2, mx3})
        if (v > mx) mx = v;
}

enum class ReduceInterp { Linear, Cubic, Nearest };

double cubicBSpline(double p0, double p1, double p2, double p3, double t) {
    const double c3 = (-p0 + 3.0 * p1 - 3.0 * p2 + p3) / 6.0;
    const double c2 = (p0 + p2) / 2.0 - p1;
    const double c1 = (p2 - p0) / 2.0;
    const double c0 = (p0 + 4.0 * p1 + p2) / 6.0;
    return c3 * t * t * t + c2 * t * t + c1 * t + c0;
}

template <bool Ring>
struct ReduceIndexing {
    const float* x;
    int64_t n;
    float at(int64_t j) const { return x[Ring ? reduceRingIndex(j, n) : reduceClampIndex(j, n)]; }

    // min/max of the elements that indices k .. end - 1 name, each read once.
    ColumnRange scan(int64_t k, int64_t end) const {
        float mn = at(k), mx = mn;
        if (end - 1 <= k) return {mn, mx};
        if (!Ring) {
            const int64_t lo = reduceClampIndex(k, n), hi = reduceClampIndex(end - 1, n);
            scanColumnMinMax(x + lo + 1, hi - lo, mn, mx);
            return {mn, mx};
        }
        const int64_t r = reduceRingIndex(k, n);
        const int64_t others = std::min(end - k, n) - 1; // elements after the first, at most n - 1
        const int64_t first = std::min(others, n - 1 - r);
        scanColumnMinMax(x + r + 1, first, mn, mx);
        scanColumnMinMax(x, others - first, mn, mx);
        return {mn, mx};
    }
};

template <bool Ring, ReduceInterp Mode>
void reduceColumnsAs(const float* values, uint32_t n, double x0, double x1, ColumnRange* out, uint32_t count,
                     int32_t scanLimit, const PlotXMapping* map) {
    if (n == 0 || count == 0 || !values || !out) return;
    const ReduceIndexing<Ring> ix{values, int64_t(n)};
    const double w = (x1 - x0) / count;
    double a = x0;
    for (uint32_t i = 0; i < count; ++i, a += w) {
        const double b = a + w;
        double e = std::min(x1, b), s = a, span = w;
        if (map && *map) {
            s = (*map)(a);
            span = (*map)(b)-s;
            e = (*map)(e);
        }
        if (!std::isfinite(s)) {
            out[i] = {};
            continue;
        }
        const int64_t k = reduceIndex(s);
        if (span <= 1.0) {
            const double t = s - double(k);
            double v = ix.at(k);
            if (Mode == ReduceInterp::Linear) v = (1.0 - t) * ix.at(k) + t * ix.at(k + 1);
            if (Mode == ReduceInterp::Cubic)
                v = cubicBSpline(ix.at(k - 1), ix.at(k), ix.at(k + 1), ix.at(k + 2), t);
            out[i] = {float(v), float(v)};
            continue;
        }
        if (!std::isfinite(e)) {
            out[i] = {};
            continue;
        }
        int64_t end = reduceIndex(std::ceil(e));
        if (scanLimit != 0) end = std::min(end, k + scanLimit);
        out[i] = ix.scan(k, end);
    }
}

uint64_t pyramidCeilDiv(uint64_t a, uint64_t m) {
    return a / m + (a % m != 0);
}

ColumnRange combinePyramidEntries(const std::vector<ColumnRange>& level, uint64_t base, uint64_t first,
                                  uint64_t end) {
    ColumnRange r = level[base + first];
    for (uint64_t i = first + 1; i < end; ++i) {
        const ColumnRange& c = level[base + i];
        if (c.min < r.min) r.min = c.min;
        if (c.max > r.max) r.max = c.max;
    }
    return r;
}

} // namespace

void reduceColumnsLinearRing(const float* v, uint32_t n, double x0, double x1, ColumnRange* out,
                             uint32_t count, int32_t scanLimit, const PlotXMapping* map) {
    reduceColumnsAs<true, ReduceInterp::Linear>(v, n, x0, x1, out, count, scanLimit, map);
}
void reduceColumnsCubicRing(const float* v, uint32_t n, double x0, double x1, ColumnRange* out,
                            uint32_t count, int32_t scanLimit, const PlotXMapping* map) {
    reduceColumnsAs<true, ReduceInterp::Cubic>(v, n, x0, x1, out, count, scanLimit, map);
}
void reduceColumnsNearestRing(const float* v, uint32_t n, double x0, double x1, ColumnRange* out,
                              uint32_t count, int32_t scanLimit, const PlotXMapping* map) {
    reduceColumnsAs<true, ReduceInterp::Nearest>(v, n, x0, x1, out, count, scanLimit, map);
}
void reduceColumnsLinear(const float* v, uint32_t n, double x0, double x1, ColumnRange* out, uint32_t count,
                         int32_t scanLimit, const PlotXMapping* map) {
    reduceColumnsAs<false, ReduceInterp::Linear>(v, n, x0, x1, out, count, scanLimit, map);
}
void reduceColumnsCubic(const float* v, uint32_t n, double x0, double x1, ColumnRange* out, uint32_t count,
                        int32_t scanLimit, const PlotXMapping* map) {
    reduceColumnsAs<false, ReduceInterp::Cubic>(v, n, x0, x1, out, count, scanLimit, map);
}
void reduceColumnsNearest(const float* v, uint32_t n, double x0, double x1, ColumnRange* out, uint32_t count,
                          int32_t scanLimit, const PlotXMapping* map) {
    reduceColumnsAs<false, ReduceInterp::Nearest>(v, n, x0, x1, out, count, scanLimit, map);
}

void reduceRawToColumns(const AudioBlock& data, double x0, double x1, std::vector<ColumnRange>* columns,
                        bool ring, int32_t interpolation, int32_t scanLimit, const PlotXMapping* map) {
    using Reducer = void (*)(const float*, uint32_t, double, double, ColumnRange*, uint32_t, int32_t,
                             const PlotXMapping*);
    const Reducer reducer = interpolation == 1   ? (ring ? reduceColumnsLinearRing : reduceColumnsLinear)
                            : interpolation == 2 ? (ring ? reduceColumnsCubicRing : reduceColumnsCubic)
                                                 : (ring ? reduceColumnsNearestRing : reduceColumnsNearest);
    const float* channels[2] = {data.channel0, data.channel1};
    const uint32_t count = uint32_t(columns[0].size());
    for (uint32_t c = 0; c < std::min(data.channelCount, 2u); ++c) {
        columns[c].resize(count);
        reducer(channels[c], data.frameCount, x0, x1, columns[c].data(), count, scanLimit, map);
    }
}

void reduceToColumns(const AudioBlock& data, const LevelPyramid* pyramid, double x0, double x1,
                     std::vector<ColumnRange>* columns, int32_t interpolation, int32_t scanLimit,
                     const PlotXMapping* map) {
    const uint32_t count = uint32_t(columns[0].size());
    const uint32_t channels = std::min(data.channelCount, 2u);
    const double d = count ? (x1 - x0) / count : 0.0;
    if (!pyramid || pyramid->levels.empty() || count == 0 || !(std::trunc(d) >= double(pyramid->baseBlock))) {
        reduceRawToColumns(data, x0, x1, columns, false, interpolation, scanLimit, map);
        return;
    }
    if (map && *map) {
        for (uint32_t c = 0; c < channels; ++c)
            columns[c].resize(count);
        double a = x0;
        for (uint32_t i = 0; i < count; ++i, a += d) {
            const double s = (*map)(a), e = (*map)(a + d);
            const bool finite = std::isfinite(s) && std::isfinite(e);
            const int64_t lo = reduceIndex(std::floor(std::min(s, e))),
                          hi = reduceIndex(std::ceil(std::max(s, e)));
            for (uint32_t c = 0; c < channels; ++c)
                columns[c][i] = finite ? pyramid->minMax(lo, hi, c) : ColumnRange{};
        }
        return;
    }
    if (!std::isfinite(x0) || !std::isfinite(x1)) {
        for (uint32_t c = 0; c < channels; ++c)
            columns[c].assign(count, ColumnRange{});
        return;
    }
    const int64_t start = reduceIndex(std::floor(x0));
    for (uint32_t c = 0; c < channels; ++c)
        reducePyramidColumns(*pyramid, start, reduceIndex(std::ceil(x1)) - start, count, c, columns[c]);
}

void LevelPyramid::build(const AudioBlock& data, uint32_t block, uint32_t shift) {
    levels.clear();
    baseBlock = std::max(block, 1u);
    levelShift = shift;
    frameCount = data.frameCount;
    channelCount = std::min(data.channelCount, 2u);
    if (frameCount == 0 || channelCount == 0) return;
    const float* channels[2] = {data.channel0, data.channel1};
    const uint64_t e0 = pyramidCeilDiv(frameCount, baseBlock);
    std::vector<ColumnRange> level0(e0 * channelCount);
    for (uint32_t c = 0; c < channelCount; ++c) {
        for (uint64_t i = 0; i < e0; ++i) {
            const uint64_t a = i * baseBlock, b = std::min<uint64_t>(a + baseBlock, frameCount);
            ColumnRange r{channels[c][a], channels[c][a]};
            scanColumnMinMax(channels[c] + a + 1, int64_t(b - a - 1), r.min, r.max);
            level0[c * e0 + i] = r;
        }
    }
    levels.push_back(std::move(level0));
    if (levelShift == 0 || levelShift >= 32) return;
    const uint64_t factor = uint64_t(1) << levelShift;
    for (uint64_t e = e0; e > 1;) {
        const std::vector<ColumnRange>& below = levels.back();
        const uint64_t next = pyramidCeilDiv(e, factor);
        std::vector<ColumnRange> level(next * channelCount);
        for (uint32_t c = 0; c < channelCount; ++c)
            for (uint64_t i = 0; i < next; ++i)
                level[c * next + i] =
                    combinePyramidEntries(below, c * e, i * factor, std::min(e, (i + 1) * factor));
        levels.push_back(std::move(level));
        e = next;
    }
}

uint64_t LevelPyramid::entriesPerChannel(uint32_t level) const {
    return channelCount ? levels[level].size() / channelCount : 0;
}

uint64_t LevelPyramid::framesPerEntry(uint32_t level) const {
    const uint64_t bits = uint64_t(level) * levelShift;
    return bits >= 40 ? uint64_t(baseBlock) << 40 : uint64_t(baseBlock) << bits;
}

uint32_t LevelPyramid::levelFor(double s) const {
    if (!(s >= 2.0) || levelShift == 0 || levels.empty()) return 0;
    const int64_t octaves = int64_t(std::floor(std::log2(std::min(s, kReduceIndexLimit))));
    const int64_t l = octaves / int64_t(levelShift) - 1;
    return uint32_t(std::clamp<int64_t>(l, 0, int64_t(levels.size()) - 1));
}

ColumnRange LevelPyramid::minMax(int64_t a, int64_t b, uint32_t channel) const {
    if (levels.empty() || frameCount == 0 || channel >= channelCount) return {};
    const int64_t f = std::clamp<int64_t>(std::min(a, b), 0, int64_t(frameCount) - 1);
    const int64_t g = std::min<int64_t>(frameCount, std::max(std::max(a, b), f + 1));
    const uint64_t s = std::min<uint64_t>(uint64_t(g - f), std::numeric_limits<uint32_t>::max());
    const uint32_t l = s < 2 ? 0 : levelFor(double(s));
    const uint64_t e = entriesPerChannel(l), m = framesPerEntry(l);
    if (e == 0) return {};
    const uint64_t first = std::min<uint64_t>(uint64_t(f) / m, e - 1);
    const uint64_t end = std::min<uint64_t>(pyramidCeilDiv(uint64_t(g), m), e);
    return combinePyramidEntries(levels[l], channel * e, first, std::max(end, first + 1));
}

void reducePyramidColumns(const LevelPyramid& pyramid, int64_t start, int64_t span, uint32_t count,
                          uint32_t channel, std::vector<ColumnRange>& out) {
    out.assign(count, ColumnRange{});
    if (pyramid.levels.empty() || pyramid.frameCount == 0 || channel >= pyramid.channelCount || count == 0)
        return;
    const double c = double(span) / count, a = double(start), frames = double(pyramid.frameCount);
    const uint32_t l = pyramid.levelFor(c);
    const uint64_t e = pyramid.entriesPerChannel(l), m = pyramid.framesPerEntry(l);
    if (e == 0) return;
    const auto columnAt = [count](double v) {
        return uint32_t(std::clamp<int64_t>(reduceIndex(v), 0, count));
    };
    const uint32_t firstColumn = start < 0 ? columnAt(std::ceil(-a / c)) : 0;
    const uint32_t endColumn = a + double(span) > frames ? columnAt((frames - a) / c) : count;
    const std::vector<ColumnRange>& level = pyramid.levels[l];
    for (uint32_t k = firstColumn; k < endColumn; ++k) {
        const int64_t from = std::clamp<int64_t>(reduceIndex(k * c + a), 0, int64_t(pyramid.frameCount) - 1);
        const uint64_t first = std::min<uint64_t>(uint64_t(from) / m, e - 1);
        const double to = std::min(frames, std::max(0.0, std::ceil((k + 1) * c + a)));
        const uint64_t end = std::min<uint64_t>(e, pyramidCeilDiv(uint64_t(to), m));
        out[k] = combinePyramidEntries(level, channel * e, first, std::max(end, first + 1));
    }
}

void applyBaseline(int32_t mode, ColumnRange* columns, uint32_t count, float bottom, float top) {
    for (uint32_t i = 0; i < count; ++i) {
        ColumnRange& c = columns[i];
        if (mode == kBaselineZero) {
            if (c.min > 0.0f)
                c.min = 0.0f;
            else if (c.max < 0.0f)
                c.max = 0.0f;
        } else if (mode == kBaselineBottom) {
            c.min = bottom;
        } else if (mode == kBaselineTop) {
            c.max = top;
        }
    }
}

} // namespace qz
