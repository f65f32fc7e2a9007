// Blended backgrounds: every image layer of a style composited on the processor over its background
// colour into one texture, kept in 16 process-wide slots that draw lists hold while they reference them.
// Application thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace qz {
class BitmapFragmentTable;
struct BitmapFragment;
class DrawList;
} // namespace qz

namespace qz::css {

struct ComputedStyle;

// The composite of the style's layers, or null: no blend mode or background image, a layer image not
// loaded yet, no slot free this frame, or a composite that failed before. A given draw list is marked as
// holding the slot until it is cleared.
BitmapFragment* getBlendedBackground(const ComputedStyle* style, BitmapFragmentTable* images, DrawList* list);
// The composite's RGBA pixels (0xAABBGGRR words, row-major) and size; false when a layer cannot be read.
bool composeBlendedBackground(const ComputedStyle& style, BitmapFragmentTable& images,
                              std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);
// Remembers a composite that could not be made until its table is forgotten.
void rememberFailedComposite(uint32_t key, const BitmapFragmentTable* table);

} // namespace qz::css
