// Shared helpers of the polygon tessellator tests: a counting (and failing) memory record, random
// polygon generators, and an independent check of a triangulation against winding numbers sampled
// on a grid.
#pragma once

#include "qz/graphics/render/PolygonTessellator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace tess_test {

struct TessellatorDeleter {
    void operator()(pmw::PolygonTessellator* t) const {
        if (t) t->destroy();
    }
};
using TessellatorPtr = std::unique_ptr<pmw::PolygonTessellator, TessellatorDeleter>;

inline TessellatorPtr makeTessellator(const pmw::TessellatorMemory* memory = nullptr) {
    return TessellatorPtr(pmw::PolygonTessellator::create(memory));
}

// Heap memory that counts bytes in use (and their peak), can fail from a chosen allocation on, and
// can be built with or without a reallocate callback.
struct CountingMemory {
    int64_t inUse = 0;
    int64_t peak = 0;
    int64_t allocations = 0;
    int64_t failFrom = -1; // allocation number (0-based) from which every allocation fails
    std::vector<uint32_t> sizes;

    struct Header {
        uint64_t size;
        uint64_t pad;
    };

    static void* allocate(void* user, uint32_t size) {
        auto* self = static_cast<CountingMemory*>(user);
        self->sizes.push_back(size);
        if (self->failFrom >= 0 && self->allocations >= self->failFrom) return nullptr;
        ++self->allocations;
        auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
        if (!h) return nullptr;
        h->size = size;
        self->inUse += size;
        if (self->inUse > self->peak) self->peak = self->inUse;
        return h + 1;
    }
    static void* reallocate(void* user, void* pointer, uint32_t size) {
        auto* self = static_cast<CountingMemory*>(user);
        if (self->failFrom >= 0 && self->allocations >= self->failFrom) return nullptr;
        ++self->allocations;
        Header* old = static_cast<Header*>(pointer) - 1;
        uint64_t oldSize = old->size;
        auto* h = static_cast<Header*>(std::realloc(old, sizeof(Header) + size));
        if (!h) return nullptr;
        h->size = size;
        self->inUse += int64_t(size) - int64_t(oldSize);
        if (self->inUse > self->peak) self->peak = self->inUse;
        return h + 1;
    }
    static void release(void* user, void* pointer) {
        auto* self = static_cast<CountingMemory*>(user);
        Header* h = static_cast<Header*>(pointer) - 1;
        self->inUse -= int64_t(h->size);
        std::free(h);
    }

    pmw::TessellatorMemory record(bool withReallocate = true) {
        pmw::TessellatorMemory m{};
        m.allocate = allocate;
        m.reallocate = withReallocate ? reallocate : nullptr;
        m.release = release;
        m.user = this;
        return m;
    }
};

using Contour = std::vector<float>; // x, y pairs
using Contours = std::vector<Contour>;

// Star-shaped simple polygon around (cx, cy): sorted angles, radii in [rmin, rmax].
inline Contour starPolygon(std::mt19937& rng, int n, float cx, float cy, float rmin, float rmax,
                           bool clockwise = false) {
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    std::uniform_real_distribution<float> radius(rmin, rmax);
    std::vector<float> angles(n);
    for (float& a : angles)
        a = angle(rng);
    std::sort(angles.begin(), angles.end());
    if (clockwise) std::reverse(angles.begin(), angles.end());
    Contour c;
    for (float a : angles) {
        float r = radius(rng);
        c.push_back(cx + r * std::cos(a));
        c.push_back(cy + r * std::sin(a));
    }
    return c;
}

// Random points: a self-intersecting contour. With snap > 0 the coordinates lie on a grid of that
// step, which makes coincident points, collinear runs and overlapping edges common.
inline Contour randomContour(std::mt19937& rng, int n, float lo, float hi, float snap = 0.0f) {
    std::uniform_real_distribution<float> d(lo, hi);
    Contour c;
    for (int i = 0; i < 2 * n; ++i) {
        float v = d(rng);
        if (snap > 0.0f) v = std::round(v / snap) * snap;
        c.push_back(v);
    }
    return c;
}

// Winding number of (px, py) with respect to the contours, counter-clockwise positive with y up,
// with every y multiplied by ySign first (the tessellator's sweep plane).
inline int windingNumber(const Contours& contours, double px, double py, double ySign) {
    int w = 0;
    for (const Contour& c : contours) {
        size_t n = c.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            size_t j = (i + 1) % n;
            double ax = c[2 * i], ay = ySign * c[2 * i + 1];
            double bx = c[2 * j], by = ySign * c[2 * j + 1];
            double side = (bx - ax) * (py - ay) - (px - ax) * (by - ay);
            if (ay <= py && by > py && side > 0)
                ++w;
            else if (by <= py && ay > py && side < 0)
                --w;
        }
    }
    return w;
}

inline bool ruleSaysInside(int rule, int w) {
    switch (rule) {
    case 0:
        return (w & 1) != 0;
    case 1:
        return w != 0;
    case 2:
        return w > 0;
    case 3:
        return w < 0;
    case 4:
        return w >= 2 || w <= -2;
    case 5:
        return w >= 2;
    default:
        return false;
    }
}

struct Triangle {
    double x[3], y[3];
    double signedArea() const {
        return 0.5 * ((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]));
    }
};

struct Output {
    std::vector<Triangle> triangles;
    int badIndices = 0; // indices at or beyond their batch's vertex count (or padding in a triangle)
    int badBatches = 0; // batches over the vertex limit or outside the arrays
    int nonFinite = 0;  // vertices with a non-finite coordinate
};

// Reads the triangles of a PolygonList output with polygon size 3, batch by batch.
inline Output readTriangles(const pmw::PolygonTessellator& t, int32_t vertexLimit) {
    Output out;
    for (int32_t b = 0; b < t.outBatchCount; ++b) {
        const pmw::TessBatch& batch = t.outBatches[b];
        if (batch.firstVertex < 0 || batch.vertices < 0 ||
            batch.firstVertex + batch.vertices > t.outVertexCount || batch.firstPolygon < 0 ||
            batch.firstPolygon + batch.polygons > t.outElementCount || batch.vertices > vertexLimit) {
            ++out.badBatches;
            continue;
        }
        for (int32_t p = 0; p < batch.polygons; ++p) {
            const uint16_t* tri = t.outElements + 3 * (batch.firstPolygon + p);
            Triangle tr;
            bool ok = true;
            for (int k = 0; k < 3; ++k) {
                if (tri[k] >= batch.vertices) {
                    ok = false;
                    break;
                }
                const float* v = t.outVertices + 2 * (batch.firstVertex + tri[k]);
                if (!std::isfinite(v[0]) || !std::isfinite(v[1])) ++out.nonFinite;
                tr.x[k] = v[0];
                tr.y[k] = v[1];
            }
            if (!ok) {
                ++out.badIndices;
                continue;
            }
            out.triangles.push_back(tr);
        }
    }
    return out;
}

struct Coverage {
    int samples = 0;
    int overlaps = 0;   // samples strictly inside two or more triangles
    int mismatches = 0; // samples clear of every edge whose coverage disagrees with the rule
    int wrongWay = 0;   // triangles of the other orientation than the majority, beyond rounding slivers
    double triangleArea = 0;
    double sampledArea = 0;
    double tolerance = 0;
};

// Samples an n x n grid over the contours' bounds (offset so that samples rarely meet an edge) and
// compares the triangles with the winding rule. Samples closer than `clearance` to an input edge
// are left out of the pointwise comparison (the boundary is where float crossings round).
inline Coverage checkCoverage(const Contours& contours, const std::vector<Triangle>& triangles, int rule,
                              double ySign, int n = 96) {
    Coverage cov;
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    double perimeter = 0;
    for (const Contour& c : contours) {
        size_t m = c.size() / 2;
        for (size_t i = 0; i < m; ++i) {
            minX = std::min(minX, double(c[2 * i]));
            maxX = std::max(maxX, double(c[2 * i]));
            minY = std::min(minY, double(c[2 * i + 1]));
            maxY = std::max(maxY, double(c[2 * i + 1]));
            size_t j = (i + 1) % m;
            perimeter += std::hypot(double(c[2 * j]) - c[2 * i], double(c[2 * j + 1]) - c[2 * i + 1]);
        }
    }
    if (minX > maxX) return cov;
    double w = maxX - minX, h = maxY - minY;
    double step = std::max(w, h) / n;
    if (step <= 0) step = 1;
    double clearance = step * 0.05;
    double cellArea = step * step;

    int positive = 0, negative = 0;
    for (const Triangle& t : triangles) {
        double a = t.signedArea();
        cov.triangleArea += std::fabs(a);
        // Crossings rounded to floats leave slivers of either orientation near collinear points.
        if (a > 1e-3 * cellArea)
            ++positive;
        else if (a < -1e-3 * cellArea)
            ++negative;
    }
    cov.wrongWay = std::min(positive, negative);

    auto nearEdge = [&](double px, double py) {
        for (const Contour& c : contours) {
            size_t m = c.size() / 2;
            for (size_t i = 0; i < m; ++i) {
                size_t j = (i + 1) % m;
                double ax = c[2 * i], ay = c[2 * i + 1], bx = c[2 * j], by = c[2 * j + 1];
                double dx = bx - ax, dy = by - ay;
                double len2 = dx * dx + dy * dy;
                double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
                t = std::clamp(t, 0.0, 1.0);
                double ex = ax + t * dx - px, ey = ay + t * dy - py;
                if (ex * ex + ey * ey < clearance * clearance) return true;
            }
        }
        return false;
    };
    auto strictlyInside = [](const Triangle& t, double px, double py) {
        double d0 = (t.x[1] - t.x[0]) * (py - t.y[0]) - (px - t.x[0]) * (t.y[1] - t.y[0]);
        double d1 = (t.x[2] - t.x[1]) * (py - t.y[1]) - (px - t.x[1]) * (t.y[2] - t.y[1]);
        double d2 = (t.x[0] - t.x[2]) * (py - t.y[2]) - (px - t.x[2]) * (t.y[0] - t.y[2]);
        return (d0 > 0 && d1 > 0 && d2 > 0) || (d0 < 0 && d1 < 0 && d2 < 0);
    };

    // Coverage counts per sample, each triangle visiting only the samples in its bounds.
    auto sampleX = [&](int ix) { return minX + (ix + 0.5 + 0.01379) * step; };
    auto sampleY = [&](int iy) { return minY + (iy + 0.5 + 0.02713) * step; };
    std::vector<int> covered(size_t(n) * n, 0);
    for (const Triangle& t : triangles) {
        double tx0 = std::min({t.x[0], t.x[1], t.x[2]}), tx1 = std::max({t.x[0], t.x[1], t.x[2]});
        double ty0 = std::min({t.y[0], t.y[1], t.y[2]}), ty1 = std::max({t.y[0], t.y[1], t.y[2]});
        int ix0 = std::max(0, int(std::floor((tx0 - minX) / step - 0.6)));
        int ix1 = std::min(n - 1, int(std::ceil((tx1 - minX) / step)));
        int iy0 = std::max(0, int(std::floor((ty0 - minY) / step - 0.6)));
        int iy1 = std::min(n - 1, int(std::ceil((ty1 - minY) / step)));
        for (int iy = iy0; iy <= iy1; ++iy) {
            for (int ix = ix0; ix <= ix1; ++ix) {
                if (strictlyInside(t, sampleX(ix), sampleY(iy))) ++covered[size_t(iy) * n + ix];
            }
        }
    }
    for (int iy = 0; iy < n; ++iy) {
        for (int ix = 0; ix < n; ++ix) {
            double px = sampleX(ix);
            double py = sampleY(iy);
            if (px > maxX || py > maxY) continue;
            ++cov.samples;
            // The winding number is taken in the sweep plane: mirror the sample as the contours.
            bool expected = ruleSaysInside(rule, windingNumber(contours, px, py * ySign, ySign));
            if (expected) cov.sampledArea += cellArea;
            int c = covered[size_t(iy) * n + ix];
            if (c > 1) ++cov.overlaps;
            if ((c > 0) != expected && !nearEdge(px, py)) ++cov.mismatches;
        }
    }
    cov.tolerance = 0.5 * perimeter * step + 1e-9 * w * h;
    return cov;
}

} // namespace tess_test
