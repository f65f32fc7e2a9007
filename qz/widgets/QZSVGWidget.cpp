// The SVG widget: loading, the recorded vector list, its replay, the offscreen texture and text outlines.
#include "qz/widgets/QZSVGWidget.h"

#include "qz/base/FileSystem.h"
#include "qz/base/ThreadState.h"
#include "qz/core/PaintProps.h"
#include "qz/core/RetainedListTable.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/RendererI.h"
#include "qz/text/Face.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextLayout.h"
#include "qz/text/TextMeasure.h"
#include "qz/widgets/SvgDrawing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace qz {

namespace {

// Retained-list kinds: the recorded document, and the list rendered into the offscreen texture.
constexpr uint32_t kVectorListKind = 3;
constexpr uint32_t kOffscreenListKind = 0;

// Fill flags.
constexpr uint32_t kFillConcave = 1;
constexpr uint32_t kFillAntialias = 4;
constexpr uint32_t kFillEvenOdd = 16;
// Stroke flags.
constexpr uint32_t kStrokeRoundCap = 4;
// The values overlap the fill flags: 4 is anti-aliasing for a fill but a round cap for a stroke,
// and 16 is even-odd there but anti-aliasing here, so the two sets must not be mixed. Bits 1 and 2
// stay free for the join that recordShapes puts there.
constexpr uint32_t kStrokeSquareCap = 8;
constexpr uint32_t kStrokeAntialias = 16;

// Shared by the widgets of the whole process, and atomic so that widgets painted on different
// threads can add to it without a lock.
std::atomic<uint64_t> recordings{0};

// Reads a whole file, NUL-terminated; false when it cannot be read.
bool readWholeFile(std::string_view path, std::vector<char>& out) {
    std::unique_ptr<FileSystemFileI> file = fileSystem().openRead(path);
    if (!file) return false;
    const int64_t size = file->getSize();
    if (size < 0) return false;
    // The extra zero byte ends the text for the parser, which gets a bare pointer without a
    // length. A 10-byte file gives an 11-byte buffer.
    out.assign(size_t(size) + 1, '\0');
    // A short read counts as a failure. The buffer may be partly filled by then, so its content
    // means nothing after false.
    return file->read(out.data(), 1, uint64_t(size)) == uint64_t(size);
}

// A size in pixels that fits a target side: clamped in floating point before the conversion, so a huge
// or non-finite product cannot overflow it.
uint16_t targetSide(double v) {
    // The comparison is negated so that NaN lands here too and gives 1, like zero, negatives and
    // fractions below one. A target side is thus at least one pixel.
    if (!(v >= 1.0)) return 1;
    // 100.5 rounds to 101, while 1e12 or infinity is first cut to 8192, which fits the 16-bit
    // result.
    return uint16_t(std::lround(std::min(v, double(QZSVGWidget::kMaxTargetSize))));
}

// The first family of a CSS family list that the registry knows, else the unknown family.
uint16_t knownFamily(FontRegistry& registry, std::string_view list) {
    while (!list.empty()) {
        const size_t comma = list.find(',');
        // Without a comma, find gives npos and substr takes the whole rest. For the list 'Foo
        // Sans', serif the first round looks up Foo Sans and the second serif, once quotes and
        // spaces are trimmed from both ends.
        std::string_view name = list.substr(0, comma);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\'' || name.front() == '"'))
            name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\'' || name.back() == '"'))
            name.remove_suffix(1);
        const uint16_t id = registry.findFamily(name);
        if (id != FontDescription::kNoFamily && id != FontDescription::kUnknownFamily) return id;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return FontDescription::kUnknownFamily;
}

} // namespace

QZSVGWidget::QZSVGWidget() = default;

// The list handles belong to the UI context's table and the target to the renderer, so they are
// given back explicitly. With no current context the list handles are simply dropped.
QZSVGWidget::~QZSVGWidget() {
    clearDocument();
    if (UIContext* context = currentUIContext()) {
        context->retainedLists.release(vectorList);
        context->retainedLists.release(offscreenList);
    }
    releaseTarget();
}

uint64_t QZSVGWidget::recordCount() {
    return recordings.load(std::memory_order_relaxed);
}

// Marks the recording stale, so that the next paint records an empty list instead of replaying the
// freed document's shapes. It asks for no repaint itself; setFilePath does that where the picture
// changes.
void QZSVGWidget::clearDocument() {
    textRuns.clear();
    stringPool.clear();
    svgDelete(document);
    document = nullptr;
    contentDirty = 1;
    filePath = jx::ImmutableString();
}

void QZSVGWidget::setFilePath(std::string_view path) {
    const bool hadDocument = document != nullptr;
    clearDocument();
    // Stored before the read, so getFilePath returns the new path even when the file cannot be
    // read.
    filePath = jx::ImmutableString::fromView(path);
    std::vector<char> text;
    if (!readWholeFile(path, text)) {
        // Losing a document changes both size and picture. A widget that had none looks the same
        // as before and needs no new layout.
        if (hadDocument) invalidate(3, true);
        return;
    }
    const int64_t length = int64_t(text.size()) - 1;
    // Both scans must come before svgParse, which alters the text in place. The gradients come
    // first because svgScanClasses takes them as input for the text runs. The length leaves out
    // the closing zero byte.
    svgScanGradients(text.data(), length, gradients);
    svgScanClasses(text.data(), length, textRuns, stringPool, gradients);
    document = svgParse(text.data(), "px", 96.0f); // the parser writes into its copy
    contentDirty = 1;
    invalidate(3, true);
}

// The copied struct still points at the caller's string, so hiddenClass is copied into
// hiddenClass_ and the pointer aimed at that copy. This has to follow the assignment to
// hiddenClass_, which may move its buffer. A null pointer stays null.
void QZSVGWidget::setParams(const Params& value) {
    params = value;
    hiddenClass_ = value.hiddenClass ? value.hiddenClass : "";
    params.hiddenClass = value.hiddenClass ? hiddenClass_.c_str() : nullptr;
    contentDirty = 1;
    if (document) invalidatePaint();
}

// The scale leaves contentDirty alone: the list is recorded in document units and scaled at
// replay, so only layout and paint have to run again.
void QZSVGWidget::setScale(double value) {
    if (value == scale) return;
    scale = value;
    if (document) invalidate(3, true);
}

PreferredSize QZSVGWidget::getPreferredContentSize(uint32_t available) {
    if (!document) return QZWidget::getPreferredContentSize(available);
    const double k = scale * getScaleFactor();
    auto side = [k](float v) {
        const double s = double(v) * k;
        // NaN, zero and negative sizes give 0, and large ones are limited before the conversion to
        // an integer. A width of 24 at scale 1.5 and scale factor 2 gives 72.
        if (!(s > 0.0)) return 0;
        return int32_t(std::lround(std::min(s, double(kUnboundedSize))));
    };
    const int32_t w = side(document->width);
    const int32_t h = side(document->height);
    return {w, w, w, h, h, h, 0};
}

std::string_view QZSVGWidget::poolText(int32_t offset, int32_t length) const {
    // Offsets and lengths come from the scanned document. A negative offset, an empty length or a
    // range past the pool's end gives an empty view, and the sum is taken in size_t so that it
    // cannot overflow int32_t.
    if (offset < 0 || length <= 0 || size_t(offset) + size_t(length) > stringPool.size()) return {};
    return {stringPool.data() + offset, size_t(length)};
}

// Forgets the handle even when there is no renderer to destroy the target. With target back at
// kNone the next offscreen paint creates a new one.
void QZSVGWidget::releaseTarget() {
    if (target != kNone) {
        if (RendererI* r = renderer()) r->destroyRenderTarget(target);
    }
    target = kNone;
    targetWidth = targetHeight = 0;
}

// --- Painting.

void QZSVGWidget::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>&) {
    UIContext* context = currentUIContext();
    if (!context) return;
    RetainedListTable& table = context->retainedLists;
    // The list is allocated on the first paint, and again if the table no longer knows the handle.
    // A new entry holds no commands, so it must be recorded whatever contentDirty said before.
    if (!table.entry(vectorList)) {
        vectorList = table.allocate(kVectorListKind);
        contentDirty = 1;
    }
    RetainedListEntry* entry = table.entry(vectorList);
    if (!entry) {
        vectorList = kNone;
        return;
    }
    bool recorded = false;
    // Shapes go in before text, so text lies on top of the shapes whatever their order in the
    // document.
    if (contentDirty) {
        table.invalidate(vectorList);
        entry->list.clear();
        recordShapes(entry->list);
        textRunsToDrawList(entry->list);
        entry->flags |= RetainedListEntry::kRecorded;
        recordings.fetch_add(1, std::memory_order_relaxed);
        contentDirty = 0;
        recorded = true;
    }
    // The recorded flag tells paintOffscreen that its texture shows the old content. A false
    // result falls through to the vector replay below.
    if (params.useOffscreen && document && !offscreenFailed && paintOffscreen(list, props, recorded)) return;
    // Reached when the document is drawn as vectors, so a texture left from an earlier offscreen
    // paint is freed here.
    releaseTarget();
    const float k = float(scale * getScaleFactor());
    // The scale applies to the replay alone; save and restore keep it from whatever is drawn into
    // this list afterwards.
    list->save();
    list->scale(k, k);
    list->drawWidgetList(vectorList);
    list->restore();
}

bool QZSVGWidget::paintOffscreen(DrawList* list, const PaintProps& props, bool recorded) {
    const double k = scale * getScaleFactor();
    const double w = k * document->width;
    const double h = k * document->height;
    // Returning true also keeps onPaint from replaying the vectors. The negated tests catch NaN as
    // well.
    if (!(w >= 1.0) || !(h >= 1.0)) return true; // nothing to draw at this size
    RendererI* r = renderer();
    UIContext* context = currentUIContext();
    if (!r || !context) return false;
    // The texture is sized for the pixels finally covered, including the transform around the
    // widget. A document 100 wide at k = 2 under a transform of 1.5 gets a 300-pixel texture that
    // is drawn 200 wide.
    const double s = props.transformScale > 0.01f ? props.transformScale : 1.0;
    const uint16_t tw = targetSide(s * w);
    const uint16_t th = targetSide(s * h);
    bool changed = false;
    if (target == kNone) {
        RenderTargetDesc desc;
        desc.width = tw;
        desc.height = th;
        target = r->createRenderTarget(&desc);
        if (target == kNone) {
            // Remembered so that later paints go straight to the vector path instead of trying to
            // create a target each time. Loading another document or changing the parameters does
            // not reset it.
            offscreenFailed = 1;
            return false;
        }
        changed = true;
    } else if (tw != targetWidth || th != targetHeight) {
        if (!r->resizeRenderTarget(target, tw, th)) {
            releaseTarget();
            offscreenFailed = 1;
            return false;
        }
        changed = true;
    }
    targetWidth = tw;
    targetHeight = th;
    // An unchanged target keeps its pixels, so an ordinary repaint costs one textured rectangle.
    if (changed || recorded) {
        RetainedListTable& table = context->retainedLists;
        if (!table.entry(offscreenList)) offscreenList = table.allocate(kOffscreenListKind);
        RetainedListEntry* entry = table.entry(offscreenList);
        if (!entry) return false;
        entry->list.clear();
        // The scale is derived from the rounded or clamped side, not from k, so the document fills
        // the texture exactly. A side of 10000 cut to 8192 is rendered at 0.8192 and stretched
        // back by drawTexture.
        entry->list.scale(float(tw / double(document->width)), float(th / double(document->height)));
        entry->list.drawWidgetList(vectorList);
        entry->flags |= RetainedListEntry::kRecorded;
        r->renderToTarget(&entry->list, target, {tw, th}, 1.0f, 0u);
    }
    const uint16_t texture = r->renderTargetTexture(target);
    // For a flipped target the source starts at the bottom row and has a negative height, which
    // turns the picture upright.
    const float v0 = r->isTargetFlipped() ? float(th) : 0.0f;
    const float vh = r->isTargetFlipped() ? -float(th) : float(th);
    list->drawTexture(0.0f, 0.0f, float(w), float(h), 0.0f, v0, float(tw), vh, texture);
    return true;
}

// --- Recording.

void QZSVGWidget::recordShapes(DrawList& list) const {
    if (!document) return;
    const std::string_view hidden =
        params.hiddenClass ? std::string_view(params.hiddenClass) : std::string_view();
    for (const SvgShape* shape = document->shapes; shape; shape = shape->next) {
        if (!(shape->flags & kSvgShapeVisible)) continue;
        // strnlen bounds the read to the array, since a class name that fills it may have no
        // closing zero.
        if (svgClassListHas(
                std::string_view(shape->className, strnlen(shape->className, sizeof shape->className)),
                hidden))
            continue;
        list.beginPath();
        for (const SvgPath* path = shape->paths; path; path = path->next) {
            if (path->pointCount < 1) continue;
            // Points are x, y pairs: a start point, then groups of two control points and an end
            // point. Seven points give two curves, at i = 1 and i = 4; an incomplete last group is
            // left out.
            const float* p = path->points;
            list.moveTo(p[0], p[1]);
            for (int32_t i = 1; i + 2 < path->pointCount; i += 3)
                list.bezierTo(p[2 * i], p[2 * i + 1], p[2 * i + 2], p[2 * i + 3], p[2 * i + 4], p[2 * i + 5]);
            if (path->closed) list.closePath();
        }
        list.setMiterLimit(shape->miterLimit);
        // A non-finite opacity counts as opaque; others are clamped to 0..1 and scaled, so 0.5
        // gives 128.
        const double opacity = std::isfinite(shape->opacity) ? shape->opacity : 1.0;
        const uint32_t alpha =
            uint32_t(std::clamp(std::lround(255.0 * std::clamp(opacity, 0.0, 1.0)), 0L, 255L));
        const SvgPaint& stroke = shape->stroke;

        // The fill and the stroke below use the same current path, so nothing between them may
        // begin a new one.
        if (!params.noFill && shape->fill.kind != kSvgPaintNone && shape->fill.kind != kSvgPaintUndefined) {
            // The anti-aliased fringe only where no opaque stroke of a pixel or more covers the edge.
            const bool strokeCovers = stroke.kind == kSvgPaintColor && !params.noStroke && alpha >= 255 &&
                                      shape->strokeWidth >= 1.0f && (stroke.color >> 24) >= 0xFF;
            const bool fringe = !params.noFillAntialias && !strokeCovers;
            const uint32_t fillFlags =
                kFillConcave | (fringe ? kFillAntialias : 0) | (shape->fillRule == 1 ? kFillEvenOdd : 0);
            if (shape->fill.kind == kSvgPaintColor) {
                const uint32_t color = svgColorWithAlpha(shape->fill.color, alpha);
                // Here widthMultiply is the line width itself, in document units. Gradient fills
                // are not replaced and stay fills.
                if (params.replaceFillWithStroke) {
                    list.stroke(color, params.widthMultiply, fringe ? kStrokeAntialias : 0);
                } else {
                    list.fill(color, fillFlags);
                }
            } else if (shape->fill.gradient) {
                list.fillPaint(
                    svgGradientPaint(list, *shape->fill.gradient, shape->fill.kind == kSvgPaintRadial, alpha),
                    fillFlags);
            }
        }

        // Leaving here skips just the stroke; the fill is already recorded.
        if (params.noStroke || stroke.kind == kSvgPaintNone || stroke.kind == kSvgPaintUndefined) continue;
        const int32_t join = params.overrideStrokeJoin ? params.strokeJoin : shape->strokeLineJoin;
        uint32_t flags = join == 1 ? 1u : join == 2 ? 2u : 0u; // the join in the low bits
        if (shape->strokeLineCap == 1) flags |= kStrokeRoundCap;
        if (shape->strokeLineCap == 2) flags |= kStrokeSquareCap;
        if (!params.noStrokeAntialias) flags |= kStrokeAntialias;
        const float width = shape->strokeWidth * params.widthMultiply;
        const int32_t dashes = shape->strokeDashCount;
        // Only the first two array entries count, and a single one serves as both dash and gap. An
        // array of 6, 2 has period 8 and a dash share of 0.75; a lone 5 has period 10 and a share
        // of 0.5.
        const float period = dashes > 0 ? shape->strokeDashArray[0] + (dashes < 2 ? shape->strokeDashArray[0]
                                                                                  : shape->strokeDashArray[1])
                                        : 0.0f;
        // A zero or non-finite period would make the divisions below meaningless, so such a stroke
        // is drawn solid.
        const bool dashed = dashes > 0 && period > 0.0f && std::isfinite(period);
        uint32_t paint = 0;
        uint32_t color = 0;
        if (stroke.kind == kSvgPaintColor) {
            color = svgColorWithAlpha(stroke.color, alpha);
        } else if (stroke.gradient) {
            paint = svgGradientPaint(list, *stroke.gradient, stroke.kind == kSvgPaintRadial, alpha);
        } else {
            continue;
        }
        if (dashed) {
            // Subtracting the floor brings the phase into 0..1 for negative offsets too: -3 over a
            // period of 8 is -0.375 and becomes 0.625.
            const double phase = double(shape->strokeDashOffset) / period;
            const pmw::DashRecord dash = pmw::DashRecord::make(period, shape->strokeDashArray[0] / period,
                                                               float(phase - std::floor(phase)));
            if (stroke.kind == kSvgPaintColor)
                list.strokeDashed(color, width, flags, dash);
            else
                list.strokePaintDashed(paint, width, flags, dash);
            continue;
        }
        if (stroke.kind == kSvgPaintColor)
            list.stroke(color, width, flags);
        else
            list.strokePaint(paint, width, flags);
    }
}

// Turns each run into one path of glyph outlines and fills it. The font size is used in document
// units, so text scales with the shapes at replay. The fill and stroke switches in params do not
// affect text.
void QZSVGWidget::textRunsToDrawList(DrawList& list) {
    FontRegistry* registry = fontRegistry();
    if (!registry) return;
    const std::string_view hidden =
        params.hiddenClass ? std::string_view(params.hiddenClass) : std::string_view();
    for (const SvgTextRun& run : textRuns) {
        const std::string_view text = poolText(run.textOffset, run.textLength);
        if (text.empty()) continue;
        if (svgClassListHas(poolText(run.classListOffset, run.classListLength), hidden)) continue;
        FontDescription description;
        description.family = knownFamily(*registry, poolText(run.fontFamilyOffset, run.fontFamilyLength));
        description.word =
            FontSpec::make(fontWeightClass(run.fontWeight), run.italic ? 3u : 1u, FontSpec::kDefaultStretch);
        description.setSizePx(run.fontSize);
        // The reference taken here has to be released on each way out of the loop body, including
        // the early continue below.
        Font* font = registry->getFont(description, FontRegistry::kCreate | FontRegistry::kFallBackToDefault);
        if (!font) continue;
        Face* face = font->face;
        if (!face || !face->renderer) {
            Font::release(font);
            continue;
        }
        TextDrawParams tp(font, run.fillColor, TextDrawParams::kAlignLeft | TextDrawParams::kBaseline);
        tp.letterSpacing = run.letterSpacing;
        const float tw = measureText(tp, text);
        GlyphVector glyphs;
        layoutText(glyphs, tp, 0.0f, text);
        // Anchor 1 centres the run on x and 2 ends it there: with x = 100 and a width of 40 the
        // text starts at 80 or at 60.
        const float x0 = run.textAnchor == 1 ? run.x - tw / 2.0f : run.textAnchor == 2 ? run.x - tw : run.x;
        list.beginPath();
        bool emitted = false;
        for (uint32_t i = 0; i < glyphs.size(); ++i) {
            const uint16_t handle = glyphs[i].glyph;
            // Skips handles without an entry in the face, which would index past its glyph table.
            if (handle == 0xFFFF || handle >= face->glyphs.size()) continue;
            GlyphPathEmitter emitter(list, x0 + glyphs[i].x, run.y);
            emitted |= face->renderer->glyphOutline(font, face->glyphs[handle].glyph, emitter);
        }
        Font::release(font);
        // A run without outlines, such as one of spaces, has left the path empty, so there is
        // nothing to fill.
        if (!emitted) continue;
        constexpr uint32_t kTextFill = kFillConcave | kFillAntialias;
        // An index outside the scanned gradients means a plain colour.
        if (run.gradientIndex < 0 || size_t(run.gradientIndex) >= gradients.size()) {
            list.fill(run.fillColor, kTextFill);
            continue;
        }
        // The gradient spans an estimated text box: for a baseline at 50 and size 20 it runs from
        // 34 to 54.4, and across the measured width.
        const uint32_t paint =
            svgTextGradientPaint(list, gradients[size_t(run.gradientIndex)], x0, run.y - 0.8f * run.fontSize,
                                 x0 + tw, run.y + 0.22f * run.fontSize);
        list.fillPaint(paint, kTextFill);
    }
}

} // namespace qz
