// qz::TextureAtlas: many small images (glyphs, context images, style-sheet bitmap fragments) packed into
// one bitmap that the renderer keeps as a single texture. A skyline packer places entries; 16-bit entry
// handles with generations let the atlas grow, repack, and bring back entries a repack dropped.
// Plain CPU structure of the thread that owns the vector-graphics context.
#pragma once

#include <cstdint>

namespace qz {

class TextureAtlas {
public:
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr uint16_t kForeignBit = 0x8000; // handles with this bit belong to other textures
    static constexpr uint32_t kHandleCount = 32768;
    static constexpr uint32_t kMaxSide = 4096;

    // Entry kinds (top two bits of the padding word).
    enum Kind : uint16_t { kUntracked = 0, kKept = 1, kTransient = 2 };

    struct Entry {
        uint16_t x, y, width, height;
        uint16_t generation;
        uint16_t paddingKind; // signed 14-bit padding, kind in the top 2 bits

        int32_t padding() const { return int32_t(int16_t(uint16_t(paddingKind << 2))) >> 2; }
        uint16_t kind() const { return paddingKind >> 14; }
    };

    struct Placement {
        uint16_t handle; // 0xFFFF when there was no room
        uint16_t x, y;
    };

    struct Node {
        uint16_t x, y;
        friend bool operator==(const Node&, const Node&) = default;
    };

    // Check `isValid` afterwards: a failed allocation leaves the atlas empty and every add failing.
    TextureAtlas(uint32_t width, uint32_t height, uint32_t skylineCapacity = 256, bool fourBytes = true);
    ~TextureAtlas();
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;

    bool isValid() const { return pixels_ != nullptr; }

    // Reserves (w + 2p + 1) x (h + 2p + 1) and answers the handle and the image's top-left corner.
    // Strategy when there is no room: 0 none, 1 repack, 2 grow, 3 grow and repack.
    Placement add(uint32_t width, uint32_t height, int32_t padding, uint16_t kind, int32_t strategy);
    // Source formats: 0 alpha, 1 RGB, 2 RGBA, 3 BGRA. Live entries only.
    void upload(uint16_t handle, uint32_t rowStride, const void* pixels, int32_t sourceFormat,
                bool includesPadding);
    // 0x8000 for foreign handles, the table size beyond it, the position for a dead handle, 0xFFFF when
    // the freed entry had kind 0, else 0x3FFF.
    uint16_t remove(uint16_t handle);
    // Address of pixel (x, y) of a live entry in a four-byte atlas, else null.
    uint32_t* pixelAt(uint16_t handle, uint32_t x, uint32_t y);
    // Brings back a transient entry dropped by the last repack when `generation` is the generation it
    // had; writes the current generation back. Null when that is not possible.
    const Entry* revive(uint16_t handle, uint16_t& generation);

    bool canGrow() const { return width_ < maxWidth_ || height_ < maxHeight_; }
    bool canMakeRoom(int32_t strategy) const;
    // Repacks at the current size; false when memory ran out (the atlas is then unchanged).
    bool repack();
    bool repackInto(uint32_t width, uint32_t height);
    bool grow();
    float occupancy() const;
    void clearDirty();
    // Marks everything up to the used height dirty (a fresh texture must receive it all).
    void markAllDirty();
    // Ages the spare buffer kept after a repack; frees it after two frame ends.
    void releaseSpare();
    // Lowers the maximum size (for a renderer with smaller textures); never below the current size.
    void setMaxSize(uint32_t side);

    // Read access.
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t bytesPerPixel() const { return bytesPerPixel_; }
    const uint8_t* pixels() const { return pixels_; }
    uint16_t generation() const { return generation_; }
    uint16_t liveCount() const { return liveCount_; }
    float inverseWidth() const { return inverseWidth_; }
    float inverseHeight() const { return inverseHeight_; }
    // Dirty rectangle {min x, min y, max x, max y}; empty when min >= max.
    const int32_t* dirty() const { return dirty_; }
    bool isDirty() const { return dirty_[0] < dirty_[2] && dirty_[1] < dirty_[3]; }
    bool isLive(uint16_t handle) const;
    // The entry record of any handle below the table size (live or not), else null.
    const Entry* entry(uint16_t handle) const;
    uint32_t nodeCount() const { return nodeCount_; }
    const Node* nodes() const { return nodes_; }
    uint16_t removedCount() const { return removedCount_; }
    uint16_t spareGeneration() const { return spareGeneration_; }

private:
    bool placeRect(uint32_t w, uint32_t h, uint16_t& x, uint16_t& y);
    bool findPosition(uint32_t w, uint32_t h, uint32_t& nodeIndex, uint16_t& x, uint16_t& y) const;
    bool insertNode(uint32_t index, uint32_t x, uint32_t y, uint32_t w, uint32_t h);
    bool reserveNodes(uint32_t count);
    void resetSkyline();
    bool makeRoom(int32_t& strategy);
    bool growAndRepack();
    void reserveWhiteBlock();
    void markDirty(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    uint32_t usedHeight() const;
    void nextSize(uint32_t& w, uint32_t& h) const;
    void countAdded(uint16_t kind);
    bool somethingToGain() const { return removedCount_ != 0 || otherCounter_ != 0 || transientCount_ != 0; }
    void copyRect(const uint8_t* source, uint32_t sourceWidth, uint32_t sx, uint32_t sy, uint32_t dx,
                  uint32_t dy, uint32_t w, uint32_t h);
    void freeHandleAt(uint32_t position);

    uint8_t* pixels_ = nullptr;
    uint8_t* spare_ = nullptr;
    uint16_t spareGeneration_ = 0;
    uint32_t spareWidth_ = 0;
    uint32_t spareHeight_ = 0;
    uint16_t spareFrames_ = 0;
    uint32_t bytesPerPixel_ = 4;
    float inverseWidth_ = 0.0f;
    float inverseHeight_ = 0.0f;
    uint32_t maxWidth_ = kMaxSide;
    uint32_t maxHeight_ = kMaxSide;
    int32_t dirty_[4] = {};
    uint16_t removedCount_ = 0;
    uint16_t otherCounter_ = 0; // never raised here; the repack decision still honours it
    uint16_t transientCount_ = 0;
    uint16_t keptCount_ = 0;
    uint16_t generation_ = 1;
    bool keepSpare_ = true;
    bool keptFirst_ = true;
    uint16_t lastKind_ = kKept;
    Node* nodes_ = nullptr;
    uint32_t nodeCapacity_ = 0;
    uint32_t nodeCount_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint16_t* dense_ = nullptr;  // position -> handle
    uint16_t* sparse_ = nullptr; // handle -> position
    uint16_t liveCount_ = 0;
    Entry* entries_ = nullptr;
};

} // namespace qz
