// The colour maps' stops and their palettes, sampled with the gradient lookup of the colour editors.
#include "qz/audio/widgets/SpectrogramPalettes.h"

#include "qz/graphics/render/GradientStopList.h"

#include <array>

namespace qz {
namespace {

// Stops carry no positions of their own: buildPalettes spaces them evenly, so these eight sit 1/7
// apart, and adding or removing one moves all the inner ones. Each table needs at least two stops,
// because the spacing divides by the stop count less one.
constexpr uint32_t kViridis[] = {0x440154, 0x46337e, 0x365c8d, 0x27808e,
                                 0x1fa187, 0x4ac26d, 0x9fda3a, 0xfde725};
constexpr uint32_t kMagma[] = {0x000004, 0x1b1043, 0x50127b, 0x822581,
                               0xb6377a, 0xe65163, 0xfb8961, 0xfcfdbf};
constexpr uint32_t kInferno[] = {0x000004, 0x1f0c48, 0x550f6d, 0x88226a,
                                 0xba3655, 0xe35933, 0xf98c0a, 0xfcffa4};
constexpr uint32_t kPlasma[] = {0x0d0887, 0x5402a3, 0x8b0aa5, 0xb93289,
                                0xdb5c68, 0xf48849, 0xfebc2b, 0xf0f921};
constexpr uint32_t kCividis[] = {0x00204c, 0x002a66, 0x2d3c62, 0x57515f,
                                 0x7c675d, 0xa57f54, 0xd09943, 0xffea46};
constexpr uint32_t kTurbo[] = {0x30123b, 0x3e5aca, 0x2a9aea, 0x26d2a2,
                               0x7bed59, 0xd7d928, 0xfb8a1e, 0x7a0403};
constexpr uint32_t kParula[] = {0x352a87, 0x1060ca, 0x088cc4, 0x1ea4a6,
                                0x6cb179, 0xc9b44b, 0xfbc028, 0xf9fb0e};
constexpr uint32_t kJet[] = {0x000083, 0x0020ff, 0x00a0ff, 0x32ffaa, 0xaaff32, 0xffc800, 0xff4600, 0x800000};
constexpr uint32_t kHot[] = {0x0a0000, 0x780000, 0xe60000, 0xff4b00, 0xffb400, 0xffff37, 0xffffb4, 0xffffff};
constexpr uint32_t kGistHeat[] = {0x000000, 0x550000, 0xaa0000, 0xff2800, 0xffaa00, 0xffffff};
constexpr uint32_t kCool[] = {0x00ffff, 0xff00ff};
constexpr uint32_t kCoolwarm[] = {0x3b4cc0, 0x90b2fe, 0xdddddd, 0xf69e80, 0xb40426};
constexpr uint32_t kSpectral[] = {0x9e0142, 0xe96349, 0xfdae61, 0xfeee9d,
                                  0xc8e99f, 0x66c2a5, 0x3288bd, 0x5e4fa2};
constexpr uint32_t kRdYlBu[] = {0xa50026, 0xd74b34, 0xf88e52, 0xfed48c,
                                0xe6f1f3, 0x97c9e0, 0x5087be, 0x313695};
constexpr uint32_t kRainbow[] = {0x8000ff, 0x004bff, 0x00c2ec, 0x33ff99,
                                 0x99ff33, 0xffcd00, 0xff6200, 0xff0000};
constexpr uint32_t kHsv[] = {0xff0000, 0xffff00, 0x00ff00, 0x00ffff, 0x0000ff, 0xff00ff, 0xff0000};
constexpr uint32_t kCubehelix[] = {0x000000, 0x1c1037, 0x163747, 0x2a5d39,
                                   0x657237, 0xb5796e, 0xd795c4, 0xffffff};
constexpr uint32_t kBone[] = {0x000001, 0x1c1c27, 0x38384e, 0x545a6b, 0x6b7979, 0x879595, 0xb3bfbf, 0xffffff};
constexpr uint32_t kCopper[] = {0x000000, 0x805033, 0xde8c5a, 0xffc77f};
constexpr uint32_t kGrayscale[] = {0x000000, 0xffffff};
constexpr uint32_t kSpring[] = {0xff00ff, 0xffff00};
constexpr uint32_t kSummer[] = {0x008066, 0xffff66};
constexpr uint32_t kAutumn[] = {0xff0000, 0xffff00};
constexpr uint32_t kWinter[] = {0x0000ff, 0x00ff80};

// The position in this table is the index that spectrogramPalette takes, so reordering rows
// changes what an index kept by a caller selects. The row count must match
// kSpectrogramColorMapCount: an extra row fails to compile, while a missing one leaves a map with
// an empty name and no stops.
constexpr SpectrogramColorMap kMaps[kSpectrogramColorMapCount] = {
    {"Viridis", kViridis},
    {"Magma", kMagma},
    {"Inferno", kInferno},
    {"Plasma", kPlasma},
    {"Cividis", kCividis},
    {"Turbo", kTurbo},
    {"Parula", kParula},
    {"Jet", kJet},
    {"Hot", kHot},
    {"Gist Heat", kGistHeat},
    {"Cool", kCool},
    {"Coolwarm", kCoolwarm},
    {"Spectral", kSpectral},
    {"RdYlBu", kRdYlBu},
    {"Rainbow", kRainbow},
    {"HSV", kHsv},
    {"Cubehelix", kCubehelix},
    {"Bone", kBone},
    {"Copper", kCopper},
    {"Grayscale", kGrayscale},
    {"Spring", kSpring},
    {"Summer", kSummer},
    {"Autumn", kAutumn},
    {"Winter", kWinter},
};

// 0xRRGGBB as written to an opaque 0xAABBGGRR colour.
constexpr uint32_t opaqueFromHex(uint32_t rgb) {
    // Red and blue trade places while green keeps its byte: 0x440154 becomes 0xFF540144.
    return 0xFF000000u | ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}

using Palettes = std::array<std::array<uint32_t, kSpectrogramPaletteSize>, kSpectrogramColorMapCount>;

// Returns one row of texels per map, in the order of kMaps, so a single index serves both tables.
Palettes buildPalettes() {
    Palettes out{};
    for (int32_t m = 0; m < kSpectrogramColorMapCount; ++m) {
        const std::span<const uint32_t> stops = kMaps[m].stops;
        // A new list for each map keeps the previous map's stops out of this one.
        GradientStopList gradient;
        // Dividing by the last index puts the first stop at exactly 0 and the last at exactly 1:
        // the six stops of Gist Heat land at 0, 0.2, 0.4, 0.6, 0.8 and 1.
        const float last = float(stops.size() - 1);
        for (size_t j = 0; j < stops.size(); ++j)
            gradient.insertStop(float(j) / last, opaqueFromHex(stops[j]));
        // The count passed must stay equal to the row length, as the call gets only a bare pointer
        // to the row.
        gradient.fillColorMap(out[m].data(), kSpectrogramPaletteSize);
    }
    return out;
}

} // namespace

// The span views the constant table, which has static storage, so callers may keep it and own
// nothing.
std::span<const SpectrogramColorMap> spectrogramColorMaps() {
    return kMaps;
}

const uint32_t* spectrogramPalette(int32_t index) {
    // A function-local static delays the work until a palette is first asked for; later calls only
    // index into the result.
    static const Palettes palettes = buildPalettes();
    // Must come before the lookup, since std::array's operator[] is not required to check its
    // index; -1 and 24 both end up at Viridis.
    if (index < 0 || index >= kSpectrogramColorMapCount) index = 0;
    return palettes[index].data();
}

} // namespace qz
