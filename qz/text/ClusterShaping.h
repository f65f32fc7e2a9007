// Shaping of multi-code-point clusters (emoji sequences, flags, letters with combining marks) through a
// platform text layout. A cluster is laid out once per font and text; its glyphs become ordinary glyph
// records of the font's face, and a process-wide cache replays them on later draws without asking the
// platform again. The platform side is a ClusterLayoutEngine; everything else here is portable.
// Application thread only: the cache is unguarded.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz {

class Font;
class GlyphVector;
struct TextDrawParams;

inline constexpr int32_t kClusterCacheBytes = 40; // longer clusters are shaped every time
inline constexpr int32_t kClusterCacheSlots = 256;
inline constexpr int32_t kClusterCacheProbes = 8;
inline constexpr int32_t kClusterCacheRecords = 32; // glyphs kept per entry
inline constexpr int32_t kClusterMaxUnits = 48;     // UTF-16 units a cluster may take

struct ClusterGlyphRecord {
    float x = 0.0f; // from the cluster's start pen, before snapping
    uint16_t handle = 0;
    uint8_t firstByte = 0; // first byte of the glyph's cluster (0 when made without a cluster map)
    uint8_t zero = 0;
};

// Fonts are named by serial, not address: a later font at a freed address is another key.
struct ClusterCacheEntry {
    uint64_t hash = 0; // 0: empty
    uint8_t bytes[kClusterCacheBytes] = {};
    uint8_t length = 0;
    uint32_t fontSerial = 0;
    float advance = 0.0f;
    uint8_t recordCount = 0;
    uint8_t hasClusterStarts = 0;
    ClusterGlyphRecord records[kClusterCacheRecords];
};

class ClusterCache {
public:
    // FNV-1a 64 over the text, started from (offset basis XOR serial) times the prime.
    static uint64_t hash(uint32_t fontSerial, std::string_view text);
    // The entry of this font and text; an entry made without cluster starts misses when they are wanted.
    const ClusterCacheEntry* find(uint64_t hash, uint32_t fontSerial, std::string_view text,
                                  bool wantClusters) const;
    // The first of the probed slots that is empty or holds this key; null when all are taken by others.
    ClusterCacheEntry* slotFor(uint64_t hash, uint32_t fontSerial, std::string_view text);
    void clear();

private:
    static bool sameKey(const ClusterCacheEntry& e, uint64_t hash, uint32_t fontSerial,
                        std::string_view text);
    ClusterCacheEntry entries_[kClusterCacheSlots];
};

// The process-wide cache.
ClusterCache& clusterCache();

// Appends the entry's glyphs at their cached x (snapped unless snapping is 0) and sets out.endX to the
// pen after the cluster (rounded under snapping 2). With a map of text length + 1 entries, fills it.
void replayCluster(const ClusterCacheEntry& entry, GlyphVector& out, float penX, uint32_t snapping,
                   int32_t* clusterMap, int32_t byteLength);

// One glyph run as a platform layout reports it.
struct ClusterRunGlyphOffset {
    float advanceOffset = 0.0f;
    float ascenderOffset = 0.0f;
};
struct ClusterGlyphRun {
    int16_t faceIndex = 0;
    uint32_t glyphCount = 0;
    const uint16_t* indices = nullptr;
    const float* advances = nullptr;                // null: advances of 0
    const ClusterRunGlyphOffset* offsets = nullptr; // null: glyphs sit on the pen
    float baselineX = 0.0f;
    // The run's description, when the platform gives one.
    bool hasDescription = false;
    uint32_t textPosition = 0;
    uint32_t stringLength = 0;
    const uint16_t* clusterMap = nullptr; // stringLength entries: UTF-16 unit -> first glyph of its cluster
};

// Collects the glyph runs of one cluster's layout into placements, cache records and the cluster map.
class GlyphRowCollector {
public:
    // unitToByte has unitCount + 1 entries (the last holds byteLength); clusterMap has byteLength + 1
    // entries or is null.
    GlyphRowCollector(Font* font, GlyphVector& output, bool snap, float startPen, int32_t* clusterMap,
                      const int32_t* unitToByte, int32_t unitCount, int32_t byteLength);

    // False when the output vector could not grow.
    bool addRun(const ClusterGlyphRun& run);
    // Gives the bytes after the last glyph to it and writes the placement count.
    void finish();

    Font* font;
    uint8_t recordCount = 0;
    ClusterGlyphRecord records[kClusterCacheRecords];

private:
    void mapBytesUpTo(int32_t byte);

    GlyphVector& output_;
    bool snap_;
    float startPen_;
    bool wantClusters_;
    const int32_t* unitToByte_;
    int32_t unitCount_;
    int32_t byteLength_;
    int32_t* clusterMap_;
    int32_t emitted_ = 0;
    int32_t lastByte_ = 0;
    int32_t currentGlyph_ = -1;
    int32_t nextUnit_ = 0;
};

// The platform's half: lays UTF-16 units out with the font and feeds every glyph run to the collector.
class ClusterLayoutEngine {
public:
    enum class Result {
        Failed,     // nothing was laid out
        DrawFailed, // runs may have been collected; the pen stays and nothing is cached
        Done,
    };
    virtual ~ClusterLayoutEngine() = default;
    // `width` receives the layout's width including trailing whitespace (0 when unknown).
    virtual Result layOut(const TextDrawParams& params, const char16_t* units, int32_t unitCount,
                          GlyphRowCollector& collector, float& width) = 0;
};

// UTF-8 to UTF-16 as the platform converts it (a rejected byte becomes U+FFFD). unitToByte, when given,
// receives each unit's code point byte offset plus a final entry of text.size(); it needs capacity + 1
// entries. -1 when the text needs more than `capacity` units.
int32_t clusterUtf16(std::string_view text, char16_t* units, int32_t capacity, int32_t* unitToByte);

// Shapes one cluster into `out` (emptied first; out.endX is the pen after it, penX on failure). The map
// is filled only when mapCount is text.size() + 1.
void shapeCluster(ClusterLayoutEngine& engine, GlyphVector& out, const TextDrawParams& params, float penX,
                  std::string_view text, int32_t* clusterMap, int32_t mapCount);

// Shaped layout's hook: shapes through the platform when the font's face belongs to its renderer; false
// (out empty) when there is no platform shaper for the face.
bool shapeClusterOnPlatform(GlyphVector& out, const TextDrawParams& params, float penX, std::string_view text,
                            int32_t* clusterMap, int32_t mapCount);

} // namespace qz
