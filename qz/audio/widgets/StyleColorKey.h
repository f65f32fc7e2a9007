// qz::StyleColorKey: what a self-drawn audio widget's colours were last looked up for. Custom-property
// lookups are hashed searches through the computed style, so the widgets repeat them only when the
// computed-style generation, the inherited text colour or the paint state's next word changed.
#pragma once

#include "qz/core/PaintProps.h"

#include <cstdint>

namespace qz {

struct StyleColorKey {
    int32_t generation = -1;
    uint32_t words[2] = {0, 0};

    // True, remembering the new key, when the colours must be looked up again.
    bool refresh(uint32_t styleGeneration, const PaintProps& props) {
        const uint32_t now[2] = {props.textColor, uint32_t(props.textAlign)};
        if (int32_t(styleGeneration) == generation && now[0] == words[0] && now[1] == words[1]) return false;
        generation = int32_t(styleGeneration);
        words[0] = now[0];
        words[1] = now[1];
        return true;
    }
};

// A colour default "c with alpha A": the inherited text colour with its alpha byte replaced.
inline uint32_t withAlpha(uint32_t color, uint32_t alpha) {
    return (color & 0x00ffffffu) | (alpha << 24);
}

} // namespace qz
