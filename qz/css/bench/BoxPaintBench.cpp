// Box painting speed: css::paintBox per call for five kinds of style (plain, rounded with a border,
// shadowed, gradient, image) with the commands each records and the heap allocations of a warm draw list
// (expected 0), against cairo's recording surface recording the same drawing; a 512 x 512 blended
// composite against cairo compositing the same layers with its multiply operator; a conic gradient of 192
// segments against cairo's mesh pattern of the same fan.
#include "qz/base/ThreadState.h"
#include "qz/core/ToolkitContext.h"
#include "qz/css/BackgroundGradients.h"
#include "qz/css/BitmapFragmentTable.h"
#include "qz/css/BlendModes.h"
#include "qz/css/BlendedBackground.h"
#include "qz/css/BoxPainting.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/ComputedStyle.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DefaultAllocator.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/TextureAtlas.h"
#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <bit>
#include <cmath>
#include <vector>

namespace {

using namespace qz::css;

// Times box painting, layer blending and conic gradients, each next to a cairo counterpart.
// PaintScene sets up what painting needs, a render context on the thread, a draw list, an atlas
// and one image, and takes it down again. styleOf builds the style of a kind, paintAll records a
// grid of boxes with it, and cairoBox draws the matching shapes with the scale of 1.25 already
// worked into its numbers. The loops clear or recreate their recording target, so that iterations
// do not pile up commands.
enum Kind { Plain, RoundedBorder, Shadowed, Gradient, Image };

constexpr int kBoxes = 100;
const qz::css::ShadowLayer kShadows[2] = {{0, 4, 12, 2, 0x80000000u, 0}, {0, 1, 0, 0, 0x40000000u, 1}};
const GradientStop kStops[3] = {{0xFF3366CCu, 0}, {0xFFFFFFFFu, 50}, {0xFF000000u, 100}};

// A render context installed on the thread with one draw list, and an image table with one atlas image.
struct PaintScene {
    PaintScene() {
        context = pmw::Context::create(&pmw::DefaultAllocator::instance(), nullptr);
        // Installed before the atlas is filled and before any painting; the destructor takes it
        // off the thread again before destroying it.
        qz::setThreadRenderContext(context);
        list.listHandle = context->createList(0);
        // The toolkit context is shared by the process, so its earlier atlas is kept and put back
        // by the destructor.
        previousAtlas = qz::toolkitContext()->atlas;
        qz::toolkitContext()->atlas = &atlas;
        std::vector<uint32_t> pixels(32 * 32, 0xFF8040C0u);
        image =
            images.add(1, 32, 32, 32 * 4, reinterpret_cast<const uint8_t*>(pixels.data()), qz::PlaceAtlas)
                ->id;
    }
    ~PaintScene() {
        // The list and the images are emptied while the render context and the atlas they were
        // made with are still installed; the context is destroyed last, once nothing on the thread
        // points to it.
        list.clear();
        images.clear();
        qz::toolkitContext()->atlas = previousAtlas;
        qz::setThreadRenderContext(nullptr);
        pmw::Context::destroy(context);
    }
    // Walks the recorded bytes: a record is a 16-byte header, with the payload size at offset 4,
    // followed by the payload. With 56 bytes used and payloads of 8 and 16, the position goes 0,
    // 24, 56 and the count is 2. An unknown list gives 0.
    uint32_t commandCount() const {
        uint32_t n = 0;
        const pmw::DrawListRecord* record = context->list(list.listHandle);
        for (uint32_t at = 0; record && at + 16 <= record->commandUsed; ++n) {
            uint32_t size;
            // Copied out because the record is raw bytes, which need not be aligned for a
            // uint32_t.
            std::memcpy(&size, record->commands + at + 4, 4);
            at += 16 + size;
        }
        return n;
    }

    pmw::Context* context = nullptr;
    qz::DrawList list;
    qz::TextureAtlas atlas{2048, 2048};
    qz::TextureAtlas* previousAtlas = nullptr;
    qz::BitmapFragmentTable images;
    uint32_t image = 0;
};

// Starts from the initial style and adds what the kind needs; a shadowed box also gets the rounded
// border. The shadows and stops are stored as pointers to the constant arrays above, so the
// returned style can be copied freely.
ComputedStyle styleOf(Kind kind, uint32_t image) {
    ComputedStyle s;
    ComputedStyle::initialize(s);
    s.backgroundColor = 0xFFE0E0E0u;
    if (kind == RoundedBorder || kind == Shadowed) {
        for (int i = 0; i < 4; ++i) {
            s.radius[i] = 6;
            s.borderWidth[i] = 1;
            s.borderColor[i] = 0xFF808080u;
        }
        s.borderStyle = KwSolid;
    }
    if (kind == Shadowed) {
        s.boxShadows = kShadows;
        s.boxShadowCount = 2;
    }
    if (kind == Gradient) {
        s.gradientStops = kStops;
        s.gradientStopCount = 3;
        s.gradientPresent = 1;
        s.gradientAngle = 135;
    }
    if (kind == Image) {
        s.backgroundImage = image;
        s.backgroundRepeat = KwNoRepeat;
        s.backgroundPosition[0] = s.backgroundPosition[1] = 50;
        // Marks both positions as percentages, so 50 stands for the centre and not for a length.
        s.backgroundPositionPercent[0] = s.backgroundPositionPercent[1] = 1;
    }
    return s;
}

void paintAll(PaintScene& scene, const ComputedStyle& style) {
    for (int i = 0; i < kBoxes; ++i)
        paintBox(scene.list, {(i % 10) * 110, (i / 10) * 40, 100, 32}, &style, &scene.images, 1.25f);
}

void BM_PaintBox(benchmark::State& state) {
    PaintScene scene;
    const ComputedStyle style = styleOf(Kind(state.range(0)), scene.image);
    paintAll(scene, style); // warm: the list's buffers reach their working size
    // Read before the loop, while the list holds exactly one pass over the 100 boxes; the division
    // by kBoxes below relies on that.
    const uint32_t commands = scene.commandCount();
    uint64_t allocations = 0;
    for (auto _ : state) {
        // Without this the list would grow from pass to pass and allocate. It stays outside the
        // allocation count, though inside the timed loop.
        scene.list.clear();
        allocations += qz::test::allocationsDuring([&] { paintAll(scene, style); });
        // Makes the compiler treat the recorded memory as read, so the painting cannot be
        // optimised away.
        benchmark::ClobberMemory();
    }
    const double calls = double(state.iterations()) * kBoxes;
    state.counters["ns_per_call"] =
        benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["commands_per_style"] = double(commands) / kBoxes;
    state.counters["allocations_per_call"] = double(allocations) / calls;
}
// The range runs over the enum's values 0 to 4, so a new kind has to go between Plain and Image to
// be measured.
BENCHMARK(BM_PaintBox)->ArgName("kind")->DenseRange(Plain, Image)->Unit(benchmark::kMicrosecond);

// The same boxes drawn through cairo into a recording surface.
void cairoBox(cairo_t* cr, Kind kind, double x, double y, cairo_surface_t* image) {
    // The sizes of paintAll and styleOf times 1.25: 100 x 32 becomes 125 x 40 and the radius 6
    // becomes 7.5.
    const double w = 125, h = 40, r = 7.5;
    // Adds a rounded rectangle moved inwards by the inset; the radius shrinks with it, so the
    // corners stay concentric. A negative inset grows the box: -2.5 gives 130 x 45 with radius 10.
    auto rounded = [&](double inset) {
        const double x0 = x + inset, y0 = y + inset, x1 = x + w - inset, y1 = y + h - inset, rr = r - inset;
        // Drops the current point; otherwise cairo would draw a line from it to the start of the
        // first arc. The arcs below rely on that joining for the straight edges.
        cairo_new_sub_path(cr);
        cairo_arc(cr, x1 - rr, y0 + rr, rr, -M_PI / 2, 0);
        cairo_arc(cr, x1 - rr, y1 - rr, rr, 0, M_PI / 2);
        cairo_arc(cr, x0 + rr, y1 - rr, rr, M_PI / 2, M_PI);
        cairo_arc(cr, x0 + rr, y0 + rr, rr, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    };
    // Cairo paints in call order, so the outer shadow comes before the background that covers it.
    if (kind == Shadowed) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
        rounded(-2.5);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
    if (kind == RoundedBorder || kind == Shadowed)
        rounded(0);
    else
        cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    if (kind == Gradient) {
        cairo_pattern_t* p = cairo_pattern_create_linear(x, y + h, x + w, y);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.8, 0.4, 0.2);
        cairo_pattern_add_color_stop_rgb(p, 0.5, 1, 1, 1);
        cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 0);
        cairo_set_source(cr, p);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
        // The context holds its own reference since cairo_set_source, so this gives up just the
        // one made here.
        cairo_pattern_destroy(p);
    }
    if (kind == Image) {
        // Centres the 32 x 32 image: (40 - 32) / 2 is 4, and (125 - 32) / 2 is 46.5, taken as 46.
        cairo_set_source_surface(cr, image, x + 46, y + 4);
        cairo_rectangle(cr, x + 46, y + 4, 32, 32);
        cairo_fill(cr);
    }
    if (kind == Shadowed) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
        rounded(0);
        cairo_fill(cr);
    }
    if (kind == RoundedBorder || kind == Shadowed) {
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        cairo_set_line_width(cr, 1.25);
        // A stroke is centred on its path, so moving the path in by half the line width, 1.25 / 2,
        // keeps the border inside the box.
        rounded(0.625);
        cairo_stroke(cr);
    }
}

void BM_CairoBox(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    for (auto _ : state) {
        // A recording surface keeps all that is drawn into it, so each iteration starts a new one;
        // making and freeing it is part of the measured time.
        cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
        cairo_t* cr = cairo_create(surface);
        for (int i = 0; i < kBoxes; ++i)
            cairoBox(cr, kind, (i % 10) * 137.5, (i / 10) * 50.0, image);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    cairo_surface_destroy(image);
    const double calls = double(state.iterations()) * kBoxes;
    state.counters["ns_per_call"] =
        benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CairoBox)->ArgName("kind")->DenseRange(Plain, Image)->Unit(benchmark::kMicrosecond);

// Two 512 x 512 layers over a colour, multiply on top.
void BM_BlendedComposite512(benchmark::State& state) {
    PaintScene scene;
    std::vector<uint32_t> a(512 * 512), b(512 * 512);
    for (size_t i = 0; i < a.size(); ++i) {
        // The shift binds tighter than the OR: the product, cut to 32 bits, gives its upper 24
        // bits as colour under a full alpha. The second layer has alpha 0x80, so what lies beneath
        // it shows through.
        a[i] = 0xFF000000u | uint32_t(i * 2654435761u) >> 8;
        b[i] = 0x80000000u | uint32_t(i * 40503u) >> 8;
    }
    // Atlas placement: the compositor reads the layers' pixels back from the atlas.
    qz::BitmapFragmentTable table;
    table.add(10, 512, 512, 2048, reinterpret_cast<const uint8_t*>(a.data()), qz::PlaceAtlas);
    std::vector<uint32_t> pixels;
    ComputedStyle s;
    ComputedStyle::initialize(s);
    s.backgroundColor = 0xFF808080u;
    s.backgroundImage = 10;
    s.backgroundRepeat = KwStretch;
    s.blendModes = BlendMultiply;
    // The value's bits are the number 11, the id the second bitmap is added under below. The style
    // keeps a pointer to this local, which must therefore live until the loop is done.
    const CSSValue layer = std::bit_cast<CSSValue>(uint64_t(11));
    s.extraLayers = &layer;
    s.extraLayerCount = 1;
    table.add(11, 512, 512, 2048, reinterpret_cast<const uint8_t*>(b.data()), qz::PlaceAtlas);
    int32_t w = 0, h = 0;
    for (auto _ : state) {
        // The same pixel vector is passed each time, so its storage can be reused after the first
        // iteration.
        composeBlendedBackground(s, table, pixels, w, h);
        benchmark::DoNotOptimize(pixels.data());
    }
    table.clear();
    // Counts pixels, so the library reports pixels per second, directly comparable with the cairo
    // run.
    state.SetItemsProcessed(int64_t(state.iterations()) * 512 * 512);
    state.counters["width"] = w;
}
BENCHMARK(BM_BlendedComposite512)->Unit(benchmark::kMillisecond);

void BM_CairoComposite512(benchmark::State& state) {
    cairo_surface_t* a = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 512, 512);
    cairo_surface_t* b = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 512, 512);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 512, 512);
    for (auto _ : state) {
        // A new context starts with the default OVER operator; the opaque grey painted first then
        // replaces what the last iteration left in the reused surface.
        cairo_t* cr = cairo_create(out);
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        cairo_paint(cr);
        cairo_set_source_surface(cr, b, 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
        cairo_set_source_surface(cr, a, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Cairo requires a flush before the pixels of an image surface are read directly, as
        // drawing may still be pending.
        cairo_surface_flush(out);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(out));
    }
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
    cairo_surface_destroy(out);
    state.SetItemsProcessed(int64_t(state.iterations()) * 512 * 512);
}
BENCHMARK(BM_CairoComposite512)->Unit(benchmark::kMillisecond);

void BM_ConicGradient192(benchmark::State& state) {
    PaintScene scene;
    ComputedStyle s;
    ComputedStyle::initialize(s);
    s.gradientStops = kStops;
    s.gradientStopCount = 3;
    s.gradientKind = 2;
    const BoxF box{0, 0, 400, 400};
    const float radii[4] = {0, 0, 0, 0};
    for (auto _ : state) {
        // Keeps the list at one gradient, so the command counter read after the loop describes a
        // single call.
        scene.list.clear();
        paintConicGradient(scene.list, s, kStops, 3, box, box, radii);
    }
    state.counters["commands"] = scene.commandCount();
}
BENCHMARK(BM_ConicGradient192)->Unit(benchmark::kMicrosecond);

void BM_CairoConicMesh192(benchmark::State& state) {
    const int n = 192;
    // Half the diagonal of the 400 x 400 square is about 282.8, so a fan of radius 284 reaches
    // past its corners.
    const double cx = 200, cy = 200, r = 284;
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
        cairo_t* cr = cairo_create(surface);
        cairo_pattern_t* mesh = cairo_pattern_create_mesh();
        for (int j = 0; j < n; ++j) {
            // A segment covers 360 / 192 = 1.875 degrees. Sine for x and minus cosine for y start
            // the fan at the top and turn it clockwise: j = 48 begins at 90 degrees, at the point
            // (484, 200).
            const double a0 = 2 * M_PI * j / n, a1 = 2 * M_PI * (j + 1) / n;
            cairo_mesh_pattern_begin_patch(mesh);
            cairo_mesh_pattern_move_to(mesh, cx, cy);
            cairo_mesh_pattern_line_to(mesh, cx + std::sin(a0) * r, cy - std::cos(a0) * r);
            cairo_mesh_pattern_line_to(mesh, cx + std::sin(a1) * r, cy - std::cos(a1) * r);
            cairo_mesh_pattern_set_corner_color_rgb(mesh, 0, 0.8, 0.4, 0.2);
            cairo_mesh_pattern_set_corner_color_rgb(mesh, 1, double(j) / n, 0.5, 0.5);
            // Has the same colour as corner 1 of the following patch, (j + 1) / n, so neighbouring
            // segments meet without a step.
            cairo_mesh_pattern_set_corner_color_rgb(mesh, 2, double(j + 1) / n, 0.5, 0.5);
            cairo_mesh_pattern_end_patch(mesh);
        }
        cairo_set_source(cr, mesh);
        // Limits the fill to the square, as the fan itself extends beyond it.
        cairo_rectangle(cr, 0, 0, 400, 400);
        cairo_fill(cr);
        cairo_pattern_destroy(mesh);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}
BENCHMARK(BM_CairoConicMesh192)->Unit(benchmark::kMicrosecond);

} // namespace
