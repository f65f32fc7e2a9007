/*
 * Turns one short UTF-8 cluster into positioned glyphs and remembers the outcome per font serial
 * and text. shapeCluster probes a fixed hash table first, and a hit is replayed at the new pen. A
 * miss is converted to UTF-16 and laid out by the engine, which feeds its runs to a
 * GlyphRowCollector. The collector writes placements, cache records and the byte-to-glyph map side
 * by side, and its finish() has to come after the last run. Records hold x before snapping, so one
 * entry serves every fractional pen position.
 */
#include "qz/text/ClusterShaping.h"

#include "jx/Utf8.h"
#include "qz/base/ThreadState.h"
#include "qz/text/Face.h"
#include "qz/text/FontRendererI.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"

#include <llvm/ADT/SmallVector.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace qz {

namespace {

constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// Rounds the absolute position but returns it relative to the pen again. With startPen 10.3 and x
// 4.4, 14.7 rounds to 15 and the result is 4.7.
float snapX(float x, float startPen) {
    return std::round(x + startPen) - startPen;
}

} // namespace

uint64_t ClusterCache::hash(uint32_t fontSerial, std::string_view text) {
    uint64_t h = (kFnvBasis ^ uint64_t(fontSerial)) * kFnvPrime;
    // The cast keeps bytes of 0x80 and above from sign-extending into the upper bits of the hash.
    for (const char c : text)
        h = (h ^ uint8_t(c)) * kFnvPrime;
    return h;
}

bool ClusterCache::sameKey(const ClusterCacheEntry& e, uint64_t hash, uint32_t fontSerial,
                           std::string_view text) {
    // The length test has to come before memcmp, since it bounds the compare to bytes the entry
    // really holds.
    return e.hash == hash && e.fontSerial == fontSerial && e.length == text.size() &&
           std::memcmp(e.bytes, text.data(), text.size()) == 0;
}

const ClusterCacheEntry* ClusterCache::find(uint64_t hash, uint32_t fontSerial, std::string_view text,
                                            bool wantClusters) const {
    if (text.empty() || text.size() > size_t(kClusterCacheBytes)) return nullptr;
    // Linear probing that wraps at the table's end: a hash that is 254 modulo 256 tries slots 254,
    // 255, then 0 to 5.
    for (int32_t i = 0; i < kClusterCacheProbes; ++i) {
        const ClusterCacheEntry& e = entries_[(hash + uint64_t(i)) % kClusterCacheSlots];
        // slotFor hands out the first empty slot on the same path and clear() empties all slots
        // together, so the key cannot lie beyond a hole.
        if (e.hash == 0) return nullptr;
        if (!sameKey(e, hash, fontSerial, text)) continue;
        // After this miss shapeCluster lays the text out again, and slotFor returns this same slot
        // to be overwritten with the starts included.
        return wantClusters && !e.hasClusterStarts ? nullptr : &e;
    }
    return nullptr;
}

// Nothing is evicted: once all probed slots hold other keys, the text is shaped anew on each call
// until clear(). The caller must fill in the whole entry, hash included, for find to see it.
ClusterCacheEntry* ClusterCache::slotFor(uint64_t hash, uint32_t fontSerial, std::string_view text) {
    if (text.empty() || text.size() > size_t(kClusterCacheBytes)) return nullptr;
    for (int32_t i = 0; i < kClusterCacheProbes; ++i) {
        ClusterCacheEntry& e = entries_[(hash + uint64_t(i)) % kClusterCacheSlots];
        if (e.hash == 0 || sameKey(e, hash, fontSerial, text)) return &e;
    }
    return nullptr;
}

void ClusterCache::clear() {
    for (ClusterCacheEntry& e : entries_)
        e = ClusterCacheEntry{};
}

ClusterCache& clusterCache() {
    assert(onApplicationThread() && "the cluster cache belongs to the application thread");
    static ClusterCache cache;
    return cache;
}

void replayCluster(const ClusterCacheEntry& entry, GlyphVector& out, float penX, uint32_t snapping,
                   int32_t* clusterMap, int32_t byteLength) {
    const uint32_t k = entry.recordCount;
    // Room for all glyphs is reserved up front, which is why the pushes below go unchecked. On
    // failure nothing is appended, and endX and the map keep what the caller put there.
    if (!out.reserve(out.size() + k)) return;
    for (uint32_t i = 0; i < k; ++i) {
        const ClusterGlyphRecord& r = entry.records[i];
        out.push(snapping ? snapX(r.x, penX) : r.x, r.handle);
    }
    const float pen = penX + entry.advance;
    out.endX = snapping == 2 ? std::round(pen) : pen;
    if (!clusterMap) return;
    // A glyph owns the bytes from its own start up to the next glyph's start. Starts 0, 0, 3 with
    // byteLength 6 give bytes 0 to 2 to glyph 1, bytes 3 to 5 to glyph 2, and 3 to the final
    // entry; glyph 0 gets none.
    for (uint32_t i = 1; i <= k; ++i) {
        const int32_t from = entry.records[i - 1].firstByte;
        const int32_t to = i < k ? std::min<int32_t>(entry.records[i].firstByte, byteLength) : byteLength;
        for (int32_t b = from; b < to; ++b)
            clusterMap[b] = int32_t(i - 1);
    }
    clusterMap[byteLength] = int32_t(k);
}

GlyphRowCollector::GlyphRowCollector(Font* f, GlyphVector& output, bool snap, float startPen,
                                     int32_t* clusterMap, const int32_t* unitToByte, int32_t unitCount,
                                     int32_t byteLength)
    : font(f), output_(output), snap_(snap), startPen_(startPen), wantClusters_(clusterMap != nullptr),
      unitToByte_(unitToByte), unitCount_(unitCount), byteLength_(byteLength), clusterMap_(clusterMap) {}

// Gives the bytes from lastByte_ up to `byte` to the current glyph. Before the first glyph there
// is no owner, so those bytes keep their prefilled value; when two glyphs start at the same byte,
// nothing is written and the later one takes over.
void GlyphRowCollector::mapBytesUpTo(int32_t byte) {
    if (currentGlyph_ < 0) return;
    for (int32_t b = lastByte_; b < byte && b < byteLength_; ++b)
        clusterMap_[b] = currentGlyph_;
}

bool GlyphRowCollector::addRun(const ClusterGlyphRun& run) {
    Face* face = font ? font->face : nullptr;
    if (!face) return false;
    // The first text position of every glyph, from the run's unit-to-glyph map.
    llvm::SmallVector<int32_t, 64> firstUnit;
    if (wantClusters_ && run.hasDescription) {
        // Glyphs that no unit names draw on nextUnit_, so it is moved up to the run's text but
        // never back over units already handed out.
        nextUnit_ = std::max(nextUnit_, int32_t(run.textPosition));
        if (run.clusterMap) {
            firstUnit.assign(run.glyphCount, -1);
            // Inverts the unit-to-glyph map, keeping the earliest unit of each glyph. With
            // textPosition 4 and the map {0, 0, 1}, glyph 0 gets unit 4 and glyph 1 gets unit 6; a
            // glyph that no unit names stays at -1.
            for (uint32_t i = 0; i < run.stringLength; ++i) {
                const uint16_t g = run.clusterMap[i];
                if (g < run.glyphCount && firstUnit[g] < 0) firstUnit[g] = int32_t(run.textPosition + i);
            }
        }
    }
    float pen = run.baselineX;
    for (uint32_t i = 0; i < run.glyphCount; ++i) {
        const float advance = run.advances ? run.advances[i] : 0.0f;
        const uint16_t id = run.indices[i];
        // This index places no glyph and uses up no text unit; only its advance counts.
        if (id == 0xFFFF) {
            pen += advance;
            continue;
        }
        const FaceGlyph glyph{id, run.faceIndex};
        GlyphHandle handle = font->glyphRecordFor(glyph.value());
        // The first use of a glyph adds a record to the face, with metrics from the renderer if
        // there is one. If the face cannot take another, the glyph is dropped but its advance
        // still moves the pen.
        if (handle == kNoGlyph) {
            handle = face->addGlyphRecord(glyph);
            if (handle == kNoGlyph) {
                pen += advance;
                continue;
            }
            if (face->renderer) face->renderer->glyphMetrics(face, face->glyphs[handle]);
            font->syncGlyphs();
        }
        float x = run.offsets ? pen + run.offsets[i].advanceOffset : pen;
        int32_t byte = 0;
        if (wantClusters_) {
            int32_t unit;
            // A glyph takes its own first unit, else the next one not handed out, else unitCount_.
            // That last index is valid because unitToByte_ ends with an extra entry holding the
            // text length.
            if (!firstUnit.empty() && firstUnit[i] >= 0)
                unit = std::min(firstUnit[i], unitCount_);
            else if (nextUnit_ < unitCount_)
                unit = nextUnit_++;
            else
                unit = unitCount_;
            byte = unitToByte_[unit];
            // The previous glyph's bytes must be written before lastByte_ and currentGlyph_ move
            // on to this one.
            mapBytesUpTo(byte);
            lastByte_ = byte;
            currentGlyph_ = emitted_;
        }
        // Recorded before snapping, because a replay snaps against its own pen. Clamping the byte
        // to 255 cannot alter a cached entry, whose text has at most kClusterCacheBytes bytes.
        if (recordCount < kClusterCacheRecords)
            records[recordCount++] = ClusterGlyphRecord{x, handle, uint8_t(std::min(byte, 255)), 0};
        if (snap_) x = snapX(x, startPen_);
        if (!output_.push(x, handle)) return false;
        ++emitted_;
        pen += advance;
    }
    return true;
}

void GlyphRowCollector::finish() {
    if (!wantClusters_) return;
    mapBytesUpTo(byteLength_);
    clusterMap_[byteLength_] = emitted_;
}

int32_t clusterUtf16(std::string_view text, char16_t* units, int32_t capacity, int32_t* unitToByte) {
    const int32_t n = int32_t(std::min<size_t>(text.size(), 0x7FFFFFFF));
    int32_t count = 0;
    for (int32_t at = 0; at < n;) {
        const int32_t start = at;
        uint32_t cp = jx::decodeUtf8At(text.data(), at, n);
        // A rejected sequence advances one byte and reads as the replacement character (a real U+FFFF
        // takes three bytes).
        if (cp == jx::kUtf8Error && at - start != 3) cp = 0xFFFD;
        const int32_t need = cp >= 0x10000 ? 2 : 1;
        if (count + need > capacity) return -1;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction, which splits into 0xD83D and 0xDE00.
            units[count] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            units[count + 1] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            units[count] = char16_t(cp);
        }
        // Both halves of a surrogate pair point at the same byte: "a" followed by U+1F600 yields
        // {0, 1, 1, 5}, the 5 being the final entry.
        if (unitToByte)
            for (int32_t u = 0; u < need; ++u)
                unitToByte[count + u] = start;
        count += need;
    }
    if (unitToByte) unitToByte[count] = n;
    return count;
}

void shapeCluster(ClusterLayoutEngine& engine, GlyphVector& out, const TextDrawParams& params, float penX,
                  std::string_view text, int32_t* clusterMap, int32_t mapCount) {
    out.clear();
    out.endX = penX;
    // One below the int32_t maximum, so that n + 1 cannot overflow.
    const int32_t n = int32_t(std::min<size_t>(text.size(), 0x7FFFFFFE));
    const bool wantClusters = clusterMap && mapCount == n + 1;
    // Zeroed before any early return, so the caller never reads an unset map.
    if (wantClusters) std::fill(clusterMap, clusterMap + n + 1, 0);
    Font* font = params.font;
    if (n == 0 || !font || !font->face) return;
    int32_t* map = wantClusters ? clusterMap : nullptr;
    const bool cacheable = n <= kClusterCacheBytes;
    ClusterCache& cache = clusterCache();
    const uint64_t hash = cacheable ? ClusterCache::hash(font->serial, text) : 0;
    if (cacheable)
        if (const ClusterCacheEntry* hit = cache.find(hash, font->serial, text, wantClusters)) {
            replayCluster(*hit, out, penX, params.pixelSnapping, map, n);
            return;
        }

    char16_t units[kClusterMaxUnits];
    int32_t unitToByte[kClusterMaxUnits + 1];
    const int32_t unitCount = clusterUtf16(text.substr(0, size_t(n)), units, kClusterMaxUnits, unitToByte);
    // Covers both a text that needs more than kClusterMaxUnits units (-1) and one without units;
    // out stays empty.
    if (unitCount <= 0) return;
    GlyphRowCollector collector(font, out, params.pixelSnapping != 0, penX, map, unitToByte, unitCount, n);
    float width = 0.0f;
    if (engine.layOut(params, units, unitCount, collector, width) != ClusterLayoutEngine::Result::Done)
        return;
    collector.finish();
    const float pen = penX + width;
    // Must match the rounding in replayCluster, or a cached draw would end at another pen than the
    // first one. The entry keeps the unrounded width for the same reason.
    out.endX = params.pixelSnapping == 2 ? std::round(pen) : pen;
    if (!cacheable) return;
    ClusterCacheEntry* slot = cache.slotFor(hash, font->serial, text);
    if (!slot) return;
    slot->hash = hash;
    slot->fontSerial = font->serial;
    slot->length = uint8_t(n);
    std::memcpy(slot->bytes, text.data(), size_t(n));
    slot->advance = width;
    slot->recordCount = collector.recordCount;
    // Without a map the collector leaves each firstByte at 0, so such an entry must not answer a
    // lookup that wants clusters.
    slot->hasClusterStarts = wantClusters ? 1 : 0;
    std::copy(collector.records, collector.records + collector.recordCount, slot->records);
}

} // namespace qz
