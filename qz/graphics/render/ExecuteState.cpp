// State commands of the executor: the state stack, scissors, transforms, alpha, sampler and blending.
#include "qz/graphics/render/Executor.h"

#include <algorithm>
#include <cmath>

namespace pmw {
namespace {

// Composite operations 1..10: source colour, destination colour, source alpha, destination alpha.
constexpr uint32_t kCompositeOps[10][4] = {
    {8, 0, 8, 0}, {9, 0, 9, 0}, {8, 7, 8, 7}, {9, 1, 9, 1}, {0, 6, 0, 6},
    {0, 7, 0, 7}, {9, 6, 9, 6}, {6, 1, 1, 1}, {1, 0, 1, 0}, {9, 7, 9, 7},
};
// Same column order as the table above; used for operation 0 and for values above 10.
constexpr uint32_t kDefaultComposite[4] = {6, 7, 1, 7};

// m = m * n: n works in the space m maps from (n is applied first).
Transform premultiply(const Transform& m, const Transform& n) {
    Transform r;
    r.a = m.a * n.a + m.c * n.b;
    r.b = m.b * n.a + m.d * n.b;
    r.c = m.a * n.c + m.c * n.d;
    r.d = m.b * n.c + m.d * n.d;
    // The offset of n passes through m before m's own is added. With m moving by 10 and n scaling
    // by 2, r.a is 2 and r.e is 10, so x = 3 maps to 16.
    r.e = m.a * n.e + m.c * n.f + m.e;
    r.f = m.b * n.e + m.d * n.f + m.f;
    return r;
}

// Gives the axis-aligned bounds of the four mapped corners, so a rotated rectangle yields a box
// larger than itself. NaN corners lose the comparisons in min and max; if all are NaN, the bounds
// stay inverted at infinity.
void transformRect(const Transform& m, float x, float y, float w, float h, float& x0, float& y0, float& x1,
                   float& y1) {
    const float xs[4] = {x, x + w, x + w, x};
    const float ys[4] = {y, y, y + h, y + h};
    x0 = y0 = INFINITY;
    x1 = y1 = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        const float px = m.a * xs[i] + m.c * ys[i] + m.e, py = m.b * xs[i] + m.d * ys[i] + m.f;
        x0 = std::min(x0, px);
        y0 = std::min(y0, py);
        x1 = std::max(x1, px);
        y1 = std::max(y1, py);
    }
}

bool differsFromLastBatch(const Context& context, const ContextState& s) {
    // Without a batch there is nothing to split from.
    if (context.batchCount == 0) return false;
    const DrawBatch& last = context.frame.batches[context.batchCount - 1];
    // The state is converted through setScissorFromState first, so both scissors are compared in
    // the form batches store.
    DrawBatch probe;
    setScissorFromState(probe, s);
    return !std::equal(probe.scissor, probe.scissor + 4, last.scissor) ||
           last.samplerFlags != uint16_t(s.samplerFlags) || !std::equal(s.blend, s.blend + 4, last.blend);
}

// Takes a rectangle in the space of the current matrix and stores it in viewport space, limited to
// the viewport or, when intersecting, to the current scissor. Under the identity in an 800 wide
// viewport, x = -10 with w = 100 gives scissorX 0 and scissorW 90.
void setScissor(Context& context, float x, float y, float w, float h, bool intersect) {
    ContextState& s = context.state();
    float x0, y0, x1, y1;
    transformRect(s.matrix, x, y, w, h, x0, y0, x1, y1);
    float bx0 = 0, by0 = 0, bx1 = context.viewportWidth, by1 = context.viewportHeight;
    if (intersect) {
        bx0 = s.scissorX;
        by0 = s.scissorY;
        bx1 = s.scissorX + s.scissorW;
        by1 = s.scissorY + s.scissorH;
    }
    x0 = std::max(x0, bx0);
    y0 = std::max(y0, by0);
    x1 = std::min(x1, bx1);
    y1 = std::min(y1, by1);
    // Disjoint ranges collapse to zero size instead of going negative.
    if (!(x1 > x0)) x1 = x0; // also catches NaN
    if (!(y1 > y0)) y1 = y0;
    s.scissorX = x0;
    s.scissorY = y0;
    // Inverted infinite bounds reach this point as infinity minus infinity, which is NaN, and
    // become an empty scissor.
    s.scissorW = std::isfinite(x1 - x0) ? x1 - x0 : 0.0f;
    s.scissorH = std::isfinite(y1 - y0) ? y1 - y0 : 0.0f;
    context.frame.newBatch = true;
}

void recomputeSkip(const Context& context, ListWalk& walk) {
    if (!walk.skipCapable) return;
    const ContextState& s = const_cast<Context&>(context).state();
    // A scissor under one unit in either direction, an empty one included, turns skipping on; a
    // later larger one turns it off again.
    walk.skip = s.scissorW < 1.0f || s.scissorH < 1.0f;
}

} // namespace

// Has to follow each matrix change that can alter lengths. The scale is the mean length of the two
// mapped unit axes: scaling by 2 and 3 gives 2.5.
void updateScale(ContextState& s) {
    const Transform& m = s.matrix;
    s.scale = (std::sqrt(m.a * m.a + m.b * m.b) + std::sqrt(m.c * m.c + m.d * m.d)) * 0.5f;
    const float quantized = std::round(s.scale * 10.0f) / 10.0f;
    // Steps of 0.1 within 0.1 to 4: 2.34 becomes 2.3, 0.04 rounds to 0 and is raised to 0.1, and 7
    // is cut to 4. A scale that is not finite becomes 1.
    s.quantizedScale = std::isfinite(quantized) ? std::clamp(quantized, 0.1f, 4.0f) : 1.0f;
}

void saveState(Context& context) {
    FrameGeometry& g = context.frame;
    // With 4 entries the fourth nested save is only counted. Restores use up that count before
    // popping, so the outer saves still pair with their own restores.
    if (g.savesIgnored > 0 || context.stateIndex + 1 >= context.config.stateEntries) {
        ++g.savesIgnored; // the stack is full: its restore will be swallowed
        return;
    }
    context.states[context.stateIndex + 1] = context.states[context.stateIndex];
    ++context.stateIndex;
}

void restoreState(Context& context) {
    FrameGeometry& g = context.frame;
    if (g.savesIgnored > 0) {
        --g.savesIgnored;
        return;
    }
    // A restore without a save is ignored; the bottom entry is never popped.
    if (context.stateIndex == 0) return;
    --context.stateIndex;
    // Splitting only on a real difference lets a save and restore around a transform continue the
    // same batch. A newBatch already set stays set.
    if (differsFromLastBatch(context, context.state())) g.newBatch = true;
}

bool executeStateCommand(Context& context, ListWalk& walk, Cmd type, const Payload& p) {
    // Refers to the entry current on arrival. Save and Restore move the index, so they return
    // without using it again.
    ContextState& s = context.state();
    switch (type) {
    case Cmd::Save:
        saveState(context);
        return true;
    case Cmd::Restore:
        restoreState(context);
        recomputeSkip(context, walk);
        return true;
    case Cmd::ResetScissor: {
        ContextState& current = context.state();
        current.scissorX = current.scissorY = 0;
        current.scissorW = context.viewportWidth;
        current.scissorH = context.viewportHeight;
        context.frame.newBatch = true;
        // Set directly, since the scissor is the whole viewport again.
        walk.skip = false;
        return true;
    }
    case Cmd::SetScissor:
    case Cmd::IntersectScissor:
        setScissor(context, p.f(0), p.f(4), p.f(8), p.f(12), type == Cmd::IntersectScissor);
        recomputeSkip(context, walk);
        return true;
    case Cmd::MiterLimit:
        s.miterLimit = p.f(0);
        return true;
    case Cmd::ResetTransform:
        s.matrix = Transform();
        // Identity has a known scale, so updateScale is not needed.
        s.scale = s.quantizedScale = 1.0f;
        return true;
    case Cmd::Scale:
        s.matrix = premultiply(s.matrix, Transform{p.f(0), 0, 0, p.f(4), 0, 0});
        break;
    case Cmd::Translate:
        s.matrix = premultiply(s.matrix, Transform{1, 0, 0, 1, p.f(0), p.f(4)});
        break;
    case Cmd::Rotate: {
        const float c = std::cos(p.f(0)), sn = std::sin(p.f(0));
        s.matrix = premultiply(s.matrix, Transform{c, sn, -sn, c, 0, 0});
        break;
    }
    // Offset 0 shears x by y and offset 4 shears y by x: with 0.5 and 0, (2, 4) maps to (4, 4).
    case Cmd::Skew:
        // The payload holds the tangents of the two angles.
        s.matrix = premultiply(s.matrix, Transform{1, p.f(4), p.f(0), 1, 0, 0});
        break;
    case Cmd::Transform: {
        const Transform n{p.f(0), p.f(4), p.f(8), p.f(12), p.f(16), p.f(20)};
        // With 1 the new transform applies before the current matrix, in its local space; with
        // other values it applies after it.
        s.matrix = p.u(24) == 1 ? premultiply(s.matrix, n) : premultiply(n, s.matrix);
        break;
    }
    case Cmd::ViewBox: {
        const float x = p.f(0), y = p.f(4), w = p.f(8), h = p.f(12);
        // An almost empty box would divide by zero, so the matrix stays as it was and the command
        // still counts as handled.
        if (std::fabs(w) < 0.00001f || std::fabs(h) < 0.00001f) return true;
        const float sx = float(context.viewportWidth) / w, sy = float(context.viewportHeight) / h;
        // Replaces the matrix instead of combining with it. For an 800 by 600 viewport and the box
        // 10, 20, 400, 300 the scale is 2 and the offset -20, -40, so (10, 20) lands on the
        // origin.
        s.matrix = Transform{sx, 0, 0, sy, -x * sx, -y * sy};
        break;
    }
    case Cmd::SetAlpha:
        s.alpha = std::clamp(p.f(0), 0.0f, 1.0f);
        // NaN passes through clamp because its comparisons are false; it becomes transparent here.
        if (!(s.alpha == s.alpha)) s.alpha = 0.0f;
        return true;
    case Cmd::MultiplyAlpha: {
        const float a = s.alpha * p.f(0);
        // A factor above 1 can raise the alpha again, up to 1.
        s.alpha = a == a ? std::clamp(a, 0.0f, 1.0f) : 0.0f;
        return true;
    }
    case Cmd::SamplerFlags:
        s.samplerFlags = p.u(0);
        // Sampler flags, like scissor and blending, belong to a batch, so later geometry cannot
        // join the previous one.
        context.frame.newBatch = true;
        return true;
    case Cmd::CompositeOperation: {
        const uint32_t op = p.u(0);
        const uint32_t* f = op >= 1 && op <= 10 ? kCompositeOps[op - 1] : kDefaultComposite;
        std::copy(f, f + 4, s.blend);
        context.frame.newBatch = true;
        return true;
    }
    case Cmd::BlendFactorPair:
        // One pair serves both colour and alpha.
        s.blend[0] = s.blend[2] = p.u(0);
        s.blend[1] = s.blend[3] = p.u(4);
        context.frame.newBatch = true;
        return true;
    case Cmd::BlendFactors:
        for (uint32_t i = 0; i < 4; ++i)
            s.blend[i] = p.u(4 * i);
        context.frame.newBatch = true;
        return true;
    default:
        return false;
    }
    // Reached only by the cases that break, which are the ones that changed the matrix.
    updateScale(s);
    return true;
}

} // namespace pmw
