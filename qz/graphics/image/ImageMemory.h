// The one allocation pair behind decoded pixels: stb_image, stb_image_write and qz::BitmapData all
// allocate through it, so a decoder's buffer can be adopted by a bitmap and freed by it, and tests can
// watch what a decode asks for.
#pragma once

#include <cstddef>

namespace qz {

// realloc semantics: null `block` allocates, the answer is null when memory runs out.
void* imageReallocate(void* block, size_t bytes) noexcept;
void imageFree(void* block) noexcept;

// Called with the size of every allocation or reallocation request the calling thread makes through
// imageReallocate while installed; null (the default) watches nothing. Answers the previous observer.
using ImageAllocationObserver = void (*)(size_t bytes);
ImageAllocationObserver setImageAllocationObserver(ImageAllocationObserver observer) noexcept;

} // namespace qz
