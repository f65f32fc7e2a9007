// Column reduction and the level pyramid: every column of random views against the Python transcription,
// the edge cases of zoomed-in, zoomed-out, ring and pyramid reduction, baselines, and views no array
// could hold (huge, infinite, NaN).
#include "qz/audio/analysis/PlotReduce.h"
#include "qz/audio/widgets/PlotBands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace qz {
namespace {

// Drops the line's first word, its kind or tag, so indexes into a header start after the kind. The
// rest goes word by word through strtod, because stream extraction into a double does not read inf
// or nan. A word that is no number counts as 0.
std::vector<double> plotCaseNumbers(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    std::vector<double> v;
    while (in >> word)
        v.push_back(std::strtod(word.c_str(), nullptr));
    return v;
}

// Pairs the numbers up as min and max, so 4 numbers give 2 columns. The halved size rounds down,
// which drops an odd last number.
std::vector<ColumnRange> plotCaseColumns(const std::vector<double>& flat) {
    std::vector<ColumnRange> out(flat.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {float(flat[2 * i]), float(flat[2 * i + 1])};
    return out;
}

TEST(PlotReduce, AgainstPythonTranscription) {
    std::ifstream file(QZ_PLOT_REDUCE_CASES);
    ASSERT_TRUE(file) << "the case table was not generated";
    std::string head, inLine, outLine;
    int checked = 0;
    // A case is three lines: header, input, expected output. The chained reads end the loop at a
    // case cut short, and the total after the loop then fails.
    while (std::getline(file, head) && std::getline(file, inLine) && std::getline(file, outLine)) {
        SCOPED_TRACE(head);
        const std::vector<double> p = plotCaseNumbers(head), in = plotCaseNumbers(inLine),
                                  out = plotCaseNumbers(outLine);
        const std::vector<float> values(in.begin(), in.end());
        const std::string kind = head.substr(0, head.find(' '));
        // Header fields of this kind: interpolation, ring flag, frame count, view start and end,
        // column count, scan limit, mapping flag, then the mapping's offset and factor. With
        // offset 2 and factor 10 the mapping sends 5 to 30.
        if (kind == "reduce") {
            const int interp = int(p[0]);
            const bool ring = p[1] != 0;
            const double a = p[8], b = p[9];
            const PlotXMapping map = [a, b](double x) { return (x - a) * b; };
            AudioBlock block{values.data(), nullptr, 1, uint32_t(p[2])};
            // One vector per channel. The block has a single channel, so only the first is sized,
            // and since the call takes no column count, that size is what asks for p[5] columns.
            std::vector<ColumnRange> columns[2];
            columns[0].resize(size_t(p[5]));
            reduceRawToColumns(block, p[3], p[4], columns, ring, interp, int32_t(p[6]),
                               p[7] != 0 ? &map : nullptr);
            EXPECT_EQ(columns[0], plotCaseColumns(out));
        } else if (kind == "pyramid") {
            // This header carries no interpolation, ring flag or scan limit, so the fields sit
            // elsewhere than for "reduce": frame count, two build arguments, view start and end,
            // column count, mapping flag, offset, factor.
            const double a = p[7], b = p[8];
            const PlotXMapping map = [a, b](double x) { return (x - a) * b; };
            AudioBlock block{values.data(), nullptr, 1, uint32_t(p[0])};
            LevelPyramid pyramid;
            pyramid.build(block, uint32_t(p[1]), uint32_t(p[2]));
            std::vector<ColumnRange> columns[2];
            columns[0].resize(size_t(p[5]));
            // Scan limit 1 would change every raw column, so a match proves the pyramid path ran.
            reduceToColumns(block, &pyramid, p[3], p[4], columns, 1, 1, p[6] != 0 ? &map : nullptr);
            EXPECT_EQ(columns[0], plotCaseColumns(out));
        } else if (kind == "band") {
            // Here the input line holds column ranges, not samples. The rectangle's top and height
            // come from the header, and its width of 100 is the same for every case.
            const std::vector<ColumnRange> columns = plotCaseColumns(in);
            std::vector<ColumnRange> rows(columns.size());
            bandPixelRows({0, int(p[0]), 100, int(p[1])}, {float(p[2]), float(p[3])}, columns.data(),
                          int32_t(columns.size()), rows.data());
            EXPECT_EQ(rows, plotCaseColumns(out));
        } else {
            // Every kind not named above lands here, so a misspelt kind would be checked as
            // gradient stops. The entries' first field stays 0 because only the rows are compared.
            std::vector<BandGradientEntry> entries;
            for (float v : values)
                entries.push_back({0u, v});
            std::vector<float> rows(entries.size());
            bandGradientStopRows({0, int(p[0]), 100, int(p[1])}, {float(p[3]), float(p[4])}, entries.data(),
                                 uint32_t(entries.size()), float(p[2]), rows.data());
            EXPECT_EQ(rows, std::vector<float>(out.begin(), out.end()));
        }
        ++checked;
    }
    EXPECT_EQ(checked, 400);
}

// A ramp 0, 1, 2, ...: a column's min and max name the first and last sample it read.
std::vector<float> plotRamp(uint32_t n) {
    // A float holds every whole number up to 16777216, so even the longest ramp used here, 1000000
    // samples, gives each sample a value of its own.
    std::vector<float> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = float(i);
    return v;
}

TEST(PlotReduce, ColumnEdgeCases) {
    const std::vector<float> ramp = plotRamp(100000);
    const float* x = ramp.data();
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case {
        const char* name;
        // The reducers share one signature, so a row picks interpolation and ring reading by
        // naming the function.
        decltype(&reduceColumnsLinear) reducer;
        uint32_t n;
        double x0, x1;
        uint32_t count;
        int32_t scanLimit;
        uint32_t column;
        ColumnRange expected;
    };
    // Column c starts at x0 + c * (x1 - x0) / count. Column 150 of 400 over 4 frames starts at
    // 1.5: linear gives 1.5, nearest gives sample 1. Column 7 of 100 over 100000 frames starts at
    // 7000, and a scan limit of 40 stops at 7039. On the ring of 10, six frames from -3 read 7, 8,
    // 9, 0, 1, 2, so min and max are 0 and 9; three frames read only 7 to 9.
    const Case cases[] = {
        // 4 frames over 400 columns: one interpolated value per column.
        {"zoomed in, column 150", reduceColumnsLinear, 4, 0, 4, 400, 40, 150, {1.5f, 1.5f}},
        {"zoomed in nearest", reduceColumnsNearest, 4, 0, 4, 400, 40, 150, {1.0f, 1.0f}},
        // 1000 frames per column: only the scan limit's first frames decide.
        {"scan limit 40", reduceColumnsLinear, 100000, 0, 100000, 100, 40, 7, {7000.0f, 7039.0f}},
        {"no scan limit", reduceColumnsLinear, 100000, 0, 100000, 100, 0, 7, {7000.0f, 7999.0f}},
        // Position -1: the last sample of a ring, the first of a clamped array.
        {"ring at -1", reduceColumnsNearestRing, 10, -1, 9, 10, 0, 0, {9.0f, 9.0f}},
        {"clamped at -1", reduceColumnsNearest, 10, -1, 9, 10, 0, 0, {0.0f, 0.0f}},
        {"ring column wrapping", reduceColumnsNearestRing, 10, -3, 27, 5, 0, 0, {0.0f, 9.0f}},
        {"ring column before the start", reduceColumnsNearestRing, 10, -3, 27, 10, 0, 0, {7.0f, 9.0f}},
        {"ring column over many turns", reduceColumnsNearestRing, 10, 5, 5 + 1e6, 4, 0, 1, {0.0f, 9.0f}},
        // Views no array holds: clamped once, never scanned element by element.
        {"1e300 without scan limit", reduceColumnsLinear, 100000, 0, 1e300, 400, 0, 0, {0.0f, 99999.0f}},
        {"1e300 with scan limit", reduceColumnsLinear, 100000, 0, 1e300, 400, 40, 3, {99999.0f, 99999.0f}},
        {"1e300 ring", reduceColumnsCubicRing, 100000, 0, 1e300, 400, 0, 0, {0.0f, 99999.0f}},
        {"-1e300 start", reduceColumnsLinear, 100000, -1e300, 0, 400, 0, 399, {0.0f, 0.0f}},
        {"infinite end", reduceColumnsLinear, 100000, 0, inf, 8, 0, 0, {0.0f, 0.0f}},
        {"infinite end, later column", reduceColumnsLinear, 100000, 0, inf, 8, 0, 5, {0.0f, 0.0f}},
        {"infinite start", reduceColumnsNearestRing, 100000, -inf, 10, 8, 0, 3, {0.0f, 0.0f}},
        {"NaN view", reduceColumnsCubic, 100000, nan, 10, 8, 0, 0, {0.0f, 0.0f}},
        {"zero-width view", reduceColumnsLinear, 100000, 42.25, 42.25, 8, 0, 6, {42.25f, 42.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No ramp contains -7, so a column the reducer leaves unwritten cannot pass for a result.
        std::vector<ColumnRange> out(c.count, ColumnRange{-7.0f, -7.0f});
        c.reducer(x, c.n, c.x0, c.x1, out.data(), c.count, c.scanLimit, nullptr);
        EXPECT_EQ(out[c.column], c.expected);
    }

    // A mapping that answers NaN or infinity, and an empty array, write nothing readable as data.
    const PlotXMapping broken = [](double v) { return v > 2 ? std::nan("") : v * 1e308 * 10; };
    // Columns 1 and 3 start at 1 and 3. The mapping sends 1 to 1e308 * 10, which overflows to
    // infinity, and 3 to NaN. Both columns must come back as {0, 0}, not as the -7 filled in here.
    std::vector<ColumnRange> out(4, ColumnRange{-7.0f, -7.0f});
    reduceColumnsLinearRing(x, 100, 0, 4, out.data(), 4, 0, &broken);
    EXPECT_EQ(out[1], ColumnRange{}) << "an infinite mapped position";
    EXPECT_EQ(out[3], ColumnRange{}) << "a NaN mapped position";
    // With a sample count of 0 the output keeps its old contents, so a caller has to initialise
    // its columns itself.
    std::vector<ColumnRange> untouched(4, ColumnRange{-7.0f, -7.0f});
    reduceColumnsCubic(x, 0, 0, 4, untouched.data(), 4, 0, nullptr);
    EXPECT_EQ(untouched[0], (ColumnRange{-7.0f, -7.0f})) << "no samples: nothing written";
}

TEST(PlotReduce, NonFiniteSamplesDoNotWidenColumns) {
    std::vector<float> v = plotRamp(16);
    v[5] = std::nanf("");
    v[6] = std::numeric_limits<float>::infinity();
    ColumnRange out[2];
    // Eight samples per column: 0 to 7, with NaN at 5 and infinity at 6, then 8 to 15. Sample 7
    // follows both, and the minimum must still be 0. The second column shows that nothing carries
    // over.
    reduceColumnsLinear(v.data(), 16, 0, 16, out, 2, 0, nullptr);
    EXPECT_EQ(out[0].min, 0.0f);
    EXPECT_EQ(out[0].max, std::numeric_limits<float>::infinity()) << "infinity is a value; NaN is skipped";
    EXPECT_EQ(out[1], (ColumnRange{8.0f, 15.0f}));
}

TEST(PlotReduce, PyramidLevelsAndBounds) {
    const std::vector<float> ramp = plotRamp(1000000);
    const AudioBlock block{ramp.data(), ramp.data(), 2, 1000000};
    LevelPyramid p;
    p.build(block, 1, 2);
    // An entry of level k spans 4^k frames. For 1000 frames per column level 3 gives about 15
    // entries of 64 frames, where level 4 would give fewer than 4.
    EXPECT_EQ(p.levelFor(1000.0), 3u) << "levelShift 2, 1000 frames per column";
    EXPECT_EQ(p.framesPerEntry(3), 64u);
    EXPECT_EQ(p.levelFor(1.5), 0u);
    EXPECT_EQ(p.levelFor(1e300), p.levels.size() - 1) << "capped at the last level";
    // The bounds widen outward to whole entries: 1000 goes down to 3 * 256 = 768, and 3000 up to
    // 12 * 256 = 3072, so the last sample is 3071. The result can cover more than was asked for,
    // and the ramp shows by how much.
    EXPECT_EQ(p.minMax(1000, 3000, 1), (ColumnRange{768.0f, 3071.0f}))
        << "2000 frames: level 4, whole 256-frame blocks";
    EXPECT_EQ(p.minMax(1000, 2000, 1), (ColumnRange{960.0f, 2047.0f}))
        << "1000 frames: level 3, 64-frame blocks";
    EXPECT_EQ(p.minMax(5, 6, 0), (ColumnRange{5.0f, 5.0f}));
    EXPECT_EQ(p.minMax(0, 10, 2), ColumnRange{}) << "no such channel";

    // Columns before frame 0 and after frameCount are {0, 0}.
    std::vector<ColumnRange> out;
    // The second number is the span's length, not its end: three columns of 1000000 frames
    // starting at -1000000, of which only the middle one covers the data. The call sizes the empty
    // vector itself.
    reducePyramidColumns(p, -1000000, 3000000, 3, 0, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], ColumnRange{});
    EXPECT_EQ(out[1], (ColumnRange{0.0f, 999999.0f}));
    EXPECT_EQ(out[2], ColumnRange{});
    // Spans of a whole double range stay bounded by the pyramid.
    std::vector<ColumnRange> huge[2];
    // Only the first channel's vector is sized here. Reading huge[1][0] further down relies on the
    // reducer sizing the second channel's vector.
    huge[0].resize(4);
    reduceToColumns(block, &p, -1e300, 1e300, huge, 1, 0, nullptr);
    // Column 1 of 4 runs from -5e299 to 0, wholly before the first frame.
    EXPECT_EQ(huge[0][1], ColumnRange{});
    reduceToColumns(block, &p, 0, std::numeric_limits<double>::infinity(), huge, 1, 0, nullptr);
    EXPECT_EQ(huge[1][0], ColumnRange{});
    const PlotXMapping nanMap = [](double) { return std::nan(""); };
    reduceToColumns(block, &p, 0, 1e6, huge, 1, 0, &nanMap);
    EXPECT_EQ(huge[0][2], ColumnRange{});
}

TEST(PlotReduce, Baselines) {
    struct Case {
        int32_t mode;
        ColumnRange in, expected;
    };
    // Zero stretches a range just far enough to include 0, so {-0.5, 0.2}, which already spans it,
    // stays as it is. Bottom and top pull one end to the limits passed below, -1 and 1. An unknown
    // mode such as 7 acts like none.
    const Case cases[] = {
        {kBaselineZero, {0.2f, 0.5f}, {0.0f, 0.5f}},
        {kBaselineZero, {-0.5f, -0.2f}, {-0.5f, 0.0f}},
        {kBaselineZero, {-0.5f, 0.2f}, {-0.5f, 0.2f}},
        {kBaselineBottom, {0.2f, 0.5f}, {-1.0f, 0.5f}},
        {kBaselineTop, {0.2f, 0.5f}, {0.2f, 1.0f}},
        {kBaselineNone, {0.2f, 0.5f}, {0.2f, 0.5f}},
        {7, {0.2f, 0.5f}, {0.2f, 0.5f}},
    };
    for (const Case& c : cases) {
        // applyBaseline rewrites the column in place, so it works on a copy of the table's input.
        ColumnRange column = c.in;
        applyBaseline(c.mode, &column, 1, -1.0f, 1.0f);
        EXPECT_EQ(column, c.expected) << "mode " << c.mode;
    }
}

} // namespace
} // namespace qz
