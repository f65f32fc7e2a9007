// Shared test helpers for the stroker: an allocator that counts and can fail, a sink that copies
// every batch, and a coverage raster for comparing the areas of triangle sets.
#pragma once

#include "qz/graphics/render/Stroker.h"

#include "AlignedTestHeap.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace stroke_test {

// Heap allocator with explicit alignment handling (portable to mingw, which lacks aligned_alloc),
// counting every allocation and resize, and able to fail from a chosen call on.
class TestAllocator : public pmw::AllocatorI {
public:
    struct Call {
        void* ptr;
        size_t size;
        size_t alignment;
    };

    ~TestAllocator() override = default;

    void* realloc(void* ptr, size_t size, size_t alignment, const char*, uint32_t) override {
        calls.push_back({ptr, size, alignment});
        if (size == 0) {
            release(ptr);
            return nullptr;
        }
        ++growths;
        if (failFrom >= 0 && growths > failFrom) return nullptr;
        void* block = aligned_test_heap::resize(ptr, size, alignment);
        if (!block) return nullptr;
        if (ptr) --live; // the old block was freed
        ++live;
        return block;
    }

    int growths = 0;   // allocations and resizes
    int live = 0;      // blocks currently held
    int failFrom = -1; // fail every allocation or resize after this many (when >= 0)
    std::vector<Call> calls;

private:
    void release(void* ptr) {
        if (!ptr) return;
        aligned_test_heap::release(ptr);
        --live;
    }
};

struct Batch {
    std::vector<float> positions;
    std::vector<uint32_t> colors;
    std::vector<float> distances;
    std::vector<uint16_t> indices;
    bool hasColors = false;
    bool hasDistances = false;
    const float* positionsPointer = nullptr;
};

// Copies every batch it receives.
struct Collector {
    std::vector<Batch> batches;

    pmw::MeshSink sink() {
        pmw::MeshSink s;
        s.user = this;
        s.callback = &Collector::receive;
        return s;
    }

    static void receive(void* user, const pmw::MeshBatch* batch) {
        Batch b;
        b.positions.assign(batch->positions, batch->positions + 2 * batch->vertexCount);
        b.hasColors = batch->colors != nullptr;
        if (b.hasColors) b.colors.assign(batch->colors, batch->colors + batch->vertexCount);
        b.hasDistances = batch->distances != nullptr;
        if (b.hasDistances) b.distances.assign(batch->distances, batch->distances + batch->vertexCount);
        b.indices.assign(batch->indices, batch->indices + batch->indexCount);
        b.positionsPointer = batch->positions;
        static_cast<Collector*>(user)->batches.push_back(std::move(b));
    }
};

struct Corner {
    float x, y;
    uint32_t color;
    float distance;
};

struct Triangle {
    Corner c[3];
};

// Every triangle of every batch, resolved to its corners, in output order.
inline std::vector<Triangle> triangles(const std::vector<Batch>& batches) {
    std::vector<Triangle> out;
    for (const Batch& b : batches) {
        for (size_t i = 0; i + 2 < b.indices.size(); i += 3) {
            Triangle t;
            for (int k = 0; k < 3; ++k) {
                uint16_t v = b.indices[i + k];
                t.c[k].x = b.positions[2 * v];
                t.c[k].y = b.positions[2 * v + 1];
                t.c[k].color = b.hasColors ? b.colors[v] : 0;
                t.c[k].distance = b.hasDistances ? b.distances[v] : 0.0f;
            }
            out.push_back(t);
        }
    }
    return out;
}

// Coverage of a set of triangles sampled at pixel centres of a fine grid.
class Raster {
public:
    Raster(float x0, float y0, float x1, float y1, float step)
        : x0_(x0), y0_(y0), step_(step), width_(int((x1 - x0) / step) + 1),
          height_(int((y1 - y0) / step) + 1), cells_(size_t(width_) * size_t(height_), 0) {}

    int width() const { return width_; }
    int height() const { return height_; }
    float step() const { return step_; }
    bool at(int x, int y) const { return cells_[size_t(y) * size_t(width_) + size_t(x)] != 0; }
    size_t count() const {
        size_t n = 0;
        for (unsigned char c : cells_)
            n += c;
        return n;
    }

    // Marks the samples inside the triangle (either winding; edges count as inside).
    void fill(float ax, float ay, float bx, float by, float cx, float cy) {
        float area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        if (area == 0.0f) return;
        float minX = std::fmin(ax, std::fmin(bx, cx)), maxX = std::fmax(ax, std::fmax(bx, cx));
        float minY = std::fmin(ay, std::fmin(by, cy)), maxY = std::fmax(ay, std::fmax(by, cy));
        int ix0 = clampX(int(std::floor((minX - x0_) / step_))),
            ix1 = clampX(int(std::ceil((maxX - x0_) / step_)));
        int iy0 = clampY(int(std::floor((minY - y0_) / step_))),
            iy1 = clampY(int(std::ceil((maxY - y0_) / step_)));
        for (int iy = iy0; iy <= iy1; ++iy) {
            float py = y0_ + (float(iy) + 0.5f) * step_;
            for (int ix = ix0; ix <= ix1; ++ix) {
                float px = x0_ + (float(ix) + 0.5f) * step_;
                double w0 = edge(bx, by, cx, cy, px, py);
                double w1 = edge(cx, cy, ax, ay, px, py);
                double w2 = edge(ax, ay, bx, by, px, py);
                bool inside = area > 0.0f ? (w0 >= 0 && w1 >= 0 && w2 >= 0) : (w0 <= 0 && w1 <= 0 && w2 <= 0);
                if (inside) cells_[size_t(iy) * size_t(width_) + size_t(ix)] = 1;
            }
        }
    }

    // Squared distance, in samples, from every sample to the nearest covered sample (exact
    // Euclidean distance transform, two separable passes).
    std::vector<double> distanceField() const {
        const double inf = 1e20;
        std::vector<double> d(cells_.size());
        for (size_t i = 0; i < cells_.size(); ++i)
            d[i] = cells_[i] ? 0.0 : inf;
        std::vector<double> line, out;
        for (int x = 0; x < width_; ++x) {
            line.resize(size_t(height_));
            for (int y = 0; y < height_; ++y)
                line[size_t(y)] = d[size_t(y) * size_t(width_) + size_t(x)];
            transform1d(line, out);
            for (int y = 0; y < height_; ++y)
                d[size_t(y) * size_t(width_) + size_t(x)] = out[size_t(y)];
        }
        for (int y = 0; y < height_; ++y) {
            line.assign(d.begin() + std::ptrdiff_t(size_t(y) * size_t(width_)),
                        d.begin() + std::ptrdiff_t(size_t(y + 1) * size_t(width_)));
            transform1d(line, out);
            std::copy(out.begin(), out.end(), d.begin() + std::ptrdiff_t(size_t(y) * size_t(width_)));
        }
        return d;
    }

private:
    static double edge(float ax, float ay, float bx, float by, float px, float py) {
        return (double(bx) - ax) * (double(py) - ay) - (double(by) - ay) * (double(px) - ax);
    }
    int clampX(int x) const { return x < 0 ? 0 : (x >= width_ ? width_ - 1 : x); }
    int clampY(int y) const { return y < 0 ? 0 : (y >= height_ ? height_ - 1 : y); }

    // Lower envelope of parabolas (Felzenszwalb and Huttenlocher).
    static void transform1d(const std::vector<double>& f, std::vector<double>& d) {
        size_t n = f.size();
        d.assign(n, 0.0);
        std::vector<size_t> v(n);
        std::vector<double> z(n + 1);
        size_t k = 0;
        v[0] = 0;
        z[0] = -1e30;
        z[1] = 1e30;
        for (size_t q = 1; q < n; ++q) {
            double s;
            while (true) {
                double p = double(v[k]);
                s = ((f[q] + double(q) * double(q)) - (f[v[k]] + p * p)) / (2.0 * double(q) - 2.0 * p);
                if (s > z[k] || k == 0) break;
                --k;
            }
            if (s <= z[k]) {
                v[0] = q;
                z[0] = -1e30;
                z[1] = 1e30;
                k = 0;
                continue;
            }
            ++k;
            v[k] = q;
            z[k] = s;
            z[k + 1] = 1e30;
        }
        k = 0;
        for (size_t q = 0; q < n; ++q) {
            while (z[k + 1] < double(q))
                ++k;
            double diff = double(q) - double(v[k]);
            d[q] = diff * diff + f[v[k]];
        }
    }

    float x0_, y0_, step_;
    int width_, height_;
    std::vector<unsigned char> cells_;
};

// Rasterises the triangles whose corners all pass `keep` (all of them when keep is null).
template <typename Keep>
void rasterise(Raster& raster, const std::vector<Triangle>& tris, Keep keep) {
    for (const Triangle& t : tris) {
        if (!keep(t)) continue;
        raster.fill(t.c[0].x, t.c[0].y, t.c[1].x, t.c[1].y, t.c[2].x, t.c[2].y);
    }
}

// A stroker on a test allocator, destroyed with the fixture.
struct StrokerHolder {
    TestAllocator allocator;
    pmw::Stroker* stroker = nullptr;

    explicit StrokerHolder(uint32_t limit = 32768) { stroker = pmw::Stroker::create(&allocator, limit); }
    ~StrokerHolder() { pmw::Stroker::destroy(stroker); }
    StrokerHolder(const StrokerHolder&) = delete;
    StrokerHolder& operator=(const StrokerHolder&) = delete;
};

} // namespace stroke_test
