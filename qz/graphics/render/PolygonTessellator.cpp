// Interface of the polygon tessellator: contours in, and out either batches of polygons whose
// indices fit 16 bits or the boundary loops of the filled area.
#include "qz/graphics/render/PolygonTessellator.h"

#include "qz/graphics/render/TessellatorMesh.h"
#include "qz/graphics/render/TessellatorPool.h"

#include <cmath>
#include <cstring>
#include <new>

namespace pmw {
namespace polygon_tessellator {

// Contours become closed loops in a half-edge mesh, and tessellate sweeps that mesh to find which
// faces lie inside. It then either removes the inner edges and lists the boundary loops, or
// triangulates the inside, merges triangles where larger polygons are allowed, and writes indexed
// polygons. Contours must be added before tessellate, which uses the mesh up whatever the result.
// The output arrays belong to the tessellator and last until the next tessellate, releaseOutput or
// destroy. While polygons are emitted, the outputIndex of a vertex holds its number in the current
// batch, with kNoIndex for unnumbered ones.
constexpr uint16_t kNoIndex = 0xFFFF;
// Indices run to 0xFFFE; 0xFFFF pads short polygons and marks missing neighbours.
constexpr int32_t kMostIndices = 0xFFFF;

// Infinities end at the limit too. NaN fails both comparisons and would pass through, so
// addContour leaves such points out before calling this.
double clampCoordinate(float c) {
    const float limit = PolygonTessellator::kCoordinateLimit;
    if (c > limit) return limit;
    if (c < -limit) return -limit;
    return c;
}

// An array of count items; a zero count still gets a (small) block so that "allocated" and
// "failed" stay distinguishable.
void* allocateArray(TessellatorMemory& memory, uint64_t count, uint64_t itemSize) {
    uint32_t bytes = count == 0 ? 16 : tessArrayBytes(count, itemSize);
    if (bytes == 0) return nullptr;
    return memory.allocate(memory.user, bytes);
}

template <typename T>
void releaseArray(TessellatorMemory& memory, T*& array) {
    if (array) memory.release(memory.user, array);
    array = nullptr;
}

// Writes the face's loop as polygonSize entries, padded with kNoIndex.
void writePolygon(const MeshFace* f, uint16_t* out, int32_t polygonSize) {
    // The bound on i protects the output slot. A triangle written with polygonSize 6 gives three
    // indices followed by three times kNoIndex.
    int32_t i = 0;
    const HalfEdge* e = f->edge;
    do {
        out[i++] = e->origin->outputIndex;
        e = e->leftNext;
    } while (e != f->edge && i < polygonSize);
    for (; i < polygonSize; ++i)
        out[i] = kNoIndex;
}

void clearLoopNumbers(const MeshFace* f) {
    const HalfEdge* e = f->edge;
    do {
        e->origin->outputIndex = kNoIndex;
        e = e->leftNext;
    } while (e != f->edge);
}

// Clears the vertex numbers of the inside faces from first up to (not including) end.
void clearBatchNumbers(const MeshFace* first, const MeshFace* end) {
    // Numbers hold for one batch only: a vertex shared with the next batch must look unnumbered
    // there to get a new number and its own copy.
    for (const MeshFace* f = first; f && f != end; f = f->next) {
        if (f->inside) clearLoopNumbers(f);
    }
}

} // namespace polygon_tessellator

PolygonTessellator* PolygonTessellator::create(const TessellatorMemory* memory) {
    TessellatorMemory m{};
    if (memory) {
        m = *memory;
    } else {
        m.allocate = tessDefaultAllocate;
        m.reallocate = tessDefaultReallocate;
        m.release = tessDefaultRelease;
    }
    // A missing reallocate is accepted here; only allocation and release are required.
    if (!m.allocate || !m.release) return nullptr;
    void* record = m.allocate(m.user, sizeof(PolygonTessellator));
    if (!record) return nullptr;
    auto* tess = new (record) PolygonTessellator{};
    if (m.edgesPerBlock == 0) m.edgesPerBlock = 512;
    if (m.verticesPerBlock == 0) m.verticesPerBlock = 512;
    if (m.facesPerBlock == 0) m.facesPerBlock = 256;
    if (m.nodesPerBlock == 0) m.nodesPerBlock = 512;
    if (m.regionsPerBlock == 0) m.regionsPerBlock = 256;
    m.regionsPerBlock = clampItemsPerBlock(m.regionsPerBlock);
    // The settings are stored in the tessellator before the pool is created, because the pool is
    // handed the address of this copy, not of the local one.
    tess->memory = m;
    tess->regionPool = BucketPool::create(&tess->memory, "Regions", sizeof(SweepRegion),
                                          static_cast<uint32_t>(tess->memory.regionsPerBlock));
    // Without its region pool the tessellator could never sweep: report it now.
    if (!tess->regionPool) {
        m.release(m.user, record);
        return nullptr;
    }
    return tess;
}

void PolygonTessellator::destroy() {
    // The release function and its user pointer are copied out, since the record that holds them
    // is the last block to go.
    TessellatorMemory m = memory;
    regionPool->destroy();
    discardMesh();
    releaseOutput();
    m.release(m.user, this);
}

void PolygonTessellator::setVertexLimit(int32_t limit) {
    // Stored as given; emitPolygons applies it. Values outside 1 to 0xFFFD mean 0xFFFE there, and
    // a limit below the polygon size is raised to it.
    vertexLimit = limit;
}

void PolygonTessellator::discardMesh() {
    if (mesh) mesh->destroy();
    mesh = nullptr;
}

void PolygonTessellator::releaseOutput() {
    using polygon_tessellator::releaseArray;
    releaseArray(memory, outVertices);
    releaseArray(memory, outElements);
    releaseArray(memory, outInputIndices);
    releaseArray(memory, outBatches);
    outVertexCount = 0;
    outElementCount = 0;
    outBatchCount = 0;
}

void PolygonTessellator::addContour(int32_t, const void* points, int32_t stride, int32_t count) {
    if (!mesh) {
        mesh = HalfEdgeMesh::create(&memory);
        if (!mesh) return;
    }
    if (!points || count <= 0) return;

    HalfEdge* e = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        float xy[2];
        std::memcpy(xy, static_cast<const unsigned char*>(points) + static_cast<std::ptrdiff_t>(i) * stride,
                    sizeof xy);
        // The number is taken before the NaN test, so skipped points still count and inputIndex
        // matches the caller's point order. Numbering continues across contours until tessellate
        // resets it, and from point 0xFFFE on the points share that number.
        uint16_t inputIndex = nextInputIndex;
        if (nextInputIndex < 0xFFFE) ++nextInputIndex;
        // A point without a position cannot be placed: leave it out of the contour.
        if (std::isnan(xy[0]) || std::isnan(xy[1])) continue;

        if (!e) {
            // The first point: a loose edge whose two ends are joined into a one-vertex loop.
            e = mesh->addLooseEdge();
            // A failure in the middle of a contour drops the whole mesh, earlier contours
            // included, rather than keeping a loop that is only partly built.
            if (!e || !mesh->exchangeRings(e, e->twin)) {
                discardMesh();
                return;
            }
        } else {
            if (!mesh->insertVertexOnEdge(e)) {
                discardMesh();
                return;
            }
            e = e->leftNext;
        }
        e->origin->x = polygon_tessellator::clampCoordinate(xy[0]);
        e->origin->y = polygon_tessellator::clampCoordinate(xy[1]);
        e->origin->inputIndex = inputIndex;
        // Crossing the edge one way adds one to the winding number and crossing it the other way
        // takes one off, so the two halves carry opposite signs.
        e->winding = 1;
        e->twin->winding = -1;
    }
}

int PolygonTessellator::tessellate(int32_t rule, int32_t kind, int32_t polygonSize, int32_t vertexSize,
                                   const float* normalIn) {
    releaseOutput();
    // Reset even when the call fails further down, so that the next set of contours is numbered
    // from 0 again.
    nextInputIndex = 0;
    if (normalIn) {
        normal[0] = normalIn[0];
        normal[1] = normalIn[1];
        normal[2] = normalIn[2];
    }
    windingRule = rule;
    if (vertexSize < 2) vertexSize = 2;
    if (vertexSize > 3) vertexSize = 3;
    if (!mesh) return 0;
    // Polygon output needs room for a triangle, and every index must stay below 0xFFFF.
    if (kind != OutlineLoops && (polygonSize < 3 || polygonSize > 0xFFFE)) {
        discardMesh();
        return 0;
    }

    minX = minY = 1e300;
    maxX = maxY = -1e300;
    // Only the sign of the normal's third component matters. When it is not positive, y is negated
    // for the sweep, which mirrors the orientation, and writeVertex negates it back on output.
    bool keepY = normal[2] > 0.0f;
    for (MeshVertex* v = mesh->vertexHead.next; v != &mesh->vertexHead; v = v->next) {
        if (!keepY) v->y = -v->y;
        if (v->x < minX) minX = v->x;
        if (v->x > maxX) maxX = v->x;
        if (v->y < minY) minY = v->y;
        if (v->y > maxY) maxY = v->y;
    }

    int result = 0;
    if (sweep()) {
        if (kind == OutlineLoops)
            result = emitLoops(vertexSize);
        else if (mesh->triangulateInside())
            result = emitPolygons(kind, polygonSize, vertexSize);
    }
    // The mesh has been changed (and projected) by the sweep: it never serves a second time.
    discardMesh();
    // After a failure the arrays allocated so far are released, so the emitters can simply return
    // 0 and the caller finds either a full result or none.
    if (!result) releaseOutput();
    return result;
}

void PolygonTessellator::writeVertex(const MeshVertex* v, int32_t slot, int32_t vertexSize) {
    float* out = outVertices + static_cast<std::ptrdiff_t>(slot) * vertexSize;
    out[0] = static_cast<float>(v->x);
    out[1] = static_cast<float>(normal[2] > 0.0f ? v->y : -v->y);
    if (vertexSize == 3) out[2] = 0.0f;
    outInputIndices[slot] = v->inputIndex;
}

int PolygonTessellator::emitLoops(int32_t vertexSize) {
    using polygon_tessellator::allocateArray;
    HalfEdge* next = nullptr;
    for (HalfEdge* e = mesh->firstEdge(); e != mesh->edgeEnd(); e = next) {
        // The successor is read first because removeEdge may take e out of the list. Edges with
        // the same state on both sides go, which leaves only the boundary between inside and
        // outside.
        next = e->listLink;
        if (e->leftFace->inside != rightFace(e)->inside) {
            e->winding = e->leftFace->inside ? 1 : -1;
        } else if (!mesh->removeEdge(e)) {
            return 0;
        }
    }

    int64_t loops = 0;
    int64_t total = 0;
    for (MeshFace* f = mesh->faceHead.next; f != &mesh->faceHead; f = f->next) {
        if (!f->inside) continue;
        int32_t n = countLoopEdges(f->edge);
        // Each loop is told by a 16-bit first vertex and count.
        if (total > polygon_tessellator::kMostIndices || n > polygon_tessellator::kMostIndices) return 0;
        ++loops;
        // The test above sees the total before this loop is added, which is the loop's first
        // vertex. Three loops of 40000 would start at 0, 40000 and 80000: two of them pass, the
        // third is refused.
        total += n;
    }
    outElements =
        static_cast<uint16_t*>(allocateArray(memory, static_cast<uint64_t>(loops) * 2, sizeof(uint16_t)));
    outVertices = static_cast<float*>(allocateArray(
        memory, static_cast<uint64_t>(total) * static_cast<uint64_t>(vertexSize), sizeof(float)));
    outInputIndices =
        static_cast<uint16_t*>(allocateArray(memory, static_cast<uint64_t>(total), sizeof(uint16_t)));
    if (!outElements || !outVertices || !outInputIndices) return 0;

    int32_t written = 0;
    int32_t loop = 0;
    for (MeshFace* f = mesh->faceHead.next; f != &mesh->faceHead; f = f->next) {
        if (!f->inside) continue;
        int32_t first = written;
        const HalfEdge* e = f->edge;
        do {
            writeVertex(e->origin, written++, vertexSize);
            e = e->leftNext;
        } while (e != f->edge);
        outElements[loop * 2] = static_cast<uint16_t>(first);
        outElements[loop * 2 + 1] = static_cast<uint16_t>(written - first);
        ++loop;
    }
    outVertexCount = written;
    outElementCount = loop;
    return 1;
}

int PolygonTessellator::emitPolygons(int32_t kind, int32_t polygonSize, int32_t vertexSize) {
    using polygon_tessellator::allocateArray;
    using polygon_tessellator::kMostIndices;
    if (polygonSize > 3) mesh->mergeConvexNeighbours(polygonSize);

    for (MeshVertex* v = mesh->vertexHead.next; v != &mesh->vertexHead; v = v->next)
        v->outputIndex = polygon_tessellator::kNoIndex;
    int64_t vertexNumber = 0;
    int64_t faceNumber = 0;
    for (MeshFace* f = mesh->faceHead.next; f != &mesh->faceHead; f = f->next) {
        f->outputIndex = polygon_tessellator::kNoIndex;
        if (!f->inside) continue;
        // Triangulation leaves no inside face larger than a polygon: anything else is a broken mesh.
        if (countLoopEdges(f->edge) > polygonSize) return 0;
        HalfEdge* e = f->edge;
        do {
            MeshVertex* v = e->origin;
            if (v->outputIndex == polygon_tessellator::kNoIndex) {
                // Past 0xFFFE the numbers only count; such output is batched or refused below.
                v->outputIndex = static_cast<uint16_t>(vertexNumber < kMostIndices ? vertexNumber : 0xFFFE);
                // Vertices are numbered when an inside face first reaches them, so those used only
                // by outside faces keep kNoIndex and are not written.
                ++vertexNumber;
            }
            e = e->leftNext;
        } while (e != f->edge);
        f->outputIndex = static_cast<uint16_t>(faceNumber < kMostIndices ? faceNumber : 0xFFFE);
        ++faceNumber;
    }
    // Keeps the number of polygon entries, faces times polygon size, within 32 signed bits.
    if (faceNumber > INT32_MAX / polygonSize) return 0;

    int32_t limit = vertexLimit >= 1 && vertexLimit <= 0xFFFD ? vertexLimit : 0xFFFE;
    // A batch must be able to hold at least one whole polygon; with a smaller limit fillBatches
    // could not place a face even in an empty batch.
    if (limit < polygonSize) limit = polygonSize;
    int32_t k = polygonSize;
    uint64_t elementCount = static_cast<uint64_t>(faceNumber) * static_cast<uint64_t>(k);

    // Only this kind may be split into batches. The others go on to the single batch below and
    // fail there if the indices do not fit.
    if (kind == PolygonList && vertexNumber > limit) {
        for (MeshVertex* v = mesh->vertexHead.next; v != &mesh->vertexHead; v = v->next)
            v->outputIndex = polygon_tessellator::kNoIndex;
        outElementCount = static_cast<int32_t>(faceNumber);
        outElements = static_cast<uint16_t*>(allocateArray(memory, elementCount, sizeof(uint16_t)));
        if (!outElements) return 0;
        int32_t batches = 0;
        int32_t total = 0;
        // The first pass only counts, which gives the sizes of the arrays allocated next; the
        // second repeats the same walk and writes. Both need all vertices unnumbered at the start,
        // and the first leaves them so.
        if (!fillBatches(k, vertexSize, limit, false, &batches, &total)) return 0;
        outVertices = static_cast<float*>(allocateArray(
            memory, static_cast<uint64_t>(total) * static_cast<uint64_t>(vertexSize), sizeof(float)));
        outInputIndices =
            static_cast<uint16_t*>(allocateArray(memory, static_cast<uint64_t>(total), sizeof(uint16_t)));
        outBatches =
            static_cast<TessBatch*>(allocateArray(memory, static_cast<uint64_t>(batches), sizeof(TessBatch)));
        if (!outVertices || !outInputIndices || !outBatches) return 0;
        if (!fillBatches(k, vertexSize, limit, true, &batches, &total)) return 0;
        outVertexCount = total;
        outBatchCount = batches;
        return 1;
    }

    // One batch: every index must be addressable, and so must every face for neighbour output.
    bool neighbours = kind == PolygonsWithNeighbours;
    // Exactly 0xFFFF vertices still fit, since their numbers end at 0xFFFE and leave kNoIndex
    // free.
    if (vertexNumber > kMostIndices || (neighbours && faceNumber > kMostIndices)) return 0;
    outElementCount = static_cast<int32_t>(faceNumber);
    outElements =
        static_cast<uint16_t*>(allocateArray(memory, elementCount * (neighbours ? 2 : 1), sizeof(uint16_t)));
    outVertices = static_cast<float*>(allocateArray(
        memory, static_cast<uint64_t>(vertexNumber) * static_cast<uint64_t>(vertexSize), sizeof(float)));
    outInputIndices =
        static_cast<uint16_t*>(allocateArray(memory, static_cast<uint64_t>(vertexNumber), sizeof(uint16_t)));
    outBatches = static_cast<TessBatch*>(allocateArray(memory, 1, sizeof(TessBatch)));
    if (!outElements || !outVertices || !outInputIndices || !outBatches) return 0;
    outVertexCount = static_cast<int32_t>(vertexNumber);
    outBatchCount = vertexNumber > 0 ? 1 : 0;
    outBatches[0] = {0, static_cast<int32_t>(vertexNumber), 0, static_cast<int32_t>(faceNumber)};

    for (MeshVertex* v = mesh->vertexHead.next; v != &mesh->vertexHead; v = v->next) {
        if (v->outputIndex != polygon_tessellator::kNoIndex) writeVertex(v, v->outputIndex, vertexSize);
    }
    uint16_t* out = outElements;
    for (MeshFace* f = mesh->faceHead.next; f != &mesh->faceHead; f = f->next) {
        if (!f->inside) continue;
        polygon_tessellator::writePolygon(f, out, k);
        out += k;
        if (!neighbours) continue;
        int32_t i = 0;
        const HalfEdge* e = f->edge;
        do {
            // Entry i names the face across the edge from polygon vertex i to the next one. Each
            // face thus takes 2 * k entries, first its indices and then its neighbours, which is
            // why the array was doubled.
            const MeshFace* across = rightFace(e);
            out[i++] = across && across->inside ? across->outputIndex : polygon_tessellator::kNoIndex;
            e = e->leftNext;
        } while (e != f->edge && i < k);
        for (; i < k; ++i)
            out[i] = polygon_tessellator::kNoIndex;
        out += k;
    }
    return 1;
}

// Fills batches greedily in face order and numbers vertices from 0 in each. With limit 4 and the
// triangles ABC, BCD and CDE, the first two use four vertices; E would be a fifth, so the batch
// {0, 4, 0, 2} is closed. CDE is then numbered anew and gives {4, 3, 2, 1}: seven vertices are
// stored for five distinct ones, because C and D appear in both batches.
int PolygonTessellator::fillBatches(int32_t k, int32_t vertexSize, int32_t limit, bool write,
                                    int32_t* batchCount, int32_t* vertexTotal) {
    int32_t batches = 0;
    int32_t firstVertex = 0; // running total of vertices in closed batches
    int32_t firstPolygon = 0;
    int32_t n = 0;
    int32_t polygons = 0;
    MeshFace* batchFirst = nullptr;

    for (MeshFace* f = mesh->faceHead.next; f != &mesh->faceHead; f = f->next) {
        if (!f->inside) continue;
        if (!batchFirst) batchFirst = f;
        for (;;) {
            int32_t before = n;
            bool full = false;
            HalfEdge* e = f->edge;
            do {
                MeshVertex* v = e->origin;
                if (v->outputIndex == polygon_tessellator::kNoIndex) {
                    if (n == limit) {
                        full = true;
                        break;
                    }
                    v->outputIndex = static_cast<uint16_t>(n);
                    // If this face is taken back, the slots written here are reused: the next
                    // batch starts at firstVertex + before, where the face's first new vertex
                    // went.
                    if (write) writeVertex(v, firstVertex + n, vertexSize);
                    ++n;
                }
                e = e->leftNext;
            } while (e != f->edge);
            if (!full) break;
            // The face does not fit: take back what it numbered, close the batch, start anew with it.
            if (before == 0) return 0;
            // An empty batch that cannot take the face has ended the call above; retrying would
            // repeat without end. Otherwise numbers from before upwards were given by this face,
            // and just those are undone.
            e = f->edge;
            do {
                MeshVertex* v = e->origin;
                if (v->outputIndex != polygon_tessellator::kNoIndex && v->outputIndex >= before)
                    v->outputIndex = polygon_tessellator::kNoIndex;
                e = e->leftNext;
            } while (e != f->edge);
            // The face's remaining numbers came from earlier faces of the batch, so clearing those
            // faces clears them as well. The loop then runs again for the same face with n at 0.
            polygon_tessellator::clearBatchNumbers(batchFirst, f);
            if (write) outBatches[batches] = {firstVertex, before, firstPolygon, polygons};
            ++batches;
            firstVertex += before;
            firstPolygon += polygons;
            n = 0;
            polygons = 0;
            batchFirst = f;
        }
        // The face is written only once it is known to fit, at its place among all polygons. Its
        // indices count from the batch's first vertex, not from the start of outVertices.
        if (write)
            polygon_tessellator::writePolygon(
                f, outElements + static_cast<std::ptrdiff_t>(firstPolygon + polygons) * k, k);
        ++polygons;
    }
    // The last batch is closed by the end of the list rather than by a face that did not fit.
    // Clearing its numbers leaves the vertices ready for the writing pass.
    if (polygons > 0) {
        if (write) outBatches[batches] = {firstVertex, n, firstPolygon, polygons};
        ++batches;
        firstVertex += n;
        polygon_tessellator::clearBatchNumbers(batchFirst, &mesh->faceHead);
    }
    *batchCount = batches;
    *vertexTotal = firstVertex;
    return 1;
}

} // namespace pmw
