// The texture atlas: construction, skyline placement and its ties, handles, growth, repacking and
// revival, pixel uploads, and random operation sequences that must never overlap entries or lose the
// pixels of kept entries.
#include "qz/graphics/render/TextureAtlas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string_view>
#include <vector>

namespace {

using qz::TextureAtlas;

// Reads four bytes per pixel, so it is only meaningful on an RGBA atlas; on an alpha atlas the
// offset would land elsewhere. The caller keeps x and y inside the atlas, since nothing is checked
// here. The copy avoids assuming that the byte buffer is aligned for a 32-bit read.
uint32_t pixel(const TextureAtlas& atlas, uint32_t x, uint32_t y) {
    uint32_t value = 0;
    std::memcpy(&value, atlas.pixels() + (size_t(y) * atlas.width() + x) * 4, 4);
    return value;
}

// Copies the skyline into a vector, so a test can compare the node count and each node in one
// expectation.
std::vector<TextureAtlas::Node> nodesOf(const TextureAtlas& atlas) {
    return std::vector<TextureAtlas::Node>(atlas.nodes(), atlas.nodes() + atlas.nodeCount());
}

// The white block is 2 x 2 texels plus one spacing pixel to the right and below, so 3 x 3 is
// reserved at the origin.
TEST(TextureAtlas, NewAtlasReservesTheWhiteTexel) {
    TextureAtlas atlas(256, 256);
    ASSERT_TRUE(atlas.isValid());
    // A node gives the x where a skyline segment starts and the height already used there; the
    // segment runs to the next node or the right edge. Here columns 0 to 2 are used up to 3, and
    // the rest is empty.
    EXPECT_EQ(nodesOf(atlas), (std::vector<TextureAtlas::Node>{{0, 3}, {3, 0}}));
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(pixel(atlas, x, y), x < 2 && y < 2 ? 0xFFFFFFFFu : 0u) << x << ", " << y;
    // Occupancy counts reserved area, spacing included: 9 pixels rather than the 4 white ones, out
    // of 256 x 256 = 65536.
    EXPECT_FLOAT_EQ(atlas.occupancy(), 9.0f / 65536.0f);
    EXPECT_EQ(atlas.generation(), 1);
    EXPECT_EQ(atlas.inverseWidth(), 1.0f / 256);

    // The last argument picks the pixel size: false gives one byte per pixel. Byte 0 is then a
    // white texel, and byte 2 is the spacing pixel of the same row.
    TextureAtlas alpha(64, 64, 256, false);
    EXPECT_EQ(alpha.bytesPerPixel(), 1u);
    EXPECT_EQ(alpha.pixels()[0], 0xFF);
    EXPECT_EQ(alpha.pixels()[2], 0);
}

// The reserved side is size + 2 x padding + 1, here 10 + 2 + 1 = 13. The lowest spot is beside the
// white block at (3, 0), and the reported position skips the padding, which gives (4, 1).
TEST(TextureAtlas, AnEntryReservesPaddingAndASpacingPixel) {
    TextureAtlas atlas(256, 256);
    const TextureAtlas::Placement p = atlas.add(10, 10, 1, TextureAtlas::kTransient, 0);
    ASSERT_NE(p.handle, TextureAtlas::kNone);
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 1);
    // The new segment starts at x 3 with height 13 and ends at 3 + 13 = 16, where the empty floor
    // goes on.
    EXPECT_EQ(nodesOf(atlas), (std::vector<TextureAtlas::Node>{{0, 3}, {3, 13}, {16, 0}}));
    const TextureAtlas::Entry* e = atlas.entry(p.handle);
    EXPECT_EQ(e->padding(), 1);
    EXPECT_EQ(e->kind(), TextureAtlas::kTransient);
    EXPECT_EQ(e->generation, 1);
    EXPECT_TRUE(atlas.isLive(p.handle));
}

// Height decides first, so both gaps must have exactly the same floor for the tie rules to show.
// Each case reaches this state through the order of its reservations, and reordering them would
// move the columns.
TEST(TextureAtlas, TiesGoToTheNarrowerNodeThenTheLeftmost) {
    // Builds two gaps at height 8 between taller columns, then places a small rectangle.
    struct Case {
        const char* name;
        uint32_t secondGap; // reserved width of the column that leaves the second gap
        uint16_t expectedX;
    };
    // The second gap fills what is left up to x 40. A column of 10 leaves 30..40, as wide as the
    // first gap, so the leftmost at x 10 wins. A column of 14 leaves 34..40, only 6 wide, so x 34
    // wins.
    const Case cases[] = {{"equal widths", 10, 10}, {"narrower second gap", 14, 34}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureAtlas atlas(64, 64);
        // Takes reserved sizes: with no padding the atlas adds just the spacing pixel, so w - 1
        // and h - 1 come out as w and h.
        const auto reserve = [&](uint32_t w, uint32_t h) { return atlas.add(w - 1, h - 1, 0, 0, 0); };
        // Fills the 61 columns right of the white block to the same height of 3, so the columns
        // below start from one flat floor.
        reserve(61, 3);           // levels the skyline at 3
        reserve(10, 20);          // column at x 0..10
        reserve(10, 5);           // first gap floor at x 10..20, height 8
        reserve(c.secondGap, 20); // column at x 20..
        const uint32_t gapStart = 20 + c.secondGap;
        reserve(40 - gapStart, 5); // second gap floor, height 8
        reserve(24, 25);           // column at x 40..64
        // Fits both gaps, whose floors are at 3 + 5 = 8, well below the columns at 23 and 28.
        const TextureAtlas::Placement p = reserve(5, 5);
        EXPECT_EQ(p.x, c.expectedX);
        EXPECT_EQ(p.y, 8);
    }
}

// The return value tells the cases apart: a handle with the top bit set, an untracked entry, a
// successful removal and an entry that is already dead each give a different answer.
TEST(TextureAtlas, RemoveAnswers) {
    TextureAtlas atlas(256, 256);
    const uint16_t transient = atlas.add(4, 4, 1, TextureAtlas::kTransient, 0).handle;
    const uint16_t untracked = atlas.add(4, 4, 1, TextureAtlas::kUntracked, 0).handle;
    EXPECT_EQ(atlas.remove(0x8003), 0x8000);
    EXPECT_EQ(atlas.remove(untracked), 0xFFFF);
    EXPECT_EQ(atlas.remove(transient), 0x3FFF);
    // The untracked entry's removal is not counted here, although remove() was called for it as
    // well.
    EXPECT_EQ(atlas.removedCount(), 1);
    // A second removal reports where the dead handle sits (the first free position) and changes nothing.
    EXPECT_EQ(atlas.remove(transient), 0);
    EXPECT_EQ(atlas.liveCount(), 0);
    EXPECT_EQ(atlas.removedCount(), 1);
    EXPECT_EQ(atlas.pixelAt(transient, 0, 0), nullptr);
}

// Sampling can reach past an entry's one-pixel border into its padding, so the atlas never leaves
// memory it did not write there: pixels start transparent (after construction and growth), and an
// upload clears the padding of a spot a dropped entry used. Both pixel sizes; the atlases are small so
// that the allocator's debug fill covers all of their bytes.
TEST(TextureAtlas, PaddingAndUnusedPixelsAreTransparent) {
    for (const bool fourBytes : {true, false}) {
        SCOPED_TRACE(fourBytes ? "RGBA" : "alpha");
        // The atlas starts small and is grown once in the loop below, so both the initial buffer
        // and the enlarged one are examined.
        TextureAtlas atlas(32, 32, 8, fourBytes);
        const uint32_t bpp = fourBytes ? 4 : 1;
        const uint32_t colors[4] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
        // Padding 3 is wider than the one-pixel border that an upload writes, which leaves two
        // rings of padding that must stay clear.
        const TextureAtlas::Placement kept = atlas.add(2, 2, 3, TextureAtlas::kKept, 0);
        ASSERT_NE(kept.handle, TextureAtlas::kNone);
        atlas.upload(kept.handle, 8, colors, 2, false);
        // Inside `box` grown by `grow` pixels.
        const auto inside = [&](uint16_t handle, int32_t grow, uint32_t x, uint32_t y) {
            // The test is signed because subtracting `grow` can pass below zero. A grow of 0 is
            // the entry itself, 1 adds the border and 2 adds one more ring.
            const TextureAtlas::Entry* e = atlas.entry(handle);
            return int32_t(x) >= e->x - grow && int32_t(x) < e->x + e->width + grow &&
                   int32_t(y) >= e->y - grow && int32_t(y) < e->y + e->height + grow;
        };
        const auto clearAt = [&](uint32_t x, uint32_t y) {
            // Width and pixels are read from the atlas on each call, so the helper stays right
            // after growth changes the buffer.
            const uint8_t* q = atlas.pixels() + (size_t(y) * atlas.width() + x) * bpp;
            for (uint32_t b = 0; b < bpp; ++b)
                if (q[b] != 0) return false;
            return true;
        };
        // Everything but the white block's 3 x 3 at the origin and the entry with its border is clear.
        for (const char* step : {"new", "grown"}) {
            if (std::string_view(step) == "grown") {
                ASSERT_TRUE(atlas.grow());
            }
            for (uint32_t y = 0; y < atlas.height(); ++y) {
                for (uint32_t x = 0; x < atlas.width(); ++x) {
                    // The border is left out because its colour channels are not zero in an RGBA
                    // atlas: it repeats the edge colour at alpha 0.
                    if (!(x < 3 && y < 3) && !inside(kept.handle, 1, x, y)) {
                        ASSERT_TRUE(clearAt(x, y)) << step << " at " << x << "," << y;
                    }
                }
            }
        }
        // A transient entry's spot, dropped by a repack and taken again, shows no trace of it.
        const uint32_t opaque[16] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                     0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                     0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                     0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        // Without padding, this entry's opaque pixels fill the whole spot apart from the spacing,
        // so leftovers are easy to detect later.
        const TextureAtlas::Placement wide = atlas.add(4, 4, 0, TextureAtlas::kTransient, 0);
        ASSERT_NE(wide.handle, TextureAtlas::kNone);
        atlas.upload(wide.handle, 16, opaque, 2, false);
        // Taken by value before the repack, because the position is still needed once the entry
        // has been dropped.
        const TextureAtlas::Entry dropped = *atlas.entry(wide.handle);
        ASSERT_TRUE(atlas.repack());
        // Reserves 1 + 4 + 1 = 6 pixels each way. With padding 2, its outer ring is neither entry
        // nor border, so only the upload's clearing can remove old opaque pixels from it.
        const TextureAtlas::Placement small = atlas.add(1, 1, 2, TextureAtlas::kKept, 0);
        ASSERT_NE(small.handle, TextureAtlas::kNone);
        atlas.upload(small.handle, 4, colors, 2, false);
        int ringPixelsOverTheDroppedEntry = 0;
        for (uint32_t y = 0; y < atlas.height(); ++y) {
            for (uint32_t x = 0; x < atlas.width(); ++x) {
                // Selects exactly the ring two pixels away from the entry: within 2 but not within
                // 1.
                if (inside(small.handle, 2, x, y) && !inside(small.handle, 1, x, y)) {
                    ASSERT_TRUE(clearAt(x, y)) << "padding at " << x << "," << y;
                    ringPixelsOverTheDroppedEntry +=
                        x >= dropped.x && x < uint32_t(dropped.x + dropped.width) && y >= dropped.y &&
                        y < uint32_t(dropped.y + dropped.height);
                }
            }
        }
        // Without this count the loop could pass for the wrong reason, with the new entry placed
        // somewhere the dropped one never touched.
        EXPECT_GT(ringPixelsOverTheDroppedEntry, 0) << "the new entry's padding lies over the dropped one";
    }
}

// When the sides are equal the height doubles first, so the sizes alternate between 1:2 and square
// until both sides reach the default maximum of 4096.
TEST(TextureAtlas, GrowthDoublesTheShorterSideUpToTheMaximum) {
    TextureAtlas atlas(256, 256);
    const TextureAtlas::Placement p = atlas.add(2, 1, 0, TextureAtlas::kKept, 0);
    const uint32_t colors[2] = {0xFF102030u, 0xFF405060u};
    atlas.upload(p.handle, 8, colors, 2, false);
    const uint32_t sizes[][2] = {{256, 512},   {512, 512},   {512, 1024},  {1024, 1024},
                                 {1024, 2048}, {2048, 2048}, {2048, 4096}, {4096, 4096}};
    for (const auto& size : sizes) {
        ASSERT_TRUE(atlas.grow());
        EXPECT_EQ(atlas.width(), size[0]);
        EXPECT_EQ(atlas.height(), size[1]);
        EXPECT_EQ(atlas.entry(p.handle)->x, p.x) << "entries stay where they are";
        // A wider atlas has longer rows, so each row has to be copied to a new offset. Reading the
        // second pixel through the handle shows that the pixels still match the entry's unchanged
        // position.
        EXPECT_EQ(*atlas.pixelAt(p.handle, 1, 0), colors[1]);
        EXPECT_EQ(pixel(atlas, 0, 0), 0xFFFFFFFFu);
    }
    EXPECT_FALSE(atlas.canGrow());
    // At the maximum, grow() reports failure and leaves the size as it was.
    EXPECT_FALSE(atlas.grow());
    EXPECT_EQ(atlas.width(), 4096u);

    TextureAtlas capped(256, 256);
    capped.setMaxSize(300);
    ASSERT_TRUE(capped.grow()); // 256 x 512 would exceed: both become the maximum
    EXPECT_EQ(capped.width(), 300u);
    EXPECT_EQ(capped.height(), 300u);
    EXPECT_FALSE(capped.canGrow());
}

TEST(TextureAtlas, RepackDropsTransientEntriesUntilRevived) {
    // The kept entry comes second, so the repack lays everything out afresh (a kept-only prefix would be
    // repacked in place, with no spare to revive from).
    TextureAtlas atlas(64, 64);
    // The glyph is transient, so the repack drops it from the atlas, while its pixels remain in
    // the spare buffer for a later revive().
    const TextureAtlas::Placement glyph = atlas.add(5, 3, 1, TextureAtlas::kTransient, 0);
    const uint16_t kept = atlas.add(6, 6, 1, TextureAtlas::kKept, 0).handle;
    // One byte for each of the 5 x 3 pixels, with values from 5 to 145 that are all different, so
    // a shifted or swapped row would show up after the revival.
    std::vector<uint8_t> alpha(15);
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = uint8_t(10 * i + 5);
    atlas.upload(glyph.handle, 5, alpha.data(), 0, false);
    const uint16_t before = atlas.generation();
    ASSERT_TRUE(atlas.repack());
    // Each repack moves to a new generation and restamps the entries it keeps; a dropped entry can
    // be recognised by its older one.
    EXPECT_EQ(atlas.generation(), before + 1);
    EXPECT_TRUE(atlas.isLive(kept));
    EXPECT_EQ(atlas.entry(kept)->generation, atlas.generation());
    EXPECT_FALSE(atlas.isLive(glyph.handle));

    // revive() takes the generation by reference, hence the variables. Neither the current
    // generation nor one older than the spare matches; only the generation in which the glyph was
    // last live does.
    uint16_t wrong = uint16_t(before + 1);
    EXPECT_EQ(atlas.revive(glyph.handle, wrong), nullptr);
    wrong = uint16_t(before - 1);
    EXPECT_EQ(atlas.revive(glyph.handle, wrong), nullptr);
    uint16_t generation = before;
    const TextureAtlas::Entry* e = atlas.revive(glyph.handle, generation);
    ASSERT_NE(e, nullptr);
    // On success the caller's generation is brought up to date, so it can be stored again with the
    // handle.
    EXPECT_EQ(generation, atlas.generation());
    EXPECT_TRUE(atlas.isLive(glyph.handle));
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x)
            EXPECT_EQ(*atlas.pixelAt(glyph.handle, x, y), 0x00FFFFFFu | (uint32_t(alpha[y * 5 + x]) << 24));
    uint16_t once = before;
    EXPECT_EQ(atlas.revive(glyph.handle, once), nullptr) << "a live handle cannot be revived";

    // A removed entry is gone for good, even with the right generation.
    const uint16_t removed = atlas.add(3, 3, 1, TextureAtlas::kTransient, 0).handle;
    // Read before the repack, so the generation matches the spare and the removal alone is left as
    // the reason for the refusal.
    const uint16_t at = atlas.generation();
    atlas.remove(removed);
    ASSERT_TRUE(atlas.repack());
    uint16_t g = at;
    EXPECT_EQ(atlas.revive(removed, g), nullptr);
}

TEST(TextureAtlas, SpareBufferAgesOut) {
    // A spare of the current size stays for the next repack.
    TextureAtlas same(64, 64);
    same.add(4, 4, 1, TextureAtlas::kTransient, 0);
    ASSERT_TRUE(same.repack());
    for (int frame = 0; frame < 4; ++frame)
        same.releaseSpare();
    // The spare carries the generation it had as the active buffer, which is 1 for a new atlas,
    // and not the one the repack moved on to.
    EXPECT_EQ(same.spareGeneration(), 1);

    // One the atlas outgrew survives two frame ends.
    TextureAtlas atlas(64, 64);
    const uint16_t glyph = atlas.add(4, 4, 1, TextureAtlas::kTransient, 0).handle;
    const uint16_t before = atlas.generation();
    // Changing the size during the repack leaves a 64 x 64 spare beside a 64 x 128 atlas, so it
    // can no longer serve as the target of a repack at the current size.
    ASSERT_TRUE(atlas.repackInto(64, 128));
    EXPECT_EQ(atlas.height(), 128u);
    EXPECT_EQ(atlas.spareGeneration(), before);
    atlas.releaseSpare();
    atlas.releaseSpare();
    EXPECT_EQ(atlas.spareGeneration(), before);
    // The third frame end frees the buffer. A spare generation of 0 then means there is none, and
    // the glyph's pixels can no longer be brought back.
    atlas.releaseSpare();
    EXPECT_EQ(atlas.spareGeneration(), 0);
    uint16_t g = before;
    EXPECT_EQ(atlas.revive(glyph, g), nullptr);
}

// The last argument of add() says how room may be made: 0 fails at once, 1 may repack at the same
// size, and 2 may grow.
TEST(TextureAtlas, StrategiesMakeRoom) {
    TextureAtlas atlas(64, 64);
    EXPECT_EQ(atlas.add(70, 10, 0, TextureAtlas::kTransient, 0).handle, TextureAtlas::kNone);
    // Nothing has been placed yet, so a repack has nothing to win back, while growing is still
    // possible.
    EXPECT_FALSE(atlas.canMakeRoom(1));
    EXPECT_TRUE(atlas.canMakeRoom(2));
    const TextureAtlas::Placement grown = atlas.add(70, 10, 0, TextureAtlas::kTransient, 2);
    ASSERT_NE(grown.handle, TextureAtlas::kNone);
    // The entry needs 70 pixels plus the spacing one, so 71 is the least width that can hold it.
    EXPECT_GE(atlas.width(), 71u);

    TextureAtlas full(64, 64);
    std::vector<uint16_t> handles;
    // Each entry reserves 16 x 16. Strategy 0 never makes room, so the loop ends when the skyline
    // has no place left.
    for (;;) {
        const uint16_t h = full.add(15, 15, 0, TextureAtlas::kTransient, 0).handle;
        if (h == TextureAtlas::kNone) break;
        handles.push_back(h);
    }
    // Removing every second entry leaves scattered holes that only a repack can turn into usable
    // space.
    for (size_t i = 0; i < handles.size(); i += 2)
        full.remove(handles[i]);
    EXPECT_TRUE(full.canMakeRoom(1));
    EXPECT_NE(full.add(15, 15, 0, TextureAtlas::kKept, 1).handle, TextureAtlas::kNone);
    EXPECT_EQ(full.width(), 64u) << "a repack at the same size made the room";
    EXPECT_FALSE(full.canMakeRoom(7));
}

// Every format is uploaded to both kinds of atlas. An RGBA atlas holds red in the lowest byte, so
// rgb bytes 1, 2, 3 read as 0xFF030201, and bgra bytes 1, 2, 3, 4 swap to 0x04010203. An alpha
// atlas keeps the alpha alone, which is 255 for a format without one.
TEST(TextureAtlas, UploadConvertsAndBorders) {
    struct Case {
        const char* name;
        int32_t format;
        std::vector<uint8_t> source; // 2 x 1 pixels
        uint32_t rgba[2];
        uint8_t alpha[2];
    };
    const Case cases[] = {
        {"alpha", 0, {10, 200}, {0x0AFFFFFFu, 0xC8FFFFFFu}, {10, 200}},
        {"rgb", 1, {1, 2, 3, 4, 5, 6}, {0xFF030201u, 0xFF060504u}, {255, 255}},
        {"rgba", 2, {1, 2, 3, 4, 5, 6, 7, 8}, {0x04030201u, 0x08070605u}, {4, 8}},
        {"bgra", 3, {1, 2, 3, 4, 5, 6, 7, 8}, {0x04010203u, 0x08050607u}, {4, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool four : {true, false}) {
            TextureAtlas atlas(32, 32, 256, four);
            const TextureAtlas::Placement p = atlas.add(2, 1, 1, TextureAtlas::kTransient, 0);
            // Adding an entry or creating the atlas may already have marked pixels, so the dirty
            // rectangle is emptied to leave only what the upload touches.
            atlas.clearDirty();
            // The source is a single row, so its total size in bytes is also its stride.
            atlas.upload(p.handle, uint32_t(c.source.size()), c.source.data(), c.format, false);
            const uint32_t bpp = atlas.bytesPerPixel();
            // Coordinates are relative to the entry and signed, so -1 reaches the border. Only
            // `bpp` bytes are copied into a zeroed value, which lets one comparison serve both
            // pixel sizes.
            const auto at = [&](int32_t x, int32_t y) {
                const uint8_t* q = atlas.pixels() + (size_t(p.y + y) * atlas.width() + size_t(p.x + x)) * bpp;
                uint32_t v = 0;
                std::memcpy(&v, q, bpp);
                return v;
            };
            for (int32_t x = 0; x < 2; ++x)
                EXPECT_EQ(at(x, 0), four ? c.rgba[x] : c.alpha[x]);
            // The border repeats the nearest edge pixel at alpha 0 (0 in an alpha atlas).
            EXPECT_EQ(at(-1, 0), four ? (c.rgba[0] & 0x00FFFFFFu) : 0u);
            // A corner has no direct neighbour in the entry: (2, -1) is clamped to (1, 0) and
            // takes the second pixel's colour.
            EXPECT_EQ(at(2, -1), four ? (c.rgba[1] & 0x00FFFFFFu) : 0u);
            EXPECT_EQ(at(-1, 1), four ? (c.rgba[0] & 0x00FFFFFFu) : 0u);
            // The dirty rectangle includes the border, and its far edge is exclusive: one row of
            // pixels plus one border row below ends at p.y + 2.
            EXPECT_EQ(atlas.dirty()[0], p.x - 1);
            EXPECT_EQ(atlas.dirty()[3], p.y + 2);
        }
    }
}

TEST(TextureAtlas, UploadsIncludingPaddingAndBadHandles) {
    TextureAtlas atlas(32, 32);
    const TextureAtlas::Placement p = atlas.add(1, 1, 1, TextureAtlas::kTransient, 0);
    // A 1 x 1 entry with padding 1 covers 3 x 3 source pixels, and each value holds its own index.
    // Index 4 is the centre, so it must land on the entry itself.
    uint32_t padded[9];
    for (uint32_t i = 0; i < 9; ++i)
        padded[i] = 0xFF000000u | i;
    // The last argument says the source brings its own padding. The corner therefore gets
    // padded[0] with its alpha, in place of a border made from the edge pixel.
    atlas.upload(p.handle, 12, padded, 2, true);
    EXPECT_EQ(*atlas.pixelAt(p.handle, 0, 0), padded[4]);
    EXPECT_EQ(pixel(atlas, p.x - 1, p.y - 1), padded[0]);
    // The entry is one pixel wide, so x 1 is already outside, although padding pixels exist there.
    EXPECT_EQ(atlas.pixelAt(p.handle, 1, 0), nullptr);
    EXPECT_EQ(atlas.pixelAt(0x8000 | p.handle, 0, 0), nullptr);
    atlas.upload(0x8000 | p.handle, 12, padded, 2, true);
    atlas.upload(999, 12, padded, 2, true);
    atlas.upload(p.handle, 2, padded, 2, false); // stride shorter than a row: ignored
    EXPECT_EQ(*atlas.pixelAt(p.handle, 0, 0), padded[4]);
}

// Random sequences: reserved rectangles never overlap each other, the white block or the edges, and
// kept entries keep their pixels through growth and repacks.
TEST(TextureAtlas, RandomSequencesKeepEntriesApartAndIntact) {
    // A fixed seed makes a failure repeatable. The runs share one generator, so each of them
    // continues with a different sequence.
    std::mt19937 random(77);
    for (int run = 0; run < 12; ++run) {
        TextureAtlas atlas(64, 64);
        std::map<uint16_t, uint32_t> seeds; // live entry -> colour seed of its uploaded pixels
        // The colour depends on the seed and on both coordinates, so pixels that were moved, mixed
        // up or overwritten are very unlikely to match. Unsigned overflow simply wraps, and the
        // mask leaves alpha at 255.
        const auto expectedPixel = [](uint32_t seed, uint32_t x, uint32_t y) {
            return 0xFF000000u | ((seed * 2654435761u + x * 40503u + y * 9176u) & 0x00FFFFFFu);
        };
        for (int step = 0; step < 400; ++step) {
            // Half of the steps add, a fifth remove, and a tenth each repack or grow. An operation
            // that does not apply, such as a removal with no entries or growth at the maximum,
            // falls through to releaseSpare().
            const uint32_t op = random() % 10;
            if (op < 5) {
                const uint32_t w = 1 + random() % 20, h = 1 + random() % 20;
                const uint16_t kind = uint16_t(1 + random() % 2);
                const int32_t strategy = int32_t(random() % 4);
                const TextureAtlas::Placement p = atlas.add(w, h, 1, kind, strategy);
                // A full atlas is an expected result here; the step ends and the sequence goes on
                // with whatever room there is.
                if (p.handle == TextureAtlas::kNone) continue;
                // A repack while adding may have dropped transient entries.
                for (auto it = seeds.begin(); it != seeds.end();)
                    it = atlas.isLive(it->first) ? std::next(it) : seeds.erase(it);
                const uint32_t seed = random();
                std::vector<uint32_t> source(size_t(w) * h);
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x)
                        source[y * w + x] = expectedPixel(seed, x, y);
                // Uploads happen at once, so every handle in `seeds` has known pixels by the time
                // the checks below run.
                atlas.upload(p.handle, w * 4, source.data(), 2, false);
                seeds[p.handle] = seed;
            } else if (op < 7 && !seeds.empty()) {
                auto it = seeds.begin();
                std::advance(it, random() % seeds.size());
                atlas.remove(it->first);
                seeds.erase(it);
            } else if (op == 7) {
                ASSERT_TRUE(atlas.repack());
            } else if (op == 8 && atlas.canGrow()) {
                ASSERT_TRUE(atlas.grow());
            } else {
                atlas.releaseSpare();
            }
            // A repack drops transient entries without telling the test, so `seeds` is reduced to
            // live handles before any of them is looked up below.
            for (auto it = seeds.begin(); it != seeds.end();)
                it = atlas.isLive(it->first) ? std::next(it) : seeds.erase(it);

            // Reserved rectangles, the white block included, are disjoint and inside the atlas.
            struct Box {
                int32_t x0, y0, x1, y1;
            };
            std::vector<Box> boxes = {{0, 0, 3, 3}};
            for (const auto& [handle, seed] : seeds) {
                const TextureAtlas::Entry* e = atlas.entry(handle);
                const int32_t p = e->padding();
                // Half-open bounds of the reserved area, with the spacing pixel on the right and
                // bottom only. A 10 x 10 entry at (4, 1) with padding 1 gives 3..16 by 0..13.
                boxes.push_back({e->x - p, e->y - p, e->x + e->width + p + 1, e->y + e->height + p + 1});
                ASSERT_EQ(e->generation, atlas.generation());
            }
            for (size_t i = 0; i < boxes.size(); ++i) {
                ASSERT_GE(boxes[i].x0, 0);
                ASSERT_GE(boxes[i].y0, 0);
                ASSERT_LE(boxes[i].x1, int32_t(atlas.width()));
                ASSERT_LE(boxes[i].y1, int32_t(atlas.height()));
                for (size_t j = i + 1; j < boxes.size(); ++j) {
                    // Two boxes are apart if one ends at or before the start of the other on
                    // either axis, so boxes that merely touch are allowed.
                    const bool apart = boxes[i].x1 <= boxes[j].x0 || boxes[j].x1 <= boxes[i].x0 ||
                                       boxes[i].y1 <= boxes[j].y0 || boxes[j].y1 <= boxes[i].y0;
                    ASSERT_TRUE(apart)
                        << "run " << run << " step " << step << ": boxes " << i << " and " << j;
                }
            }
            // Every live entry still shows what was uploaded into it.
            for (const auto& [handle, seed] : seeds) {
                const TextureAtlas::Entry* e = atlas.entry(handle);
                for (uint32_t y = 0; y < e->height; ++y)
                    for (uint32_t x = 0; x < e->width; ++x)
                        ASSERT_EQ(*atlas.pixelAt(handle, x, y), expectedPixel(seed, x, y))
                            << "run " << run << " step " << step << " handle " << handle;
            }
            // Opposite corners of the white 2 x 2 block, which must survive each operation just as
            // the entries do.
            ASSERT_EQ(pixel(atlas, 0, 0), 0xFFFFFFFFu);
            ASSERT_EQ(pixel(atlas, 1, 1), 0xFFFFFFFFu);
        }
    }
}

} // namespace
