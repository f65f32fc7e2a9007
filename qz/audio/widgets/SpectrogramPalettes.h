// The spectrogram's 24 colour maps: each a gradient of evenly spaced opaque stops, sampled into a palette
// of 256 RGBA texels (0xAABBGGRR) that the spectrogram uploads as its palette texture.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qz {

struct SpectrogramColorMap {
    std::string_view name;
    std::span<const uint32_t> stops; // 0xRRGGBB as written, the first at 0 and the last at 1
};

inline constexpr int32_t kSpectrogramColorMapCount = 24;
inline constexpr int32_t kSpectrogramPaletteSize = 256;

// The maps in index order.
std::span<const SpectrogramColorMap> spectrogramColorMaps();
// The 256 texels of map `index`; an index outside 0 … 23 gives map 0. All palettes are computed together
// on the first call (thread-safe) and live as long as the process.
const uint32_t* spectrogramPalette(int32_t index);

} // namespace qz
