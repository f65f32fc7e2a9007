// The SVG rasterizer: flattening, stroke expansion with caps, joins and dashes, scan conversion in 22.10
// fixed point and span compositing.
#include "qz/graphics/image/SvgRasterizer.h"

#include "qz/graphics/image/SvgImage.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>

namespace qz {

namespace svg_raster {

constexpr int kSubsamples = 5;
constexpr int kFixShift = 10;
constexpr int kFix = 1 << kFixShift;
constexpr int kFixMask = kFix - 1;
constexpr int kPageSize = 1024;
constexpr float kPi = 3.14159265358979323846f;
// Edge coordinates are clamped to this many pixels either side, so 22.10 positions and their steps stay
// far inside 32 bits whatever the document holds.
constexpr float kCoordinateLimit = 524288.0f;
constexpr double kStepLimit = 1073741824.0;
// One rasterisation cuts at most this many dash pieces over all its paths; what the budget does not
// reach is left out. The pieces of one row all stay active together and each joins the active list by a
// walk along it, so a larger budget, or one per path, lets a finely dashed document run for seconds.
// Pieces wholly outside the target are counted but not stroked.
constexpr int kMaxDashPieces = 10000;
constexpr int kMaxCapDivisions = 4096;

enum PointFlags : uint8_t { kCorner = 1, kBevel = 2, kLeftTurn = 4 };

struct Edge {
    float x0, y0, x1, y1;
    int direction;
};

struct Point {
    float x, y;
    float dx, dy;
    float length;
    float dmx, dmy;
    uint8_t flags;
};

struct ActiveEdge {
    int x, dx;
    float ey;
    int direction;
    ActiveEdge* next;
};

struct MemoryPage {
    unsigned char memory[kPageSize];
    int size;
    MemoryPage* next;
};

// Where a row received paint, for the pass to straight alpha: `inked` has a bit for every pixel that
// received a source with alpha above 0 (which no later source takes back to 0), `partial` one for
// every pixel that received a source with alpha below 255 (only those can end with an alpha that is
// neither 0 nor 255).
struct RowMarks {
    uint64_t* inked;
    uint64_t* partial;

    static int wordsFor(int width) { return (width + 63) / 64; }

    // Sets bits x .. x + count - 1 (count above 0).
    static void setBits(uint64_t* words, int x, int count) {
        const int last = x + count - 1;
        const uint64_t from = ~uint64_t(0) << (x & 63), to = ~uint64_t(0) >> (63 - (last & 63));
        if (x >> 6 == last >> 6) {
            words[x >> 6] |= from & to;
            return;
        }
        words[x >> 6] |= from;
        for (int w = (x >> 6) + 1; w < last >> 6; ++w)
            words[w] = ~uint64_t(0);
        words[last >> 6] |= to;
    }

    void note(int x, int count, uint32_t source) {
        const uint32_t alpha = source >> 24;
        if (alpha != 0) setBits(inked, x, count);
        if (alpha != 0 && alpha != 255) setBits(partial, x, count);
    }

    void notePixel(int x, uint32_t source) {
        const uint32_t alpha = source >> 24;
        const uint64_t bit = uint64_t(alpha != 0) << (x & 63);
        inked[x >> 6] |= bit;
        partial[x >> 6] |= alpha != 255 ? bit : 0;
    }
};

struct PaintCache {
    int8_t kind;
    int8_t spread;
    float transform[6];
    uint32_t colors[256];
};

} // namespace svg_raster

struct SvgRasterizer {
    using Edge = svg_raster::Edge;
    using Point = svg_raster::Point;
    using ActiveEdge = svg_raster::ActiveEdge;
    using MemoryPage = svg_raster::MemoryPage;
    float tessellationTolerance;
    float distanceTolerance;
    Edge* edges;
    int edgeCount;
    int edgeCapacity;
    Edge* edgeScratch; // where the edge sort merges to
    int edgeScratchCapacity;
    Point* points;
    int pointCount;
    int pointCapacity;
    Point* points2;
    int pointCount2;
    int pointCapacity2;
    ActiveEdge* freeList;
    MemoryPage* pages;
    MemoryPage* currentPage;
    // A row's coverage (see RowCoverage), clear between rows.
    unsigned char* cells;
    int* runs;
    unsigned char* touched;
    int rowCapacity;
    svg_raster::RowMarks* marks; // per target row
    int marksCapacity;
    uint64_t* markBits; // what the marks point into
    size_t markBitsCapacity;
    unsigned char* bitmap;
    int width, height, stride;
    int dashPiecesLeft; // of kMaxDashPieces, in the current call
    float visible[4];   // the target in point space (before the offset): min x, min y, max x, max y
};

namespace {

using namespace svg_raster;

template <class T>
bool growArray(T*& array, int& capacity, int needed) {
    if (needed <= capacity) return true;
    int next = capacity > 0 ? capacity : 64;
    while (next < needed)
        next *= 2;
    auto* grown = static_cast<T*>(std::realloc(array, sizeof(T) * size_t(next)));
    if (!grown) return false;
    array = grown;
    capacity = next;
    return true;
}

MemoryPage* nextPage(SvgRasterizer* r, MemoryPage* current) {
    if (current && current->next) return current->next;
    auto* page = static_cast<MemoryPage*>(std::malloc(sizeof(MemoryPage)));
    if (!page) return nullptr;
    page->size = 0;
    page->next = nullptr;
    if (current)
        current->next = page;
    else
        r->pages = page;
    return page;
}

void resetPool(SvgRasterizer* r) {
    for (MemoryPage* page = r->pages; page; page = page->next)
        page->size = 0;
    r->currentPage = r->pages;
    r->freeList = nullptr;
    r->edgeCount = 0;
}

void* allocateFromPages(SvgRasterizer* r, int size) {
    if (!r->currentPage || r->currentPage->size + size > kPageSize) {
        MemoryPage* page = nextPage(r, r->currentPage);
        if (!page) return nullptr;
        page->size = 0;
        r->currentPage = page;
    }
    void* block = &r->currentPage->memory[r->currentPage->size];
    r->currentPage->size += size;
    return block;
}

bool nearlyEqual(float x1, float y1, float x2, float y2, float tolerance) {
    const float dx = x2 - x1, dy = y2 - y1;
    return dx * dx + dy * dy < tolerance * tolerance;
}

void addPathPoint(SvgRasterizer* r, float x, float y, uint8_t flags) {
    if (r->pointCount > 0) {
        Point& last = r->points[r->pointCount - 1];
        if (nearlyEqual(last.x, last.y, x, y, r->distanceTolerance)) {
            last.flags |= flags;
            return;
        }
    }
    if (!growArray(r->points, r->pointCapacity, r->pointCount + 1)) return;
    Point& point = r->points[r->pointCount++];
    std::memset(&point, 0, sizeof(point));
    point.x = x;
    point.y = y;
    point.flags = flags;
}

void appendPathPoint(SvgRasterizer* r, const Point& point) {
    if (!growArray(r->points, r->pointCapacity, r->pointCount + 1)) return;
    r->points[r->pointCount++] = point;
}

void addEdge(SvgRasterizer* r, float x0, float y0, float x1, float y1) {
    if (y0 == y1) return;
    if (!growArray(r->edges, r->edgeCapacity, r->edgeCount + 1)) return;
    Edge& e = r->edges[r->edgeCount++];
    if (y0 < y1) {
        e = Edge{x0, y0, x1, y1, 1};
    } else {
        e = Edge{x1, y1, x0, y0, -1};
    }
}

float normalize(float& x, float& y) {
    const float d = std::sqrt(x * x + y * y);
    if (d > 1e-6f) {
        const float id = 1.0f / d;
        x *= id;
        y *= id;
    }
    return d;
}

void flattenCubic(SvgRasterizer* r, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                  float y4, int level, uint8_t flags) {
    if (level > 10) return;
    // A curve collapsed to one point fails the flatness test at every level, so its subdivision ends
    // below the depth limit with nothing added; skip the 2047 calls that would find that out.
    if (x1 == x2 && x2 == x3 && x3 == x4 && y1 == y2 && y2 == y3 && y3 == y4) return;
    const float dx = x4 - x1, dy = y4 - y1;
    const float d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
    const float d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
    if ((d2 + d3) * (d2 + d3) < r->tessellationTolerance * (dx * dx + dy * dy)) {
        addPathPoint(r, x4, y4, flags);
        return;
    }
    const float x12 = (x1 + x2) * 0.5f, y12 = (y1 + y2) * 0.5f;
    const float x23 = (x2 + x3) * 0.5f, y23 = (y2 + y3) * 0.5f;
    const float x34 = (x3 + x4) * 0.5f, y34 = (y3 + y4) * 0.5f;
    const float x123 = (x12 + x23) * 0.5f, y123 = (y12 + y23) * 0.5f;
    const float x234 = (x23 + x34) * 0.5f, y234 = (y23 + y34) * 0.5f;
    const float x1234 = (x123 + x234) * 0.5f, y1234 = (y123 + y234) * 0.5f;
    flattenCubic(r, x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1, 0);
    flattenCubic(r, x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1, flags);
}

void flattenPath(SvgRasterizer* r, const SvgPath* path, float scale, uint8_t flags) {
    const float* p = path->points;
    addPathPoint(r, p[0] * scale, p[1] * scale, flags);
    for (int i = 0; i + 3 < path->pointCount; i += 3) {
        const float* c = &p[i * 2];
        flattenCubic(r, c[0] * scale, c[1] * scale, c[2] * scale, c[3] * scale, c[4] * scale, c[5] * scale,
                     c[6] * scale, c[7] * scale, 0, flags);
    }
}

void flattenShapeForFill(SvgRasterizer* r, const SvgShape* shape, float scale) {
    for (const SvgPath* path = shape->paths; path; path = path->next) {
        r->pointCount = 0;
        flattenPath(r, path, scale, 0);
        addPathPoint(r, path->points[0] * scale, path->points[1] * scale, 0);
        for (int i = 0, j = r->pointCount - 1; i < r->pointCount; j = i++)
            addEdge(r, r->points[j].x, r->points[j].y, r->points[i].x, r->points[i].y);
    }
}

// ---------------------------------------------------------------------------------------------------
// Strokes

struct Side {
    float x, y;
};

void initClosed(Side& left, Side& right, const Point& p0, const Point& p1, float lineWidth) {
    const float w = lineWidth * 0.5f;
    float dx = p1.x - p0.x, dy = p1.y - p0.y;
    const float length = normalize(dx, dy);
    const float px = p0.x + dx * length * 0.5f, py = p0.y + dy * length * 0.5f;
    const float dlx = dy, dly = -dx;
    left = {px - dlx * w, py - dly * w};
    right = {px + dlx * w, py + dly * w};
}

void buttCap(SvgRasterizer* r, Side& left, Side& right, const Point& p, float dx, float dy, float lineWidth,
             bool connect, bool square) {
    const float w = lineWidth * 0.5f;
    const float px = square ? p.x - dx * w : p.x, py = square ? p.y - dy * w : p.y;
    const float dlx = dy, dly = -dx;
    const float lx = px - dlx * w, ly = py - dly * w;
    const float rx = px + dlx * w, ry = py + dly * w;
    addEdge(r, lx, ly, rx, ry);
    if (connect) {
        addEdge(r, left.x, left.y, lx, ly);
        addEdge(r, rx, ry, right.x, right.y);
    }
    left = {lx, ly};
    right = {rx, ry};
}

void roundCap(SvgRasterizer* r, Side& left, Side& right, const Point& p, float dx, float dy, float lineWidth,
              int divisions, bool connect) {
    const float w = lineWidth * 0.5f;
    const float dlx = dy, dly = -dx;
    float lx = 0, ly = 0, rx = 0, ry = 0, prevx = 0, prevy = 0;
    for (int i = 0; i < divisions; ++i) {
        const float a = float(i) / float(divisions - 1) * kPi;
        const float ax = std::cos(a) * w, ay = std::sin(a) * w;
        const float x = p.x - dlx * ax - dx * ay;
        const float y = p.y - dly * ax - dy * ay;
        if (i > 0) addEdge(r, prevx, prevy, x, y);
        prevx = x;
        prevy = y;
        if (i == 0) {
            lx = x;
            ly = y;
        } else if (i == divisions - 1) {
            rx = x;
            ry = y;
        }
    }
    if (connect) {
        addEdge(r, left.x, left.y, lx, ly);
        addEdge(r, rx, ry, right.x, right.y);
    }
    left = {lx, ly};
    right = {rx, ry};
}

void bevelJoin(SvgRasterizer* r, Side& left, Side& right, const Point& p0, const Point& p1, float lineWidth) {
    const float w = lineWidth * 0.5f;
    const float dlx0 = p0.dy, dly0 = -p0.dx;
    const float dlx1 = p1.dy, dly1 = -p1.dx;
    const float lx0 = p1.x - dlx0 * w, ly0 = p1.y - dly0 * w;
    const float rx0 = p1.x + dlx0 * w, ry0 = p1.y + dly0 * w;
    const float lx1 = p1.x - dlx1 * w, ly1 = p1.y - dly1 * w;
    const float rx1 = p1.x + dlx1 * w, ry1 = p1.y + dly1 * w;
    addEdge(r, lx0, ly0, left.x, left.y);
    addEdge(r, lx1, ly1, lx0, ly0);
    addEdge(r, right.x, right.y, rx0, ry0);
    addEdge(r, rx0, ry0, rx1, ry1);
    left = {lx1, ly1};
    right = {rx1, ry1};
}

void miterJoin(SvgRasterizer* r, Side& left, Side& right, const Point& p0, const Point& p1, float lineWidth) {
    const float w = lineWidth * 0.5f;
    const float dlx0 = p0.dy, dly0 = -p0.dx;
    const float dlx1 = p1.dy, dly1 = -p1.dx;
    float lx1, ly1, rx1, ry1;
    if (p1.flags & kLeftTurn) {
        lx1 = p1.x - p1.dmx * w;
        ly1 = p1.y - p1.dmy * w;
        addEdge(r, lx1, ly1, left.x, left.y);
        const float rx0 = p1.x + dlx0 * w, ry0 = p1.y + dly0 * w;
        rx1 = p1.x + dlx1 * w;
        ry1 = p1.y + dly1 * w;
        addEdge(r, right.x, right.y, rx0, ry0);
        addEdge(r, rx0, ry0, rx1, ry1);
    } else {
        const float lx0 = p1.x - dlx0 * w, ly0 = p1.y - dly0 * w;
        lx1 = p1.x - dlx1 * w;
        ly1 = p1.y - dly1 * w;
        addEdge(r, lx0, ly0, left.x, left.y);
        addEdge(r, lx1, ly1, lx0, ly0);
        rx1 = p1.x + p1.dmx * w;
        ry1 = p1.y + p1.dmy * w;
        addEdge(r, right.x, right.y, rx1, ry1);
    }
    left = {lx1, ly1};
    right = {rx1, ry1};
}

void roundJoin(SvgRasterizer* r, Side& left, Side& right, const Point& p0, const Point& p1, float lineWidth,
               int divisions) {
    const float w = lineWidth * 0.5f;
    const float a0 = std::atan2(-p0.dx, p0.dy);
    const float a1 = std::atan2(-p1.dx, p1.dy);
    float da = a1 - a0;
    if (da < -kPi)
        da += kPi * 2.0f;
    else if (da > kPi)
        da -= kPi * 2.0f;
    int n = int(std::ceil(std::fabs(da) / kPi * float(divisions)));
    n = n < 2 ? 2 : (n > divisions ? divisions : n);
    float lx = left.x, ly = left.y, rx = right.x, ry = right.y;
    for (int i = 0; i < n; ++i) {
        const float a = a0 + float(i) / float(n - 1) * da;
        const float x = std::cos(a) * w, y = std::sin(a) * w;
        const float lx1 = p1.x - x, ly1 = p1.y - y;
        const float rx1 = p1.x + x, ry1 = p1.y + y;
        addEdge(r, lx1, ly1, lx, ly);
        addEdge(r, rx, ry, rx1, ry1);
        lx = lx1;
        ly = ly1;
        rx = rx1;
        ry = ry1;
    }
    left = {lx, ly};
    right = {rx, ry};
}

void straightJoin(SvgRasterizer* r, Side& left, Side& right, const Point& p1, float lineWidth) {
    const float w = lineWidth * 0.5f;
    const float lx = p1.x - p1.dmx * w, ly = p1.y - p1.dmy * w;
    const float rx = p1.x + p1.dmx * w, ry = p1.y + p1.dmy * w;
    addEdge(r, lx, ly, left.x, left.y);
    addEdge(r, right.x, right.y, rx, ry);
    left = {lx, ly};
    right = {rx, ry};
}

// Divisions of a half circle of radius `radius` for the tessellation tolerance.
int capDivisions(float radius, float tolerance) {
    const float da = std::acos(radius / (radius + tolerance)) * 2.0f;
    const float divisions = std::ceil(kPi / da);
    if (!(divisions < float(kMaxCapDivisions))) return kMaxCapDivisions;
    return divisions < 2.0f ? 2 : int(divisions);
}

void expandStroke(SvgRasterizer* r, const Point* points, int count, bool closed, int join, int cap,
                  float lineWidth) {
    const int divisions = capDivisions(lineWidth * 0.5f, r->tessellationTolerance);
    Side left{0, 0}, right{0, 0}, firstLeft{0, 0}, firstRight{0, 0};
    const Point* p0;
    const Point* p1;
    int start, end;
    if (closed) {
        p0 = &points[count - 1];
        p1 = &points[0];
        start = 0;
        end = count;
        initClosed(left, right, *p0, *p1, lineWidth);
        firstLeft = left;
        firstRight = right;
    } else {
        p0 = &points[0];
        p1 = &points[1];
        start = 1;
        end = count - 1;
        float dx = p1->x - p0->x, dy = p1->y - p0->y;
        normalize(dx, dy);
        if (cap == 1)
            roundCap(r, left, right, *p0, dx, dy, lineWidth, divisions, false);
        else
            buttCap(r, left, right, *p0, dx, dy, lineWidth, false, cap == 2);
    }
    for (int j = start; j < end; ++j) {
        if (p1->flags & kCorner) {
            if (join == 1)
                roundJoin(r, left, right, *p0, *p1, lineWidth, divisions);
            else if (join == 2 || (p1->flags & kBevel))
                bevelJoin(r, left, right, *p0, *p1, lineWidth);
            else
                miterJoin(r, left, right, *p0, *p1, lineWidth);
        } else {
            straightJoin(r, left, right, *p1, lineWidth);
        }
        p0 = p1++;
    }
    if (closed) {
        addEdge(r, firstLeft.x, firstLeft.y, left.x, left.y);
        addEdge(r, right.x, right.y, firstRight.x, firstRight.y);
        return;
    }
    float dx = p1->x - p0->x, dy = p1->y - p0->y;
    normalize(dx, dy);
    if (cap == 1)
        roundCap(r, right, left, *p1, -dx, -dy, lineWidth, divisions, true);
    else
        buttCap(r, right, left, *p1, -dx, -dy, lineWidth, true, cap == 2);
}

void prepareStroke(SvgRasterizer* r, float miterLimit, int join) {
    Point* p0 = &r->points[r->pointCount - 1];
    Point* p1 = &r->points[0];
    for (int i = 0; i < r->pointCount; ++i) {
        p0->dx = p1->x - p0->x;
        p0->dy = p1->y - p0->y;
        p0->length = normalize(p0->dx, p0->dy);
        p0 = p1++;
    }
    p0 = &r->points[r->pointCount - 1];
    p1 = &r->points[0];
    for (int j = 0; j < r->pointCount; ++j) {
        const float dlx0 = p0->dy, dly0 = -p0->dx;
        const float dlx1 = p1->dy, dly1 = -p1->dx;
        p1->dmx = (dlx0 + dlx1) * 0.5f;
        p1->dmy = (dly0 + dly1) * 0.5f;
        const float dmr2 = p1->dmx * p1->dmx + p1->dmy * p1->dmy;
        if (dmr2 > 0.000001f) {
            float s2 = 1.0f / dmr2;
            if (s2 > 600.0f) s2 = 600.0f;
            p1->dmx *= s2;
            p1->dmy *= s2;
        }
        p1->flags = (p1->flags & kCorner) ? kCorner : 0;
        if (p1->dx * p0->dy - p0->dx * p1->dy > 0.0f) p1->flags |= kLeftTurn;
        if ((p1->flags & kCorner) && (dmr2 * miterLimit * miterLimit < 1.0f || join == 2 || join == 1))
            p1->flags |= kBevel;
        p0 = p1++;
    }
}

void strokePoints(SvgRasterizer* r, const SvgShape* shape, bool closed, float lineWidth) {
    prepareStroke(r, shape->miterLimit, shape->strokeLineJoin);
    expandStroke(r, r->points, r->pointCount, closed, shape->strokeLineJoin, shape->strokeLineCap, lineWidth);
}

// True when the stroke of the current points, joins and caps included, can reach the target.
bool strokeReachesTarget(const SvgRasterizer* r, const SvgShape* shape, float lineWidth) {
    const float margin = lineWidth * 0.5f * std::fmax(shape->miterLimit, 1.5f) + 1.0f;
    float minX = r->points[0].x, minY = r->points[0].y, maxX = minX, maxY = minY;
    for (int i = 1; i < r->pointCount; ++i) {
        minX = std::fmin(minX, r->points[i].x), maxX = std::fmax(maxX, r->points[i].x);
        minY = std::fmin(minY, r->points[i].y), maxY = std::fmax(maxY, r->points[i].y);
    }
    return maxX + margin >= r->visible[0] && minX - margin <= r->visible[2] &&
           maxY + margin >= r->visible[1] && minY - margin <= r->visible[3];
}

void dashPoints(SvgRasterizer* r, const SvgShape* shape, bool closed, float scale, float lineWidth) {
    if (closed) {
        const Point first = r->points[0]; // the append may move the array
        appendPathPoint(r, first);
    }
    if (!growArray(r->points2, r->pointCapacity2, r->pointCount)) return;
    std::memcpy(r->points2, r->points, sizeof(Point) * size_t(r->pointCount));
    r->pointCount2 = r->pointCount;
    r->pointCount = 0;
    Point current = r->points2[0];
    appendPathPoint(r, current);

    const int count = shape->strokeDashCount;
    const float* dashes = shape->strokeDashArray;
    float total = 0.0f;
    for (int j = 0; j < count; ++j)
        total += dashes[j];
    if (count & 1) total *= 2.0f;
    float position = std::fmod(shape->strokeDashOffset, total);
    if (position < 0.0f) position += total;
    int index = 0;
    while (position > dashes[index]) {
        position -= dashes[index];
        index = (index + 1) % count;
    }
    float dashLength = (dashes[index] - position) * scale;
    bool on = true;
    float run = 0.0f;
    for (int j = 1; j < r->pointCount2;) {
        const float dx = r->points2[j].x - current.x, dy = r->points2[j].y - current.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (run + distance <= dashLength) {
            run += distance;
            current = r->points2[j];
            appendPathPoint(r, current);
            ++j;
            continue;
        }
        if (--r->dashPiecesLeft < 0) return;
        const float d = (dashLength - run) / distance;
        const float x = current.x + dx * d, y = current.y + dy * d;
        addPathPoint(r, x, y, kCorner);
        if (r->pointCount > 1 && on && strokeReachesTarget(r, shape, lineWidth))
            strokePoints(r, shape, false, lineWidth);
        on = !on;
        index = (index + 1) % count;
        dashLength = dashes[index] * scale;
        std::memset(&current, 0, sizeof(current));
        current.x = x;
        current.y = y;
        current.flags = kCorner;
        run = 0.0f;
        r->pointCount = 0;
        appendPathPoint(r, current);
    }
    if (r->pointCount > 1 && on && strokeReachesTarget(r, shape, lineWidth))
        strokePoints(r, shape, false, lineWidth);
}

void flattenShapeForStroke(SvgRasterizer* r, const SvgShape* shape, float scale) {
    const float lineWidth = shape->strokeWidth * scale;
    for (const SvgPath* path = shape->paths; path; path = path->next) {
        r->pointCount = 0;
        flattenPath(r, path, scale, kCorner);
        if (r->pointCount < 2) continue;
        bool closed = path->closed != 0;
        const Point& first = r->points[0];
        const Point& last = r->points[r->pointCount - 1];
        if (nearlyEqual(last.x, last.y, first.x, first.y, r->distanceTolerance)) {
            --r->pointCount;
            closed = true;
        }
        if (shape->strokeDashCount > 0)
            dashPoints(r, shape, closed, scale, lineWidth);
        else
            strokePoints(r, shape, closed, lineWidth);
    }
}

// ---------------------------------------------------------------------------------------------------
// Scan conversion

// NaN clamps to the upper limit.
float clampCoordinate(float v) {
    const float upper = v < kCoordinateLimit ? v : kCoordinateLimit;
    return upper > -kCoordinateLimit ? upper : -kCoordinateLimit;
}

// Sorts the edges by their tops, edges with equal tops staying in the order they were added: insertion
// sort within short runs, then merge passes through the scratch array. Without scratch memory the
// insertion sort takes the whole array.
void sortEdges(SvgRasterizer* r) {
    constexpr int kRun = 16;
    const int count = r->edgeCount;
    const int run = count <= kRun || !growArray(r->edgeScratch, r->edgeScratchCapacity, count) ? count : kRun;
    Edge* edges = r->edges;
    for (int start = 0; start < count; start += run) {
        const int end = start + run < count ? start + run : count;
        for (int i = start + 1; i < end; ++i) {
            const Edge e = edges[i];
            int j = i;
            for (; j > start && edges[j - 1].y0 > e.y0; --j)
                edges[j] = edges[j - 1];
            edges[j] = e;
        }
    }
    Edge* from = edges;
    Edge* to = r->edgeScratch;
    for (int width = run; width < count; width *= 2) {
        for (int start = 0; start < count; start += 2 * width) {
            const int middle = start + width < count ? start + width : count;
            const int end = middle + width < count ? middle + width : count;
            int i = start, j = middle, k = start;
            while (i < middle && j < end)
                to[k++] = from[j].y0 < from[i].y0 ? from[j++] : from[i++];
            while (i < middle)
                to[k++] = from[i++];
            while (j < end)
                to[k++] = from[j++];
        }
        Edge* swap = from;
        from = to;
        to = swap;
    }
    if (from != edges) { // the sorted edges are in the scratch array: trade the two arrays
        r->edgeScratch = edges;
        r->edges = from;
        const int capacity = r->edgeCapacity;
        r->edgeCapacity = r->edgeScratchCapacity;
        r->edgeScratchCapacity = capacity;
    }
}

void offsetAndSortEdges(SvgRasterizer* r, float offsetX, float offsetY) {
    for (int i = 0; i < r->edgeCount; ++i) {
        Edge& e = r->edges[i];
        e.x0 = clampCoordinate(e.x0 + offsetX);
        e.x1 = clampCoordinate(e.x1 + offsetX);
        e.y0 = clampCoordinate(e.y0 + offsetY) * kSubsamples;
        e.y1 = clampCoordinate(e.y1 + offsetY) * kSubsamples;
    }
    sortEdges(r);
}

int toFixed(double v) {
    if (v > kStepLimit) v = kStepLimit;
    if (v < -kStepLimit) v = -kStepLimit;
    return int(v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

ActiveEdge* makeActiveEdge(SvgRasterizer* r, const Edge& e, float scanY) {
    ActiveEdge* z = r->freeList;
    if (z)
        r->freeList = z->next;
    else
        z = static_cast<ActiveEdge*>(allocateFromPages(r, int(sizeof(ActiveEdge))));
    if (!z) return nullptr;
    const double slope = double(e.x1 - e.x0) / double(e.y1 - e.y0);
    z->dx = toFixed(kFix * slope);
    z->x = toFixed(kFix * (double(e.x0) + slope * double(scanY - e.y0)));
    z->ey = e.y1;
    z->direction = e.direction;
    z->next = nullptr;
    return z;
}

// A row's coverage as its subsamples leave it: partial cells in `cells`, full-weight runs as steps in
// `runs` (the weight added where a run starts, taken off after it ends), and a flag in `touched` for
// every column either was written at. Compositing reads the touched columns one by one and the
// stretches between them as one cover each, clearing what it reads, so the next row starts clear.
struct RowCoverage {
    unsigned char* cells;
    int* runs;              // one more than the cells: runs reaching past the right edge end there
    unsigned char* touched; // one flag a column, then 16 clear bytes so groups of 16 can be read
    int length;

    void mark(int x) { touched[x] = 1; }

    // The columns a span covers whole take their weight through `runs`, summed once per row.
    void addSpan(int x0, int x1, int weight, int& xmin, int& xmax) {
        int i = x0 >> kFixShift;
        int j = x1 >> kFixShift;
        xmin = i < xmin ? i : xmin;
        xmax = j > xmax ? j : xmax;
        if (i >= length || x1 < 0) return;
        if (i == j) {
            cells[i] = static_cast<unsigned char>(cells[i] + (((x1 - x0) * weight) >> kFixShift));
            mark(i);
            return;
        }
        if (i >= 0) {
            const int part = ((kFix - (x0 & kFixMask)) * weight) >> kFixShift;
            cells[i] = static_cast<unsigned char>(cells[i] + part);
            mark(i);
        } else {
            i = -1;
        }
        if (j < length) {
            cells[j] = static_cast<unsigned char>(cells[j] + (((x1 & kFixMask) * weight) >> kFixShift));
            mark(j);
        } else {
            j = length;
        }
        if (i + 1 < j) { // column j is marked already, or is the one past the row
            runs[i + 1] += weight;
            runs[j] -= weight;
            mark(i + 1);
        }
    }

    // The first touched column from x on, or `end` when there is none before it.
    int nextTouched(int x, int end) const {
        for (; x < end; x += 16) {
            const __m128i flags = _mm_loadu_si128(reinterpret_cast<const __m128i*>(touched + x));
            const __m128i clear = _mm_cmpeq_epi8(flags, _mm_setzero_si128());
            const unsigned set = unsigned(_mm_movemask_epi8(clear)) ^ 0xFFFFu;
            if (set != 0) {
                const int found = x + std::countr_zero(set);
                return found < end ? found : end;
            }
        }
        return end;
    }

    // Hands the covers of columns first..last, left to right, to stretch(x, count, cover) for stretches
    // that share the running weight (untouched columns, and touched ones without a partial cell, which
    // start a stretch of their own) and to pixel(x, cover) for columns with a partial cell.
    template <class Stretch, class Pixel>
    void walk(int first, int last, Stretch stretch, Pixel pixel) {
        int weight = 0, start = first; // the current stretch starts at `start`
        for (int x = first;;) {
            const int next = nextTouched(x, last + 1);
            if (next > last) {
                if (next > start) stretch(start, next - start, weight & 0xFF);
                break;
            }
            const int stepped = weight + runs[next];
            runs[next] = 0;
            touched[next] = 0;
            x = next + 1;
            if (cells[next] == 0) {
                if ((stepped & 0xFF) != (weight & 0xFF)) {
                    if (next > start) stretch(start, next - start, weight & 0xFF);
                    start = next;
                }
                weight = stepped;
                continue;
            }
            if (next > start) stretch(start, next - start, weight & 0xFF);
            weight = stepped;
            pixel(next, (cells[next] + weight) & 0xFF);
            cells[next] = 0;
            start = x;
        }
        runs[length] = 0; // where runs reaching past the right edge end
    }
};

// Adds one subsample's spans; with `step`, each edge first moves on to this subsample.
template <bool step>
void accumulateCoverage(RowCoverage& row, ActiveEdge* e, int weight, int& xmin, int& xmax, int fillRule) {
    int x0 = 0, winding = 0;
    for (; e; e = e->next) {
        if (step) e->x += e->dx;
        if (fillRule == 0) {
            if (winding == 0) {
                x0 = e->x;
                winding += e->direction;
            } else {
                winding += e->direction;
                if (winding == 0) row.addSpan(x0, e->x, weight, xmin, xmax);
            }
        } else if (winding == 0) {
            x0 = e->x;
            winding = 1;
        } else {
            winding = 0;
            row.addSpan(x0, e->x, weight, xmin, xmax);
        }
    }
}

// Whether every active edge lasts past `lastScanY` and they stay in order up to there (two edges in
// order at both ends of the row are in order between), so the row's subsamples need only step them.
bool steadyThrough(const ActiveEdge* e, float lastScanY) {
    int64_t previous = INT64_MIN;
    for (; e; e = e->next) {
        const int64_t end = e->x + int64_t(kSubsamples) * e->dx;
        if (e->ey <= lastScanY || end < previous) return false;
        previous = end;
    }
    return true;
}

// NaN gives lo, as the vector path's max does: a gradient whose transform overflowed still indexes its
// colour table.
float clamp(float v, float lo, float hi) {
    return v >= lo ? (v > hi ? hi : v) : lo;
}

int div255(int v) {
    return ((v + 1) * 257) >> 16;
}

// The pixels are RGBA bytes, read and written as one little-endian word: red in the low byte, alpha in
// the high one, as the paint colours are held.
uint32_t loadPixel(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void storePixel(unsigned char* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Every byte of `v` times `factor` (0 to 255), divided by 255 as div255 rounds: two bytes at a time in
// 16-bit lanes, which the products (65025 at most) and the rounding steps never overflow.
uint32_t scaleBytes(uint32_t v, uint32_t factor) {
    constexpr uint32_t kLanes = 0x00FF00FFu;
    uint32_t rb = (v & kLanes) * factor + 0x00010001u;
    uint32_t ag = ((v >> 8) & kLanes) * factor + 0x00010001u;
    rb = ((rb + ((rb >> 8) & kLanes)) >> 8) & kLanes;
    ag = ((ag + ((ag >> 8) & kLanes)) >> 8) & kLanes;
    return rb | (ag << 8);
}

// The colour under `cover`, premultiplied: what one pixel of it adds over the destination scaled by
// 255 minus its alpha.
uint32_t coveredColor(uint32_t color, int cover) {
    const uint32_t a = uint32_t(div255(cover * int(color >> 24)));
    return (scaleBytes(color, a) & 0x00FFFFFFu) | (a << 24);
}

uint32_t blendOver(uint32_t dst, uint32_t source) {
    return source + scaleBytes(dst, 255 - (source >> 24));
}

// Four pixels in 16-bit lanes times `factor` (0 to 255 in every lane), divided by 255 as scaleBytes
// rounds.
__m128i scaleLanes(__m128i v, __m128i factor) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(v, factor), _mm_set1_epi16(1));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// `count` pixels from p under one premultiplied source colour. Premultiplied channels never exceed
// their alpha, so the bytewise sum of the source and the scaled destination never carries.
void compositeStretch(unsigned char* p, int count, uint32_t source) {
    int k = 0;
    const __m128i colour = _mm_set1_epi32(int(source));
    if ((source >> 24) == 255) {
        for (; k + 4 <= count; k += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + k * 4), colour);
        for (; k < count; ++k)
            storePixel(p + k * 4, source);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i remaining = _mm_set1_epi16(short(255 - (source >> 24)));
    for (; k + 4 <= count; k += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k * 4));
        const __m128i scaled = _mm_packus_epi16(scaleLanes(_mm_unpacklo_epi8(d, zero), remaining),
                                                scaleLanes(_mm_unpackhi_epi8(d, zero), remaining));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + k * 4), _mm_add_epi8(scaled, colour));
    }
    for (; k < count; ++k)
        storePixel(p + k * 4, blendOver(loadPixel(p + k * 4), source));
}

void compositePixel(unsigned char* p, uint32_t source) {
    storePixel(p, (source >> 24) == 255 ? source : blendOver(loadPixel(p), source));
}

// Columns first..last of a row in one colour: rows are mostly stretches of one cover, empty or full.
void compositeSolid(unsigned char* row, RowCoverage& coverage, RowMarks& marks, int first, int last,
                    uint32_t color) {
    coverage.walk(
        first, last,
        [&](int x, int count, int cover) {
            if (cover != 0) {
                const uint32_t source = coveredColor(color, cover);
                marks.note(x, count, source);
                compositeStretch(row + x * 4, count, source);
            }
        },
        [&, lastCover = 0, source = uint32_t(0)](int x, int cover) mutable {
            if (cover != 0) {
                if (cover != lastCover) { // neighbouring edge pixels often share their cover
                    source = coveredColor(color, cover);
                    lastCover = cover;
                }
                marks.notePixel(x, source);
                compositePixel(row + x * 4, source);
            }
        });
}

void compositeGradient(unsigned char* row, RowCoverage& coverage, RowMarks& marks, int first, int last, int y,
                       float offsetX, float offsetY, float scale, const PaintCache& cache) {
    const float* t = cache.transform;
    // The gradient position steps along the row from column to column, covered or not.
    float fx = (float(first) - offsetX) / scale;
    const float fy = (float(y) - offsetY) / scale;
    const float step = 1.0f / scale;
    const auto pixel = [&](int x, int cover) {
        if (cover != 0) {
            float g;
            if (cache.kind == kSvgPaintLinear) {
                g = fx * t[1] + fy * t[3] + t[5];
            } else {
                const float gx = fx * t[0] + fy * t[2] + t[4];
                const float gy = fx * t[1] + fy * t[3] + t[5];
                g = std::sqrt(gx * gx + gy * gy);
            }
            const uint32_t color = cache.colors[int(clamp(g * 255.0f, 0.0f, 255.0f))];
            // full coverage of an opaque colour replaces the pixel without arithmetic
            const uint32_t source = cover == 255 && (color >> 24) == 255 ? color : coveredColor(color, cover);
            marks.notePixel(x, source);
            compositePixel(row + x * 4, source);
        }
        fx += step;
    };
    // Fully covered stretches go four columns at a time while all four colours are opaque. Their
    // positions still step one by one, and the vector arithmetic runs in the scalar order, so every
    // colour is the one the column-by-column way finds.
    const __m128 t0 = _mm_set1_ps(t[0]), t1 = _mm_set1_ps(t[1]), t2 = _mm_set1_ps(t[2]);
    const __m128 t3 = _mm_set1_ps(t[3]), t4 = _mm_set1_ps(t[4]), t5 = _mm_set1_ps(t[5]);
    const __m128 vy = _mm_set1_ps(fy), limit = _mm_set1_ps(255.0f);
    const auto opaqueGroup = [&](int x) {
        alignas(16) float positions[4];
        float next = fx;
        for (float& position : positions) {
            position = next;
            next += step;
        }
        const __m128 vx = _mm_load_ps(positions);
        __m128 g;
        if (cache.kind == kSvgPaintLinear) {
            g = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, t1), _mm_mul_ps(vy, t3)), t5);
        } else {
            const __m128 gx = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, t0), _mm_mul_ps(vy, t2)), t4);
            const __m128 gy = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, t1), _mm_mul_ps(vy, t3)), t5);
            g = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(gx, gx), _mm_mul_ps(gy, gy)));
        }
        const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_mul_ps(g, limit), _mm_setzero_ps()), limit);
        alignas(16) int index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_cvttps_epi32(clamped));
        const uint32_t colors[4] = {cache.colors[index[0]], cache.colors[index[1]], cache.colors[index[2]],
                                    cache.colors[index[3]]};
        if ((colors[0] & colors[1] & colors[2] & colors[3]) >> 24 != 255) return false;
        std::memcpy(row + x * 4, colors, sizeof(colors));
        marks.note(x, 4, colors[0]);
        fx = next;
        return true;
    };
    coverage.walk(
        first, last,
        [&](int x, int count, int cover) {
            int k = 0;
            if (cover == 255)
                while (k + 4 <= count && opaqueGroup(x + k))
                    k += 4;
            for (; k < count; ++k)
                pixel(x + k, cover);
        },
        pixel);
}

// One subsample's changes to the active edges at `scanY`: edges that ended leave, the others step on
// (sorted again only when two crossed), and edges starting here join in order. Returns the list.
ActiveEdge* advance(SvgRasterizer* r, ActiveEdge* active, int& e, float scanY) {
    // Edges step to this subsample; only when two cross does the list need sorting again.
    bool unsorted = false;
    int previousX = INT_MIN;
    for (ActiveEdge** step = &active; *step;) {
        ActiveEdge* z = *step;
        if (z->ey <= scanY) {
            *step = z->next;
            z->next = r->freeList;
            r->freeList = z;
        } else {
            z->x += z->dx;
            unsorted |= z->x < previousX;
            previousX = z->x;
            step = &z->next;
        }
    }
    for (bool changed = unsorted; changed;) {
        changed = false;
        for (ActiveEdge** step = &active; *step && (*step)->next; step = &(*step)->next) {
            if ((*step)->x > (*step)->next->x) {
                ActiveEdge* t = *step;
                ActiveEdge* t2 = t->next;
                t->next = t2->next;
                t2->next = t;
                *step = t2;
                changed = true;
            }
        }
    }
    while (e < r->edgeCount && r->edges[e].y0 <= scanY) {
        if (r->edges[e].y1 > scanY) {
            ActiveEdge* z = makeActiveEdge(r, r->edges[e], scanY);
            if (!z) break;
            if (!active || z->x < active->x) {
                z->next = active;
                active = z;
            } else {
                ActiveEdge* p = active;
                while (p->next && p->next->x < z->x)
                    p = p->next;
                z->next = p->next;
                p->next = z;
            }
        }
        ++e;
    }
    return active;
}

void rasterizeSortedEdges(SvgRasterizer* r, float offsetX, float offsetY, float scale,
                          const PaintCache& cache, int fillRule) {
    ActiveEdge* active = nullptr;
    int e = 0;
    constexpr int kWeight = 255 / kSubsamples;
    if (r->edgeCount == 0) return;
    // Rows above the first edge and below the last one get no coverage; the coverage is clear between
    // rows, as compositing leaves it.
    const float firstRow = std::floor(r->edges[0].y0 / float(kSubsamples));
    RowCoverage coverage{r->cells, r->runs, r->touched, r->width};
    for (int y = firstRow > 0.0f ? int(firstRow) : 0; y < r->height; ++y) {
        if (!active && e >= r->edgeCount) break;
        int xmin = r->width, xmax = 0;
        const float lastScanY = float(y * kSubsamples + kSubsamples - 1) + 0.5f;
        if (active && (e >= r->edgeCount || r->edges[e].y0 > lastScanY) && steadyThrough(active, lastScanY)) {
            for (int s = 0; s < kSubsamples; ++s)
                accumulateCoverage<true>(coverage, active, kWeight, xmin, xmax, fillRule);
        } else {
            for (int s = 0; s < kSubsamples; ++s) {
                active = advance(r, active, e, float(y * kSubsamples + s) + 0.5f);
                if (active) accumulateCoverage<false>(coverage, active, kWeight, xmin, xmax, fillRule);
            }
        }
        if (xmin < 0) xmin = 0;
        if (xmax > r->width - 1) xmax = r->width - 1;
        if (xmin <= xmax) {
            unsigned char* row = &r->bitmap[y * r->stride];
            if (cache.kind == kSvgPaintColor)
                compositeSolid(row, coverage, r->marks[y], xmin, xmax, cache.colors[0]);
            else
                compositeGradient(row, coverage, r->marks[y], xmin, xmax, y, offsetX, offsetY, scale, cache);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Paints and the final conversion

int unitByte(float u) {
    return int(clamp(u, 0.0f, 1.0f) * 256.0f);
}

uint32_t applyOpacity(uint32_t c, float u) {
    const uint32_t a = (((c >> 24) & 0xff) * uint32_t(unitByte(u))) >> 8;
    return (c & 0x00ffffff) | (a << 24);
}

uint32_t lerpColor(uint32_t c0, uint32_t c1, float u) {
    const int iu = unitByte(u);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((c0 >> shift) & 0xff), b = int((c1 >> shift) & 0xff);
        out |= uint32_t(((a * (256 - iu) + b * iu) >> 8) & 0xff) << shift;
    }
    return out;
}

void initPaint(PaintCache& cache, const SvgPaint& paint, float opacity) {
    cache.kind = paint.kind;
    if (paint.kind == kSvgPaintColor) {
        cache.colors[0] = applyOpacity(paint.color, opacity);
        return;
    }
    const SvgGradient* g = paint.gradient;
    cache.spread = g->spread;
    std::memcpy(cache.transform, g->transform, sizeof(cache.transform));
    if (g->stopCount == 0) {
        std::memset(cache.colors, 0, sizeof(cache.colors));
        return;
    }
    if (g->stopCount == 1) {
        const uint32_t c = applyOpacity(g->stops[0].color, opacity);
        for (uint32_t& color : cache.colors)
            color = c;
        return;
    }
    uint32_t cb = applyOpacity(g->stops[0].color, opacity);
    int ib = int(clamp(g->stops[0].offset, 0.0f, 1.0f) * 255.0f);
    for (int i = 0; i < ib; ++i)
        cache.colors[i] = cb;
    for (int i = 0; i + 1 < g->stopCount; ++i) {
        const uint32_t ca = applyOpacity(g->stops[i].color, opacity);
        cb = applyOpacity(g->stops[i + 1].color, opacity);
        const int ia = int(clamp(g->stops[i].offset, 0.0f, 1.0f) * 255.0f);
        ib = int(clamp(g->stops[i + 1].offset, 0.0f, 1.0f) * 255.0f);
        const int count = ib - ia;
        if (count <= 0) continue;
        float u = 0.0f;
        const float du = 1.0f / float(count);
        for (int j = 0; j < count; ++j, u += du)
            cache.colors[ia + j] = lerpColor(ca, cb, u);
    }
    for (int i = ib; i < 256; ++i)
        cache.colors[i] = cb;
}

// The division to straight alpha works on four pixels at a time in SSE2 registers (part of every
// x86-64 processor, so both toolchains build it without options).
constexpr int kGroup = 4;

// Pixels x to x + 3 of a row `width` pixels long; columns outside the row read as transparent black.
__m128i loadGroup(const unsigned char* row, int x, int width) {
    if (x + kGroup <= width) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x * 4));
    uint32_t lanes[kGroup] = {};
    for (int k = 0; x + k < width; ++k)
        lanes[k] = loadPixel(row + (x + k) * 4);
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
}

// Stores the lanes of pixels x to x + 3 that lie inside the row.
void storeGroup(unsigned char* row, int x, int width, __m128i pixels) {
    if (x + kGroup <= width) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x * 4), pixels);
        return;
    }
    uint32_t lanes[kGroup];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), pixels);
    for (int k = 0; x + k < width; ++k)
        storePixel(row + (x + k) * 4, lanes[k]);
}

// Premultiplied to straight colour: each channel becomes c x 255 / a rounded down, at most 255, as
// c times 255 / a in floats. The product is within 0.0001 of the quotient, whose fraction is 0 or at
// least 1/a away from the next integer, so adding 0.001 before truncating makes it exact. Pixels
// with alpha 0 keep their bytes.
__m128i divideByAlpha(__m128i pixels) {
    const __m128i alpha = _mm_srli_epi32(pixels, 24);
    const __m128 limit = _mm_set1_ps(255.0f);
    const __m128 reciprocal = _mm_div_ps(limit, _mm_max_ps(_mm_cvtepi32_ps(alpha), _mm_set1_ps(1.0f)));
    const __m128 nudge = _mm_set1_ps(0.001f);
    const __m128i byte = _mm_set1_epi32(0xFF);
    const auto channel = [&](__m128i c) {
        const __m128 q = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(c, byte)), reciprocal), nudge);
        return _mm_cvttps_epi32(_mm_min_ps(q, limit));
    };
    const __m128i straight = _mm_or_si128(
        _mm_or_si128(channel(pixels), _mm_slli_epi32(channel(_mm_srli_epi32(pixels, 8)), 8)),
        _mm_or_si128(_mm_slli_epi32(channel(_mm_srli_epi32(pixels, 16)), 16), _mm_slli_epi32(alpha, 24)));
    const __m128i keep = _mm_cmpeq_epi32(alpha, _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(keep, pixels), _mm_andnot_si128(keep, straight));
}

// A transparent pixel (all four bytes 0) takes the mean colour of its neighbours that are not
// transparent (above or below are null at the bitmap's edges); its alpha stays 0. The four neighbours
// sit in the lanes of one register, missing ones clear.
void bleedPixel(unsigned char* row, int x, int width, const unsigned char* above,
                const unsigned char* below) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i neighbours = _mm_setr_epi32(
        x > 0 ? int(loadPixel(row + (x - 1) * 4)) : 0, x + 1 < width ? int(loadPixel(row + (x + 1) * 4)) : 0,
        above ? int(loadPixel(above + x * 4)) : 0, below ? int(loadPixel(below + x * 4)) : 0);
    const __m128i absent = _mm_cmpeq_epi32(_mm_srli_epi32(neighbours, 24), zero);
    const __m128i counted = _mm_andnot_si128(absent, neighbours);
    // how many of the four are present (a table: the x86-64 baseline has no population count)
    static constexpr unsigned char kPresent[16] = {4, 3, 3, 2, 3, 2, 2, 1, 3, 2, 2, 1, 2, 1, 1, 0};
    const int n = kPresent[_mm_movemask_ps(_mm_castsi128_ps(absent))];
    __m128i sum = _mm_add_epi16(_mm_unpacklo_epi8(counted, zero), _mm_unpackhi_epi8(counted, zero));
    sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8)); // the channel sums in the low four lanes
    // (2 x sum x m) >> 16 is the sum over n rounded down for every sum up to 4 x 255 when m is 32768,
    // 16384, 10923 or 8192 for n = 1 to 4 (and 0 for no neighbour leaves the pixel clear).
    static constexpr short kMultipliers[] = {0, -32768, 16384, 10923, 8192}; // 32768 as its 16 bits
    const __m128i mean = _mm_mulhi_epu16(_mm_slli_epi16(sum, 1), _mm_set1_epi16(kMultipliers[n]));
    storePixel(row + x * 4, uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(mean, zero))) & 0x00FFFFFFu);
}

// Premultiplied to straight alpha, then every transparent pixel next to ink takes its neighbours'
// colour, so filtering never pulls in black. The marks compositing left say where to look: only
// pixels marked partial can hold an alpha other than 0 and 255, and exactly the pixels marked inked
// have an alpha above 0.
void toStraightAlpha(unsigned char* image, int width, int height, int stride, const RowMarks* marks) {
    const int words = RowMarks::wordsFor(width);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = &image[y * stride];
        for (int w = 0; w < words; ++w) {
            // groups of four aligned columns, so no group is met twice
            for (uint64_t bits = marks[y].partial[w]; bits != 0;) {
                const int bit = std::countr_zero(bits) & ~(kGroup - 1);
                const int x = w * 64 + bit;
                storeGroup(row, x, width, divideByAlpha(loadGroup(row, x, width)));
                bits &= ~(uint64_t(0xF) << bit);
            }
        }
    }
    for (int y = 0; y < height; ++y) {
        unsigned char* row = &image[y * stride];
        const unsigned char* above = y > 0 ? row - stride : nullptr;
        const unsigned char* below = y + 1 < height ? row + stride : nullptr;
        const uint64_t* inked = marks[y].inked;
        for (int w = 0; w < words; ++w) {
            // bit x of `near`: pixel x - 1, x + 1, above or below x is inked
            uint64_t near = (inked[w] << 1) | (inked[w] >> 1);
            if (w > 0) near |= inked[w - 1] >> 63;
            if (w + 1 < words) near |= inked[w + 1] << 63;
            if (above) near |= marks[y - 1].inked[w];
            if (below) near |= marks[y + 1].inked[w];
            uint64_t bits = near & ~inked[w];
            if (w == words - 1 && width % 64 != 0) bits &= (uint64_t(1) << (width % 64)) - 1;
            for (; bits != 0; bits &= bits - 1)
                bleedPixel(row, w * 64 + std::countr_zero(bits), width, above, below);
        }
    }
}

} // namespace

SvgRasterizer* svgCreateRasterizer() {
    auto* r = static_cast<SvgRasterizer*>(std::calloc(1, sizeof(SvgRasterizer)));
    if (!r) return nullptr;
    r->tessellationTolerance = 0.25f;
    r->distanceTolerance = 0.01f;
    return r;
}

void svgRasterize(SvgRasterizer* r, const SvgImage* image, float offsetX, float offsetY, float scale,
                  uint8_t* pixels, int width, int height, int stride) {
    if (!r || !image || !pixels || width < 1 || height < 1) return;
    if (width > r->rowCapacity) {
        std::free(r->cells);
        std::free(r->runs);
        std::free(r->touched);
        r->cells = static_cast<unsigned char*>(std::calloc(size_t(width), 1));
        r->runs = static_cast<int*>(std::calloc(size_t(width) + 1, sizeof(int)));
        r->touched = static_cast<unsigned char*>(std::calloc(size_t(width) + 16, 1));
        r->rowCapacity = r->cells && r->runs && r->touched ? width : 0;
        if (r->rowCapacity == 0) return;
    }
    const size_t words = size_t(RowMarks::wordsFor(width));
    const size_t markBits = 2 * words * size_t(height);
    if (markBits > r->markBitsCapacity) {
        auto* grown = static_cast<uint64_t*>(std::realloc(r->markBits, sizeof(uint64_t) * markBits));
        if (!grown) return;
        r->markBits = grown;
        r->markBitsCapacity = markBits;
    }
    if (height > r->marksCapacity) {
        auto* grown = static_cast<RowMarks*>(std::realloc(r->marks, sizeof(RowMarks) * size_t(height)));
        if (!grown) return;
        r->marks = grown;
        r->marksCapacity = height;
    }
    std::memset(r->markBits, 0, sizeof(uint64_t) * markBits);
    for (int y = 0; y < height; ++y) {
        uint64_t* bits = &r->markBits[2 * size_t(y) * words];
        r->marks[y] = RowMarks{bits, bits + words};
    }
    r->dashPiecesLeft = kMaxDashPieces;
    r->visible[0] = -offsetX;
    r->visible[1] = -offsetY;
    r->visible[2] = float(width) - offsetX;
    r->visible[3] = float(height) - offsetY;
    r->bitmap = pixels;
    r->width = width;
    r->height = height;
    r->stride = stride;
    for (int y = 0; y < height; ++y)
        std::memset(&pixels[y * stride], 0, size_t(width) * 4);

    PaintCache cache;
    for (const SvgShape* shape = image->shapes; shape; shape = shape->next) {
        if (!(shape->flags & kSvgShapeVisible)) continue;
        if (shape->fill.kind != kSvgPaintNone) {
            resetPool(r);
            flattenShapeForFill(r, shape, scale);
            offsetAndSortEdges(r, offsetX, offsetY);
            initPaint(cache, shape->fill, shape->opacity);
            rasterizeSortedEdges(r, offsetX, offsetY, scale, cache, shape->fillRule);
        }
        if (shape->stroke.kind != kSvgPaintNone && shape->strokeWidth * scale > 0.01f) {
            resetPool(r);
            flattenShapeForStroke(r, shape, scale);
            offsetAndSortEdges(r, offsetX, offsetY);
            initPaint(cache, shape->stroke, shape->opacity);
            rasterizeSortedEdges(r, offsetX, offsetY, scale, cache, 0);
        }
    }
    toStraightAlpha(pixels, width, height, stride, r->marks);
    r->bitmap = nullptr;
    r->width = r->height = r->stride = 0;
}

void svgDeleteRasterizer(SvgRasterizer* r) {
    if (!r) return;
    for (MemoryPage* page = r->pages; page;) {
        MemoryPage* next = page->next;
        std::free(page);
        page = next;
    }
    std::free(r->edges);
    std::free(r->edgeScratch);
    std::free(r->points);
    std::free(r->points2);
    std::free(r->cells);
    std::free(r->runs);
    std::free(r->touched);
    std::free(r->marks);
    std::free(r->markBits);
    std::free(r);
}

} // namespace qz
