// The processor-side compositor of blended backgrounds and its slot cache.
#include "qz/css/BlendedBackground.h"

#include "qz/core/ToolkitContext.h"
#include "qz/css/BitmapFragmentTable.h"
#include "qz/css/BlendModes.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/ComputedStyle.h"
#include "qz/graphics/render/BlendSlots.h"
#include "qz/graphics/render/DrawList.h"

#include <llvm/ADT/SmallVector.h>

#include <algorithm>
#include <bit>
#include <numeric>

namespace qz::css {

namespace {

// Flattens a style's image layers over its background colour into one RGBA image and stores that
// in the caller's fragment table under a hash of the style values used. A lookup tries the table
// first, then the remembered failures, and composes only when a slot can be reused and the source
// images are present. Slots record which fragments are composites and when they were last used, so
// an old one can be evicted. Slots and failures hold raw table pointers in process-wide state, so
// forgetBitmapFragmentTable has to run before a table's address can be reused.
constexpr int32_t kMaxCompositeSide = 512;

// A slot owns one composite fragment, identified by key and table together. The serial orders
// slots by last use, and the frame stops a composite used this frame from being evicted within it.
struct CompositeSlot {
    uint32_t key = 0;
    const BitmapFragmentTable* table = nullptr;
    uint32_t serial = 0; // 0: empty
    uint32_t frame = 0;
};
CompositeSlot compositeSlots[kBlendSlotCount];
uint32_t serialCounter = 0;

struct FailedComposite {
    uint32_t key;
    const BitmapFragmentTable* table;
};
std::vector<FailedComposite> failedComposites;

// Skips 0 when the counter wraps, because a slot with serial 0 counts as empty.
uint32_t nextSerial() {
    if (++serialCounter == 0) ++serialCounter;
    return serialCounter;
}

uint32_t currentFrame() {
    return toolkitContext()->frameNumber;
}

// The result depends on the order of the calls, so the same images in another layer order give
// another key.
void combineKey(uint32_t& seed, uint32_t value) {
    seed ^= value + 0x9e3779b9u + (seed << 6) + (seed >> 2);
}

// Keeps the low 32 bits of the entry as the image handle; the bit_cast compiles only while an
// entry is 8 bytes wide.
uint32_t layerImage(const ComputedStyle& s, uint32_t k) {
    return uint32_t(std::bit_cast<uint64_t>(s.extraLayers[k]));
}

// Covers the style values composeBlendedBackground reads; anything further it comes to read must
// be added here, or a stale composite would be returned. Only the sign of each size enters, since
// composing merely asks whether it is negative: widths of 100 and 200 share one composite.
uint32_t compositeKey(const ComputedStyle& s) {
    uint32_t key = 0;
    combineKey(key, s.backgroundColor);
    combineKey(key, s.backgroundImage);
    combineKey(key, s.blendModes);
    combineKey(key, s.backgroundRepeat);
    combineKey(key, s.backgroundSizeMode);
    combineKey(key, s.backgroundSize[0] < 0);
    combineKey(key, s.backgroundSize[1] < 0);
    for (uint32_t k = 0; k < s.extraLayerCount; ++k)
        combineKey(key, layerImage(s, k));
    return key;
}

// The bit mask makes a list count once per slot however many boxes use the composite, so the use
// count equals the number of lists holding it.
void markList(DrawList* list, uint32_t slot) {
    if (!list || (list->styleImageSlots & (1u << slot))) return;
    list->styleImageSlots = uint16_t(list->styleImageSlots | (1u << slot));
    blendSlotUses[slot].fetch_add(1, std::memory_order_relaxed);
}

bool busy(uint32_t slot) {
    return blendSlotUses[slot].load(std::memory_order_relaxed) > 0;
}

struct Layer {
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    uint32_t mode = 0;
};

// The least common multiple of the sides, or 0 when it leaves 1..512.
int32_t commonRepeat(const llvm::SmallVector<Layer, 8>& layers, bool height) {
    // Sides of 64 and 48 give 192, a size at which both layers tile without a seam. Sides of 500
    // and 300 would need 1500, so the result is 0 and the caller scales instead.
    int64_t value = 1;
    for (const Layer& layer : layers) {
        const int32_t side = height ? layer.height : layer.width;
        // A layer without pixels is not drawn, so it must not influence the tile size.
        if (layer.width < 1 || layer.height < 1) continue;
        if (side > kMaxCompositeSide) return 0;
        value = std::lcm(value, int64_t(side));
        if (value > kMaxCompositeSide) return 0;
    }
    return int32_t(value);
}

} // namespace

// Keeps at most 16 failures. Once full, a new one overwrites the entry picked by the low four bits
// of its key, and the displaced composite may then be attempted again.
void rememberFailedComposite(uint32_t key, const BitmapFragmentTable* table) {
    for (const FailedComposite& f : failedComposites)
        if (f.key == key && f.table == table) return;
    if (failedComposites.size() >= 16) {
        failedComposites[key & 15] = {key, table};
        return;
    }
    failedComposites.push_back({key, table});
}

bool composeBlendedBackground(const ComputedStyle& s, BitmapFragmentTable& images, std::vector<uint32_t>& out,
                              int32_t& width, int32_t& height) {
    if (s.blendModes == 0 || s.backgroundImage == 0) return false;
    llvm::SmallVector<Layer, 8> layers;
    // Layers are gathered bottom to top: the last extra layer first, the background image last and
    // therefore uppermost.
    for (uint32_t k = s.extraLayerCount; k-- > 0;) {
        Layer& layer = layers.emplace_back();
        // Each layer has four bits: the lowest group belongs to the background image, group k + 1
        // to extra layer k. With 0x21 the image multiplies and extra layer 0 screens. Only eight
        // groups fit, so later layers blend normally, which also avoids shifting by 32 or more.
        layer.mode = k + 1 < 8 ? (s.blendModes >> (4 * (k + 1))) & 0xF : 0;
        if (!images.readPixels(layerImage(s, k), layer.pixels, layer.width, layer.height)) return false;
    }
    Layer& base = layers.emplace_back();
    base.mode = s.blendModes & 0xF;
    if (!images.readPixels(s.backgroundImage, base.pixels, base.width, base.height)) return false;

    int32_t widest = 0, tallest = 0;
    for (const Layer& layer : layers)
        widest = std::max(widest, layer.width), tallest = std::max(tallest, layer.height);
    const bool autoSize = s.backgroundSizeMode != KwCover && s.backgroundSizeMode != KwContain &&
                          s.backgroundSize[0] < 0 && s.backgroundSize[1] < 0;
    const bool stretched = s.backgroundRepeat == 0 || s.backgroundRepeat == KwStretch;
    bool scaled = !autoSize || stretched;
    const bool repeatX = s.backgroundRepeat == KwRepeat || s.backgroundRepeat == KwRepeatX;
    const bool repeatY = s.backgroundRepeat == KwRepeat || s.backgroundRepeat == KwRepeatY;
    // Unscaled layers keep their pixel size: a repeating axis needs a common tile, any other axis
    // the largest side. A result outside 1..512 switches to scaling, so an 800 pixel wide layer is
    // resampled to 512.
    if (!scaled) {
        width = repeatX ? commonRepeat(layers, false) : widest;
        height = repeatY ? commonRepeat(layers, true) : tallest;
        scaled = width < 1 || width > kMaxCompositeSide || height < 1 || height > kMaxCompositeSide;
    }
    if (scaled) {
        width = std::clamp(widest, 1, kMaxCompositeSide);
        height = std::clamp(tallest, 1, kMaxCompositeSide);
    }
    // The background colour is the backdrop of the lowest layer, so the composite already contains
    // it.
    out.assign(size_t(width) * height, s.backgroundColor);
    for (const Layer& layer : layers) {
        if (layer.width < 1 || layer.height < 1) continue;
        const bool same = layer.width == width && layer.height == height;
        for (int32_t y = 0; y < height; ++y) {
            int32_t ly = y;
            // Nearest-row sampling: a layer 100 high drawn into 50 rows reads row 20 for y = 10.
            // As y stays below height, the row stays inside the layer.
            if (!same && scaled)
                ly = int32_t(int64_t(layer.height) * y / height);
            else if (!same && y >= layer.height) {
                // Past the end of a layer that does not repeat, the remaining rows keep what lies
                // beneath.
                if (!repeatY) break;
                ly = y % layer.height;
            }
            for (int32_t x = 0; x < width; ++x) {
                int32_t lx = x;
                if (!same && scaled)
                    lx = int32_t(int64_t(layer.width) * x / width);
                else if (!same && x >= layer.width) {
                    if (!repeatX) break;
                    lx = x % layer.width;
                }
                uint32_t& pixel = out[size_t(y) * width + x];
                pixel = blendPixel(layer.mode, pixel, layer.pixels[size_t(ly) * layer.width + lx],
                                   layer.mode == 0);
            }
        }
    }
    return true;
}

BitmapFragment* getBlendedBackground(const ComputedStyle* style, BitmapFragmentTable* images,
                                     DrawList* list) {
    if (!style || !images || style->blendModes == 0 || style->backgroundImage == 0) return nullptr;
    const ComputedStyle& s = *style;
    const uint32_t key = compositeKey(s);
    const uint32_t frame = currentFrame();
    // A hit refreshes the slot's serial and frame and marks the list, which keeps the composite
    // from eviction while it is in use.
    if (BitmapFragment* existing = images->get(key)) {
        for (uint32_t i = 0; i < kBlendSlotCount; ++i) {
            if (compositeSlots[i].serial == 0 || compositeSlots[i].key != key ||
                compositeSlots[i].table != images)
                continue;
            compositeSlots[i].serial = nextSerial();
            compositeSlots[i].frame = frame;
            markList(list, i);
        }
        return existing;
    }
    for (const FailedComposite& f : failedComposites)
        if (f.key == key && f.table == images) return nullptr;
    // A slot can be taken when no list holds it and it is either empty or untouched this frame.
    auto reusable = [frame](uint32_t i) {
        return !busy(i) && (compositeSlots[i].serial == 0 || compositeSlots[i].frame != frame);
    };
    bool anyReusable = false;
    for (uint32_t i = 0; i < kBlendSlotCount; ++i)
        anyReusable = anyReusable || reusable(i);
    // Tested before any pixels are read, so a full cache does not cost a composition that could
    // not be stored.
    if (!anyReusable) return nullptr;
    // A missing image returns without being recorded as a failure, so a later call tries again
    // once it is there.
    if (!images->find(s.backgroundImage)) return nullptr;
    for (uint32_t k = 0; k < s.extraLayerCount; ++k)
        if (!images->find(layerImage(s, k))) return nullptr;

    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    if (!composeBlendedBackground(s, *images, pixels, width, height)) {
        rememberFailedComposite(key, images);
        return nullptr;
    }
    int32_t chosen = -1;
    for (uint32_t i = 0; i < kBlendSlotCount && chosen < 0; ++i)
        if (!busy(i) && compositeSlots[i].serial == 0) chosen = int32_t(i);
    // Without an empty slot, the reusable one with the lowest serial, the least recently used, is
    // evicted.
    for (uint32_t i = 0; i < kBlendSlotCount && chosen < 0; ++i) {
        if (!reusable(i)) continue;
        uint32_t oldest = i;
        for (uint32_t j = i + 1; j < kBlendSlotCount; ++j)
            if (reusable(j) && compositeSlots[j].serial < compositeSlots[oldest].serial) oldest = j;
        chosen = int32_t(oldest);
    }
    if (chosen < 0) return nullptr;
    CompositeSlot& slot = compositeSlots[chosen];
    // The evicted fragment is removed from the table it was added to, which may differ from the
    // one passed in.
    if (slot.serial != 0 && slot.table) {
        auto* table = const_cast<BitmapFragmentTable*>(slot.table);
        if (BitmapFragment* previous = table->get(slot.key)) table->remove(previous);
    }
    slot = {key, images, nextSerial(), frame};
    BitmapFragment* fragment = images->add(key, width, height, uint32_t(width) * 4,
                                           reinterpret_cast<const uint8_t*>(pixels.data()), 2);
    // The slot was claimed before the upload, so it is emptied again here; otherwise it would name
    // a fragment that does not exist.
    if (!fragment) {
        rememberFailedComposite(key, images);
        slot = CompositeSlot{};
        return nullptr;
    }
    markList(list, uint32_t(chosen));
    return fragment;
}

} // namespace qz::css

namespace qz {

// Drops bookkeeping only: fragments stay in the table, and use counts held by draw lists are left
// alone.
void forgetBitmapFragmentTable(BitmapFragmentTable* table) {
    for (auto& slot : css::compositeSlots)
        if (slot.table == table) slot = css::CompositeSlot{};
    std::erase_if(css::failedComposites, [table](const css::FailedComposite& f) { return f.table == table; });
}

} // namespace qz
