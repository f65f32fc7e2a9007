// Context::executeList: the walk over one list's commands. Paths go to the path builder, fills and
// strokes through the stroker into batches, paints into the frame's tables; state, masks, clips, groups
// and quads are handed to their own files.
#include "qz/graphics/render/Executor.h"
#include "qz/graphics/render/GeometryCache.h"
#include "qz/graphics/render/Paint.h"
#include "qz/graphics/render/PathBuilder.h"
#include "qz/graphics/render/Stroker.h"

#include <algorithm>
#include <cmath>

namespace pmw {
namespace {

// Walks a list's commands and turns them into frame geometry. walkList splits the bytes into
// header and payload, and executeCommand routes them. Path commands gather points in the shared
// path builder; fills and strokes transform those points and pass them to the stroker, whose
// meshes return through sinkCallback. Paint commands take slots in frame tables, which draws name
// by index, counted from the list's own base where scoped. A list with a geometry cache may be
// recorded while it draws, and replayed later. A path must be built before the draws that use it,
// and its points stay for further draws until a new path begins.
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
// Applied after the state's scale, so it limits the width on the target, not the recorded one.
constexpr float kMaxStrokeWidth = 1000.0f;

// Carries one draw through the stroker's untyped user pointer. It lives on the drawing function's
// stack, so the meshes must be delivered before that function returns.
struct Sink {
    Context* context;
    EmitStyle style;
    GeometryCache* recording;
};

// Takes each mesh from the stroker, records it when a cache is being filled, and emits it. One
// draw may cause several calls, for example one or more per convex subpath.
void sinkCallback(void* user, const MeshBatch* mesh) {
    Sink& sink = *static_cast<Sink*>(user);
    Context& context = *sink.context;
    const float alpha = context.state().alpha;
    // Here the colours can go out as they are: without recording, the draw has already put the
    // alpha into them; a mask ignores it; and an alpha of 1 changes nothing.
    if (!sink.recording || sink.style.mask || alpha == 1.0f) {
        if (sink.recording) recordMesh(context, *sink.recording, *mesh, sink.style.color);
        emitMesh(context, *mesh, sink.style);
        return;
    }
    // The cache keeps the geometry at alpha 1 so that each replay applies its own alpha; the frame that
    // records it draws under the current one, as its replays will.
    recordMesh(context, *sink.recording, *mesh, sink.style.color);
    // A shallow copy: positions and indices are still the stroker's, and the colour pointer alone
    // is replaced. The scaled colours live in a buffer shared by the frame, so they hold until the
    // next faded mesh.
    MeshBatch faded = *mesh;
    EmitStyle style = sink.style;
    style.color = scaleAlpha(style.color, alpha);
    if (mesh->colors) {
        std::vector<uint32_t>& scaled = context.frame.replayColors;
        scaled.resize(mesh->vertexCount);
        for (uint32_t v = 0; v < mesh->vertexCount; ++v)
            scaled[v] = scaleAlpha(mesh->colors[v], alpha);
        faded.colors = scaled.data();
    }
    emitMesh(context, faded, style);
}

// Transforms the path's points at the first draw after a path command and hands the same result to
// later draws, so a fill followed by a stroke does the work once. The pointer leads into the
// shared scratch buffer and must not be kept beyond the current path.
const float* transformedPath(Context& context) {
    FrameGeometry& g = context.frame;
    const PathBuilder& path = *context.pathBuilder;
    if (!g.pathTransformed) {
        if (g.scratch.size() < size_t(path.pointCount()) * 2) g.scratch.resize(size_t(path.pointCount()) * 2);
        transformPoints(path.points(), path.pointCount(), g.scratch.data(), context.state().matrix);
        g.pathTransformed = true;
    }
    return g.scratch.data();
}

// Resolves a paint or pattern reference: kind 0 solid (colour), 1 paint, 2 pattern. False when the
// reference draws nothing.
struct PaintRef {
    uint32_t kind = 0;
    uint32_t color = 0;
    uint16_t index = 0;
    uint16_t scope = 0;
};

bool resolvePaint(const Context& context, const ListWalk& walk, PaintRef& ref, uint16_t& resource) {
    if (ref.kind == 0) return true;
    const FrameGeometry& g = context.frame;
    uint32_t index = ref.index;
    if (ref.kind == 1) {
        // A list-scoped index counts from the first paint of its list: index 2 with base 10 names
        // slot 12. Without the scope bit the index is already a slot of the frame.
        if (ref.scope & kPaintScopeList) index += walk.paintBase;
        // The empty marks may be shorter than the paint table; a slot beyond their end counts as
        // usable.
        if (index >= context.paintCount || (index < g.emptyPaints.size() && g.emptyPaints[index]))
            return false;
    } else {
        if (ref.scope & kPaintScopeList) index += walk.patternBase;
        if (index >= context.patternCount || (index < g.emptyPatterns.size() && g.emptyPatterns[index]))
            return false;
    }
    resource = uint16_t(index);
    // Indices from kNoHandle up are refused, since in 16 bits they would read as no handle or wrap
    // to another slot.
    return index < kNoHandle;
}

// Gives 1 while a cache is recorded, so the geometry is stored unfaded and sinkCallback applies
// the alpha afterwards. Colours taken from the state's alpha directly would be faded twice.
float drawAlpha(const Context& context, const ListWalk& walk) {
    return walk.recording ? 1.0f : const_cast<Context&>(context).state().alpha;
}

// Fills the current path with a solid colour, paint or pattern. The concave route hands all
// contours to the stroker together; the convex route fills them one by one.
void fillPath(Context& context, ListWalk& walk, uint32_t flags, PaintRef ref) {
    FrameGeometry& g = context.frame;
    uint16_t resource = kNoHandle;
    if (!resolvePaint(context, walk, ref, resource)) return;
    const float alpha = drawAlpha(context, walk);
    Sink sink{&context, EmitStyle(), walk.recording};
    sink.style.mask = g.maskMode && ref.kind == 0;
    if (ref.kind == 1) {
        sink.style.kind = kBatchPaint;
        // The paint supplies the colours, so the vertices carry nothing but the alpha, over black.
        sink.style.color = scaleAlpha(kOpaqueBlack, alpha);
    } else {
        sink.style.color = scaleAlpha(ref.color, alpha);
        // While recording, alpha is 1 here, so a draw is dropped for its own transparent colour
        // but not because the state is faded at the moment; a replay may need it.
        if ((sink.style.color >> 24) == 0) return;
        sink.style.kind = ref.kind == 2 ? kBatchImagePattern : kBatchTextured;
    }
    sink.style.resource = ref.kind == 0 ? context.currentAtlasTexture() : resource;
    // Set after the transparency test: a transparent solid fill adds nothing to a mask, and any
    // other counts fully, whatever its colour.
    if (g.maskMode) sink.style.color = kOpaqueBlack;
    const bool antiAlias = (flags & kFillAntiAlias) && !g.maskMode;
    const PathBuilder& path = *context.pathBuilder;
    const float* points = transformedPath(context);
    const MeshSink meshSink{&sink, sinkCallback};
    Stroker& stroker = *context.stroker;
    // Contours must be added together for one to cut a hole in another and for the even-odd rule
    // to work across them.
    if (flags & kFillConcave) {
        if (!stroker.beginConcaveFill()) return;
        for (uint32_t i = 0; i < path.subPathCount(); ++i) {
            const PathBuilder::SubPath& sub = path.subPaths()[i];
            // Fewer than three points enclose no area.
            if (sub.count > 2) stroker.addConcaveContour(points + size_t(sub.first) * 2, int32_t(sub.count));
        }
        const int evenOdd = (flags & kFillEvenOdd) ? 1 : 0;
        if (antiAlias)
            stroker.endConcaveFillAA(sink.style.color, evenOdd, &meshSink);
        else
            stroker.endConcaveFill(evenOdd, &meshSink);
        return;
    }
    for (uint32_t i = 0; i < path.subPathCount(); ++i) {
        const PathBuilder::SubPath& sub = path.subPaths()[i];
        if (sub.count <= 2) continue;
        const float* p = points + size_t(sub.first) * 2;
        if (antiAlias)
            stroker.fillConvexAA(p, sub.count, sink.style.color, &meshSink);
        else
            stroker.fillConvex(p, sub.count, &meshSink);
    }
}

// Strokes the current path. Width, alpha and dash are settled first, then each subpath goes to the
// stroker in plain, thin or antialiased form.
void strokePath(Context& context, ListWalk& walk, float width, uint32_t flags, PaintRef ref,
                const DashRecord* dash) {
    FrameGeometry& g = context.frame;
    uint16_t resource = kNoHandle;
    if (!resolvePaint(context, walk, ref, resource)) return;
    const ContextState& s = context.state();
    if (!(flags & kStrokeDeviceWidth)) width *= s.scale;
    // NaN is the one value unequal to itself, and it becomes 0; clamp alone would let it through.
    width = width == width ? std::clamp(width, 0.0f, kMaxStrokeWidth) : 0.0f;
    // A line no wider than the fringe is drawn at fringe width and faded by the square of its
    // width instead: width 0.5 with a fringe of 1 is drawn 1 wide at a quarter of the alpha.
    const bool thin = context.fringe >= width;
    const float alpha = drawAlpha(context, walk) * (thin ? width * width : 1.0f);
    Sink sink{&context, EmitStyle(), walk.recording};
    sink.style.mask = g.maskMode && ref.kind == 0;
    if (ref.kind == 1) {
        sink.style.kind = kBatchPaint;
        sink.style.color = scaleAlpha(kOpaqueBlack, alpha);
    } else {
        sink.style.color = scaleAlpha(ref.color, alpha);
        // Tested without the thin factor, so that a hairline is judged by its colour and the
        // state's alpha and not dropped for being narrow.
        if ((scaleAlpha(ref.color, drawAlpha(context, walk)) >> 24) == 0) return;
        sink.style.kind = ref.kind == 2 ? kBatchImagePattern : kBatchTextured;
    }
    sink.style.resource = ref.kind == 0 ? context.currentAtlasTexture() : resource;
    if (g.maskMode) sink.style.color = kOpaqueBlack;
    // Only solid strokes are dashed.
    DashRecord scaled;
    const bool dashed = dash && ref.kind == 0 && !g.maskMode && dash->period > 0.0f;
    if (dashed) {
        // The period is scaled like the width, in a copy, so the caller's record stays as
        // recorded. The style keeps a pointer to the copy, which is why it is declared outside
        // this block.
        scaled = *dash;
        if (!(flags & kStrokeDeviceWidth)) scaled.period *= s.scale;
        sink.style.kind = kBatchDashed;
        sink.style.dash = &scaled;
    }
    // Join and cap share the flags word: the join sits in the low bits, the cap in two bits from
    // kStrokeCapShift up.
    const int join = int(flags & kStrokeJoinMask), cap = int((flags >> kStrokeCapShift) & 3);
    const bool antiAlias = (flags & kStrokeAntiAlias) && !g.maskMode;
    const float strokeWidth = std::max(width, context.fringe);
    const PathBuilder& path = *context.pathBuilder;
    const float* points = transformedPath(context);
    const MeshSink meshSink{&sink, sinkCallback};
    Stroker& stroker = *context.stroker;
    for (uint32_t i = 0; i < path.subPathCount(); ++i) {
        const PathBuilder::SubPath& sub = path.subPaths()[i];
        const bool capped = cap == int(LineCap::Round) || cap == int(LineCap::Square);
        // A single point still shows as a dot when the cap is round or square; with other caps it
        // has no extent and is passed over.
        if (sub.count < 2 && !(sub.count == 1 && capped)) continue;
        const float* p = points + size_t(sub.first) * 2;
        const uint8_t withDistance = dashed ? 1 : 0;
        if (!antiAlias)
            stroker.stroke(p, sub.count, sub.closed, strokeWidth, cap, join, s.miterLimit, withDistance,
                           &meshSink);
        else if (thin)
            stroker.strokeThinAA(p, sub.count, sub.closed, sink.style.color, cap, join, s.miterLimit,
                                 withDistance, &meshSink);
        else
            stroker.strokeAA(p, sub.count, sub.closed, sink.style.color, strokeWidth, cap, join, s.miterLimit,
                             withDistance, &meshSink);
    }
}

// Builder and stroker both take the scale in force now, so it should be set before the path
// begins. Both need it before the first point is added.
void beginPath(Context& context) {
    const ContextState& s = context.state();
    context.pathBuilder->reset(s.scale, context.tolerance);
    context.stroker->setParams(s.scale, context.tolerance, context.fringe);
    context.frame.pathTransformed = false;
}

// Path commands 0 to 13.
void pathCommand(Context& context, Cmd type, const Payload& p) {
    PathBuilder& path = *context.pathBuilder;
    // Cleared for every path command, not just a new path: after a fill, another lineTo and a
    // stroke, the stroke needs the added point transformed too.
    context.frame.pathTransformed = false;
    switch (type) {
    case Cmd::BeginPath:
        beginPath(context);
        break;
    case Cmd::MoveTo:
        path.moveTo(p.f(0), p.f(4));
        break;
    case Cmd::LineTo:
        path.lineTo(p.f(0), p.f(4));
        break;
    case Cmd::BezierTo:
        path.bezierTo(p.f(0), p.f(4), p.f(8), p.f(12), p.f(16), p.f(20));
        break;
    case Cmd::QuadTo:
        path.quadTo(p.f(0), p.f(4), p.f(8), p.f(12));
        break;
    case Cmd::ArcTo:
        path.arcTo(p.f(0), p.f(4), p.f(8), p.f(12), p.f(16));
        break;
    case Cmd::Arc:
        path.arc(p.f(0), p.f(4), p.f(8), p.f(12), p.f(16), p.at<int32_t>(20) == 2);
        break;
    case Cmd::Rect:
        path.rect(p.f(0), p.f(4), p.f(8), p.f(12));
        break;
    case Cmd::RoundedRect:
        path.roundedRect(p.f(0), p.f(4), p.f(8), p.f(12), p.f(16));
        break;
    case Cmd::RoundedRectVarying:
        path.roundedRectVarying(p.f(0), p.f(4), p.f(8), p.f(12), p.f(16), p.f(20), p.f(24), p.f(28));
        break;
    case Cmd::Circle:
        path.circle(p.f(0), p.f(4), p.f(8));
        break;
    case Cmd::Ellipse:
        path.ellipse(p.f(0), p.f(4), p.f(8), p.f(12));
        break;
    case Cmd::Polyline: {
        const uint32_t n = p.u(0);
        // Computed in 64 bits: in 32, a count of 0x20000000 times 8 would wrap to 0 and pass. A
        // polyline that does not fit its payload adds no points.
        if (uint64_t(n) * 8 + 4 <= p.size) path.addPoints(reinterpret_cast<const float*>(p.bytes + 4), n);
        break;
    }
    default: // ClosePath
        path.close();
        break;
    }
}

// Fill and stroke commands 14 to 22.
void drawCommand(Context& context, ListWalk& walk, Cmd type, const Payload& p) {
    // Begin and end enclose the draw even when it returns early without a mesh, so the calls stay
    // paired for each draw command.
    if (walk.recording) beginCacheEntry(context, *walk.recording, type);
    PaintRef ref;
    DashRecord dash;
    switch (type) {
    case Cmd::Fill:
        ref.color = p.u(4);
        fillPath(context, walk, p.u(0), ref);
        break;
    case Cmd::FillPaint:
        ref = {1, 0, p.h(4), p.h(6)};
        fillPath(context, walk, p.u(0), ref);
        break;
    case Cmd::FillImagePattern:
        ref = {2, p.u(4), p.h(8), p.h(10)};
        fillPath(context, walk, p.u(0), ref);
        break;
    case Cmd::Stroke:
        ref.color = p.u(8);
        strokePath(context, walk, p.f(0), p.u(4), ref, nullptr);
        break;
    case Cmd::StrokePaint:
        ref = {1, 0, p.h(8), p.h(10)};
        strokePath(context, walk, p.f(0), p.u(4), ref, nullptr);
        break;
    case Cmd::StrokeImagePattern:
        ref = {2, p.u(8), p.h(12), p.h(14)};
        strokePath(context, walk, p.f(0), p.u(4), ref, nullptr);
        break;
    case Cmd::StrokeDashed:
        ref.color = p.u(8);
        dash = p.at<DashRecord>(12);
        strokePath(context, walk, p.f(0), p.u(4), ref, &dash);
        break;
    case Cmd::StrokePaintDashed:
        ref = {1, 0, p.h(8), p.h(10)};
        // The null dash makes this an ordinary paint stroke, in line with the rule in strokePath
        // that solid strokes alone are dashed.
        strokePath(context, walk, p.f(0), p.u(4), ref, nullptr);
        break;
    default: // StrokeImagePatternDashed: patterns are never dashed
        ref = {2, p.u(8), p.h(12), p.h(14)};
        strokePath(context, walk, p.f(0), p.u(4), ref, nullptr);
        break;
    }
    if (walk.recording) endCacheEntry(*walk.recording);
}

// Writes the flag for usable paints as well, because the slot may still carry an empty mark from
// earlier use. Slots added by growing start as not empty.
void markPaint(std::vector<uint8_t>& empty, uint32_t index, bool isEmpty) {
    if (empty.size() <= index) empty.resize(index + 1);
    empty[index] = isEmpty ? 1 : 0;
}

// Paint creation 48 to 52 and the box shadow's paint. A creation that makes nothing still takes its slot
// (marked empty), so the list's later scoped indices keep naming their own paints.
void paintCommand(Context& context, Cmd type, const Payload& p) {
    // Paints are built with the matrix in force at their creation; a later change before the draw
    // does not move them.
    const Transform& m = context.state().matrix;
    FrameGeometry& g = context.frame;
    if (type == Cmd::ImagePattern) {
        ImagePatternRecord* pattern = nextPattern(context);
        if (!pattern) return;
        const bool made = makeImagePattern(*pattern, m, p.f(0), p.f(4), p.f(8), p.f(12), p.f(16), p.h(20));
        if (!made) pattern->texture = kNoHandle;
        markPaint(g.emptyPatterns, context.patternCount - 1, !made);
        return;
    }
    PaintRecord* paint = nextPaint(context);
    if (!paint) return;
    bool made = true;
    switch (type) {
    case Cmd::LinearGradient:
        makeLinearGradient(*paint, m, p.f(0), p.f(4), p.f(8), p.f(12), p.u(16), p.u(20));
        break;
    case Cmd::LinearGradientStops: {
        // The clamp keeps the two stack arrays from overflowing. Stops lie 8 bytes apart from
        // offset 24, colour before position, so stop 2 is read at 40 and 44.
        uint32_t count = std::min(p.u(16), kMaxGradientStops);
        // A count that reaches past the payload becomes 0 rather than being cut to what fits.
        if (uint64_t(count) * 8 + 24 > p.size) count = 0;
        uint32_t colors[kMaxGradientStops];
        float offsets[kMaxGradientStops];
        for (uint32_t i = 0; i < count; ++i) {
            colors[i] = p.u(24 + 8 * i);
            offsets[i] = p.f(28 + 8 * i);
        }
        made = makeLinearGradientStops(*paint, m, p.f(0), p.f(4), p.f(8), p.f(12), colors, offsets, count,
                                       p.u(20));
        break;
    }
    case Cmd::BoxGradient:
        makeBoxGradient(*paint, m, p.f(0), p.f(4), p.f(8), p.f(12), p.f(16), p.f(20), p.u(24), p.u(28));
        break;
    default: // RadialGradient
        makeRadialGradient(*paint, m, p.f(0), p.f(4), p.f(8), p.f(12), p.u(16), p.u(20));
        break;
    }
    markPaint(g.emptyPaints, context.paintCount - 1, !made);
}

// Makes the shadow's paint and draws one quad that refers to it. The slot is taken before the
// transparency test, so that an invisible shadow does not shift the list's later scoped indices.
void boxShadow(Context& context, const Payload& p) {
    PaintRecord* paint = nextPaint(context);
    if (!paint) return;
    const ContextState& s = context.state();
    const float x = p.f(0), y = p.f(4), w = std::max(p.f(8), 0.0f), h = std::max(p.f(12), 0.0f);
    const float radius = p.f(16), feather = p.f(20);
    const uint32_t color = p.u(24);
    const bool inset = p.u(28) != 0;
    const float iw = p.f(32), ih = p.f(36), ir = p.f(40), ox = p.f(44), oy = p.f(48);
    makeBoxShadow(*paint, s.matrix, x, y, w, h, radius, feather, color, inset, iw, ih, ir);
    markPaint(context.frame.emptyPaints, context.paintCount - 1, false);
    if ((scaleAlpha(color, s.alpha) >> 24) == 0) return;
    // The quad reaches past the shape to leave room for the soft edge: a feather of 4 adds 13 on
    // each side, and a negative one counts as 0 and adds 1.
    const float grow = 3.0f * std::max(feather, 0.0f) + 1.0f;
    float qx = x, qy = y, qw = w, qh = h;
    // An inset shadow is drawn over the inner box, centred in the outer one and moved by the
    // offset. With x 0, w 100, iw 60 and ox 5, it runs from 50 + 5 - 30 = 25 to 85 before growing.
    if (inset && iw > 0.0f && ih > 0.0f) {
        qx = x + w * 0.5f + ox - iw * 0.5f;
        qy = y + h * 0.5f + oy - ih * 0.5f;
        qw = iw;
        qh = ih;
    }
    const float quad[8] = {qx - grow, qy - grow, qx + qw + grow, qy + qh + grow, 0, 0, 0, 0};
    const uint16_t index = uint16_t(context.paintCount - 1);
    DrawBatch* batch = nullptr;
    {
        // The shadow quad is a kind-6 batch; emitQuads opens kind 0, so build it here.
        FrameGeometry& g = context.frame;
        batch = context.openBatch(4, 6, kBatchBoxShadow, index);
        if (!batch) return;
        VertexBlock& block = g.blocks[batch->block];
        const uint32_t base = block.count;
        transformRectCorners(quad, 1, s.matrix, block.positions.data() + size_t(base) * 2);
        const float white[2] = {context.whiteTexelU, context.whiteTexelV};
        fillVec2(block.uvs.data() + size_t(base) * 2, 4, white);
        const uint32_t vertexColor = scaleAlpha(0xFFFFFFFFu, s.alpha);
        fillColors(block.colors.data() + base, 4, &vertexColor);
        // Indices count from the batch's first vertex, not the block's: a batch that begins at 100
        // in a block filled to 108 writes its next quad from 8.
        writeQuadIndices(g.indices.data() + batch->firstIndex + batch->indexCount, 1,
                         uint16_t(base - batch->firstVertex));
        block.count += 4;
        batch->vertexCount += 4;
        batch->indexCount += 6;
        batch->extra[0] = ox;
        batch->extra[1] = oy;
        batch->extra[2] = 0.0f;
    }
}

// Mesh (36): dropped whole when it does not fit a block, an index reaches past its vertices or the
// indices do not form whole triangles.
void mesh(Context& context, const Payload& p) {
    const uint32_t n = p.u(0);
    // The offset is kept in 64 bits so that large counts cannot wrap, and each count is checked
    // against the payload before it is read. With 4 vertices, no texture coordinates, one colour
    // and 6 indices, the colour lies at 44, the indices at 52 and the texture at 64, so 66 bytes
    // are needed.
    uint64_t at = 4 + uint64_t(n) * 8;
    if (n == 0 || n > context.config.verticesPerBlock || at + 4 > p.size) return;
    const uint32_t uvCount = p.u(uint32_t(at));
    if (uvCount != 0 && uvCount != n) return;
    const uint64_t uvAt = at + 4;
    at = uvAt + uint64_t(uvCount) * 8;
    if (at + 4 > p.size) return;
    const uint32_t colorCount = p.u(uint32_t(at));
    const uint64_t colorAt = at + 4;
    at = colorAt + uint64_t(colorCount) * 4;
    if (at + 4 > p.size) return;
    const uint32_t indexCount = p.u(uint32_t(at));
    const uint64_t indexAt = at + 4;
    if (indexCount == 0 || indexCount % 3 != 0 || indexAt + uint64_t(indexCount) * 2 + 2 > p.size) return;
    const uint8_t* indexBytes = p.bytes + indexAt;
    // The indices are checked before a batch is opened, so a refused mesh leaves the block
    // untouched. They are copied out singly as their bytes may not be aligned.
    for (uint32_t i = 0; i < indexCount; ++i) {
        uint16_t index;
        std::memcpy(&index, indexBytes + 2 * i, 2);
        if (index >= n) return;
    }
    uint16_t texture = p.h(uint32_t(indexAt + uint64_t(indexCount) * 2));
    if (texture == kNoHandle) texture = context.currentAtlasTexture();
    const ContextState& s = context.state();
    FrameGeometry& g = context.frame;
    DrawBatch* batch = context.openBatch(n, indexCount, kBatchTextured, texture);
    if (!batch) return;
    VertexBlock& block = g.blocks[batch->block];
    const uint32_t base = block.count;
    float* positions = block.positions.data() + size_t(base) * 2;
    std::memcpy(positions, p.bytes + 4, size_t(n) * 8);
    transformPoints(positions, n, positions, s.matrix);
    float* uvs = block.uvs.data() + size_t(base) * 2;
    // Without coordinates all vertices point at the white texel, so the vertex colours show
    // unchanged.
    if (uvCount) {
        std::memcpy(uvs, p.bytes + uvAt, size_t(n) * 8);
    } else {
        const float white[2] = {context.whiteTexelU, context.whiteTexelV};
        fillVec2(uvs, n, white);
    }
    uint32_t* colors = block.colors.data() + base;
    // One colour per vertex is used as given; with another count the first colour serves all
    // vertices, and with none they are white.
    if (colorCount == n) {
        std::memcpy(colors, p.bytes + colorAt, size_t(n) * 4);
        for (uint32_t i = 0; i < n; ++i)
            colors[i] = scaleAlpha(colors[i], s.alpha);
    } else {
        const uint32_t one = scaleAlpha(colorCount ? p.u(uint32_t(colorAt)) : 0xFFFFFFFFu, s.alpha);
        fillColors(colors, n, &one);
    }
    uint16_t* indices = g.indices.data() + batch->firstIndex + batch->indexCount;
    std::memcpy(indices, indexBytes, size_t(indexCount) * 2);
    // The recorded indices start at 0, so they are moved by the vertices already in the batch.
    offsetIndices(indices, indexCount, indices, uint16_t(base - batch->firstVertex));
    block.count += n;
    batch->vertexCount += n;
    batch->indexCount += indexCount;
}

// A solid rectangle is a quad with both corners on the atlas's white texel, so it needs neither
// path nor stroker.
void fillRect(Context& context, const Payload& p) {
    const ContextState& s = context.state();
    const uint32_t color = scaleAlpha(p.u(16), s.alpha);
    if ((color >> 24) == 0) return;
    const float x = p.f(0), y = p.f(4);
    const float u = context.whiteTexelU, v = context.whiteTexelV;
    const float quad[8] = {x, y, x + p.f(8), y + p.f(12), u, v, u, v};
    emitQuads(context, quad, 1, s.matrix, color, context.currentAtlasTexture());
}

// Goes through the shared path builder, so it replaces the current path; a fill after it would
// fill this rectangle.
void strokeRect(Context& context, ListWalk& walk, const Payload& p) {
    beginPath(context);
    context.pathBuilder->rect(p.f(0), p.f(4), p.f(8), p.f(12));
    GeometryCache* recording = walk.recording;
    // No cache entry is open here. With the pointer cleared, drawAlpha also returns the state's
    // real alpha, so the colour is faded at once. It must be put back for the draws that follow.
    walk.recording = nullptr; // never recorded into a cache
    PaintRef ref;
    ref.color = p.u(16);
    const uint32_t flags = uint32_t(LineJoin::Miter) | (uint32_t(LineCap::Square) << kStrokeCapShift);
    strokePath(context, walk, p.f(20), flags, ref, nullptr);
    walk.recording = recording;
}

// Draws a band from n pairs of floats. Five words follow them: start, step, two words for the
// colours or the paint reference, and the antialias flag, hence the 20 bytes in the check.
void spanStrip(Context& context, const ListWalk& walk, Cmd type, const Payload& p) {
    const ContextState& s = context.state();
    const uint32_t n = p.u(0);
    const uint64_t tail = 4 + uint64_t(n) * 8;
    if (s.alpha <= 0.0f || n < 2 || tail + 20 > p.size) return;
    const uint32_t at = uint32_t(tail);
    const float* samples = reinterpret_cast<const float*>(p.bytes + 4);
    const float x0 = p.f(at), dx = p.f(at + 4);
    const bool antiAlias = p.u(at + 16) != 0;
    Sink sink{&context, EmitStyle(), nullptr};
    // The samples reach the stroker untransformed, unlike path points, so the matrix travels with
    // the style and is applied to the finished mesh.
    sink.style.transform = &s.matrix;
    uint32_t c1 = 0xFFFFFFFFu, c2 = 0xFFFFFFFFu;
    if (type == Cmd::SpanStrip) {
        c1 = scaleAlpha(p.u(at + 8), s.alpha);
        c2 = scaleAlpha(p.u(at + 12), s.alpha);
        // One transparent colour is not enough to drop the strip, as the other may still show.
        if ((c1 >> 24) == 0 && (c2 >> 24) == 0) return;
        sink.style.resource = context.currentAtlasTexture();
    } else {
        PaintRef ref{1, 0, p.h(at + 8), p.h(at + 10)};
        if (ref.index == kNoHandle) return;
        uint16_t resource = kNoHandle;
        if (!resolvePaint(context, walk, ref, resource)) return;
        c1 = c2 = scaleAlpha(kOpaqueBlack, s.alpha);
        sink.style.kind = kBatchPaint;
        sink.style.resource = resource;
    }
    const MeshSink meshSink{&sink, sinkCallback};
    if (antiAlias)
        context.stroker->fillBandAA(samples, n, x0, dx, c1, c2, &meshSink);
    else
        context.stroker->fillBand(samples, n, x0, dx, c1, c2, &meshSink);
}

// Puts a callback and its two values into a batch of its own, in order with the geometry around
// it. It carries the mask in force but no vertices.
void customDraw(Context& context, const Payload& p) {
    FrameGeometry& g = context.frame;
    if (p.size < 24) return;
    g.newBatch = true;
    // Batches of earlier use are kept in the vector and taken again, which is why the slot is
    // reset before it is filled.
    DrawBatch& batch =
        g.batches.size() > context.batchCount ? g.batches[context.batchCount] : g.batches.emplace_back();
    ++context.batchCount;
    batch = DrawBatch();
    batch.kind = kBatchCustom;
    batch.maskMode = g.maskModeValue;
    batch.firstMaskBatch = g.firstMaskBatch;
    batch.maskBatchCount = g.maskCount;
    batch.block = g.blockCount ? g.blockCount - 1 : 0;
    std::memcpy(&batch.callback, p.bytes, sizeof(batch.callback));
    batch.values[0] = p.at<uint64_t>(8);
    batch.values[1] = p.at<uint64_t>(16);
    // Geometry that follows must not be added to the callback's batch.
    g.newBatch = true;
}

// Relies on the fill and stroke commands being consecutive in Cmd; a command placed between them
// would be treated as a draw.
bool isDrawCommand(Cmd type) {
    return type >= Cmd::Fill && type <= Cmd::StrokeImagePatternDashed;
}

void executeCommand(Context& context, ListWalk& walk, Cmd type, const Payload& p, uint32_t& next) {
    FrameGeometry& g = context.frame;
    // Image quads and glyphs are gathered across commands. Other commands may change the state or
    // draw, so the pending quads go out first, which keeps the drawing order.
    if (g.quadFamily && !(isQuadCommand(type) || type == Cmd::GlyphRun)) flushQuads(context);
    if (type <= Cmd::ClosePath) {
        pathCommand(context, type, p);
        return;
    }
    if (isDrawCommand(type)) {
        // Under an empty scissor fills and strokes are left out, while path, state, paint and
        // group commands still run, so what follows finds the right state and paint slots.
        if (walk.skip) return;
        if (walk.replaying) {
            replayDrawCommand(context, walk, type, p);
            return;
        }
        drawCommand(context, walk, type, p);
        return;
    }
    if (isQuadCommand(type)) {
        addImageQuads(context, type, p);
        return;
    }
    // The state commands are tried first; the switch sees what they did not handle.
    if (executeStateCommand(context, walk, type, p)) return;
    switch (type) {
    case Cmd::Mesh:
        mesh(context, p);
        break;
    case Cmd::FillRect:
        fillRect(context, p);
        break;
    case Cmd::StrokeRect:
        strokeRect(context, walk, p);
        break;
    case Cmd::SpanStrip:
    case Cmd::SpanStripPaint:
        spanStrip(context, walk, type, p);
        break;
    case Cmd::BoxShadow:
        boxShadow(context, p);
        break;
    case Cmd::CustomDraw:
        customDraw(context, p);
        break;
    case Cmd::BeginMask:
        beginMask(context, p.at<int32_t>(0));
        break;
    case Cmd::EndMask:
        endMask(context);
        break;
    case Cmd::PopMask:
        popMask(context);
        break;
    case Cmd::PushRoundedClip:
        pushRoundedClip(context, p);
        break;
    case Cmd::PopRoundedClip:
        popRoundedClip(context);
        break;
    case Cmd::LinearGradient:
    case Cmd::LinearGradientStops:
    case Cmd::BoxGradient:
    case Cmd::RadialGradient:
    case Cmd::ImagePattern:
        paintCommand(context, type, p);
        break;
    case Cmd::GlyphRun:
        drawGlyphRun(context, walk, p);
        break;
    case Cmd::BeginGroup:
        // May move next past the whole group when it is invisible or reused. A payload shorter
        // than the record starts no group.
        if (p.size >= sizeof(GroupRecord)) next = beginGroup(context, walk, p, next);
        // A group can change the scissor, so whether draws may be left out is decided again here
        // and at its end.
        if (walk.skipCapable) walk.skip = context.state().scissorW < 1.0f || context.state().scissorH < 1.0f;
        break;
    case Cmd::EndGroup:
        endGroup(context);
        if (walk.skipCapable) walk.skip = context.state().scissorW < 1.0f || context.state().scissorH < 1.0f;
        break;
    case Cmd::NestedList:
        // The nested list gets its own walk, so its paint bases and cache are separate, while
        // state and frame are shared.
        context.executeList(p.h(0));
        break;
    default:
        break;
    }
}

// Runs a list's commands in order. The offset moves by the size in each header, so an unknown type
// is stepped over, and a payload that reaches past the list ends the walk.
void walkList(Context& context, ListWalk& walk) {
    const DrawListRecord& record = *walk.record;
    // Groups already open belong to the calling list, so just those above this depth are closed at
    // the end.
    const uint32_t startDepth = groupDepth(context);
    for (walk.offset = 0; uint64_t(walk.offset) + kCommandHeaderBytes <= record.commandUsed;) {
        uint32_t header[2];
        std::memcpy(header, record.commands + walk.offset, sizeof(header));
        const uint32_t payloadAt = walk.offset + kCommandHeaderBytes;
        if (uint64_t(payloadAt) + header[1] > record.commandUsed) break;
        uint32_t next = payloadAt + header[1];
        const Payload payload{record.commands + payloadAt, header[1]};
        if (header[0] < kCommandTypeCount) executeCommand(context, walk, Cmd(header[0]), payload, next);
        // Taken from next and not from the header, as a group may have sent the walk further on.
        walk.offset = next;
    }
    // Must come before the groups are closed, so that pending quads land in the layer they were
    // drawn for.
    flushQuads(context);
    // A group left open at the end of its list is closed here, as its end command would.
    while (groupDepth(context) > startDepth)
        endGroup(context);
}

} // namespace

// Runs a list by handle, at the top level or nested. An unknown handle or a nesting depth at the
// limit does nothing, which also ends a list that contains itself.
void Context::executeList(uint16_t handle) {
    const DrawListRecord* record = list(handle);
    if (!record || executionDepth >= config.maxExecutionDepth) return;
    ++executionDepth;
    ListWalk walk;
    walk.handle = handle;
    walk.record = record;
    // The counts at the start become the bases, so scoped index 0 is the first paint this list
    // creates, however many came before.
    walk.paintBase = paintCount;
    walk.patternBase = patternCount;
    walk.skipCapable = (record->flags & kListSkipEmptyScissor) != 0;
    walk.skip = walk.skipCapable && (state().scissorW < 1.0f || state().scissorH < 1.0f);
    // Comes after the bases and the skip flag are set and before the first command, as the walk
    // depends on the recording or replaying it finds.
    prepareCache(*this, handle, walk);
    walkList(*this, walk);
    // Offered after the walk, when the recording holds all of the list's draws.
    if (walk.recording) offerUpload(*this, *walk.recording);
    --executionDepth;
}

// Walks a list that has a geometry cache with replaying set, so its fills and strokes come from
// the cache, while its other commands run as usual. A list without a cache is left alone.
void Context::runCommands(uint16_t handle) {
    const DrawListRecord* record = list(handle);
    if (!record || !record->geometryCache) return;
    ListWalk walk;
    walk.handle = handle;
    walk.record = record;
    walk.paintBase = paintCount;
    walk.patternBase = patternCount;
    walk.replaying = record->geometryCache;
    walkList(*this, walk);
}

} // namespace pmw
