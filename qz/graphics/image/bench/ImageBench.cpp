// Speed of the image services against their peers in the same run:
// - SVG parse + rasterise of the test files and of a synthetic 2000-path document, against librsvg's C
//   API rendering into a cairo image surface (target: at least twice as fast);
// - a fast-mode 1920 x 1080 PNG encode against stb_image_write as shipped at its default settings (its
//   own deflate at level 8, a filter chosen per row), compiled into this file as the peer (target: at
//   least three times as fast).
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/PngEncoder.h"
#include "qz/graphics/image/SvgImage.h"
#include "qz/graphics/image/SvgRasterizer.h"

#include <benchmark/benchmark.h>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// Registers its benchmarks in pairs during static initialisation, so that each qz case has a peer
// working on the same input. The document list is built once on first use and never changed, and
// the registered cases keep pointers into it. Each benchmark prepares its target or its source
// pixels before the timed loop and repeats the full work inside it: parse plus render for SVG, one
// encode for PNG. The PNG cases also report the encoded size, so that speed can be weighed against
// compression.
struct SvgDocument {
    std::string name;
    std::string text;
    int width;
    int height;
};

std::string syntheticDocument() {
    // The fixed seed gives repeated runs of one build the same document, so their times can be
    // compared.
    std::mt19937 rng(2000);
    std::uniform_real_distribution<float> coord(0.0f, 512.0f);
    std::uniform_int_distribution<int> channel(0, 255);
    std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='512' height='512' viewBox='0 0 512 512'>";
    char buffer[512];
    for (int i = 0; i < 2000; ++i) {
        const float x = coord(rng), y = coord(rng);
        // The lower-case commands are relative, so each path stays small and close to its random
        // start. coord / 8 spans 0 to 64, or -32 to 32 after subtracting 32; coord / 16 - 16 spans
        // -16 to 16. Every fourth path, 500 of the 2000, also has a stroke, and the opacity of 0.7
        // makes overlapping fills blend.
        std::snprintf(buffer, sizeof(buffer),
                      "<path d='M%.1f %.1f c%.1f %.1f %.1f %.1f %.1f %.1f l%.1f %.1f q%.1f %.1f %.1f %.1f z' "
                      "fill='#%02x%02x%02x' fill-opacity='0.7'%s/>",
                      x, y, coord(rng) / 8, coord(rng) / 8 - 32, coord(rng) / 8, coord(rng) / 8,
                      coord(rng) / 8 - 32, coord(rng) / 8, coord(rng) / 16 - 16, coord(rng) / 16,
                      coord(rng) / 16 - 16, coord(rng) / 16, coord(rng) / 16 - 16, coord(rng) / 16 - 16,
                      channel(rng), channel(rng), channel(rng),
                      i % 4 == 0 ? " stroke='#202020' stroke-width='1.5'" : "");
        svg += buffer;
    }
    return svg + "</svg>";
}

const std::vector<SvgDocument>& documents() {
    // A function-local static is built on the first call, here while the benchmarks register. Its
    // elements must stay where they are, because the registered cases hold their addresses.
    static const std::vector<SvgDocument> docs = [] {
        std::vector<SvgDocument> list;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(QZ_SVG_TEST_DIR))
            if (entry.path().extension() == ".svg") files.push_back(entry.path());
        // Directory iteration has no specified order; sorting keeps the order of the benchmarks
        // stable between runs.
        std::sort(files.begin(), files.end());
        for (const auto& path : files) {
            std::ifstream in(path, std::ios::binary);
            // Test files are drawn into 128 x 128 pixels whatever their own size; the synthetic
            // document keeps its 512 x 512.
            list.push_back(
                {path.stem().string(), std::string(std::istreambuf_iterator<char>(in), {}), 128, 128});
        }
        list.push_back({"synthetic_2000_paths", syntheticDocument(), 512, 512});
        return list;
    }();
    return docs;
}

void qzSvg(benchmark::State& state, const SvgDocument* doc) {
    qz::BitmapData bitmap;
    bitmap.resize(doc->width, doc->height, 0);
    // Created outside the loop, so the memory it reuses between calls is warm after the first
    // iteration and later ones measure the steady state.
    qz::SvgRasterizer* rasterizer = qz::svgCreateRasterizer();
    std::string copy;
    for (auto _ : state) {
        // This copy is repeated for each iteration and is part of the measured time.
        copy = doc->text; // the parser writes into its text
        qz::SvgImage* image = qz::svgParse(copy.data(), "px", 96.0f);
        // The scale comes from the width alone and applies to both axes: an image 64 units wide
        // drawn into 128 pixels is scaled by 2.
        qz::svgRasterize(rasterizer, image, 0, 0, float(doc->width) / image->width, bitmap.pixels, doc->width,
                         doc->height, doc->width * 4);
        qz::svgDelete(image);
        benchmark::DoNotOptimize(bitmap.pixels[0]);
    }
    qz::svgDeleteRasterizer(rasterizer);
}

void librsvg(benchmark::State& state, const SvgDocument* doc) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, doc->width, doc->height);
    for (auto _ : state) {
        GError* error = nullptr;
        // The handle is made anew in each iteration, so that loading is timed along with
        // rendering, as in qzSvg.
        RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(doc->text.data()),
                                                       gsize(doc->text.size()), &error);
        if (!handle) {
            state.SkipWithError("librsvg does not load the document");
            break;
        }
        cairo_t* cr = cairo_create(surface);
        // Painting with CLEAR wipes the previous iteration's picture, matching the clear that
        // svgRasterize does itself. OVER has to be restored before rendering, or the later drawing
        // would erase as well.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        const RsvgRectangle viewport{0, 0, double(doc->width), double(doc->height)};
        rsvg_handle_render_document(handle, cr, &viewport, &error);
        cairo_destroy(cr);
        // Cairo requires a flush before the pixels are read directly, as the next lines do.
        cairo_surface_flush(surface);
        g_object_unref(handle);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[0]);
    }
    cairo_surface_destroy(surface);
}

// A screenshot-like picture: flat panels, soft gradients, thin rules and text-like speckles.
std::vector<uint8_t> screenshot(int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    std::mt19937 rng(7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            // Panels of 320 x 180 pixels repeat three styles along diagonals. At x 700, y 200 the
            // sum is 2 + 1 = 3, so the panel is 0 and v is 40. Style 1 is a vertical gradient from
            // 52 to 81.
            const int panel = (x / 320 + y / 180) % 3;
            int v = panel == 0 ? 40 : (panel == 1 ? 52 + y % 180 / 6 : 30);
            if (y % 180 == 0 || x % 320 == 0) v = 90;
            // Speckles fill rows 7 to 15 of every 24 and columns 21 to 199 of each panel, where
            // about one pixel in five is lit. The generator advances only inside these bands,
            // because && stops at the first false test.
            if ((y % 24) > 6 && (y % 24) < 16 && (x % 320) > 20 && (x % 320) < 200 && rng() % 5 == 0) v = 220;
            p[0] = uint8_t(v);
            p[1] = uint8_t(v + 8);
            // The brightest v is 220, so the largest channel is 236 and the narrowing to a byte
            // loses nothing.
            p[2] = uint8_t(v + 16);
            p[3] = 255;
        }
    }
    return pixels;
}

void encodeFast(benchmark::State& state) {
    const auto pixels = screenshot(1920, 1080);
    qz::ByteBuffer png;
    for (auto _ : state) {
        qz::encodePng(pixels.data(), 1920, 1080, png, true);
        benchmark::DoNotOptimize(png.data());
    }
    // The size is that of the last encode; the input is the same in each iteration.
    state.counters["bytes"] = double(png.size());
}

void encodeStbDefault(benchmark::State& state) {
    const auto pixels = screenshot(1920, 1080);
    int length = 0;
    for (auto _ : state) {
        unsigned char* png = stbi_write_png_to_mem(pixels.data(), 1920 * 4, 1920, 1080, 4, &length);
        benchmark::DoNotOptimize(png);
        // The encoder returns a newly allocated buffer each time, so it is freed inside the loop
        // and its allocation counts in the peer's time.
        STBIW_FREE(png);
    }
    state.counters["bytes"] = double(length);
}

// The initialiser of this constant runs the registration before main, so the cases exist by the
// time the benchmarks are run.
const bool registered = [] {
    for (const SvgDocument& doc : documents()) {
        benchmark::RegisterBenchmark(("SvgParseRasterize/qz/" + doc.name).c_str(), qzSvg, &doc)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("SvgParseRasterize/librsvg/" + doc.name).c_str(), librsvg, &doc)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("PngEncode1920x1080/qz_fast", encodeFast)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PngEncode1920x1080/stb_default", encodeStbDefault)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
