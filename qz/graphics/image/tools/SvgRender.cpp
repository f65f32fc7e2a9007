// qz_svg_render: renders an SVG file with our parser and rasterizer into a PNG, fitted into the given
// size. Usage: qz_svg_render <in.svg> <out.png> <width> <height>
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/PngEncoder.h"
#include "qz/graphics/image/SvgBitmap.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <in.svg> <out.png> <width> <height>\n", argv[0]);
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), file)) > 0;)
        data.insert(data.end(), chunk, chunk + n);
    std::fclose(file);
    qz::BitmapData bitmap;
    const uint64_t size = qz::packImageSize(std::atoi(argv[3]), std::atoi(argv[4]));
    if (qz::loadSvgBitmap(data.data(), int64_t(data.size()), 96, bitmap, size) != 0) {
        std::fprintf(stderr, "%s does not render\n", argv[1]);
        return 1;
    }
    if (!qz::writePngFile(argv[2], bitmap.pixels, bitmap.width, bitmap.height, false)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
