// The frame overlay: a one-line text in a corner of every viewport of a UI context while its frame
// overlay setting is on. With continuous frames it shows the frame rate and frame time; otherwise a
// digit that advances with every frame drawn, so one sees whether frames are drawn at all.
#pragma once

#include <cstdint>

namespace qz {

class DrawList;
struct Viewport;

// Corners: 0 top left, 1 top right, 2 bottom left, 3 bottom right (others: at the measured origin).
// The offset is in 96-dpi units from that corner. Nothing without a root or a font.
void drawFrameOverlay(DrawList* list, Viewport* viewport, int32_t corner, const int32_t offset[2]);

} // namespace qz
