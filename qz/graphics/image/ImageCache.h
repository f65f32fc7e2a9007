// qz::ImageCache: image files of the virtual file system loaded once into textures of the calling
// thread's vector-graphics context and shared by reference count. The cache holds no reference itself,
// so an entry lives exactly as long as some qz::ImageRepPtr holds it. Application thread only.
#pragma once

#include "jx/HashTable.h"
#include "jx/ImmutableString.h"
#include "qz/graphics/render/Graphics.h"

#include <cstdint>
#include <string_view>

namespace qz {

class ImageCache;

// One loaded image.
class ImageRep {
public:
    enum State : uint32_t {
        kUnreadable = 1, // the file could not be read
        kFailed = 2,     // the data did not decode or no texture could be made
        kLoading = 3,
        kReady = 4,
    };

    // Drops one reference; the last one releases the texture, leaves the cache and frees the entry.
    void release();

    jx::ImmutableString name;    // the path as requested
    ImageCache* cache = nullptr; // null once the cache has let the entry go
    int32_t referenceCount = 0;
    uint32_t key = 0;
    uint32_t state = kLoading;
    uint16_t texture = 0xFFFF;

private:
    friend class ImageCache;
    uint32_t dpi_ = 0;
    uint32_t textureGeneration_ = 0;  // the context's texture generation the texture was made under
    ImageRep* nextWithKey_ = nullptr; // other names whose key collides with this one's
};

// A counted reference to a cache entry; releases it when destroyed.
class ImageRepPtr {
public:
    ImageRepPtr() = default;
    ImageRepPtr(const ImageRepPtr& other) { copy(other); }
    ImageRepPtr& operator=(const ImageRepPtr& other) {
        assign(other.rep_);
        return *this;
    }
    ~ImageRepPtr() { release(); }

    // Holds what `other` holds, adding a reference.
    void copy(const ImageRepPtr& other);
    // Holds `rep` (adding a reference) instead of the current entry; the same entry changes nothing.
    void assign(ImageRep* rep);
    void release();
    bool isNull() const { return rep_ == nullptr; }
    // The texture's size; {0, 0} when empty or without a texture.
    TextureExtent size() const;
    ImageRep* get() const { return rep_; }

private:
    friend class ImageCache;
    ImageRep* rep_ = nullptr;
};

class ImageCache {
public:
    ImageCache() = default;
    // Releases every entry's texture and detaches the entries; those still held live on as records.
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // A new reference to the entry for name and dpi when it is loaded already; never loads. An entry
    // whose texture was lost with the device gets its pixels again first.
    ImageRepPtr find(std::string_view name, uint32_t dpi);
    // The entry for name and dpi, loading it when needed. Failed entries (state 1 or 2) are returned
    // too, and are not retried while anyone holds them.
    ImageRepPtr getOrLoad(std::string_view name, uint32_t dpi);
    // Frees every entry's texture and keeps the entries (rendering shuts down).
    void releaseTextures();

    // The key of a name: its FNV-1a hash, for SVG files combined with the low 16 bits of the dpi.
    static uint32_t keyOf(std::string_view name, uint32_t dpi);
    uint32_t entryCount() const { return entries_; }

private:
    friend class ImageRep;

    ImageRep* lookup(std::string_view name, uint32_t key) const;
    void load(ImageRep* rep);
    void refreshIfLost(ImageRep* rep);
    void unlink(ImageRep* rep);
    static ImageRepPtr share(ImageRep* rep);

    jx::HashTableOf<ImageRep> table_; // key -> first entry with that key
    uint32_t entries_ = 0;
};

} // namespace qz
