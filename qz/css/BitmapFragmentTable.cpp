// Placing decoded style images in the atlas or in textures, and reading their pixels back.
#include "qz/css/BitmapFragmentTable.h"

#include "qz/base/ThreadState.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/css/ImageTableRevision.h"
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/ImageDecoder.h"
#include "qz/graphics/render/Graphics.h"
#include "qz/graphics/render/TextureAtlas.h"

#include <atomic>
#include <cstring>

namespace qz {

namespace {

// Keeps decoded images by id, each with its pixels in a texture atlas entry or in a texture of its
// own. loadFile decodes through loadStyleImage and passes the pixels to add, which obtains a place
// for them and then stores the fragment. Whatever drops a fragment calls release first, since the
// fragment holds the handles needed to give the place back. Additions and removals are announced
// through noteImageTableChange. readPixels goes the other way, copying from the atlas or else
// asking pixelProvider. The loader pointer is shared by the whole process and is atomic.
std::atomic<StyleImageLoader> imageLoader{nullptr};

} // namespace

void setStyleImageLoader(StyleImageLoader loader) {
    imageLoader.store(loader);
}

int loadStyleImage(std::string_view path, uint32_t dpi, BitmapData& out, uint64_t requestedSize) {
    // The pointer is read once into a local, so a change between the test and the call cannot turn
    // it null.
    if (StyleImageLoader loader = imageLoader.load()) return loader(path, dpi, out, requestedSize);
    return loadImageFile(path, dpi, out, requestedSize);
}

// Cached composites are told to forget this table before its places are given back, so they don't
// refer to released entries. The loop only gives up atlas entries and textures; the fragment
// objects go with fragments_, after this body.
BitmapFragmentTable::~BitmapFragmentTable() {
    noteImageTableChange();
    forgetBitmapFragmentTable(this);
    jx::HashTableOf<BitmapFragment>::Iterator it(fragments_);
    while (BitmapFragment* fragment = it.next())
        release(fragment);
}

// Gives back the fragment's place but neither unlinks nor deletes it. Handles are reset to 0xFFFF,
// so a second call does nothing. Without an atlas, the entry is simply cleared.
void BitmapFragmentTable::release(BitmapFragment* fragment) {
    if (fragment->atlasEntry != 0xFFFF) {
        if (TextureAtlas* atlas = textureAtlas()) atlas->remove(fragment->atlasEntry);
        fragment->atlasEntry = 0xFFFF;
    }
    if (fragment->texture != 0xFFFF) {
        releaseTexture(fragment->texture);
        fragment->texture = 0xFFFF;
    }
}

// `pixels` must hold `height` rows of `stride` bytes; the stride is not checked. The returned
// fragment belongs to the table.
BitmapFragment* BitmapFragmentTable::add(uint32_t id, int32_t width, int32_t height, uint32_t stride,
                                         const uint8_t* pixels, uint32_t mode) {
    if (width < 1 || height < 1 || !pixels) return nullptr;
    TextureAtlas* atlas = textureAtlas();
    // An image larger than the atlas can ever hold goes into a texture of its own; so, when placed
    // automatically, does one larger than the UI context's defaults let into the atlas.
    const bool tooLarge =
        uint32_t(width) > TextureAtlas::kMaxSide || uint32_t(height) > TextureAtlas::kMaxSide;
    bool overLimit = tooLarge;
    if (UIContext* context = currentUIContext()) {
        const UIDefaults& d = context->defaults();
        // A default of 0 or less sets no limit. With a limit of 256, an image 256 wide still fits
        // and one of 257 is over.
        overLimit = overLimit || (d.largestAtlasImageWidth > 0 && d.largestAtlasImageWidth < width) ||
                    (d.largestAtlasImageHeight > 0 && d.largestAtlasImageHeight < height);
    }
    auto fragment = new BitmapFragment;
    fragment->width = width;
    fragment->height = height;
    fragment->id = id;
    // The defaults' limits count only for automatic placement. An explicit atlas request ignores
    // them, but one beyond the atlas's own maximum side gets no place and ends in the null return
    // below.
    if (mode == PlaceTexture || (mode == PlaceAuto && overLimit)) {
        std::vector<uint8_t> packed;
        const uint8_t* source = pixels;
        // createTextureV is given no stride, so padded rows are packed first. For 3 pixels with a
        // stride of 16, row 1 moves from byte 16 to byte 12. The atlas upload takes the stride and
        // needs no copy.
        if (stride != uint32_t(width) * 4) {
            packed.resize(size_t(width) * height * 4);
            for (int32_t row = 0; row < height; ++row)
                std::memcpy(&packed[size_t(row) * width * 4], pixels + size_t(row) * stride,
                            size_t(width) * 4);
            source = packed.data();
        }
        fragment->texture = createTextureV({width, height}, source, 1, 0);
    } else if (atlas && !tooLarge) {
        const TextureAtlas::Placement placed =
            atlas->add(uint32_t(width), uint32_t(height), 1, TextureAtlas::kKept, 3);
        if (placed.handle != TextureAtlas::kNone) {
            atlas->upload(placed.handle, stride, pixels, 2, false);
            fragment->atlasEntry = placed.handle;
        }
    }
    // Storing is tried only once a place was obtained. If either step fails, the place is given
    // back before the fragment is deleted, so nothing stays allocated.
    if ((fragment->atlasEntry == 0xFFFF && fragment->texture == 0xFFFF) || !fragments_.add(id, fragment)) {
        release(fragment);
        delete fragment;
        return nullptr;
    }
    noteImageTableChange();
    return fragment;
}

// An id already in the table returns its fragment as it is, whatever path, dpi or mode is passed.
// To load a different file under the id, the old fragment has to be removed first.
BitmapFragment* BitmapFragmentTable::loadFile(uint32_t id, const char* path, uint32_t dpi, uint32_t mode) {
    if (BitmapFragment* existing = fragments_.get(id)) return existing;
    BitmapData bitmap;
    if (loadStyleImage(path, dpi, bitmap, 0) != 0 || !bitmap.pixels) return nullptr;
    return add(id, bitmap.width, bitmap.height, uint32_t(bitmap.width) * 4, bitmap.pixels, mode);
}

BitmapFragment* BitmapFragmentTable::find(uint32_t id) {
    if (BitmapFragment* fragment = fragments_.get(id)) return fragment;
    return fallbackFinder ? fallbackFinder(id) : nullptr;
}

// Needs a fragment in the table itself; the fallback finder is not consulted. On false, width and
// height are left as they were, though `pixels` may have been resized or partly filled.
bool BitmapFragmentTable::readPixels(uint32_t id, std::vector<uint32_t>& pixels, int32_t& width,
                                     int32_t& height) {
    BitmapFragment* fragment = fragments_.get(id);
    if (!fragment || fragment->width < 1 || fragment->height < 1) return false;
    TextureAtlas* atlas = textureAtlas();
    // Reading the first pixel tests whether the atlas can supply this entry. If it can't, or the
    // fragment has its own texture, the pixel provider is asked instead.
    if (atlas && fragment->atlasEntry != 0xFFFF && atlas->pixelAt(fragment->atlasEntry, 0, 0)) {
        pixels.resize(size_t(fragment->width) * fragment->height);
        for (int32_t row = 0; row < fragment->height; ++row) {
            const uint32_t* line = atlas->pixelAt(fragment->atlasEntry, 0, uint32_t(row));
            if (!line) return false;
            // Copied row by row, since the image's rows are not adjacent within the wider atlas.
            std::memcpy(&pixels[size_t(row) * fragment->width], line, size_t(fragment->width) * 4);
        }
        width = fragment->width;
        height = fragment->height;
        return true;
    }
    BitmapData bitmap;
    if (!pixelProvider || !pixelProvider(id, bitmap) || bitmap.width < 1 || bitmap.height < 1 ||
        !bitmap.pixels)
        return false;
    // The size comes from the newly decoded bitmap, not from the fragment, so the buffer and the
    // reported size agree even if the two differ.
    pixels.resize(size_t(bitmap.width) * bitmap.height);
    std::memcpy(pixels.data(), bitmap.pixels, pixels.size() * 4);
    width = bitmap.width;
    height = bitmap.height;
    return true;
}

// Deletes the fragment, so the caller's pointer is dead afterwards. Null is accepted and ignored.
void BitmapFragmentTable::remove(BitmapFragment* fragment) {
    if (!fragment) return;
    // Unlink exactly this fragment, keeping any other stored under the same id.
    std::vector<BitmapFragment*> newer;
    while (BitmapFragment* found = fragments_.remove(fragment->id)) {
        if (found == fragment) break;
        newer.push_back(found);
    }
    // Put back in reverse, so that they keep their order: if C and B came off before the target, B
    // is added first and C ends up in front again.
    for (auto it = newer.rbegin(); it != newer.rend(); ++it)
        fragments_.add((*it)->id, *it);
    release(fragment);
    delete fragment;
    noteImageTableChange();
}

void BitmapFragmentTable::clear() {
    jx::HashTableOf<BitmapFragment>::Iterator it(fragments_);
    // Places are given back while the fragments still hold their handles; after removeAll those
    // handles would be lost.
    while (BitmapFragment* fragment = it.next())
        release(fragment);
    fragments_.removeAll(true);
    noteImageTableChange();
}

} // namespace qz
