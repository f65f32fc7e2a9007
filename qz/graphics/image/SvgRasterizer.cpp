// The SVG rasterizer: flattening, stroke expansion with caps, joins and dashes, scan conversion in 22.10
// fixed point and span compositing.
#include "qz/graphics/image/SvgRasterizer.h"

#include "qz/graphics/image/SvgImage.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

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
// A dash pattern may not split one path into more pieces than this; the rest of the path is left out.
constexpr int kMaxDashPieces = 100000;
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

// Columns first..last of a row received paint; first > last for a row that received none.
struct InkSpan {
    int first, last;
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
    Point* points;
    int pointCount;
    int pointCapacity;
    Point* points2;
    int pointCount2;
    int pointCapacity2;
    ActiveEdge* freeList;
    MemoryPage* pages;
    MemoryPage* currentPage;
    unsigned char* scanline;
    int* runs; // per column (one more than the scanline): where full-weight runs start and stop in a row
    int scanlineCapacity;
    svg_raster::InkSpan* rowInk; // per target row: the columns spans were composited into
    int rowInkCapacity;
    unsigned char* bitmap;
    int width, height, stride;
};

namespace {

using namespace svg_raster;

template <class T>
bool growArray(T*& array, int& capacity, int needed) {
    if (needed <= capacity)
        return true;
    int next = capacity > 0 ? capacity : 64;
    while (next < needed)
        next *= 2;
    auto* grown = static_cast<T*>(std::realloc(array, sizeof(T) * size_t(next)));
    if (!grown)
        return false;
    array = grown;
    capacity = next;
    return true;
}

MemoryPage* nextPage(SvgRasterizer* r, MemoryPage* current) {
    if (current && current->next)
        return current->next;
    auto* page = static_cast<MemoryPage*>(std::malloc(sizeof(MemoryPage)));
    if (!page)
        return nullptr;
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
        if (!page)
            return nullptr;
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
    if (!growArray(r->points, r->pointCapacity, r->pointCount + 1))
        return;
    Point& point = r->points[r->pointCount++];
    std::memset(&point, 0, sizeof(point));
    point.x = x;
    point.y = y;
    point.flags = flags;
}

void appendPathPoint(SvgRasterizer* r, const Point& point) {
    if (!growArray(r->points, r->pointCapacity, r->pointCount + 1))
        return;
    r->points[r->pointCount++] = point;
}

void addEdge(SvgRasterizer* r, float x0, float y0, float x1, float y1) {
    if (y0 == y1)
        return;
    if (!growArray(r->edges, r->edgeCapacity, r->edgeCount + 1))
        return;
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

void flattenCubic(SvgRasterizer* r, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                  int level, uint8_t flags) {
    if (level > 10)
        return;
    // A curve collapsed to one point fails the flatness test at every level, so its subdivision ends
    // below the depth limit with nothing added; skip the 2047 calls that would find that out.
    if (x1 == x2 && x2 == x3 && x3 == x4 && y1 == y2 && y2 == y3 && y3 == y4)
        return;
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
        if (i > 0)
            addEdge(r, prevx, prevy, x, y);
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
    if (!(divisions < float(kMaxCapDivisions)))
        return kMaxCapDivisions;
    return divisions < 2.0f ? 2 : int(divisions);
}

void expandStroke(SvgRasterizer* r, const Point* points, int count, bool closed, int join, int cap, float lineWidth) {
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
            if (s2 > 600.0f)
                s2 = 600.0f;
            p1->dmx *= s2;
            p1->dmy *= s2;
        }
        p1->flags = (p1->flags & kCorner) ? kCorner : 0;
        if (p1->dx * p0->dy - p0->dx * p1->dy > 0.0f)
            p1->flags |= kLeftTurn;
        if ((p1->flags & kCorner) && (dmr2 * miterLimit * miterLimit < 1.0f || join == 2 || join == 1))
            p1->flags |= kBevel;
        p0 = p1++;
    }
}

void strokePoints(SvgRasterizer* r, const SvgShape* shape, bool closed, float lineWidth) {
    prepareStroke(r, shape->miterLimit, shape->strokeLineJoin);
    expandStroke(r, r->points, r->pointCount, closed, shape->strokeLineJoin, shape->strokeLineCap, lineWidth);
}

void dashPoints(SvgRasterizer* r, const SvgShape* shape, bool closed, float scale, float lineWidth) {
    if (closed) {
        const Point first = r->points[0]; // the append may move the array
        appendPathPoint(r, first);
    }
    if (!growArray(r->points2, r->pointCapacity2, r->pointCount))
        return;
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
    if (count & 1)
        total *= 2.0f;
    float position = std::fmod(shape->strokeDashOffset, total);
    if (position < 0.0f)
        position += total;
    int index = 0;
    while (position > dashes[index]) {
        position -= dashes[index];
        index = (index + 1) % count;
    }
    float dashLength = (dashes[index] - position) * scale;
    bool on = true;
    float run = 0.0f;
    int pieces = 0;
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
        if (++pieces > kMaxDashPieces)
            return;
        const float d = (dashLength - run) / distance;
        const float x = current.x + dx * d, y = current.y + dy * d;
        addPathPoint(r, x, y, kCorner);
        if (r->pointCount > 1 && on)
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
    if (r->pointCount > 1 && on)
        strokePoints(r, shape, false, lineWidth);
}

void flattenShapeForStroke(SvgRasterizer* r, const SvgShape* shape, float scale) {
    const float lineWidth = shape->strokeWidth * scale;
    for (const SvgPath* path = shape->paths; path; path = path->next) {
        r->pointCount = 0;
        flattenPath(r, path, scale, kCorner);
        if (r->pointCount < 2)
            continue;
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

float clampCoordinate(float v) { return std::fmax(-kCoordinateLimit, std::fmin(kCoordinateLimit, v)); }

int compareEdges(const void* a, const void* b) {
    const float ya = static_cast<const Edge*>(a)->y0, yb = static_cast<const Edge*>(b)->y0;
    return ya < yb ? -1 : (ya > yb ? 1 : 0);
}

void offsetAndSortEdges(SvgRasterizer* r, float offsetX, float offsetY) {
    for (int i = 0; i < r->edgeCount; ++i) {
        Edge& e = r->edges[i];
        e.x0 = clampCoordinate(e.x0 + offsetX);
        e.x1 = clampCoordinate(e.x1 + offsetX);
        e.y0 = clampCoordinate(e.y0 + offsetY) * kSubsamples;
        e.y1 = clampCoordinate(e.y1 + offsetY) * kSubsamples;
    }
    if (r->edgeCount > 1)
        std::qsort(r->edges, size_t(r->edgeCount), sizeof(Edge), compareEdges);
}

int toFixed(double v) {
    if (v > kStepLimit)
        v = kStepLimit;
    if (v < -kStepLimit)
        v = -kStepLimit;
    return int(v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

ActiveEdge* makeActiveEdge(SvgRasterizer* r, const Edge& e, float scanY) {
    ActiveEdge* z = r->freeList;
    if (z)
        r->freeList = z->next;
    else
        z = static_cast<ActiveEdge*>(allocateFromPages(r, int(sizeof(ActiveEdge))));
    if (!z)
        return nullptr;
    const double slope = double(e.x1 - e.x0) / double(e.y1 - e.y0);
    z->dx = toFixed(kFix * slope);
    z->x = toFixed(kFix * (double(e.x0) + slope * double(scanY - e.y0)));
    z->ey = e.y1;
    z->direction = e.direction;
    z->next = nullptr;
    return z;
}

// Adds a span's coverage to the row. The columns it covers whole take their weight through `runs`
// (added at the run's start, taken off after its end), which the row sums once after its subsamples.
void fillSpan(unsigned char* scanline, int* runs, int length, int x0, int x1, int weight, int& xmin, int& xmax) {
    int i = x0 >> kFixShift;
    int j = x1 >> kFixShift;
    if (i < xmin)
        xmin = i;
    if (j > xmax)
        xmax = j;
    if (i >= length || x1 < 0)
        return;
    if (i == j) {
        scanline[i] = static_cast<unsigned char>(scanline[i] + (((x1 - x0) * weight) >> kFixShift));
        return;
    }
    if (i >= 0)
        scanline[i] = static_cast<unsigned char>(scanline[i] + (((kFix - (x0 & kFixMask)) * weight) >> kFixShift));
    else
        i = -1;
    if (j < length)
        scanline[j] = static_cast<unsigned char>(scanline[j] + (((x1 & kFixMask) * weight) >> kFixShift));
    else
        j = length;
    if (i + 1 < j) {
        runs[i + 1] += weight;
        runs[j] -= weight;
    }
}

void accumulateCoverage(unsigned char* scanline, int* runs, int length, const ActiveEdge* e, int weight, int& xmin,
                        int& xmax, int fillRule) {
    int x0 = 0, winding = 0;
    for (; e; e = e->next) {
        if (fillRule == 0) {
            if (winding == 0) {
                x0 = e->x;
                winding += e->direction;
            } else {
                winding += e->direction;
                if (winding == 0)
                    fillSpan(scanline, runs, length, x0, e->x, weight, xmin, xmax);
            }
        } else if (winding == 0) {
            x0 = e->x;
            winding = 1;
        } else {
            winding = 0;
            fillSpan(scanline, runs, length, x0, e->x, weight, xmin, xmax);
        }
    }
}

float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

int div255(int v) { return ((v + 1) * 257) >> 16; }

// The pixels are RGBA bytes, read and written as one little-endian word: red in the low byte, alpha in
// the high one, as the paint colours are held.
uint32_t loadPixel(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void storePixel(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }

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

uint32_t blendOver(uint32_t dst, uint32_t source) { return source + scaleBytes(dst, 255 - (source >> 24)); }

// A row's coverage as the subsamples left it: partial cells in `cells`, and full-weight runs as steps
// in `runs` (the weight added where a run starts, taken off after it ends). Columns are read left to
// right from the first one inked; reading a column clears it, so the next row starts clear.
struct RowCoverage {
    unsigned char* cells;
    int* runs;
    int weight;

    int take(int x) {
        weight += runs[x];
        runs[x] = 0;
        const int cover = (cells[x] + weight) & 0xFF;
        cells[x] = 0;
        return cover;
    }

    // Whether columns x..x+7 hold no partial cell and no step, so each is covered by `weight` alone.
    bool flat(int x) const {
        uint64_t partial;
        std::memcpy(&partial, cells + x, 8);
        return partial == 0 && (runs[x] | runs[x + 1] | runs[x + 2] | runs[x + 3] | runs[x + 4] | runs[x + 5] |
                                runs[x + 6] | runs[x + 7]) == 0;
    }
};

void compositeSolid(unsigned char* dst, int count, RowCoverage& row, int x, uint32_t color) {
    // Rows are mostly empty stretches and stretches of full coverage: those go eight pixels at a time,
    // and the premultiplied colour is worked out again only when the coverage changes.
    int lastCover = -1;
    uint32_t source = 0;
    for (int i = 0; i < count;) {
        const bool flat = i + 8 <= count && row.flat(x + i);
        const int cover = flat ? row.weight & 0xFF : row.take(x + i);
        const int pixels = flat ? 8 : 1;
        if (cover != 0) {
            if (cover != lastCover) {
                source = coveredColor(color, cover);
                lastCover = cover;
            }
            unsigned char* p = dst + i * 4;
            if ((source >> 24) == 255) {
                for (int k = 0; k < pixels; ++k)
                    storePixel(p + k * 4, source);
            } else {
                for (int k = 0; k < pixels; ++k)
                    storePixel(p + k * 4, blendOver(loadPixel(p + k * 4), source));
            }
        }
        i += pixels;
    }
}

void compositeSpan(unsigned char* dst, int count, RowCoverage& row, int x, int y, float offsetX, float offsetY,
                   float scale, const PaintCache& cache) {
    if (cache.kind == kSvgPaintColor) {
        compositeSolid(dst, count, row, x, cache.colors[0]);
        return;
    }
    const float* t = cache.transform;
    float fx = (float(x) - offsetX) / scale;
    const float fy = (float(y) - offsetY) / scale;
    const float step = 1.0f / scale;
    for (int i = 0; i < count; ++i, dst += 4, fx += step) {
        const int cover = row.take(x + i);
        if (cover == 0)
            continue;
        float g;
        if (cache.kind == kSvgPaintLinear) {
            g = fx * t[1] + fy * t[3] + t[5];
        } else {
            const float gx = fx * t[0] + fy * t[2] + t[4];
            const float gy = fx * t[1] + fy * t[3] + t[5];
            g = std::sqrt(gx * gx + gy * gy);
        }
        const uint32_t color = cache.colors[int(clamp(g * 255.0f, 0.0f, 255.0f))];
        if (cover == 255 && (color >> 24) == 255) { // replaces the pixel: no arithmetic needed
            storePixel(dst, color);
            continue;
        }
        const uint32_t source = coveredColor(color, cover);
        storePixel(dst, (source >> 24) == 255 ? source : blendOver(loadPixel(dst), source));
    }
}

void rasterizeSortedEdges(SvgRasterizer* r, float offsetX, float offsetY, float scale, const PaintCache& cache,
                          int fillRule) {
    ActiveEdge* active = nullptr;
    int e = 0;
    constexpr int kWeight = 255 / kSubsamples;
    if (r->edgeCount == 0)
        return;
    // Rows above the first edge and below the last one get no coverage; the scanline is kept clear
    // between rows by wiping only the span a row used.
    const float firstRow = std::floor(r->edges[0].y0 / float(kSubsamples));
    std::memset(r->scanline, 0, size_t(r->width));
    for (int y = firstRow > 0.0f ? int(firstRow) : 0; y < r->height; ++y) {
        if (!active && e >= r->edgeCount)
            break;
        int xmin = r->width, xmax = 0;
        for (int s = 0; s < kSubsamples; ++s) {
            const float scanY = float(y * kSubsamples + s) + 0.5f;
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
                    if (!z)
                        break;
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
            if (active)
                accumulateCoverage(r->scanline, r->runs, r->width, active, kWeight, xmin, xmax, fillRule);
        }
        if (xmin < 0)
            xmin = 0;
        if (xmax > r->width - 1)
            xmax = r->width - 1;
        if (xmin <= xmax) {
            InkSpan& ink = r->rowInk[y];
            ink.first = xmin < ink.first ? xmin : ink.first;
            ink.last = xmax > ink.last ? xmax : ink.last;
            RowCoverage row{r->scanline, r->runs, 0};
            compositeSpan(&r->bitmap[y * r->stride] + xmin * 4, xmax - xmin + 1, row, xmin, y, offsetX, offsetY,
                          scale, cache);
            r->runs[r->width] = 0; // where runs reaching past the right edge end
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Paints and the final conversion

int unitByte(float u) { return int(clamp(u, 0.0f, 1.0f) * 256.0f); }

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
        if (count <= 0)
            continue;
        float u = 0.0f;
        const float du = 1.0f / float(count);
        for (int j = 0; j < count; ++j, u += du)
            cache.colors[ia + j] = lerpColor(ca, cb, u);
    }
    for (int i = ib; i < 256; ++i)
        cache.colors[i] = cb;
}

// c x 255 / a (integer division) for every premultiplied channel c and alpha a, so the conversion
// needs no divisions.
const unsigned char* straightAlphaTable() {
    static const auto table = [] {
        auto* t = new unsigned char[256 * 256];
        for (int a = 0; a < 256; ++a)
            for (int c = 0; c < 256; ++c)
                t[a * 256 + c] = static_cast<unsigned char>(a == 0 ? c : (c * 255 / a > 255 ? 255 : c * 255 / a));
        return t;
    }();
    return table;
}

// Eight pixels at a time, as four words of two pixels each.
struct EightPixels {
    uint64_t w[4];
};

EightPixels loadEight(const unsigned char* p) {
    EightPixels e;
    std::memcpy(e.w, p, 32);
    return e;
}

constexpr uint64_t kAlphaBytes = 0xFF000000FF000000ull;

bool allTransparent(const EightPixels& e) { return ((e.w[0] | e.w[1] | e.w[2] | e.w[3]) & kAlphaBytes) == 0; }

bool allOpaque(const EightPixels& e) { return (e.w[0] & e.w[1] & e.w[2] & e.w[3] & kAlphaBytes) == kAlphaBytes; }

// Whether no alpha byte is zero: the colour bytes are set so only alpha bytes can be the zero byte
// the borrow test finds.
bool noneTransparent(const EightPixels& e) {
    uint64_t zero = 0;
    for (uint64_t w : e.w) {
        const uint64_t v = w | ~kAlphaBytes;
        zero |= (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
    }
    return zero == 0;
}

// The RGB bytes of a pixel in 21-bit lanes, so the sum of four neighbours and that sum times 683 fit.
uint64_t spreadColor(uint32_t p) {
    return (p & 0xFFu) | (uint64_t(p & 0xFF00u) << 13) | (uint64_t(p & 0xFF0000u) << 26);
}

// The mean colour of n (1 to 4) neighbours from the sum of their spread colours; (v * 683) >> 11 is
// v / 3 rounded down for every v up to 1022. The alpha byte of the result is 0.
uint32_t meanColor(uint64_t sum, int n) {
    const uint64_t d = n == 1 ? sum : (n == 2 ? sum >> 1 : (n == 4 ? sum >> 2 : (sum * 683) >> 11));
    return uint32_t(d & 0xFF) | uint32_t((d >> 21) & 0xFF) << 8 | uint32_t((d >> 42) & 0xFF) << 16;
}

// Premultiplied colour to straight colour, through the table.
void divideByAlpha(unsigned char* p, const unsigned char* straight) {
    const int a = p[3];
    if (a == 0 || a == 255) // nothing to divide: transparent, or already straight
        return;
    const unsigned char* divide = straight + a * 256;
    p[0] = divide[p[0]];
    p[1] = divide[p[1]];
    p[2] = divide[p[2]];
}

// A transparent pixel takes the mean colour of its neighbours that are not (above or below may be null
// at the bitmap's edges).
void bleedInto(unsigned char* p, int x, int width, const unsigned char* above, const unsigned char* below) {
    if (p[3] != 0)
        return;
    uint64_t sum = 0;
    int n = 0;
    const auto add = [&](const unsigned char* q) {
        if (q[3] != 0) {
            sum += spreadColor(loadPixel(q));
            ++n;
        }
    };
    if (x > 0)
        add(p - 4);
    if (x + 1 < width)
        add(p + 4);
    if (above)
        add(above + x * 4);
    if (below)
        add(below + x * 4);
    if (n > 0)
        storePixel(p, meanColor(sum, n));
}

// Pixels outside the columns that received paint are still clear (alpha 0), so the first pass looks
// only at inked columns and the second only at columns next to ink in this row or the rows around it.
// Both passes go eight pixels at a time and look at single pixels only in groups that need work.
void unpremultiply(unsigned char* image, int width, int height, int stride, const InkSpan* rowInk) {
    const unsigned char* straight = straightAlphaTable();
    for (int y = 0; y < height; ++y) {
        unsigned char* row = &image[y * stride];
        const int last = rowInk[y].last;
        int x = rowInk[y].first;
        for (; x + 7 <= last; x += 8) {
            const EightPixels here = loadEight(row + x * 4);
            if (allOpaque(here) || allTransparent(here))
                continue;
            for (int k = 0; k < 8; ++k)
                divideByAlpha(row + (x + k) * 4, straight);
        }
        for (; x <= last; ++x)
            divideByAlpha(row + x * 4, straight);
    }
    // Transparent pixels take their opaque neighbours' colour, so filtering never pulls in black.
    for (int y = 0; y < height; ++y) {
        int first = rowInk[y].first, last = rowInk[y].last;
        for (int n = y - 1; n <= y + 1; n += 2) {
            if (n < 0 || n >= height)
                continue;
            first = rowInk[n].first < first ? rowInk[n].first : first;
            last = rowInk[n].last > last ? rowInk[n].last : last;
        }
        if (first > last)
            continue;
        first = first > 0 ? first - 1 : 0;
        last = last + 1 < width ? last + 1 : width - 1;
        unsigned char* rowStart = &image[y * stride];
        const unsigned char* above = y > 0 ? rowStart - stride : nullptr;
        const unsigned char* below = y + 1 < height ? rowStart + stride : nullptr;
        int x = first;
        for (; x + 7 <= last; x += 8) {
            // A group needs nothing when none of it is transparent, or all of it is with nothing
            // opaque around.
            const unsigned char* q = rowStart + x * 4;
            const EightPixels here = loadEight(q);
            if (allOpaque(here) || noneTransparent(here)) // the first test is the cheap common case
                continue;
            if (allTransparent(here) && (!above || allTransparent(loadEight(above + x * 4))) &&
                (!below || allTransparent(loadEight(below + x * 4))) && (x == 0 || q[-1] == 0) &&
                (x + 8 >= width || q[35] == 0))
                continue;
            for (int k = 0; k < 8; ++k)
                bleedInto(rowStart + (x + k) * 4, x + k, width, above, below);
        }
        for (; x <= last; ++x)
            bleedInto(rowStart + x * 4, x, width, above, below);
    }
}

} // namespace

SvgRasterizer* svgCreateRasterizer() {
    auto* r = static_cast<SvgRasterizer*>(std::calloc(1, sizeof(SvgRasterizer)));
    if (!r)
        return nullptr;
    r->tessellationTolerance = 0.25f;
    r->distanceTolerance = 0.01f;
    return r;
}

void svgRasterize(SvgRasterizer* r, const SvgImage* image, float offsetX, float offsetY, float scale,
                  uint8_t* pixels, int width, int height, int stride) {
    if (!r || !image || !pixels || width < 1 || height < 1)
        return;
    if (width > r->scanlineCapacity) {
        auto* grown = static_cast<unsigned char*>(std::realloc(r->scanline, size_t(width)));
        if (!grown)
            return;
        r->scanline = grown;
        auto* runs = static_cast<int*>(std::calloc(size_t(width) + 1, sizeof(int)));
        if (!runs)
            return;
        std::free(r->runs);
        r->runs = runs;
        r->scanlineCapacity = width;
    }
    if (height > r->rowInkCapacity) {
        auto* grown = static_cast<InkSpan*>(std::realloc(r->rowInk, sizeof(InkSpan) * size_t(height)));
        if (!grown)
            return;
        r->rowInk = grown;
        r->rowInkCapacity = height;
    }
    for (int y = 0; y < height; ++y)
        r->rowInk[y] = InkSpan{width, -1};
    r->bitmap = pixels;
    r->width = width;
    r->height = height;
    r->stride = stride;
    for (int y = 0; y < height; ++y)
        std::memset(&pixels[y * stride], 0, size_t(width) * 4);

    PaintCache cache;
    for (const SvgShape* shape = image->shapes; shape; shape = shape->next) {
        if (!(shape->flags & kSvgShapeVisible))
            continue;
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
    unpremultiply(pixels, width, height, stride, r->rowInk);
    r->bitmap = nullptr;
    r->width = r->height = r->stride = 0;
}

void svgDeleteRasterizer(SvgRasterizer* r) {
    if (!r)
        return;
    for (MemoryPage* page = r->pages; page;) {
        MemoryPage* next = page->next;
        std::free(page);
        page = next;
    }
    std::free(r->edges);
    std::free(r->points);
    std::free(r->points2);
    std::free(r->scanline);
    std::free(r->runs);
    std::free(r->rowInk);
    std::free(r);
}

} // namespace qz
