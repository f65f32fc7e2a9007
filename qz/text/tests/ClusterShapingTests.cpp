/*
 * Follows a text cluster from UTF-8 bytes to placed glyphs. The conversion to UTF-16 and the cache
 * table are tested on their own; the fixture tests then drive shapeCluster, which asks the cache
 * first and the scripted engine on a miss, and compare glyph positions, the end of the pen and the
 * byte map. The engine's call count shows whether a draw was laid out or replayed. The cache is
 * shared state, so tests that need a fresh layout of the same text clear it first.
 */
#include "ClusterEngine.h"

#include "qz/text/Face.h"

#include <gtest/gtest.h>

#include <new>

using namespace qz;
using namespace qz::testing;

namespace {

const std::string kEAcute = "e\xCC\x81";          // U+0065 U+0301
const std::string kGrinning = "\xF0\x9F\x98\x80"; // U+1F600
const std::string kVariation = "\xEF\xB8\x8F";    // U+FE0F

// With the defaults a run has no cluster map, starts at text position 0 and belongs to face 0.
ScriptedClusterEngine::Run run(std::vector<uint16_t> ids, std::vector<float> advances,
                               std::vector<uint16_t> map = {}, uint32_t position = 0, int16_t faceIndex = 0) {
    ScriptedClusterEngine::Run r;
    r.ids = std::move(ids);
    r.advances = std::move(advances);
    r.clusterMap = std::move(map);
    r.textPosition = position;
    r.faceIndex = faceIndex;
    return r;
}

} // namespace

TEST(ClusterUtf16, UnitsAndByteOffsets) {
    struct Case {
        std::string text;
        std::u16string units;
        // One byte offset per unit plus a final entry holding the byte length. Both halves of a
        // surrogate pair name the pair's first byte, so four bytes of U+1F600 and three of U+FE0F
        // give 0, 0, 4, 7.
        std::vector<int32_t> unitToByte;
    };
    const Case cases[] = {
        {"ab", u"ab", {0, 1, 2}},
        {kEAcute, u"e\u0301", {0, 1, 3}},
        {kGrinning + kVariation, u"\U0001F600\uFE0F", {0, 0, 4, 7}},
        {"\xFF"
         "a",
         u"\uFFFDa",
         {0, 1, 2}},                              // a rejected byte
        {"\xEF\xBF\xBF", u"\uFFFF", {0, 3}},      // U+FFFF itself
        {"\xE2\x82", u"\uFFFD\uFFFD", {0, 1, 2}}, // truncated sequence
    };
    for (const Case& c : cases) {
        char16_t units[8];
        // One entry more than the units, for the closing byte length.
        int32_t map[9];
        const int32_t count = clusterUtf16(c.text, units, 8, map);
        ASSERT_EQ(count, int32_t(c.units.size())) << c.text;
        EXPECT_EQ(std::u16string(units, size_t(count)), c.units);
        EXPECT_EQ(std::vector<int32_t>(map, map + count + 1), c.unitToByte);
    }
    char16_t units[2];
    // Too little room gives -1 rather than a cut text, and the byte map may be null.
    EXPECT_EQ(clusterUtf16("abc", units, 2, nullptr), -1);
    EXPECT_EQ(clusterUtf16("a" + kGrinning, units, 2, nullptr), -1); // the pair would not fit
    EXPECT_EQ(clusterUtf16(kGrinning, units, 2, nullptr), 2);
}

TEST(ClusterCacheTable, ProbesEightSlotsThenGivesUp) {
    ClusterCache& cache = clusterCache();
    cache.clear();
    // The hash is passed in by hand, so the collisions are certain and do not depend on the hash
    // function.
    const uint64_t hash = 0x1234;
    // Eight fonts whose entries share one hash fill the probe window.
    for (uint32_t serial = 1; serial <= 8; ++serial) {
        ClusterCacheEntry* slot = cache.slotFor(hash, serial, "xy");
        ASSERT_NE(slot, nullptr) << serial;
        // A hash of 0 marks a free slot. slotFor only finds the slot; the caller must write the
        // key into it, or the next serial would be given the same one.
        ASSERT_EQ(slot->hash, 0u);
        slot->hash = hash;
        slot->fontSerial = serial;
        slot->length = 2;
        slot->bytes[0] = 'x', slot->bytes[1] = 'y';
        // Only the last entry has cluster starts, which the lookups with and without a map below
        // rely on.
        slot->hasClusterStarts = serial == 8;
    }
    EXPECT_EQ(cache.slotFor(hash, 9, "xy"), nullptr);
    EXPECT_EQ(cache.find(hash, 9, "xy", false), nullptr);
    // The same key finds its own slot again; other bytes or length under the same hash miss.
    EXPECT_EQ(cache.slotFor(hash, 3, "xy"), cache.find(hash, 3, "xy", false));
    EXPECT_EQ(cache.find(hash, 3, "xz", false), nullptr);
    EXPECT_EQ(cache.find(hash, 3, "xyz", false), nullptr);
    // Entries without cluster starts do not serve a request for a map.
    EXPECT_EQ(cache.find(hash, 3, "xy", true), nullptr);
    EXPECT_NE(cache.find(hash, 8, "xy", true), nullptr);
    // The window wraps around the end of the table.
    const uint64_t last = 255;
    // Serial 1 takes the slot at 255, so serial 2 has to continue at the start of the table.
    for (uint32_t serial = 1; serial <= 2; ++serial) {
        ClusterCacheEntry* slot = cache.slotFor(last, serial, "q");
        ASSERT_NE(slot, nullptr);
        slot->hash = last, slot->fontSerial = serial, slot->length = 1, slot->bytes[0] = 'q';
    }
    const ClusterCacheEntry* wrapped = cache.find(last, 2, "q", false);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_NE(wrapped, cache.find(last, 1, "q", false));
    // Texts of 41 bytes are over the entry's limit: they are neither found nor given a slot.
    EXPECT_EQ(cache.find(0x1234, 1, std::string(41, 'x'), false), nullptr);
    EXPECT_EQ(cache.slotFor(0x1234, 1, std::string(41, 'x')), nullptr);
    cache.clear();
}

TEST(ClusterCacheTable, FontSerialEntersTheHash) {
    EXPECT_EQ(ClusterCache::hash(5, kEAcute), ClusterCache::hash(5, kEAcute));
    EXPECT_NE(ClusterCache::hash(5, kEAcute), ClusterCache::hash(6, kEAcute));
    EXPECT_NE(ClusterCache::hash(5, kEAcute), ClusterCache::hash(5, "e\xCC\x80"));
    // The same bytes in another order must hash differently, which a plain sum of bytes would
    // miss.
    EXPECT_NE(ClusterCache::hash(5, "ab"), ClusterCache::hash(5, "ba"));
}

using ClusterShaping = ClusterFixture;

TEST_F(ClusterShaping, ClusterMapsFromScriptedRuns) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<ScriptedClusterEngine::Run> runs;
        // One entry per byte, holding the index of a glyph in the output, plus a last entry with
        // the glyph count. For the three bytes of e + acute, {0, 1, 1, 2} says byte 0 is glyph 0,
        // both bytes of the mark are glyph 1, and there are two glyphs. In a later run the glyph
        // indices count on from the runs before it.
        std::vector<int32_t> map;
    };
    ScriptedClusterEngine::Run noDescription = run({70, 71}, {200, 0});
    noDescription.hasDescription = false;
    const Case cases[] = {
        {"two clusters", kEAcute, {run({70, 71}, {200, 0}, {0, 1})}, {0, 1, 1, 2}},
        // Both units name glyph 0; the mark glyph takes the next unhanded unit, which is unit 0 again.
        {"one cluster of two glyphs", kEAcute, {run({70, 71}, {200, 0}, {0, 0})}, {1, 1, 1, 2}},
        {"runs without description", kEAcute, {noDescription}, {0, 1, 1, 2}},
        {"one glyph for a surrogate pair and selector",
         kGrinning + kVariation,
         {run({90}, {300}, {0, 0, 0})},
         {0, 0, 0, 0, 0, 0, 0, 1}},
        {"a fallback run after the base run",
         kEAcute,
         {run({70}, {200}, {0}, 0), run({5}, {0}, {0}, 1, 1)},
         {0, 1, 1, 2}},
        {"a ligature over two letters", "ab", {run({1}, {100}, {0, 0})}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        // Several cases share the same text and font; without this a case would replay the glyphs
        // of the one before.
        clusterCache().clear();
        engine.runs = c.runs;
        engine.width = 10.0f;
        GlyphVector out(&arena);
        // The filler -7 is no valid entry, so a byte that was not filled in shows up in the
        // comparison.
        std::vector<int32_t> map(c.text.size() + 1, -7);
        shapeCluster(engine, out, params, 0.0f, c.text, map.data(), int32_t(map.size()));
        EXPECT_EQ(map, c.map) << c.name;
        // A replay from the cache fills the same map.
        std::vector<int32_t> again(c.text.size() + 1, -7);
        const int calls = engine.calls;
        shapeCluster(engine, out, params, 0.0f, c.text, again.data(), int32_t(again.size()));
        EXPECT_EQ(engine.calls, calls) << c.name;
        EXPECT_EQ(again, c.map) << c.name << " (replayed)";
    }
}

TEST_F(ClusterShaping, GlyphsBecomeRecordsOfTheFace) {
    // The first run moves the pen by 200 + 50, so the mark stands at 250 - 3.5 = 246.5 and the
    // fallback run starts at 250. Positions do not include the start of 10; endX does, and takes
    // the reported width: 10 + 18 = 28.
    engine.runs = {run({70, 0xFFFF, 71}, {200, 50, 0}, {0, 1}), run({5}, {30}, {}, 0, 1)};
    engine.runs[0].offsets = {{0, 0}, {0, 0}, {-3.5f, 2.0f}};
    engine.width = 18.0f;
    // Without this the fractional 246.5 could be rounded.
    params.pixelSnapping = 0;
    GlyphVector out(&arena);
    shapeCluster(engine, out, params, 10.0f, kEAcute, nullptr, 0);
    ASSERT_EQ(out.size(), 3u); // the 0xFFFF glyph is left out but moves the pen
    // A record is keyed by glyph id and face index together, so glyph 5 of face 1 is not glyph 5
    // of face 0.
    const GlyphHandle a = font->glyphRecordFor(FaceGlyph{70, 0}.value());
    const GlyphHandle mark = font->glyphRecordFor(FaceGlyph{71, 0}.value());
    const GlyphHandle fallback = font->glyphRecordFor(FaceGlyph{5, 1}.value());
    ASSERT_NE(a, kNoGlyph);
    ASSERT_NE(fallback, kNoGlyph);
    EXPECT_EQ(placements(out),
              (std::vector<std::pair<float, uint16_t>>{{0.0f, a}, {246.5f, mark}, {250.0f, fallback}}));
    // New records get their advances from the renderer once, and the font's glyph vector covers them.
    EXPECT_EQ(face->glyphs[a].advanceUnits(), 170u);
    // One call for each of the three glyphs that were kept; 0xFFFF asks for no metrics.
    EXPECT_EQ(renderer.metricCalls, 3);
    EXPECT_GE(font->glyphs.size(), face->glyphs.size());
    EXPECT_EQ(out.endX, 28.0f);
    // Known glyphs keep their records.
    const size_t records = face->glyphs.size();
    // Forces a second layout, so the unchanged record count is due to the lookup of known glyphs
    // and not to a replay.
    clusterCache().clear();
    shapeCluster(engine, out, params, 10.0f, kEAcute, nullptr, 0);
    EXPECT_EQ(face->glyphs.size(), records);
    EXPECT_EQ(renderer.metricCalls, 3);
}

TEST_F(ClusterShaping, SnappingModes) {
    struct Case {
        uint32_t mode;
        std::vector<float> xs;
        float end;
    };
    // Mode 0 keeps fractions. Mode 1 rounds glyphs on the absolute pen, and mode 2 also rounds the
    // end: 10 + 17.6 = 27.6 becomes 28.
    const Case cases[] = {
        {0, {0.0f, 6.3f}, 27.6f},
        {1, {0.0f, 6.0f}, 27.6f}, // 10 + 6.3 rounds to 16
        {2, {0.0f, 6.0f}, 28.0f},
    };
    for (const Case& c : cases) {
        clusterCache().clear();
        engine.runs = {run({70, 71}, {6.3f, 4.0f}, {0, 1})};
        engine.width = 17.6f;
        params.pixelSnapping = c.mode;
        for (int pass = 0; pass < 2; ++pass) { // shaped, then replayed
            GlyphVector out(&arena);
            shapeCluster(engine, out, params, 10.0f, kEAcute, nullptr, 0);
            ASSERT_EQ(out.size(), 2u);
            EXPECT_FLOAT_EQ(out[0].x, c.xs[0]) << c.mode << " pass " << pass;
            EXPECT_FLOAT_EQ(out[1].x, c.xs[1]) << c.mode << " pass " << pass;
            EXPECT_FLOAT_EQ(out.endX, c.end) << c.mode << " pass " << pass;
        }
        // One call for two passes proves that the second came from the cache, so snapping holds
        // for replays too.
        EXPECT_EQ(engine.calls, 1);
        engine.calls = 0;
    }
}

TEST_F(ClusterShaping, SecondDrawReplaysWithoutTheEngine) {
    engine.runs = {run({70, 71}, {200, 0}, {0, 1})};
    engine.width = 10.0f;
    GlyphVector first(&arena), second(&arena);
    shapeCluster(engine, first, params, 3.0f, kEAcute, nullptr, 0);
    engine.runs.clear(); // a second layout would give nothing
    shapeCluster(engine, second, params, 3.0f, kEAcute, nullptr, 0);
    EXPECT_EQ(engine.calls, 1);
    // Both draws start at 3, so positions and end must match exactly.
    EXPECT_EQ(placements(second), placements(first));
    EXPECT_EQ(second.endX, first.endX);
    EXPECT_EQ(engine.lastUnits, u"e\u0301");
}

TEST_F(ClusterShaping, EntryWithoutMapIsReshapedWhenAMapIsWanted) {
    engine.runs = {run({70, 71}, {200, 0}, {0, 1})};
    GlyphVector out(&arena);
    int32_t map[4];
    shapeCluster(engine, out, params, 0.0f, kEAcute, nullptr, 0);
    EXPECT_EQ(engine.calls, 1);
    // The entry stored by the first draw has no cluster starts and cannot fill a map, so the
    // engine runs again and the new entry gains them.
    shapeCluster(engine, out, params, 0.0f, kEAcute, map, 4);
    EXPECT_EQ(engine.calls, 2);
    shapeCluster(engine, out, params, 0.0f, kEAcute, map, 4);
    shapeCluster(engine, out, params, 0.0f, kEAcute, nullptr, 0); // the entry with starts serves both
    EXPECT_EQ(engine.calls, 2);
    // A map of the wrong length is not wanted and not touched.
    int32_t shortMap[3] = {-1, -1, -1};
    // The map must have one entry more than the text has bytes, here 4.
    shapeCluster(engine, out, params, 0.0f, kEAcute, shortMap, 3);
    EXPECT_EQ(shortMap[0], -1);
}

TEST_F(ClusterShaping, FailuresLeaveThePenAndCacheNothing) {
    struct Case {
        ClusterLayoutEngine::Result result;
        uint32_t placements;
    };
    // After Failed there are no glyphs. After DrawFailed the two delivered glyphs stay, but the
    // pen remains at 4 instead of moving to 4 + 12.
    const Case cases[] = {{ClusterLayoutEngine::Result::Failed, 0},
                          {ClusterLayoutEngine::Result::DrawFailed, 2}};
    for (const Case& c : cases) {
        clusterCache().clear();
        engine.calls = 0;
        engine.runs = {run({70, 71}, {200, 0}, {0, 1})};
        engine.result = c.result;
        engine.width = 12.0f;
        for (int pass = 0; pass < 2; ++pass) {
            GlyphVector out(&arena);
            shapeCluster(engine, out, params, 4.0f, kEAcute, nullptr, 0);
            EXPECT_EQ(out.size(), c.placements);
            EXPECT_EQ(out.endX, 4.0f);
        }
        // Both passes reached the engine, so a failed layout left no entry behind.
        EXPECT_EQ(engine.calls, 2);
    }
}

TEST_F(ClusterShaping, OverFortyEightUnitsGivesNothingAndLongClustersAreNotCached) {
    engine.runs = {run({70}, {200})};
    std::string marks = "e";
    // The base letter and 47 marks make exactly 48 units, the most that is still laid out.
    for (int i = 0; i < 47; ++i)
        marks += "\xCC\x81"; // 48 units, 95 bytes
    GlyphVector out(&arena);
    shapeCluster(engine, out, params, 2.0f, marks, nullptr, 0);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(engine.calls, 1);
    shapeCluster(engine, out, params, 2.0f, marks, nullptr, 0); // over 40 bytes: shaped again
    EXPECT_EQ(engine.calls, 2);
    marks += "\xCC\x81"; // 49 units
    std::vector<int32_t> map(marks.size() + 1, -1);
    // One unit too many is refused before the engine is called. The vector still held a glyph from
    // the last draw, so the size of 0 also shows that it is emptied, with the pen left at its
    // start.
    shapeCluster(engine, out, params, 2.0f, marks, map.data(), int32_t(map.size()));
    EXPECT_EQ(engine.calls, 2);
    EXPECT_EQ(out.size(), 0u);
    EXPECT_EQ(out.endX, 2.0f);
    // Empty text does not reach the engine either.
    shapeCluster(engine, out, params, 2.0f, "", nullptr, 0);
    EXPECT_EQ(engine.calls, 2);
}

TEST_F(ClusterShaping, ANewFontAtAFreedAddressMissesTheCache) {
    engine.runs = {run({70, 71}, {200, 0}, {0, 1})};
    GlyphVector out(&arena);
    shapeCluster(engine, out, params, 0.0f, kEAcute, nullptr, 0);
    ASSERT_EQ(engine.calls, 1);
    // Replace the font by a new one built in the same memory, as an allocator may hand it out again.
    params.init(nullptr, 0, 0);
    for (Face::FontEntry& entry : face->fonts)
        if (entry.font == font) entry.font = nullptr;
    const uint32_t oldSerial = font->serial;
    Font* reused = font;
    reused->~Font();
    // Building in place guarantees the same address, so only the serial can tell the two fonts
    // apart in the cache key.
    new (reused) Font(face.get(), 20.0f);
    face->addFont(reused);
    ASSERT_NE(reused->serial, oldSerial);
    params.initFromFont(reused);
    // A different script makes a stale hit visible: it would give the two glyphs 70 and 71 instead
    // of the single 72.
    engine.runs = {run({72}, {100}, {0, 0})};
    shapeCluster(engine, out, params, 0.0f, kEAcute, nullptr, 0);
    EXPECT_EQ(engine.calls, 2);
    ASSERT_EQ(out.size(), 1u);
    // The placed glyph is an index into the face's records; the font's own id is read from the
    // record.
    EXPECT_EQ(face->glyphs[out[0].glyph].glyph.id, 72);
}
