// Masks, rounded clips and groups: what shapes the batches rather than adding geometry, and the
// offscreen layers of groups with their composite quads.
#include "qz/graphics/render/Executor.h"

#include <algorithm>
#include <cmath>

namespace pmw {
namespace {

// Keeps the frame's mask, rounded clip and layer state in step with the command walk. Mask and
// clip changes alter frame fields and set newBatch, so that later geometry opens a batch with the
// new values. beginGroup has four outcomes: jump past the group, composite a reused layer, draw
// the contents directly with multiplied alpha, or open an offscreen layer. endGroup undoes what
// was pushed and composites an opened layer into its surroundings. Begins and ends must nest, as
// the saved state comes back in reverse order.
constexpr float kEdgeEpsilon = 0.0001f;
// Larger groups are drawn directly. The limit is tested before the sides are narrowed to 16 bits,
// so the narrowing loses nothing.
constexpr uint32_t kMaxLayerSide = 8192;

// Clips are stored as centre and half size, so an edge rebuilt from them may differ from its twin
// by rounding.
bool near(float a, float b) {
    return std::fabs(a - b) <= kEdgeEpsilon;
}

// Draws a finished layer as one quad. beginGroup has already brought the layer's rectangle into
// target coordinates, hence the identity matrix; the alpha is that of the current state, so the
// caller must have the surrounding state in force.
void compositeLayer(Context& context, const LayerRecord& layer, float opacity) {
    ContextState& s = context.state();
    const Transform savedMatrix = s.matrix;
    uint32_t savedBlend[4];
    std::copy(s.blend, s.blend + 4, savedBlend);
    s.matrix = Transform();
    const uint32_t compositeBlend[4] = {1, 7, 1, 7};
    std::copy(compositeBlend, compositeBlend + 4, s.blend);
    // The open batch was begun with another blend, so the quad may not join it; the same flag
    // after the quad keeps later geometry out of this one.
    context.frame.newBatch = true;

    const uint16_t texture = layer.texture != kNoHandle ? layer.texture : context.currentAtlasTexture();
    const TextureSize size = context.textureSize(texture);
    // A size of 0 or 0xFFFF gives way to the layer's own, which puts the far coordinate at 1. The
    // texture may be larger than the layer: 200 pixels used of 256 end at 0.78125.
    const float tw = size.width && size.width != 0xFFFF ? size.width : float(layer.width);
    const float th = size.height && size.height != 0xFFFF ? size.height : float(layer.height);
    float v0 = 0.0f, v1 = float(layer.height) / th;
    if (context.config.layersFlipped) std::swap(v0, v1);
    const float quad[8] = {float(layer.x),
                           float(layer.y),
                           float(layer.x + layer.width),
                           float(layer.y + layer.height),
                           0.0f,
                           v0,
                           float(layer.width) / tw,
                           v1};
    // Opacity goes into all four channels so that colour and alpha fade together. Alpha 0.5 with
    // opacity 0.5 gives 63.75, rounded to 64, and the colour 0x40404040.
    const uint32_t a = uint32_t(std::lround(std::clamp(s.alpha * opacity, 0.0f, 1.0f) * 255.0f));
    emitQuads(context, quad, 1, s.matrix, a | (a << 8) | (a << 16) | (a << 24), texture);

    s.matrix = savedMatrix;
    std::copy(savedBlend, savedBlend + 4, s.blend);
    context.frame.newBatch = true;
}

// The group's paints were numbered by the recording but are not created now: later scoped indices of
// the list count them, so the base moves back by as many to land on the slots those paints do take.
void skipGroupPaints(ListWalk& walk, const GroupRecord& group) {
    // With base 10, two paints made before the group take slots 10 and 11. If the skipped group
    // held three, the next scoped index is 5 and the base becomes 7, which gives slot 12.
    walk.paintBase -= group.paintsCreated;
    walk.patternBase -= group.patternsCreated;
}

// Opacity is multiplied into the state's alpha, so shapes that overlap within the group show
// through each other, unlike in a layer. The saved state is taken back by endGroup.
void pushDirect(Context& context, float opacity) {
    saveState(context);
    if (opacity < 1.0f) context.state().alpha *= std::max(opacity, 0.0f);
}

} // namespace

// Adds both counters, because groups begun while the layer stack is full are counted in
// directGroups alone. walkList compares depths to find groups left open.
uint32_t groupDepth(const Context& context) {
    return context.frame.layerDepth + context.frame.directGroups;
}

// ---- Masks ----

void beginMask(Context& context, int32_t mode) {
    FrameGeometry& g = context.frame;
    g.maskModeValue = uint32_t(mode);
    // Remembered so that endMask gets the mask's length by subtraction: begun at batch 5 and ended
    // at 8, the mask has 3 batches.
    g.firstMaskBatch = int32_t(g.maskBatchCount);
    g.maskCount = 0;
    g.maskMode = true;
    g.newMaskBatch = true;
}

void endMask(Context& context) {
    FrameGeometry& g = context.frame;
    if (!g.maskMode) return;
    g.maskCount = g.maskBatchCount - uint32_t(g.firstMaskBatch);
    g.maskMode = false;
    context.setOffscreen(false);
    g.newBatch = true;
}

void popMask(Context& context) {
    FrameGeometry& g = context.frame;
    // Nothing to pop when no mask is recorded or in force; -1 stands for no mask.
    if (g.firstMaskBatch < 0 && !g.maskMode) return;
    g.maskMode = false;
    g.firstMaskBatch = -1;
    g.maskCount = 0;
    g.maskModeValue = 0;
    g.newBatch = true;
}

// ---- Rounded clips ----

void pushRoundedClip(Context& context, const Payload& p) {
    FrameGeometry& g = context.frame;
    if (g.clipDepth >= kMaxRoundedClips) {
        ++g.clipsIgnored; // its pop is swallowed so the sixteenth stays in force
        return;
    }
    const Transform& m = context.state().matrix;
    const float cx = p.f(0), cy = p.f(4), hw = p.f(8), hh = p.f(12);
    RoundedClipRecord clip;
    clip.cx = m.a * cx + m.c * cy + m.e;
    clip.cy = m.b * cx + m.d * cy + m.f;
    // Under scaling or a quarter turn one of the two products is zero, and fabs makes up for
    // mirrored axes.
    clip.hw = std::fabs(m.a * hw + m.c * hh);
    clip.hh = std::fabs(m.b * hw + m.d * hh);
    for (uint32_t i = 0; i < 4; ++i)
        clip.radii[i] = p.f(16 + 4 * i);
    if (g.currentClip > 0) {
        const RoundedClipRecord outer = g.clips[g.currentClip - 1];
        const float l = clip.cx - clip.hw, t = clip.cy - clip.hh, r = clip.cx + clip.hw,
                    b = clip.cy + clip.hh;
        const float ol = outer.cx - outer.hw, ot = outer.cy - outer.hh, orr = outer.cx + outer.hw,
                    ob = outer.cy + outer.hh;
        // The inner max calls keep disjoint clips from giving a negative size: the result
        // collapses to zero width or height instead.
        const float il = std::max(l, ol), it = std::max(t, ot), ir = std::max(il, std::min(r, orr)),
                    ib = std::max(it, std::min(b, ob));
        // Corner edges: (left or right, top or bottom) for top-left, top-right, bottom-right, bottom-left.
        const float xs[4][2] = {{l, ol}, {r, orr}, {r, orr}, {l, ol}};
        const float ys[4][2] = {{t, ot}, {t, ot}, {b, ob}, {b, ob}};
        const float cornerX[4] = {il, ir, ir, il}, cornerY[4] = {it, it, ib, ib};
        // Take an outer clip of 0 to 100 both ways with radius 20, and an inner one 0 to 50 wide,
        // 0 to 100 high, radius 5. The top-left corner lies on both and gets 20; the top-right at
        // 50 is the inner clip's own and keeps 5.
        for (uint32_t i = 0; i < 4; ++i) {
            const bool own = near(cornerX[i], xs[i][0]) && near(cornerY[i], ys[i][0]);
            const bool enclosing = near(cornerX[i], xs[i][1]) && near(cornerY[i], ys[i][1]);
            if (enclosing)
                clip.radii[i] = std::max(clip.radii[i], outer.radii[i]);
            else if (!own)
                clip.radii[i] = 0.0f; // a corner cut from both rectangles' edges is square
        }
        clip.cx = (il + ir) * 0.5f;
        clip.cy = (it + ib) * 0.5f;
        clip.hw = (ir - il) * 0.5f;
        clip.hh = (ib - it) * 0.5f;
    }
    g.clips.push_back(clip);
    g.clipStack[g.clipDepth++] = g.currentClip;
    // currentClip is the index plus one, so 0 can mean no clip. A pop goes back to the older
    // number and leaves the record in the table.
    g.currentClip = uint16_t(g.clips.size());
    g.newBatch = true;
}

void popRoundedClip(Context& context) {
    FrameGeometry& g = context.frame;
    // Pushes beyond the limit are the innermost, so their pops arrive first.
    if (g.clipsIgnored > 0) {
        --g.clipsIgnored;
        return;
    }
    if (g.clipDepth == 0) return;
    g.currentClip = g.clipStack[--g.clipDepth];
    g.newBatch = true;
}

// ---- Groups ----

uint32_t beginGroup(Context& context, ListWalk& walk, const Payload& p, uint32_t nextOffset) {
    FrameGeometry& g = context.frame;
    GroupRecord group{};
    std::memcpy(&group, p.bytes, std::min<uint32_t>(p.size, sizeof(group)));
    const GroupDesc& desc = group.desc;
    const uint32_t listEnd = walk.record->commandUsed;
    // The end offset must lie ahead of the walk and within the list, otherwise the list's end is
    // used; the walk can then never be sent backwards.
    const uint32_t endOffset =
        group.endOffset > nextOffset && group.endOffset <= listEnd ? group.endOffset : listEnd;
    ContextState& s = context.state();

    float bx0 = INFINITY, by0 = INFINITY, bx1 = -INFINITY, by1 = -INFINITY;
    const float xs[4] = {desc.x, desc.x + desc.w, desc.x + desc.w, desc.x};
    const float ys[4] = {desc.y, desc.y, desc.y + desc.h, desc.y + desc.h};
    for (int i = 0; i < 4; ++i) {
        const float px = s.matrix.a * xs[i] + s.matrix.c * ys[i] + s.matrix.e;
        const float py = s.matrix.b * xs[i] + s.matrix.d * ys[i] + s.matrix.f;
        bx0 = std::min(bx0, px), by0 = std::min(by0, py), bx1 = std::max(bx1, px), by1 = std::max(by1, py);
    }
    // The visible part is widened to whole pixels: edges at 10.4 and 20.2 give an origin of 10 and
    // a width of 21 - 10 = 11.
    const float fx0 = std::floor(std::max(bx0, s.scissorX)), fy0 = std::floor(std::max(by0, s.scissorY));
    const float fw = std::ceil(std::min(s.scissorX + s.scissorW, bx1)) - fx0;
    const float fh = std::ceil(std::min(s.scissorY + s.scissorH, by1)) - fy0;
    // The negated comparisons also catch NaN. Nothing has been pushed yet, so the returned offset
    // has to lead past the group's end command as well.
    if (!(fw > 0.0f) || !(fh > 0.0f) || !std::isfinite(fw) || !std::isfinite(fh)) {
        skipGroupPaints(walk, group);
        return endOffset;
    }
    const int32_t x0 = int32_t(fx0), y0 = int32_t(fy0);
    const uint32_t w = uint32_t(fw), h = uint32_t(fh);
    uint32_t flags = desc.layerFlags;
    if (group.containsMasks || ((flags & 1) && g.maskBatchCount > 0)) flags |= 4;

    if (g.layerDepth >= kMaxLayerStack) {
        pushDirect(context, desc.opacity);
        // A counter is enough here: the stack cannot shrink before these inner groups have ended,
        // and endGroup looks at the counter first.
        ++g.directGroups;
        return nextOffset;
    }
    uint16_t entry = kNoHandle, texture = kNoHandle;
    bool reused = false;
    // layerSurface is asked last, so no surface is requested for a group that the count or size
    // limits rule out.
    const bool layered =
        context.config.layerSurface && g.layerCount < context.config.layersPerFrame && w <= kMaxLayerSide &&
        h <= kMaxLayerSide &&
        context.config.layerSurface(context.config.layerSurfaceUser, uint16_t(w), uint16_t(h), flags,
                                    desc.layerKey, &entry, &texture, &reused);
    if (!layered) {
        pushDirect(context, desc.opacity);
        LayerStackEntry& direct = g.layerStack[g.layerDepth++];
        direct = LayerStackEntry();
        // Kind 1 takes a stack entry without a layer, so that endGroup merely restores the state.
        direct.kind = 1;
        return nextOffset;
    }
    if (g.layers.size() <= g.layerCount) g.layers.resize(context.config.layersPerFrame);
    const uint8_t index = uint8_t(g.layerCount++);
    LayerRecord& layer = g.layers[index];
    layer = LayerRecord();
    layer.key = desc.layerKey;
    layer.firstBatch = layer.endBatch = context.batchCount;
    layer.opacity = desc.opacity;
    layer.blurRadius = desc.blurRadius * s.scale;
    layer.x = int16_t(std::clamp(x0, -32768, 32767));
    layer.y = int16_t(std::clamp(y0, -32768, 32767));
    layer.width = uint16_t(w);
    layer.height = uint16_t(h);
    layer.changedWidth = uint16_t(w);
    layer.changedHeight = uint16_t(h);
    // Without a changed area the whole layer counts as changed. An area from 90.5 to 120 in a
    // layer 100 wide is cut to 90 to 100, so its width is 10.
    if (desc.changedW > 0 && desc.changedH > 0) {
        const float cx0 = s.matrix.a * desc.changedX + s.matrix.c * desc.changedY + s.matrix.e - float(x0);
        const float cy0 = s.matrix.b * desc.changedX + s.matrix.d * desc.changedY + s.matrix.f - float(y0);
        const float cx1 = cx0 + std::fabs(s.matrix.a * desc.changedW) + std::fabs(s.matrix.c * desc.changedH);
        const float cy1 = cy0 + std::fabs(s.matrix.b * desc.changedW) + std::fabs(s.matrix.d * desc.changedH);
        const float lx = std::clamp(std::floor(cx0), 0.0f, float(w)),
                    ly = std::clamp(std::floor(cy0), 0.0f, float(h));
        const float rx = std::clamp(std::ceil(cx1), lx, float(w)),
                    ry = std::clamp(std::ceil(cy1), ly, float(h));
        layer.changedX = int16_t(lx);
        layer.changedY = int16_t(ly);
        layer.changedWidth = uint16_t(rx - lx);
        layer.changedHeight = uint16_t(ry - ly);
    }
    layer.poolEntry = entry;
    layer.texture = texture;
    layer.flags = uint8_t(flags);
    layer.reused = reused ? 1 : 0;
    for (int32_t i = int32_t(g.layerDepth) - 1; i >= 0; --i)
        if (g.layerStack[i].kind == 0 && g.layerStack[i].layer != kNoLayer) {
            layer.enclosing = g.layerStack[i].layer;
            layer.enclosingFirstBatch = g.layers[layer.enclosing].firstBatch;
            break;
        }
    if (g.compositeOrder.size() < g.layers.size()) g.compositeOrder.resize(g.layers.size());

    // A reused layer still holds its content: its quad is drawn at once and the commands are
    // jumped over. Its batch range stays empty.
    if (reused) {
        g.compositeOrder[g.compositeCount++] = index;
        compositeLayer(context, layer, layer.opacity);
        skipGroupPaints(walk, group);
        return endOffset;
    }
    // Mask and clip are put aside because they apply to the composite quad, not to the drawing
    // inside the layer, which starts without them.
    LayerStackEntry& top = g.layerStack[g.layerDepth++];
    top.maskMode = g.maskModeValue;
    top.firstMaskBatch = g.firstMaskBatch;
    top.maskBatchCount = g.maskCount;
    top.roundedClip = g.currentClip;
    top.roundedClipDepth = g.clipDepth;
    top.layer = index;
    top.kind = 0;
    saveState(context);
    ContextState& inner = context.state();
    // The layer's corner becomes the origin: with x0 at 100, a point at 130 lands on 30.
    inner.matrix.e -= float(x0);
    inner.matrix.f -= float(y0);
    const float sx0 = std::clamp(inner.scissorX - float(x0), 0.0f, float(w));
    const float sy0 = std::clamp(inner.scissorY - float(y0), 0.0f, float(h));
    const float sx1 = std::clamp(inner.scissorX + inner.scissorW - float(x0), sx0, float(w));
    const float sy1 = std::clamp(inner.scissorY + inner.scissorH - float(y0), sy0, float(h));
    inner.scissorX = sx0, inner.scissorY = sy0, inner.scissorW = sx1 - sx0, inner.scissorH = sy1 - sy0;
    // The outer alpha is applied when the layer is composited; kept here, it would count twice.
    inner.alpha = 1.0f;
    g.firstMaskBatch = -1;
    g.maskCount = 0;
    g.maskModeValue = 0;
    g.currentClip = 0;
    g.newBatch = true;
    return nextOffset;
}

void endGroup(Context& context) {
    FrameGeometry& g = context.frame;
    if (g.directGroups > 0) {
        --g.directGroups;
        restoreState(context);
        return;
    }
    if (g.layerDepth == 0) return;
    const LayerStackEntry top = g.layerStack[--g.layerDepth];
    if (top.kind == 1 || top.layer == kNoLayer || top.layer >= g.layerCount) {
        restoreState(context);
        if (top.kind == 0) {
            g.currentClip = top.roundedClip;
            // Clips left open inside the group are dropped: depth 2 at the start and 4 at the end
            // goes back to 2.
            g.clipDepth = std::min(g.clipDepth, top.roundedClipDepth);
            g.newBatch = true;
        }
        return;
    }
    LayerRecord& layer = g.layers[top.layer];
    // Taken before the composite quad is emitted, since that quad belongs to the surroundings and
    // not to the layer.
    layer.endBatch = context.batchCount;
    // Layers are queued as they end, so an inner layer comes before the one that encloses it.
    g.compositeOrder[g.compositeCount++] = top.layer;
    g.maskModeValue = top.maskMode;
    g.firstMaskBatch = top.firstMaskBatch;
    g.maskCount = top.maskBatchCount;
    g.currentClip = top.roundedClip;
    g.clipDepth = std::min(g.clipDepth, top.roundedClipDepth);
    // Must come before compositeLayer, which reads the alpha and draws under the surrounding
    // scissor.
    restoreState(context);
    g.newBatch = true;
    compositeLayer(context, layer, layer.opacity);
}

} // namespace pmw
