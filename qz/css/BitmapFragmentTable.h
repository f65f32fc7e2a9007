// qz::BitmapFragment and qz::BitmapFragmentTable: the decoded images of a style context, keyed by image
// id, each placed in the shared texture atlas or in a standalone texture. Application thread only.
#pragma once

#include "jx/HashTable.h"
#include "jx/RefCountObject.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace qz {

struct BitmapData;

// Placement modes of BitmapFragmentTable::add.
enum BitmapPlacement : uint32_t { PlaceAuto = 0, PlaceAtlas = 1, PlaceTexture = 2 };

struct BitmapFragment : jx::RefCountObjectT<BitmapFragment> {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t id = 0;
    uint16_t atlasEntry = 0xFFFF;
    uint16_t texture = 0xFFFF;

    // The handle the draw list takes: the atlas entry in the low half, or 0xFFFF there and the texture in
    // the high half.
    uint32_t imageHandle() const { return uint32_t(atlasEntry) | uint32_t(texture) << 16; }
    bool isStandalone() const { return atlasEntry == 0xFFFF && texture != 0xFFFF; }
};

class BitmapFragmentTable {
public:
    // Answers ids the table does not hold (the style context starts their loading).
    using FallbackFinder = std::function<BitmapFragment*(uint32_t id)>;
    // Decodes an id's file again when its pixels cannot be read back from the atlas.
    using PixelProvider = std::function<bool(uint32_t id, BitmapData& out)>;

    BitmapFragmentTable() = default;
    // Makes the blend compositor forget the table, then deletes every fragment.
    ~BitmapFragmentTable();
    BitmapFragmentTable(const BitmapFragmentTable&) = delete;
    BitmapFragmentTable& operator=(const BitmapFragmentTable&) = delete;

    // Stores RGBA pixels (rows `stride` bytes apart) under the id: a standalone texture for mode 2, or for
    // mode 0 when the image is larger than the atlas takes; else an atlas entry. Null when no texture or
    // entry could be had.
    BitmapFragment* add(uint32_t id, int32_t width, int32_t height, uint32_t stride, const uint8_t* pixels,
                        uint32_t mode);
    // The fragment of the id, decoding the file at its natural size when the table has none.
    BitmapFragment* loadFile(uint32_t id, const char* path, uint32_t dpi, uint32_t mode);
    // The table's fragment, else the fallback finder's answer.
    BitmapFragment* find(uint32_t id);
    // The table's own fragment only.
    BitmapFragment* get(uint32_t id) const { return fragments_.get(id); }
    // RGBA pixels (row-major, 4 bytes each) of the id's fragment and its size; false without them.
    bool readPixels(uint32_t id, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);
    // Releases the fragment's atlas entry and texture and deletes it.
    void remove(BitmapFragment* fragment);
    void clear();
    uint32_t count() const { return fragments_.count(); }

    FallbackFinder fallbackFinder;
    PixelProvider pixelProvider;

private:
    void release(BitmapFragment* fragment);

    jx::HashTableAutoDeleteOf<BitmapFragment> fragments_;
};

// How style images are decoded (qz::loadImageFile's signature: 0 on success). Tests install a stand-in;
// null restores the real decoder.
using StyleImageLoader = int (*)(std::string_view path, uint32_t dpi, BitmapData& out,
                                 uint64_t requestedSize);
void setStyleImageLoader(StyleImageLoader loader);
int loadStyleImage(std::string_view path, uint32_t dpi, BitmapData& out, uint64_t requestedSize);

// Empties every composite slot that refers to the table and drops its failed composites (the blend
// compositor's part of clearing or destroying a table).
void forgetBitmapFragmentTable(BitmapFragmentTable* table);

} // namespace qz
