// The atlas's entries, handle table, growth and repacking. The skyline packer is in
// TextureAtlasSkyline.cpp, pixel uploads in TextureAtlasPixels.cpp.
#include "qz/graphics/render/TextureAtlas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qz {
namespace {

// A side of 0 becomes 1, so the inverse sizes computed from it never divide by zero.
uint32_t clampSide(uint32_t side) {
    return std::clamp<uint32_t>(side, 1, TextureAtlas::kMaxSide);
}

// Gives 1 for 0 and 1, 512 for 300 and 512 for 512. Above 2^31 the shift would reach 0 and the
// loop would not end; the reserved sides passed in stay below 0x8000.
uint32_t powerOfTwoAtLeast(uint32_t n) {
    uint32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Wraps from 0xFFFF to 1 and never yields 0, the value releaseSpare leaves in spareGeneration_
// when there is no spare.
uint16_t nextGeneration(uint16_t generation) {
    return generation == 0xFFFF ? 1 : uint16_t(generation + 1);
}

} // namespace

TextureAtlas::TextureAtlas(uint32_t width, uint32_t height, uint32_t skylineCapacity, bool fourBytes) {
    width_ = clampSide(width);
    height_ = clampSide(height);
    bytesPerPixel_ = fourBytes ? 4 : 1;
    dense_ = static_cast<uint16_t*>(std::malloc(kHandleCount * sizeof(uint16_t)));
    sparse_ = static_cast<uint16_t*>(std::malloc(kHandleCount * sizeof(uint16_t)));
    entries_ = static_cast<Entry*>(std::calloc(kHandleCount, sizeof(Entry)));
    // Pixels start transparent: sampling may reach past an entry's one-pixel border into its padding.
    uint8_t* pixels = static_cast<uint8_t*>(std::calloc(size_t(width_) * height_, bytesPerPixel_));
    // The skyline needs room for at least two nodes, whatever capacity was asked for.
    const bool ready =
        dense_ && sparse_ && entries_ && pixels && reserveNodes(std::max<uint32_t>(skylineCapacity, 2));
    if (!ready) {
        std::free(pixels);
        return;
    }
    // Set only once every allocation has worked. The other methods test pixels_ to learn whether
    // the atlas is usable; tables already allocated stay in their members for the destructor to
    // free.
    pixels_ = pixels;
    // dense_ and sparse_ are inverse permutations of all handles: dense_[sparse_[h]] == h.
    // Positions below liveCount_ hold live handles, the rest hold free ones. Code that moves a
    // handle must update both tables.
    for (uint32_t i = 0; i < kHandleCount; ++i) {
        dense_[i] = uint16_t(i);
        sparse_[i] = uint16_t(i);
    }
    inverseWidth_ = 1.0f / float(width_);
    inverseHeight_ = 1.0f / float(height_);
    // The order matters: reserveWhiteBlock places a rectangle on the skyline and adds to the dirty
    // rectangle, so both must have been reset before it runs.
    clearDirty();
    resetSkyline();
    reserveWhiteBlock();
}

TextureAtlas::~TextureAtlas() {
    std::free(pixels_);
    std::free(spare_);
    std::free(nodes_);
    std::free(dense_);
    std::free(sparse_);
    std::free(entries_);
}

bool TextureAtlas::isLive(uint16_t handle) const {
    return handle < kHandleCount && sparse_ && sparse_[handle] < liveCount_ &&
           dense_[sparse_[handle]] == handle;
}

// Does not check for liveness. A freed handle still yields its last data, which revive depends on,
// and a handle that was never used yields zeros.
const TextureAtlas::Entry* TextureAtlas::entry(uint16_t handle) const {
    return handle < kHandleCount && entries_ ? &entries_[handle] : nullptr;
}

// The limit never drops below the current size, since the atlas does not shrink. With a 1024x512
// atlas and a side of 512, the limits become 1024 and 512, and growth stops.
void TextureAtlas::setMaxSize(uint32_t side) {
    side = std::min(side, kMaxSide);
    maxWidth_ = std::max(side, width_);
    maxHeight_ = std::max(side, height_);
}

// ---- Dirty rectangle ----

void TextureAtlas::clearDirty() {
    // An empty rectangle is stored inside out, with its minimum at the far corner and its maximum
    // at 0. The min and max in markDirty then make the first marked area the exact result, with no
    // special case.
    dirty_[0] = int32_t(width_);
    dirty_[1] = int32_t(height_);
    dirty_[2] = 0;
    dirty_[3] = 0;
}

// Coordinates are half-open. The area is clipped to the atlas and ignored if nothing remains, then
// merged into one bounding box: 10,10,20,20 joined with 15,5,30,12 gives 10,5,30,20.
void TextureAtlas::markDirty(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, int32_t(width_));
    y1 = std::min(y1, int32_t(height_));
    if (x0 >= x1 || y0 >= y1) return;
    dirty_[0] = std::min(dirty_[0], x0);
    dirty_[1] = std::min(dirty_[1], y0);
    dirty_[2] = std::max(dirty_[2], x1);
    dirty_[3] = std::max(dirty_[3], y1);
}

void TextureAtlas::markAllDirty() {
    // Rows below the skyline's lowest reach hold no entries and are left out. The minimum of 3
    // covers the white block's rows.
    markDirty(0, 0, int32_t(width_), int32_t(std::max<uint32_t>(usedHeight(), 3)));
}

uint32_t TextureAtlas::usedHeight() const {
    uint32_t used = 0;
    for (uint32_t i = 0; i < nodeCount_; ++i)
        used = std::max<uint32_t>(used, nodes_[i].y);
    return used;
}

// Measures the share of the atlas covered by the skyline, not by live entries: gaps beneath it and
// areas of removed entries count as used. In a 100x100 atlas, nodes (0,10) and (60,4) give 60*10 +
// 40*4 = 760 pixels, or 0.076.
float TextureAtlas::occupancy() const {
    if (width_ == 0 || height_ == 0) return 0.0f;
    uint64_t area = 0;
    for (uint32_t i = 0; i < nodeCount_; ++i) {
        const uint32_t next = i + 1 < nodeCount_ ? nodes_[i + 1].x : width_;
        area += uint64_t(next - nodes_[i].x) * nodes_[i].y;
    }
    return float(double(area) / (double(width_) * double(height_)));
}

// ---- Entries ----

void TextureAtlas::reserveWhiteBlock() {
    // Reserves 3x3 pixels but fills only 2x2 with 0xFF, leaving a transparent column and row that
    // separate the white from its neighbours. If no place is found, the atlas goes without the
    // block.
    uint16_t x = 0, y = 0;
    if (!placeRect(3, 3, x, y)) return;
    const uint32_t pitch = width_ * bytesPerPixel_;
    for (uint32_t row = 0; row < 3; ++row)
        std::memset(pixels_ + size_t(y + row) * pitch + size_t(x) * bytesPerPixel_, 0, 3 * bytesPerPixel_);
    for (uint32_t row = 0; row < 2; ++row)
        std::memset(pixels_ + size_t(y + row) * pitch + size_t(x) * bytesPerPixel_, 0xFF, 2 * bytesPerPixel_);
    markDirty(x, y, x + 3, y + 3);
}

// keptFirst_ stays true only while no kept entry follows one of another kind. Adding kept,
// transient, kept clears it, and the next repack then places everything anew instead of keeping
// the layout.
void TextureAtlas::countAdded(uint16_t kind) {
    if (kind == kTransient) ++transientCount_;
    if (kind == kKept) {
        ++keptCount_;
        if (lastKind_ != kKept) keptFirst_ = false;
    }
    lastKind_ = kind;
}

// Swaps the handle with the last live one and lowers the count, so it becomes the next handle add
// will give out. With live handles 5, 8, 2, freeing position 0 leaves 2, 8 live and 5 first among
// the free. The position must be live; the entry's own data is untouched.
void TextureAtlas::freeHandleAt(uint32_t position) {
    const uint16_t handle = dense_[position];
    const uint32_t lastPosition = uint32_t(liveCount_) - 1;
    const uint16_t last = dense_[lastPosition];
    dense_[position] = last;
    sparse_[last] = uint16_t(position);
    dense_[lastPosition] = handle;
    sparse_[handle] = uint16_t(lastPosition);
    --liveCount_;
}

// Reserves the size plus padding on both sides plus one separating pixel: 10x10 with padding 1
// takes 13x13. Negative padding shrinks the reservation, so 10 with padding -2 takes 7. Failure
// returns kNone as the handle.
TextureAtlas::Placement TextureAtlas::add(uint32_t width, uint32_t height, int32_t padding, uint16_t kind,
                                          int32_t strategy) {
    const Placement none = {kNone, 0, 0};
    if (!pixels_ || kind > kTransient || padding < -0x2000 || padding >= 0x2000) return none;
    // 64-bit arithmetic keeps a huge width or height from wrapping around before the range check
    // below rejects it.
    const int64_t reservedW = int64_t(width) + 2 * padding + 1;
    const int64_t reservedH = int64_t(height) + 2 * padding + 1;
    if (width > 0x3FFF || height > 0x3FFF || reservedW < 1 || reservedH < 1) return none;
    // Each failed attempt asks makeRoom for space and tries again. makeRoom rewrites the local
    // strategy as it goes, which ends the loop: 3 becomes 2 after one repack, and 2 becomes 0 once
    // the atlas cannot grow.
    for (;;) {
        uint16_t x = 0, y = 0;
        if (liveCount_ < kHandleCount && placeRect(uint32_t(reservedW), uint32_t(reservedH), x, y)) {
            if (x + padding < 0 || y + padding < 0) return none;
            // The first free handle already sits at position liveCount_, so raising the count is
            // enough to make it live.
            const uint16_t handle = dense_[liveCount_];
            sparse_[handle] = liveCount_;
            ++liveCount_;
            Entry& e = entries_[handle];
            e.x = uint16_t(x + padding);
            e.y = uint16_t(y + padding);
            e.width = uint16_t(width);
            e.height = uint16_t(height);
            e.generation = generation_;
            // Padding is kept as a signed 14-bit value in the low bits, which is why add accepts
            // only -0x2000 to 0x1FFF; -1 is stored as 0x3FFF. The kind takes the top two bits.
            e.paddingKind = uint16_t((uint32_t(padding) & 0x3FFF) | (uint32_t(kind) << 14));
            countAdded(kind);
            return {handle, e.x, e.y};
        }
        if (!makeRoom(strategy)) return none;
    }
}

// Frees the handle at once, but the skyline does not sink: the area can be used again only after a
// repack. Untracked entries leave without being counted in removedCount_.
uint16_t TextureAtlas::remove(uint16_t handle) {
    if (handle & kForeignBit) return kForeignBit;
    if (handle >= kHandleCount) return uint16_t(kHandleCount);
    if (!pixels_) return kNone;
    if (!isLive(handle)) return sparse_[handle];
    Entry& e = entries_[handle];
    const uint16_t kind = e.kind();
    freeHandleAt(sparse_[handle]);
    if (kind == kUntracked) return kNone;
    if (kind == kTransient) --transientCount_;
    if (kind == kKept) --keptCount_;
    // Clearing the kind bits also makes revive refuse a transient entry that was removed on
    // purpose.
    e.paddingKind &= 0x3FFF;
    ++removedCount_;
    return 0x3FFF;
}

// The pointer is good only until the atlas next grows or repacks, as both can replace the buffer.
// Nothing is marked dirty here.
uint32_t* TextureAtlas::pixelAt(uint16_t handle, uint32_t x, uint32_t y) {
    if ((handle & kForeignBit) || bytesPerPixel_ != 4 || !isLive(handle)) return nullptr;
    const Entry& e = entries_[handle];
    if (x >= e.width || y >= e.height) return nullptr;
    // Being inside the entry does not prove being inside the atlas: with negative padding an entry
    // is larger than the area reserved for it.
    const uint32_t ax = e.x + x, ay = e.y + y;
    if (ax >= width_ || ay >= height_) return nullptr;
    return reinterpret_cast<uint32_t*>(pixels_ + (size_t(ay) * width_ + ax) * 4);
}

// ---- Making room ----

bool TextureAtlas::canMakeRoom(int32_t strategy) const {
    // Strategy 1 repacks at the current size, 2 grows, and 3 does both, as in makeRoom. This
    // answers without changing anything and does not consider whether a handle is free.
    switch (strategy) {
    case 1:
        return somethingToGain();
    case 2:
        return canGrow();
    case 3:
        return somethingToGain() || canGrow();
    default:
        return false;
    }
}

// Makes one attempt and leaves in strategy what a further attempt may do; 0 means nothing more.
// True means only that the layout changed, so the caller still has to try placing its rectangle.
bool TextureAtlas::makeRoom(int32_t& strategy) {
    const bool handleFree = liveCount_ < kHandleCount;
    switch (strategy) {
    case 1:
        strategy = 0;
        // With every handle in use, a repack helps only if there are transient entries, because
        // dropping them is what frees handles.
        if (!somethingToGain() || (!handleFree && transientCount_ == 0)) return false;
        return repack();
    case 2: {
        // A larger atlas has no more handles, so growth is pointless when they have run out.
        if (!handleFree || !canGrow()) {
            strategy = 0;
            return false;
        }
        const bool grown = grow();
        strategy = canGrow() ? 2 : 0;
        return grown;
    }
    case 3: {
        if (!handleFree && transientCount_ == 0) return false;
        if (!somethingToGain() && !canGrow()) {
            strategy = 0;
            return false;
        }
        const bool repacked = growAndRepack();
        // A repack is tried once; any further room comes from plain growth.
        strategy = canGrow() ? 2 : 0;
        return repacked;
    }
    default:
        return false;
    }
}

// Doubles the shorter side, or the height when both are equal: 512x512, 512x1024, 1024x1024. If
// that would pass either limit, both sides jump to their limits, so at the maximum the size comes
// back unchanged.
void TextureAtlas::nextSize(uint32_t& w, uint32_t& h) const {
    uint32_t nw = width_, nh = height_;
    if (nw < nh)
        nw *= 2;
    else
        nh *= 2;
    if (nw > maxWidth_ || nh > maxHeight_) {
        nw = maxWidth_;
        nh = maxHeight_;
    }
    w = nw;
    h = nh;
}

// Copies the first `rows` rows of `source` (sourceWidth pixels wide) into `target` (the current width).
static void copyRows(uint8_t* target, uint32_t targetWidth, const uint8_t* source, uint32_t sourceWidth,
                     uint32_t rows, uint32_t bytesPerPixel) {
    const size_t rowBytes = size_t(std::min(targetWidth, sourceWidth)) * bytesPerPixel;
    for (uint32_t row = 0; row < rows; ++row)
        std::memcpy(target + size_t(row) * targetWidth * bytesPerPixel,
                    source + size_t(row) * sourceWidth * bytesPerPixel, rowBytes);
}

// Enlarges the atlas without moving any entry, so positions and generations stay valid and only
// the inverse sizes change. Whatever can fail is done before the first member that matters is
// changed.
bool TextureAtlas::grow() {
    if (!pixels_ || !canGrow()) return false;
    uint32_t nw = 0, nh = 0;
    nextSize(nw, nh);
    const bool widthGrew = nw != width_;
    if (widthGrew && !reserveNodes(nodeCount_ + 1)) return false;
    uint8_t* grown = static_cast<uint8_t*>(std::calloc(size_t(nw) * nh, bytesPerPixel_));
    if (!grown) return false;
    const uint32_t used = std::min(usedHeight(), height_);
    copyRows(grown, nw, pixels_, width_, used, bytesPerPixel_);
    std::free(pixels_);
    pixels_ = grown;
    const uint32_t oldWidth = width_;
    if (widthGrew) {
        // The new columns start as an empty strip at height 0 to the right of the old skyline.
        nodes_[nodeCount_++] = {uint16_t(oldWidth), 0};
        keptFirst_ = false;
    }
    width_ = nw;
    height_ = nh;
    inverseWidth_ = 1.0f / float(width_);
    inverseHeight_ = 1.0f / float(height_);
    markDirty(0, 0, int32_t(oldWidth), int32_t(used));
    return true;
}

bool TextureAtlas::growAndRepack() {
    uint32_t nw = width_, nh = height_;
    if (canGrow()) nextSize(nw, nh);
    return repackInto(nw, nh);
}

bool TextureAtlas::repack() {
    return repackInto(width_, height_);
}

// The destination row length comes from width_, so the new size must be set before pixels are
// copied into a new buffer.
void TextureAtlas::copyRect(const uint8_t* source, uint32_t sourceWidth, uint32_t sx, uint32_t sy,
                            uint32_t dx, uint32_t dy, uint32_t w, uint32_t h) {
    for (uint32_t row = 0; row < h; ++row)
        std::memmove(pixels_ + (size_t(dy + row) * width_ + dx) * bytesPerPixel_,
                     source + (size_t(sy + row) * sourceWidth + sx) * bytesPerPixel_,
                     size_t(w) * bytesPerPixel_);
}

// Drops transient entries and rebuilds the skyline for the rest, which keep their handles but may
// move. The generation advances, so callers can tell that stored positions are out of date. The
// final size can exceed the requested one if entries do not fit.
bool TextureAtlas::repackInto(uint32_t width, uint32_t height) {
    if (!pixels_) return false;
    width = std::clamp(width, width_, std::max(maxWidth_, width_));
    height = std::clamp(height, height_, std::max(maxHeight_, height_));
    // The layout can stay only if kept entries came first and the width is unchanged. With the
    // same height too, the pixels are not moved at all; no old buffer is left then, so transient
    // entries dropped by that repack cannot be revived.
    const bool keepLayout = keptCount_ != 0 && keptFirst_ && width == width_;
    const bool reuseBuffer = keepLayout && height == height_;

    // Everything that can fail comes first, so that a failure leaves the atlas as it was.
    uint8_t* fresh = nullptr;
    uint16_t* envelope = nullptr;
    const size_t freshBytes = size_t(width) * height * bytesPerPixel_;
    if (!reuseBuffer) {
        // Only the byte count has to match, so a 512x1024 spare can serve as a 1024x512 buffer. It
        // holds old pixels and must be cleared, unlike a fresh calloc.
        const bool spareFits = spare_ && size_t(spareWidth_) * spareHeight_ * bytesPerPixel_ == freshBytes;
        fresh = spareFits ? spare_ : static_cast<uint8_t*>(std::calloc(freshBytes, 1));
        if (!fresh) return false;
        if (spareFits) {
            spare_ = nullptr;
            std::memset(fresh, 0, freshBytes);
        }
    }
    if (keepLayout) {
        // Holds one height per column. In the worst case every column differs from its neighbour
        // and needs its own node.
        envelope = static_cast<uint16_t*>(std::calloc(width, sizeof(uint16_t)));
        if (!envelope || !reserveNodes(width + 1)) {
            std::free(envelope);
            if (fresh) std::free(fresh);
            return false;
        }
    }

    uint8_t* old = reuseBuffer ? nullptr : pixels_;
    const uint32_t oldWidth = width_, oldHeight = height_;
    const uint16_t oldGeneration = generation_;
    if (!reuseBuffer) pixels_ = fresh;
    width_ = width;
    height_ = height;
    resetSkyline();
    generation_ = nextGeneration(generation_);
    // Must follow the new width_ and height_, which the empty rectangle is built from.
    clearDirty();
    // keptCount_ is counted again below as entries are kept or placed.
    removedCount_ = otherCounter_ = transientCount_ = keptCount_ = 0;
    keptFirst_ = true;
    lastKind_ = kKept;

    // Transient entries never outlive a repack.
    for (uint32_t position = 0; position < liveCount_;) {
        if (entries_[dense_[position]].kind() != kTransient) {
            ++position;
            continue;
        }
        // Another handle has been swapped into this position, so it is examined next without
        // advancing. The entry keeps its kind and old generation, by which revive recognises it.
        freeHandleAt(position);
    }
    if (keepLayout) {
        // Kept entries stay where they are; the skyline becomes the upper envelope of what stays.
        for (uint32_t x = 0; x < 3 && x < width_; ++x)
            envelope[x] = 3;
        for (uint32_t position = 0; position < liveCount_; ++position) {
            Entry& e = entries_[dense_[position]];
            e.generation = generation_;
            if (e.kind() == kKept) ++keptCount_;
            const int32_t p = e.padding();
            // Recovers the reserved area from the entry: x 4, y 1, size 10x10 and padding 1 give
            // columns 3 to 15 and a bottom of 13.
            const int32_t x0 = std::max(int32_t(e.x) - p, 0);
            const int32_t x1 = std::min(int32_t(e.x) + e.width + p + 1, int32_t(width_));
            const int32_t bottom = int32_t(e.y) + e.height + p + 1;
            for (int32_t x = x0; x < x1; ++x)
                envelope[x] = uint16_t(std::max<int32_t>(envelope[x], bottom));
        }
        // A node starts only where the height changes: column heights 3, 3, 3, 13, 13 become nodes
        // (0,3) and (3,13).
        nodeCount_ = 0;
        for (uint32_t x = 0; x < width_; ++x)
            if (x == 0 || envelope[x] != envelope[x - 1]) nodes_[nodeCount_++] = {uint16_t(x), envelope[x]};
        std::free(envelope);
        const uint32_t used = std::min(usedHeight(), height_);
        // Without an old buffer the pixels are already in place.
        if (old) copyRows(pixels_, width_, old, oldWidth, std::min(used, oldHeight), bytesPerPixel_);
        markDirty(0, 0, int32_t(width_), int32_t(used));
    } else {
        reserveWhiteBlock();
        for (uint32_t position = 0; position < liveCount_; ++position) {
            Entry& e = entries_[dense_[position]];
            const int32_t p = e.padding();
            const uint32_t reservedW = uint32_t(e.width + 2 * p + 1);
            const uint32_t reservedH = uint32_t(e.height + 2 * p + 1);
            uint16_t x = 0, y = 0;
            bool placed = placeRect(reservedW, reservedH, x, y);
            while (!placed) {
                uint32_t nw = width_, nh = height_;
                // An entry too large for a side goes straight to a power of two that holds it, so
                // 600 in a 512-wide atlas asks for 1024. Otherwise the atlas grows by the usual
                // step.
                if (width_ < reservedW || height_ < reservedH) {
                    if (width_ < reservedW) nw = powerOfTwoAtLeast(reservedW);
                    if (height_ < reservedH) nh = powerOfTwoAtLeast(reservedH);
                    if (nw > maxWidth_ || nh > maxHeight_) {
                        nw = maxWidth_;
                        nh = maxHeight_;
                    }
                } else {
                    nextSize(nw, nh);
                }
                // An unchanged size means the limits are reached and the entry cannot be placed.
                if (nw == width_ && nh == height_) break;
                uint8_t* larger = static_cast<uint8_t*>(std::calloc(size_t(nw) * nh, bytesPerPixel_));
                if (!larger || (nw != width_ && !reserveNodes(nodeCount_ + 1))) {
                    std::free(larger);
                    break;
                }
                copyRows(larger, nw, pixels_, width_, std::min(usedHeight(), height_), bytesPerPixel_);
                // This frees the buffer being filled, not the old one, which is still the source
                // for the entries yet to be copied.
                std::free(pixels_);
                pixels_ = larger;
                if (nw != width_) nodes_[nodeCount_++] = {uint16_t(width_), 0};
                width_ = nw;
                height_ = nh;
                placed = placeRect(reservedW, reservedH, x, y);
            }
            if (!placed) {
                // It cannot come back: it keeps its handle but loses its kind.
                e.paddingKind &= 0x3FFF;
                ++removedCount_;
                continue;
            }
            const int32_t sx = int32_t(e.x) - p, sy = int32_t(e.y) - p;
            // Copies the padding along with the entry but not the separating pixel, which stays
            // transparent. The copy stops at the old atlas edge: from column 1020 of 1024, at most
            // 4 columns are read.
            const uint32_t copyW =
                std::min<uint32_t>(reservedW - 1, uint32_t(std::max<int32_t>(int32_t(oldWidth) - sx, 0)));
            const uint32_t copyH =
                std::min<uint32_t>(reservedH - 1, uint32_t(std::max<int32_t>(int32_t(oldHeight) - sy, 0)));
            if (sx >= 0 && sy >= 0) copyRect(old, oldWidth, uint32_t(sx), uint32_t(sy), x, y, copyW, copyH);
            e.x = uint16_t(x + p);
            e.y = uint16_t(y + p);
            e.generation = generation_;
            markDirty(x, y, int32_t(x + reservedW), int32_t(y + reservedH));
            if (e.kind() == kKept) ++keptCount_;
        }
    }

    if (old) {
        std::free(spare_);
        spare_ = nullptr;
        // The replaced buffer is kept with its size and generation so that revive can fetch
        // transient entries from it.
        if (keepSpare_) {
            spare_ = old;
            spareGeneration_ = oldGeneration;
            spareWidth_ = oldWidth;
            spareHeight_ = oldHeight;
            spareFrames_ = 0;
        } else {
            std::free(old);
        }
    }
    // Computed last because placing the entries may have enlarged the atlas again.
    inverseWidth_ = 1.0f / float(width_);
    inverseHeight_ = 1.0f / float(height_);
    return true;
}

// Brings back a transient entry dropped by the repack that produced the spare, under the same
// handle but at a new position. On success the caller's generation is updated; on null it is
// unchanged.
const TextureAtlas::Entry* TextureAtlas::revive(uint16_t handle, uint16_t& generation) {
    if (handle >= kHandleCount || !pixels_ || !spare_) return nullptr;
    Entry& e = entries_[handle];
    // The generations show that the entry's coordinates refer to the spare buffer. If the handle
    // has since been given to another entry, its data was overwritten and the match fails.
    if (generation != spareGeneration_ || e.generation != generation || e.kind() != kTransient ||
        isLive(handle) || liveCount_ >= kHandleCount)
        return nullptr;
    const int32_t p = e.padding();
    const uint32_t reservedW = uint32_t(e.width + 2 * p + 1);
    const uint32_t reservedH = uint32_t(e.height + 2 * p + 1);
    const int32_t sx = int32_t(e.x) - p, sy = int32_t(e.y) - p;
    if (sx < 0 || sy < 0 || uint32_t(sx) + reservedW - 1 > spareWidth_ ||
        uint32_t(sy) + reservedH - 1 > spareHeight_)
        return nullptr;
    uint16_t x = 0, y = 0;
    if (!placeRect(reservedW, reservedH, x, y)) return nullptr;
    // Take this very handle out of the free part of the table.
    const uint16_t position = sparse_[handle];
    // Swaps the handle with the first free one, so that raising liveCount_ takes in exactly this
    // handle and both tables stay inverse.
    const uint16_t first = dense_[liveCount_];
    dense_[position] = first;
    sparse_[first] = position;
    dense_[liveCount_] = handle;
    sparse_[handle] = liveCount_;
    ++liveCount_;
    copyRect(spare_, spareWidth_, uint32_t(sx), uint32_t(sy), x, y, reservedW - 1, reservedH - 1);
    e.x = uint16_t(x + p);
    e.y = uint16_t(y + p);
    e.generation = generation_;
    generation = generation_;
    markDirty(x, y, int32_t(x + reservedW), int32_t(y + reservedH));
    countAdded(kTransient);
    return &e;
}

// Each call ages the spare by one: it survives the first two calls after a repack and can be freed
// from the third on.
void TextureAtlas::releaseSpare() {
    const uint16_t frames = spareFrames_;
    if (spareFrames_ < 0xFFFF) ++spareFrames_;
    if (!spare_ || frames <= 1) return;
    // A spare of the current size stays while keepSpare_ is set, ready to be the target of the
    // next repack at that size.
    if (keepSpare_ && spareWidth_ == width_ && spareHeight_ == height_) return;
    std::free(spare_);
    spare_ = nullptr;
    spareFrames_ = 0;
    spareGeneration_ = 0;
    spareWidth_ = 0;
    spareHeight_ = 0;
}

} // namespace qz
