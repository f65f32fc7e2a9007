// cssdump's painting modes for the comparison scripts: colour filter functions and per-pixel blending,
// one case per input line, one JSON line per answer.
#include "qz/css/BlendModes.h"
#include "qz/css/BoxPainting.h"

#include <bit>
#include <cstdio>

// Lines "color type amount" (colour 0xAABBGGRR in decimal): {"color": result}.
int dumpFilters() {
    unsigned long color = 0;
    unsigned type = 0;
    float amount = 0;
    while (std::scanf("%lu %u %f", &color, &type, &amount) == 3) {
        const qz::css::CSSValue entry =
            qz::css::CSSValue::make(qz::css::ValueFloat, std::bit_cast<uint32_t>(amount), 0, uint16_t(type));
        std::printf("{\"color\":%u}\n", qz::css::applyFilterFunctions(uint32_t(color), &entry, 1));
    }
    return 0;
}

// Lines "mode backdrop source" (colours in decimal): {"color": blended}.
int dumpBlend() {
    unsigned mode = 0;
    unsigned long backdrop = 0, source = 0;
    while (std::scanf("%u %lu %lu", &mode, &backdrop, &source) == 3)
        std::printf("{\"color\":%u}\n",
                    qz::css::blendPixel(mode, uint32_t(backdrop), uint32_t(source), false));
    return 0;
}
