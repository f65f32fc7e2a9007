// qz::drawColorHandle: the round handle the colour and gradient editors mark a colour with.
#pragma once

#include "qz/graphics/render/DrawList.h"

#include <cstdint>

namespace qz {

// A circle of radius r filled with the colour made opaque, ringed black (1.5 lw wide, just outside) and
// white (lw wide, on the edge) so it shows on any background.
inline void drawColorHandle(DrawList* list, float x, float y, float r, float lw, uint32_t color) {
    constexpr uint32_t kOpaque = 0xFF000000u;
    constexpr uint32_t kBlack = 0xFF000000u;
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    constexpr uint32_t kFillAA = 4;
    constexpr uint32_t kStrokeJoinCapAA = 25;
    list->beginPath();
    list->circle(x, y, r);
    list->fill(color | kOpaque, kFillAA);
    list->beginPath();
    list->circle(x, y, r + lw / 2.0f);
    list->stroke(kBlack, 1.5f * lw, kStrokeJoinCapAA);
    list->beginPath();
    list->circle(x, y, r);
    list->stroke(kWhite, lw, kStrokeJoinCapAA);
}

} // namespace qz
