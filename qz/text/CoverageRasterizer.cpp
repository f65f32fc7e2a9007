/*
 * Renders outlines into 8-bit coverage without sorting edges. Curves are flattened into lines, and
 * each line adds signed changes in coverage to the cells it touches. finish() sums every row from
 * left to right, so a cell's change carries on to all pixels right of it. begin() has to come
 * before each glyph, since it sizes and zeroes the cells and finish() does not reset them.
 */
#include "qz/text/CoverageRasterizer.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// Flattening tolerance in pixels, and the most lines one curve becomes.
constexpr float kTolerance = 0.1f;
constexpr int32_t kMaxSegments = 100;
// Accumulators for at most about 8000 x 8000 pixels (256 MB); larger bitmaps are refused.
constexpr size_t kMaxCells = size_t(1) << 26;

float length(float x, float y) {
    return std::sqrt(x * x + y * y);
}

// A curve cut into n pieces strays by factor * deviation / n², and solving that for the tolerance
// gives the root. A deviation of 40 with factor 0.25 needs sqrt(10 / 0.1) = 10 lines.
int32_t segmentsFor(float deviation, float factor) {
    const float n = std::ceil(std::sqrt(factor * deviation / kTolerance));
    if (!(n >= 1.0f)) return 1; // also NaN
    // The limit is tested on the float, so a huge or infinite n never reaches the integer
    // conversion.
    return n >= float(kMaxSegments) ? kMaxSegments : int32_t(n);
}

} // namespace

bool CoverageRasterizer::begin(int32_t width, int32_t height, float left, float top) {
    if (width <= 0 || height <= 0 || width > 16383 || height > 16383) return false;
    // Two spare cells per row: an edge clamped to x == width writes to columns width and width +
    // 1, which finish() never reads.
    const size_t cells = size_t(width + 2) * size_t(height);
    if (cells > kMaxCells) return false;
    width_ = width;
    height_ = height;
    rowStride_ = width + 2;
    left_ = left;
    top_ = top;
    // The buffer only grows, so a smaller bitmap reuses it and clears just the part it needs.
    if (cells_.size() < cells) cells_.resize(cells);
    std::fill(cells_.begin(), cells_.begin() + ptrdiff_t(cells), 0.0f);
    open_ = false;
    penX_ = penY_ = startX_ = startY_ = 0.0f;
    return true;
}

void CoverageRasterizer::line(float x0, float y0, float x1, float y1) {
    if (!(y0 != y1) || !std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
        return;
    float dir = 1.0f;
    // Edges are walked downwards, and dir keeps the original direction as the sign of the winding.
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        dir = -1.0f;
    }
    const float top = std::max(y0, 0.0f), bottom = std::min(y1, float(height_));
    if (!(top < bottom)) return;
    const float dxdy = (x1 - x0) / (y1 - y0);
    const float right = float(width_);
    // Moves x along the edge to where it enters the bitmap, as the part above is cut off.
    float x = x0 + (top - y0) * dxdy;
    const int32_t rowEnd = int32_t(std::ceil(bottom));
    for (int32_t row = int32_t(top); row < rowEnd; ++row) {
        // The height of the edge inside this row: an edge from y 0.25 to 1.5 covers 0.75 of row 0
        // and 0.5 of row 1.
        const float dy = std::min(float(row + 1), bottom) - std::max(float(row), top);
        const float xnext = x + dxdy * dy;
        const float d = dy * dir;
        // Beyond the sides only the winding matters: the part left of the bitmap covers its first column.
        // (A slope that overflowed makes x NaN, which lands on the first column as well.)
        const auto inside = [right](float v) { return v > 0.0f ? (v < right ? v : right) : 0.0f; };
        const float a = inside(x), b = inside(xnext);
        const float lo = std::min(a, b), hi = std::max(a, b);
        float* cells = cells_.data() + size_t(row) * size_t(rowStride_);
        const float loFloor = std::floor(lo);
        const int32_t first = int32_t(loFloor);
        const float hiCeil = std::ceil(hi);
        const int32_t last = int32_t(hiCeil);
        if (last <= first + 1) {
            // Within one column: the part of that pixel right of the edge's middle.
            const float middle = 0.5f * (lo + hi) - loFloor;
            // The two shares add up to d, so pixels further right get the full height. A vertical
            // edge at x 2.25 with d 1 adds 0.75 to cell 2 and 0.25 to cell 3, giving running sums
            // of 0.75 and 1.
            cells[first] += d - d * middle;
            cells[first + 1] += d * middle;
        } else {
            // Across columns: a trapezoid area per column, the triangles at both ends.
            const float s = 1.0f / (hi - lo);
            const float loFraction = lo - loFloor;
            const float a0 = 0.5f * s * (1.0f - loFraction) * (1.0f - loFraction);
            const float hiFraction = hi - hiCeil + 1.0f;
            const float aEnd = 0.5f * s * hiFraction * hiFraction;
            // For x from 0.5 to 2.5 with d 1, s is 0.5 and both end triangles are 0.0625. The
            // cells get 0.0625, 0.4375, 0.4375 and 0.0625, so the running sum climbs through 0.5
            // and 0.9375 to 1.
            cells[first] += d * a0;
            if (last == first + 2) {
                cells[first + 1] += d * (1.0f - a0 - aEnd);
            } else {
                // a1 is the total coverage of the second column; cells store differences, hence
                // the subtraction of a0.
                const float a1 = s * (1.5f - loFraction);
                cells[first + 1] += d * (a1 - a0);
                for (int32_t column = first + 2; column < last - 1; ++column)
                    cells[column] += d * s;
                const float a2 = a1 + float(last - first - 3) * s;
                cells[last - 1] += d * (1.0f - a2 - aEnd);
            }
            cells[last] += d * aEnd;
        }
        // The unclamped x is carried on, so an edge that leaves at a side re-enters at the right
        // place.
        x = xnext;
    }
}

void CoverageRasterizer::moveTo(float x, float y) {
    // An unclosed contour would leave winding that runs on to the right end of its rows.
    if (open_) close();
    startX_ = penX_ = bx(x);
    startY_ = penY_ = by(y);
    open_ = true;
}

void CoverageRasterizer::lineTo(float x, float y) {
    const float nx = bx(x), ny = by(y);
    line(penX_, penY_, nx, ny);
    penX_ = nx;
    penY_ = ny;
    open_ = true;
}

void CoverageRasterizer::quadTo(float cx, float cy, float x, float y) {
    const float x0 = penX_, y0 = penY_, x1 = bx(cx), y1 = by(cy), x2 = bx(x), y2 = by(y);
    // The chord of a piece of parameter length h strays at most |p0 - 2 c + p2| h^2 / 4.
    const int32_t n = segmentsFor(length(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2), 0.25f);
    for (int32_t i = 1; i < n; ++i) {
        const float t = float(i) / float(n), u = 1.0f - t;
        const float px = u * u * x0 + 2 * u * t * x1 + t * t * x2;
        const float py = u * u * y0 + 2 * u * t * y1 + t * t * y2;
        line(penX_, penY_, px, py);
        penX_ = px;
        penY_ = py;
    }
    // The last piece goes to the given end point itself, not a computed one, so rounding opens no
    // gap to the next segment.
    line(penX_, penY_, x2, y2);
    penX_ = x2;
    penY_ = y2;
    open_ = true;
}

void CoverageRasterizer::cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    const float x0 = penX_, y0 = penY_, x1 = bx(c1x), y1 = by(c1y), x2 = bx(c2x), y2 = by(c2y), x3 = bx(x),
                y3 = by(y);
    // ... and a cubic's at most 3/4 of the larger second difference times h^2.
    const float deviation =
        std::max(length(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2), length(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
    const int32_t n = segmentsFor(deviation, 0.75f);
    for (int32_t i = 1; i < n; ++i) {
        const float t = float(i) / float(n), u = 1.0f - t;
        const float px = u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3;
        const float py = u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3;
        line(penX_, penY_, px, py);
        penX_ = px;
        penY_ = py;
    }
    line(penX_, penY_, x3, y3);
    penX_ = x3;
    penY_ = y3;
    open_ = true;
}

void CoverageRasterizer::close() {
    // Adds nothing when the pen is already back at the start, because line() drops edges without
    // height.
    line(penX_, penY_, startX_, startY_);
    penX_ = startX_;
    penY_ = startY_;
    open_ = false;
}

void CoverageRasterizer::finish(uint8_t* out, int32_t stride) {
    if (open_) close();
    // The absolute value makes both contour directions fill alike, and the cap stops overlaps from
    // exceeding full coverage. A sum of -0.5 becomes 128.
    const auto resolve = [](float sum) { return uint8_t(std::min(std::fabs(sum), 1.0f) * 255.0f + 0.5f); };
    // Four rows at a time: their running sums are independent, so the additions overlap.
    int32_t row = 0;
    for (; row + 4 <= height_; row += 4) {
        const float* c0 = cells_.data() + size_t(row) * size_t(rowStride_);
        const float *c1 = c0 + rowStride_, *c2 = c1 + rowStride_, *c3 = c2 + rowStride_;
        uint8_t* p0 = out + size_t(row) * size_t(stride);
        uint8_t *p1 = p0 + stride, *p2 = p1 + stride, *p3 = p2 + stride;
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
        for (int32_t column = 0; column < width_; ++column) {
            s0 += c0[column];
            s1 += c1[column];
            s2 += c2[column];
            s3 += c3[column];
            p0[column] = resolve(s0);
            p1[column] = resolve(s1);
            p2[column] = resolve(s2);
            p3[column] = resolve(s3);
        }
    }
    // The up to three rows left over when the height is not a multiple of four.
    for (; row < height_; ++row) {
        const float* cells = cells_.data() + size_t(row) * size_t(rowStride_);
        uint8_t* pixels = out + size_t(row) * size_t(stride);
        float sum = 0.0f;
        for (int32_t column = 0; column < width_; ++column) {
            sum += cells[column];
            pixels[column] = resolve(sum);
        }
    }
}

} // namespace qz
