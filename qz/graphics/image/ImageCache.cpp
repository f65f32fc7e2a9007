// qz::ImageCache: keys, lookups that compare names, loading, and reloading after a lost device.
#include "qz/graphics/image/ImageCache.h"

#include "jx/Hash.h"
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/ImageDecoder.h"
#include "qz/graphics/image/TextureGeneration.h"

#include <utility>

namespace qz {

// Shares one loaded image and its texture among all handles that ask for the same name. A lookup
// hashes the name to a key, walks the chain of entries under that key and loads the file on a
// miss. The table's pointers are not counted: handles alone keep an entry alive, and the last one
// to go unlinks and deletes it. Textures made before a device loss are rebuilt inside the same
// entry, so existing handles stay valid.
void ImageRep::release() {
    if (--referenceCount > 0) return;
    // Null once the cache has been destroyed; its destructor has already released the texture, so
    // only the delete remains.
    if (cache) {
        releaseTexture(texture);
        texture = 0xFFFF;
        cache->unlink(this);
        cache = nullptr;
    }
    delete this;
}

void ImageRepPtr::copy(const ImageRepPtr& other) {
    assign(other.rep_);
}

void ImageRepPtr::assign(ImageRep* rep) {
    // Without this, reassigning the sole handle to its own entry would delete the entry before
    // counting it again.
    if (rep == rep_) return;
    release();
    rep_ = rep;
    if (rep_) ++rep_->referenceCount;
}

void ImageRepPtr::release() {
    // Cleared first, so the handle never points at an entry its own release has deleted.
    if (rep_) std::exchange(rep_, nullptr)->release();
}

TextureExtent ImageRepPtr::size() const {
    if (!rep_) return {0, 0};
    return textureSize(rep_->texture);
}

uint32_t ImageCache::keyOf(std::string_view name, uint32_t dpi) {
    const uint32_t hash = name.empty() ? 0 : jx::fnv1aBytes(name.data(), name.size());
    // An SVG gets one entry per dpi: 96 flips the hash with 0x600000. Other images share one entry
    // at any dpi.
    return isSvgPath(name) ? hash ^ (dpi << 16) : hash;
}

ImageRep* ImageCache::lookup(std::string_view name, uint32_t key) const {
    // Different names can hash alike, so the key only picks the chain and the name decides.
    for (ImageRep* rep = table_.get(key); rep; rep = rep->nextWithKey_)
        if (rep->name.view() == name) return rep;
    return nullptr;
}

ImageRepPtr ImageCache::share(ImageRep* rep) {
    ImageRepPtr ptr;
    ptr.assign(rep);
    return ptr;
}

ImageRepPtr ImageCache::find(std::string_view name, uint32_t dpi) {
    ImageRep* rep = lookup(name, keyOf(name, dpi));
    if (rep) refreshIfLost(rep);
    return share(rep);
}

ImageRepPtr ImageCache::getOrLoad(std::string_view name, uint32_t dpi) {
    const uint32_t key = keyOf(name, dpi);
    // Failed entries match too, so a bad file is not read again while a handle holds its entry.
    if (ImageRep* rep = lookup(name, key)) {
        refreshIfLost(rep);
        return share(rep);
    }
    auto* rep = new ImageRep;
    rep->name = jx::ImmutableString::fromView(name);
    rep->cache = this;
    rep->key = key;
    rep->dpi_ = dpi;
    rep->state = ImageRep::kLoading;
    // Names whose keys collide each get an entry of their own, chained behind the table's one.
    ImageRep* head = table_.remove(key);
    rep->nextWithKey_ = head;
    table_.add(key, rep);
    ++entries_;
    load(rep);
    return share(rep);
}

void ImageCache::load(ImageRep* rep) {
    BitmapData bitmap;
    const int result = loadImageFile(rep->name.view(), rep->dpi_, bitmap, 0);
    // Recorded even when loading fails; refreshIfLost compares it with the current generation.
    rep->textureGeneration_ = currentTextureGeneration();
    if (result != kImageDecoded) {
        rep->state = result == kImageUnreadable ? ImageRep::kUnreadable : ImageRep::kFailed;
        return;
    }
    const bool sized = bitmap.width > 0 && bitmap.height > 0;
    rep->texture = createTextureV({bitmap.width, bitmap.height}, sized ? bitmap.pixels : nullptr, 1, 0);
    rep->state = rep->texture == 0xFFFF ? ImageRep::kFailed : ImageRep::kReady;
}

// After a lost device the texture is gone with it: make it again from the file.
void ImageCache::refreshIfLost(ImageRep* rep) {
    if (rep->state != ImageRep::kReady || rep->textureGeneration_ == currentTextureGeneration()) return;
    releaseTexture(rep->texture);
    rep->texture = 0xFFFF;
    load(rep);
}

void ImageCache::unlink(ImageRep* rep) {
    // The table holds only the chain's head, so it is taken out and the remaining chain put back.
    // Unlinking B from C, B, A leaves C, A.
    ImageRep* head = table_.remove(rep->key);
    if (head == rep) {
        head = rep->nextWithKey_;
    } else {
        for (ImageRep* at = head; at; at = at->nextWithKey_) {
            if (at->nextWithKey_ == rep) {
                at->nextWithKey_ = rep->nextWithKey_;
                break;
            }
        }
    }
    if (head) table_.add(rep->key, head);
    rep->nextWithKey_ = nullptr;
    --entries_;
}

void ImageCache::releaseTextures() {
    jx::HashTableOf<ImageRep>::Iterator it(table_);
    while (ImageRep* head = it.next()) {
        for (ImageRep* rep = head; rep; rep = rep->nextWithKey_) {
            releaseTexture(rep->texture);
            rep->texture = 0xFFFF;
        }
    }
}

ImageCache::~ImageCache() {
    jx::HashTableOf<ImageRep>::Iterator it(table_);
    while (ImageRep* head = it.next()) {
        for (ImageRep* rep = head; rep;) {
            // Read before the link is cleared below. Handles may outlive the cache, so entries are
            // detached here and deleted by their last handle.
            ImageRep* next = rep->nextWithKey_;
            releaseTexture(rep->texture);
            rep->texture = 0xFFFF;
            rep->cache = nullptr;
            rep->nextWithKey_ = nullptr;
            rep = next;
        }
    }
    table_.removeAll(false);
}

} // namespace qz
