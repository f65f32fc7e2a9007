// Painting reduced plot columns into a DrawList: the min/max band (plain, swept by a disc, or with a thick
// centre line), its fill (two colours, one gradient over the plot, or a gradient per column) and
// outlines, and the plain value curve. Application thread; scratch arrays are per thread and only grow,
// so steady painting does not allocate.
#pragma once

#include "jx/Geometry.h"
#include "qz/audio/analysis/PlotReduce.h"
#include "qz/graphics/render/GradientStopList.h"

#include <cstdint>

namespace qz {

class DrawList;

// How one channel of a plot is painted. Colours are 0xAABBGGRR; a colour of 0 is "none".
struct WaveformStyle {
    uint32_t topFillColor = 0;    // fill at the upper edge of each column's band
    uint32_t bottomFillColor = 0; // fill at the lower edge
    uint32_t upperLineColor = 0;  // outline along the maxima; drawn when its alpha is not 0
    uint32_t lowerLineColor = 0;  // outline along the minima; drawn when its alpha is not 0
    float lineWidth = 1.0f;
    bool drawLines = true;
    bool drawFill = true;
    bool useGradient = false; // fill with gradientStops (0 top … 1 bottom)
    GradientStopList gradientStops;
    float gradientBlend = 0.0f; // ≤ 0 one gradient over the plot rect; (0, 1] per column, 1 = per band
};

// Values at the bottom (min) and at the top (max) of the plot rect.
using PlotYRange = jx::RangeT<float>;

// Stroke flags of the outlines and of the value curve.
constexpr uint32_t kPlotOutlineStrokeFlags = 18; // join mode 2, anti-aliased
constexpr uint32_t kPlotCurveStrokeFlags = 26;   // join mode 2, cap mode 2, anti-aliased

// Maps count value columns into pixel rows of rect (values up to 10 % off scale stay visible just
// beyond the edges) and paints them. Nothing for an empty rect, no columns or top ≤ bottom.
void plotMinMaxBand(DrawList& list, const jx::RectT<int>& rect, PlotYRange yRange, const ColumnRange* columns,
                    int32_t count, const WaveformStyle& style);
// The band swept by a disc of the given diameter.
void plotDilatedBand(DrawList& list, const jx::RectT<int>& rect, PlotYRange yRange,
                     const ColumnRange* columns, int32_t count, float thickness, const WaveformStyle& style);
// The plain band plus a round line of the given thickness through the middle of each column.
void plotBandWithThickCentre(DrawList& list, const jx::RectT<int>& rect, PlotYRange yRange,
                             const ColumnRange* columns, int32_t count, float thickness,
                             const WaveformStyle& style);

// Paints count columns of pixel rows {upper, lower}, column i at rect x + i × (rect width / count).
void paintBand(DrawList& list, const jx::RectT<int>& rect, const ColumnRange* pixels, int32_t count,
               const WaveformStyle& style);

// Fills the band with the gradient placed per column: blend 0 pins it to the plot rect, 1 stretches
// it over each column's band. Split into meshes by the renderer's vertex capacity.
void fillBandGradientColumns(DrawList& list, const jx::RectT<int>& rect, const ColumnRange* pixels,
                             int32_t count, float firstX, float step, const GradientStopList& stops,
                             float blend);

// The pixel rows {upper, lower} of count value columns in rect (the band mapping of plotMinMaxBand).
void bandPixelRows(const jx::RectT<int>& rect, PlotYRange yRange, const ColumnRange* columns, int32_t count,
                   ColumnRange* out);

// One colour stop of a per-column gradient.
struct BandGradientEntry {
    uint32_t color;
    float position;
};
constexpr uint32_t kMaxBandGradientEntries = 18; // 17 stops and the closing end

// The stops of a per-column gradient: the list's stops in rising position (at most 17), extended with
// the end colours to 0 and 1. Answers their number; fewer than 2 means nothing to draw.
uint32_t bandGradientEntries(const GradientStopList& stops, BandGradientEntry* out);
// The pixel row of each entry in one column with pixel rows {upper, lower}, for blend in (0, 1].
void bandGradientStopRows(const jx::RectT<int>& rect, ColumnRange column, const BandGradientEntry* entries,
                          uint32_t n, float blend, float* rows);

// A polyline through at most one value per pixel, stroked with the colour and width.
void plotValueCurve(DrawList& list, const jx::RectT<int>& rect, PlotYRange yRange, const float* values,
                    int32_t count, uint32_t color, float width);

} // namespace qz
