// Band and curve painting of the waveform plot.
#include "qz/audio/widgets/PlotBands.h"

#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qz {
namespace {

// Beyond 10 % off scale a value is pinned just outside the rect; a NaN value sits on the bottom edge.
float bandFraction(float v, PlotYRange y) {
    const float q = (v - y.min) / (y.max - y.min);
    // Only NaN differs from itself; clamp would pass it on into the pixel rows.
    if (q != q) return 0.0f;
    return std::clamp(q, -0.1f, 1.1f);
}

// The range test also fails when an end is NaN. It keeps the division in bandFraction away from a
// zero height for callers that check here first.
bool bandDrawable(const jx::RectT<int>& rect, PlotYRange y, int32_t count) {
    return count >= 1 && rect.w >= 1 && rect.h >= 1 && y.max > y.min;
}

// One buffer per thread, reused to avoid an allocation per band. The callers hand its data to
// paintBand, so nothing paintBand calls may resize or refill it.
std::vector<ColumnRange>& bandScratch() {
    thread_local std::vector<ColumnRange> pixels;
    return pixels;
}

struct GradientMeshScratch {
    std::vector<float> positions;
    std::vector<uint32_t> colors;
    std::vector<uint16_t> indices;
};

GradientMeshScratch& meshScratch() {
    thread_local GradientMeshScratch mesh;
    return mesh;
}

// Emptying the mesh after drawing makes the next batch's indices start at 0 again; clear keeps the
// vectors' storage for reuse.
void flushGradientMesh(DrawList& list, GradientMeshScratch& mesh) {
    const uint32_t vertices = uint32_t(mesh.colors.size());
    if (vertices)
        list.drawMesh(mesh.positions.data(), nullptr, vertices, mesh.colors.data(), vertices,
                      mesh.indices.data(), uint32_t(mesh.indices.size()), 0xFFFF);
    mesh.positions.clear();
    mesh.colors.clear();
    mesh.indices.clear();
}

// Thickens columns by a disc of diameter thickness, either along the band (dilate) or around each
// column's centre row after the plain band.
void plotThickBand(DrawList& list, const jx::RectT<int>& rect, PlotYRange y, const ColumnRange* columns,
                   int32_t count, float thickness, const WaveformStyle& style, bool centreLine) {
    if (count <= 0 || rect.w <= 0 || rect.h <= 0 || !(y.max > y.min) || !columns) return;
    const float r = thickness > 0.0f ? thickness / 2.0f : 0.0f;
    const float reach = std::ceil(std::min(r, 1e6f));
    // Beyond count - 1 columns a disc row never lands on a column, so the profile stops there.
    const int32_t L = int32_t(std::min<float>(reach, float(count - 1)));
    thread_local std::vector<float> profile;
    profile.resize(size_t(L) + 1);
    for (int32_t i = 0; i <= L; ++i)
        profile[i] = std::sqrt(std::max(0.0f, r * r - float(i) * float(i)));

    std::vector<ColumnRange>& pixels = bandScratch();
    pixels.resize(size_t(count));
    const float margin = 2.0f * reach + 5.0f;
    const float top = float(rect.y), h = float(rect.h);
    // Columns start inside out, min below the rect and max above it, so that the first disc over a
    // column sets both ends.
    for (ColumnRange& p : pixels)
        p = {top + h + margin, top - margin};
    const auto disc = [&](int32_t i, float u, float v) {
        // Distance is counted in columns but height in pixels, so the disc is round where a column
        // is one pixel wide.
        for (int32_t j = std::max(0, i - L); j <= std::min(count - 1, i + L); ++j) {
            const float d = profile[size_t(std::abs(i - j))];
            // std::min and std::max keep their first argument when the second is NaN, so a NaN
            // column adds nothing to itself or its neighbours.
            pixels[j].min = std::min(pixels[j].min, u - d);
            pixels[j].max = std::max(pixels[j].max, v + d);
        }
    };
    for (int32_t i = 0; i < count; ++i) {
        const float g = (columns[i].max - y.min) / (y.max - y.min);
        const float f = (columns[i].min - y.min) / (y.max - y.min);
        // Rows grow downwards, so the larger value gives the upper row: over 100 rows from y 0 and
        // a range of 0 to 1, a column of 0.2 to 0.6 spans rows 40 to 80.
        const float u = top + h * (1.0f - g), v = top + h * (1.0f - f);
        if (!centreLine) {
            disc(i, u, v);
            continue;
        }
        // The column keeps its own extent here, and the disc goes round its middle row only. A
        // flat column still becomes as tall as the thickness, while a tall one hardly changes.
        pixels[i].min = std::min(pixels[i].min, u);
        pixels[i].max = std::max(pixels[i].max, v);
        const float centre = top + h * (1.0f - (f + g) / 2.0f);
        disc(i, centre, centre);
    }
    paintBand(list, rect, pixels.data(), count, style);
}

void strokeEdge(DrawList& list, const ColumnRange* pixels, int32_t count, float x, float step, bool upper,
                uint32_t color, float width) {
    list.beginPath();
    for (int32_t i = 0; i < count; ++i) {
        const float row = upper ? pixels[i].min : pixels[i].max;
        if (i == 0)
            list.moveTo(x, row);
        else
            list.lineTo(x + float(i) * step, row);
    }
    list.stroke(color, width, kPlotOutlineStrokeFlags);
}

} // namespace

void plotMinMaxBand(DrawList& list, const jx::RectT<int>& rect, PlotYRange y, const ColumnRange* columns,
                    int32_t count, const WaveformStyle& style) {
    if (!bandDrawable(rect, y, count) || !columns) return;
    std::vector<ColumnRange>& pixels = bandScratch();
    pixels.resize(size_t(count));
    bandPixelRows(rect, y, columns, count, pixels.data());
    paintBand(list, rect, pixels.data(), count, style);
}

// Values and rows run in opposite directions, so a column's max becomes the output's min. out
// needs room for count entries.
void bandPixelRows(const jx::RectT<int>& rect, PlotYRange y, const ColumnRange* columns, int32_t count,
                   ColumnRange* out) {
    const float top = float(rect.y), h = float(rect.h);
    for (int32_t i = 0; i < count; ++i)
        out[i] = {top + h * (1.0f - bandFraction(columns[i].max, y)),
                  top + h * (1.0f - bandFraction(columns[i].min, y))};
}

// Builds stops with strictly rising positions from 0 to 1, adding an end where the list has none:
// stops at 0.25 and 0.75 become 0, 0.25, 0.75 and 1. The array must hold 18 entries: up to 17
// before the closing one.
uint32_t bandGradientEntries(const GradientStopList& stops, BandGradientEntry* entries) {
    if (stops.empty()) return 0;
    uint32_t n = 0;
    if (stops[0].position > 0.0f) entries[n++] = {stops.colorAt(0.0f), 0.0f};
    for (uint32_t i = 0; i < stops.size() && n < 17; ++i) {
        const float p = std::clamp(stops[i].position, 0.0f, 1.0f);
        // A stop that does not lie beyond the previous one is dropped, so of two at 0.5 the first
        // wins. The first stored entry needs no comparison.
        if (n == 0 || p > entries[n - 1].position) entries[n++] = {stops[i].color, p};
    }
    if (entries[n - 1].position < 1.0f) entries[n++] = {stops.colorAt(1.0f), 1.0f};
    return n;
}

// Solves (1 - k)(Y - rect y) / rect height + k (Y - a) / D = p for each stop position p.
void bandGradientStopRows(const jx::RectT<int>& rect, ColumnRange column, const BandGradientEntry* entries,
                          uint32_t n, float k, float* rows) {
    const float a = column.min, b = column.max, D = b - a;
    const float ry = float(rect.y), rh = float(rect.h);
    const float rectWeight = rh > 0.0f ? (1.0f - k) / rh : 0.0f;
    const float rectOffset = rh > 0.0f ? (1.0f - k) * ry / rh : 0.0f;
    for (uint32_t s = 0; s < n; ++s) {
        // A column without height would divide by zero; its stops share one row instead.
        if (!(D > 0.0f)) {
            rows[s] = a;
            continue;
        }
        // k moves the gradient from the rect to the column. For rows 40 to 60 in a rect of 100
        // from y 0 and p = 0.25, k = 0 gives 25, clamped to 40; k = 0.5 gives 41.67; k = 1 gives
        // 45.
        const float Y = (entries[s].position + rectOffset + k * a / D) / (rectWeight + k / D);
        rows[s] = std::clamp(Y, a, b);
    }
}

void plotDilatedBand(DrawList& list, const jx::RectT<int>& rect, PlotYRange y, const ColumnRange* columns,
                     int32_t count, float thickness, const WaveformStyle& style) {
    plotThickBand(list, rect, y, columns, count, thickness, style, false);
}

void plotBandWithThickCentre(DrawList& list, const jx::RectT<int>& rect, PlotYRange y,
                             const ColumnRange* columns, int32_t count, float thickness,
                             const WaveformStyle& style) {
    plotThickBand(list, rect, y, columns, count, thickness, style, true);
}

void paintBand(DrawList& list, const jx::RectT<int>& rect, const ColumnRange* pixels, int32_t count,
               const WaveformStyle& style) {
    if (count < 1 || !pixels) return;
    const bool fill = style.drawFill && (style.topFillColor != 0 || style.bottomFillColor != 0);
    const bool lines = style.drawLines && (style.upperLineColor != 0 || style.lowerLineColor != 0);
    const float x = float(rect.x), step = float(rect.w) / float(count);
    // The ranges are passed on as one run of floats, which relies on ColumnRange holding just min
    // and then max.
    const float* spans = &pixels[0].min;
    if (fill) {
        // Edge lines at least a pixel wide cover the fill's borders, so the fill is smoothed only
        // without them.
        const bool antiAlias = !lines || style.lineWidth < 1.0f;
        const GradientStopList& stops = style.gradientStops;
        if (!style.useGradient || stops.size() < 2) {
            list.strokePolyline(spans, uint32_t(count), x, step, style.bottomFillColor, style.topFillColor,
                                antiAlias);
        } else if (!(style.gradientBlend > 0.0f)) {
            uint32_t colors[8];
            float offsets[8];
            // The gradient over the whole rect takes the first eight stops; later ones are not
            // used.
            const uint32_t n = std::min(stops.size(), 8u);
            for (uint32_t i = 0; i < n; ++i) {
                colors[i] = stops[i].color;
                offsets[i] = std::clamp(stops[i].position, 0.0f, 1.0f);
            }
            const uint32_t paint =
                list.linearGradientStops(x, float(rect.y), x, float(rect.y + rect.h), colors, offsets, n, 0);
            list.strokePolylineImage(spans, uint32_t(count), x, step, paint, antiAlias);
        } else {
            fillBandGradientColumns(list, rect, pixels, count, x, step, stops,
                                    std::min(style.gradientBlend, 1.0f));
        }
    }
    if (!lines) return;
    // Tests the alpha byte alone: 0x00ffffff passes the non-zero test above but is not stroked.
    if (style.lowerLineColor >> 24)
        strokeEdge(list, pixels, count, x, step, false, style.lowerLineColor, style.lineWidth);
    if (style.upperLineColor >> 24)
        strokeEdge(list, pixels, count, x, step, true, style.upperLineColor, style.lineWidth);
}

void fillBandGradientColumns(DrawList& list, const jx::RectT<int>& rect, const ColumnRange* pixels,
                             int32_t count, float firstX, float step, const GradientStopList& stops,
                             float blend) {
    // The quads run between neighbouring columns, so one column has nothing to span.
    if (count < 2 || !pixels || stops.empty()) return;
    BandGradientEntry entries[kMaxBandGradientEntries];
    const uint32_t n = bandGradientEntries(stops, entries);
    if (n < 2) return;

    GradientMeshScratch& mesh = meshScratch();
    mesh.positions.clear();
    mesh.colors.clear();
    mesh.indices.clear();
    const uint32_t capacity = list.maxVerticesPerBuffer();
    // Indices are 16 bits wide and reach 65536 vertices at most. A reported capacity below 4 could
    // not hold one quad and is ignored.
    const uint32_t limit = capacity >= 4 ? std::min(capacity, 65536u) : 65536u;
    float left[kMaxBandGradientEntries], right[kMaxBandGradientEntries];
    bandGradientStopRows(rect, pixels[0], entries, n, blend, left);
    for (int32_t i = 0; i + 1 < count; ++i) {
        bandGradientStopRows(rect, pixels[i + 1], entries, n, blend, right);
        const float x0 = firstX + float(i) * step, x1 = firstX + float(i + 1) * step;
        for (uint32_t s = 0; s + 1 < n; ++s) {
            // A quad flat on both sides is skipped; flat on one side, it still covers a triangle.
            if (!(left[s] < left[s + 1] || right[s] < right[s + 1])) continue;
            // The flush must come before base is taken, because it restarts the vertex count.
            if (mesh.colors.size() + 4 > limit) flushGradientMesh(list, mesh);
            const uint16_t base = uint16_t(mesh.colors.size());
            mesh.positions.insert(mesh.positions.end(),
                                  {x0, left[s], x1, right[s], x1, right[s + 1], x0, left[s + 1]});
            mesh.colors.insert(mesh.colors.end(), {entries[s].color, entries[s].color, entries[s + 1].color,
                                                   entries[s + 1].color});
            mesh.indices.insert(mesh.indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base,
                                                     uint16_t(base + 2), uint16_t(base + 3)});
        }
        // This column's right rows are the next one's left rows, so they are not solved twice.
        std::copy(right, right + n, left);
    }
    flushGradientMesh(list, mesh);
}

void plotValueCurve(DrawList& list, const jx::RectT<int>& rect, PlotYRange y, const float* values,
                    int32_t count, uint32_t color, float width) {
    if (!bandDrawable(rect, y, count) || !values) return;
    // At most one point per pixel of width: 1000 values in 200 pixels give 199 segments. Values
    // between the picked ones are not drawn, so a narrow peak can be missed.
    const int32_t segments = std::min(rect.w, count) - 1;
    // Fewer than two points make no line, and zero segments would divide by zero below.
    if (segments < 1) return;
    list.beginPath();
    for (int32_t k = 0; k <= segments; ++k) {
        const float x = float(rect.x + double(rect.w) * k / segments);
        // Picks the nearest value, with the first and last matched exactly: for 1000 values and
        // 199 segments, k = 100 reads index 502.
        const float v = values[int64_t(double(count - 1) * k / segments + 0.5)];
        const float row = float(rect.y) + float(rect.h) * (1.0f - bandFraction(v, y));
        if (k == 0)
            list.moveTo(x, row);
        else
            list.lineTo(x, row);
    }
    list.stroke(color, width, kPlotCurveStrokeFlags);
}

} // namespace qz
