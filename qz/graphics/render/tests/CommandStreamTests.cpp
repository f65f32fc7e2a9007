// The command stream byte for byte: header and 16-byte rounding, buffer growth, the packed layouts of
// meshes and texture commands, group bookkeeping, and refusal of sizes the stream cannot hold.
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/tests/ContextTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using context_test::Bytes;
using context_test::ContextFixture;
using context_test::kFreshByte;
using pmw::Cmd;

namespace {

// The cases compare a whole payload with bytes built by hand, so a changed field order, width or
// padding fails here even when writer and reader still agree with each other.
class CommandStream : public ContextFixture {
protected:
    // The one command recorded so far must be `type` with exactly `expected` as its writer's bytes, and
    // the rounding bytes after them must be untouched.
    void expectSingle(Cmd type, const Bytes& expected) {
        // Uses ASSERT for the count, because all[0] below must exist before it is read.
        const auto all = context_test::commandsOf(*context, list);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].type, uint32_t(type));
        // The size in the header counts the rounded payload but not the 16 header bytes.
        EXPECT_EQ(all[0].size, pmw::alignCommandBytes(expected.size()));
        const std::vector<uint8_t> written(all[0].payload, all[0].payload + expected.size());
        EXPECT_EQ(written, expected.bytes());
        // This holds only while the list's memory has never been used before, which is why cases
        // that record several commands call freshList between them.
        for (uint32_t i = uint32_t(expected.size()); i < all[0].size; ++i)
            EXPECT_EQ(all[0].payload[i], kFreshByte) << "rounding byte " << i << " was written";
    }

    // The painter keeps the handle that list has now. After freshList, a painter made earlier
    // still records into the old list.
    qz::DrawList painter() { return qz::DrawList(list); }
    // Each case records into a list of its own, so that untouched bytes still hold the fresh marker.
    void freshList() { list = context->createList(0); }
};

// Each command occupies a 16-byte header plus its payload rounded up to 16. A payload of 17 takes
// 32 + 16 = 48 bytes, one of 72 takes 80 + 16 = 96, and an empty one just the header.
TEST_F(CommandStream, PayloadsRoundUpToSixteenBytes) {
    struct Case {
        uint64_t payload;
        uint32_t occupies;
    };
    const Case cases[] = {{0, 16}, {1, 32}, {4, 32}, {16, 32}, {17, 48}, {72, 96}};
    // commandUsed is a running total, so the bytes of one command are the difference from the
    // value before it.
    uint32_t used = 0;
    for (const Case& c : cases) {
        ASSERT_NE(context->appendCommand(list, Cmd::Save, c.payload), nullptr);
        EXPECT_EQ(context->list(list)->commandUsed - used, c.occupies) << "payload " << c.payload;
        used = context->list(list)->commandUsed;
    }
    const auto all = commands();
    ASSERT_EQ(all.size(), std::size(cases));
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].size, cases[i].occupies - 16);
}

// The two counters measure different things: 256 bytes were reserved, while the empty BeginPath
// used only its 16-byte header.
TEST_F(CommandStream, FirstCommandAllocatesTwoHundredFiftySix) {
    ASSERT_NE(context->appendCommand(list, Cmd::BeginPath, 0), nullptr);
    EXPECT_EQ(context->list(list)->commandCapacity, 256u);
    EXPECT_EQ(context->stats.counters[pmw::kStatCommandBytesAllocated], 256u);
    EXPECT_EQ(context->stats.counters[pmw::kStatCommandBytesRecorded], 16u);
}

TEST_F(CommandStream, GrowthAtLeastDoublesTheCapacity) {
    // A list at 300 bytes of capacity with 280 used: a 48-byte command grows it by 300.
    pmw::DrawListRecord* record = context->list(list);
    // The block has to come from the fixture's allocator, since the growth below passes it back
    // there to be reallocated.
    record->commands = static_cast<uint8_t*>(allocator.realloc(nullptr, 300, 16, nullptr, 0));
    record->commandCapacity = 300;
    record->commandUsed = 280;
    const uint32_t allocatedBefore = context->stats.counters[pmw::kStatCommandBytesAllocated];
    // The payload of 24 rounds to 32 and the header makes it 48, so 280 + 48 = 328 is needed. That
    // is only 28 bytes over the capacity, yet the list doubles to 600.
    ASSERT_NE(context->appendCommand(list, Cmd::Rect, 24), nullptr);
    EXPECT_EQ(record->commandCapacity, 600u);
    EXPECT_EQ(record->commandUsed, 328u);
    // The counter takes the growth of 300, not the new capacity of 600.
    EXPECT_EQ(context->stats.counters[pmw::kStatCommandBytesAllocated] - allocatedBefore, 300u);
}

TEST_F(CommandStream, SizesTheStreamCannotHoldAreRefused) {
    // The first size does not fit in 32 bits. The second does, but rounding 0xFFFFFFF1 up to a
    // multiple of 16 gives 0x100000000, which would wrap to 0.
    EXPECT_EQ(context->appendCommand(list, Cmd::Mesh, uint64_t(1) << 32), nullptr);
    EXPECT_EQ(context->appendCommand(list, Cmd::Mesh, 0xFFFFFFF1u), nullptr);
    // A mesh whose payload would need more than 32 bits is refused before its arrays are read.
    const float dummy = 0.0f;
    // 0x40000000 vertices or spans of 8 bytes each come to 8 GiB. The pointers lead to a single
    // float, so reading the arrays before checking the size would run off its end.
    painter().drawMesh(&dummy, &dummy, 0x40000000u, nullptr, 0, nullptr, 0, 0xFFFF);
    painter().strokePolyline(&dummy, 0x40000000u, 0, 1, 0, 0, false);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(context->appendCommand(0xFFFF, Cmd::Save, 0), nullptr);
}

// Counts precede their arrays and nothing is padded between them. With coordinates the payload is
// 4 + 24 + 4 + 24 + 4 + 4 + 4 + 6 + 2 = 76 bytes, without them 52.
TEST_F(CommandStream, MeshWithAndWithoutTextureCoordinates) {
    const float positions[6] = {1, 2, 3, 4, 5, 6};
    const float uvs[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    const uint32_t colors[1] = {0xFF0000FFu};
    const uint16_t indices[3] = {0, 1, 2};
    for (const bool withUV : {true, false}) {
        SCOPED_TRACE(withUV ? "with coordinates" : "without coordinates");
        freshList();
        painter().drawMesh(positions, withUV ? uvs : nullptr, 3, colors, 1, indices, 3, 7);
        Bytes expected;
        expected.u32(3);
        for (float p : positions)
            expected.f32(p);
        // A mesh without coordinates still writes their count, as 0, so the colour count follows
        // directly.
        expected.u32(withUV ? 3 : 0);
        if (withUV)
            for (float uv : uvs)
                expected.f32(uv);
        expected.u32(1).u32(colors[0]).u32(3).u16(0).u16(1).u16(2).u16(7);
        // The size function has to agree with the bytes really written; the writer's bytes are
        // counted here independently of it.
        EXPECT_EQ(expected.size(), pmw::meshPayloadBytes(3, withUV, 1, 3));
        expectSingle(Cmd::Mesh, expected);
    }
}

// The lower half of the image number picks the layout: 0xFFFF there means that the upper half is a
// texture handle. The atlas form puts its entry near the end, before the flags, while the texture
// form puts the handle right after the colour.
TEST_F(CommandStream, ImageCommandsPickTheAtlasOrTheTextureLayout) {
    struct Case {
        const char* name;
        void (*draw)(qz::DrawList&, uint32_t image);
        Cmd atlasType;
        Cmd textureType;
        Bytes (*atlasBytes)();
        Bytes (*textureBytes)();
    };
    // Image 0x0005FFFF is texture 5; 0x00000009 is atlas entry 9.
    const Case cases[] = {
        {"image", [](qz::DrawList& d, uint32_t i) { d.drawImage(i, 1, 2, 3, 4, 0xAABBCCDDu, 3); },
         Cmd::AtlasImage, Cmd::TextureImage,
         [] { return Bytes().u32(0xAABBCCDDu).f32(1).f32(2).f32(3).f32(4).u16(9).u16(3); },
         [] { return Bytes().u32(0xAABBCCDDu).u16(5).f32(1).f32(2).f32(3).f32(4).u16(3); }},
        {"region",
         [](qz::DrawList& d, uint32_t i) { d.drawImageRegion(i, 1, 2, 3, 4, 5, 6, 7, 8, 0x11223344u, 1); },
         Cmd::AtlasImageRegion, Cmd::TextureRegion,
         [] {
             // Destination rectangle first, then source rectangle, entry 9 and the flags: 4 + 32 +
             // 2 + 2 = 40 bytes.
             return Bytes()
                 .u32(0x11223344u)
                 .f32(1)
                 .f32(2)
                 .f32(3)
                 .f32(4)
                 .f32(5)
                 .f32(6)
                 .f32(7)
                 .f32(8)
                 .u16(9)
                 .u16(1);
         },
         [] {
             // Also 40 bytes, but the handle at offset 4 pushes the floats to offset 6, so they
             // are not aligned to 4.
             return Bytes()
                 .u32(0x11223344u)
                 .u16(5)
                 .f32(1)
                 .f32(2)
                 .f32(3)
                 .f32(4)
                 .f32(5)
                 .f32(6)
                 .f32(7)
                 .f32(8)
                 .u16(1);
         }},
        {"nine-slice",
         [](qz::DrawList& d, uint32_t i) { d.drawImageNineSlice(i, 1, 2, 3, 4, 10, 11, 12, 13, 0xFFu, 2); },
         Cmd::AtlasNineSlice, Cmd::TextureNineSlice,
         [] {
             // The rectangle is stored as floats, the four insets as 16-bit integers.
             return Bytes().u32(0xFF).f32(1).f32(2).f32(3).f32(4).u16(10).u16(11).u16(12).u16(13).u16(9).u16(
                 2);
         },
         [] {
             return Bytes().u32(0xFF).u16(5).f32(1).f32(2).f32(3).f32(4).u16(10).u16(11).u16(12).u16(13).u16(
                 2);
         }},
        {"nine-slice border",
         [](qz::DrawList& d, uint32_t i) {
             // Filled and border-only nine-slices share one layout, so the command type alone
             // tells them apart.
             d.drawImageNineSliceBorder(i, 1, 2, 3, 4, 10, 11, 12, 13, 0xFFu, 0);
         },
         Cmd::AtlasNineSliceBorder, Cmd::TextureNineSliceBorder,
         [] {
             return Bytes().u32(0xFF).f32(1).f32(2).f32(3).f32(4).u16(10).u16(11).u16(12).u16(13).u16(9).u16(
                 0);
         },
         [] {
             return Bytes().u32(0xFF).u16(5).f32(1).f32(2).f32(3).f32(4).u16(10).u16(11).u16(12).u16(13).u16(
                 0);
         }},
        {"nine-slice with source insets",
         [](qz::DrawList& d, uint32_t i) {
             d.drawImageNineSliceSource(i, 1, 2, 3, 4, 10, 11, 12, 13, 20, 21, 22, 23, 0xFFu, 1, 2);
         },
         Cmd::AtlasNineSlice, Cmd::TextureNineSliceSource,
         // The atlas form has no room for the source insets or the border-only flag.
         [] {
             return Bytes().u32(0xFF).f32(1).f32(2).f32(3).f32(4).u16(10).u16(11).u16(12).u16(13).u16(9).u16(
                 2);
         },
         [] {
             // The destination insets 10 to 13 come before the source insets 20 to 23. The last
             // two values are the border-only flag and the flags.
             return Bytes()
                 .u32(0xFF)
                 .u16(5)
                 .f32(1)
                 .f32(2)
                 .f32(3)
                 .f32(4)
                 .u16(10)
                 .u16(11)
                 .u16(12)
                 .u16(13)
                 .u16(20)
                 .u16(21)
                 .u16(22)
                 .u16(23)
                 .u16(1)
                 .u16(2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshList();
        qz::DrawList d = painter();
        c.draw(d, 0x00000009u);
        expectSingle(c.atlasType, c.atlasBytes());
        freshList();
        // The painter still holds the previous list's handle. Without this line the second command
        // would land behind the first one and the new list would stay empty.
        d.listHandle = list;
        c.draw(d, 0x0005FFFFu);
        expectSingle(c.textureType, c.textureBytes());
    }
}

// The colour takes bytes 0 to 3, the texture 4 and 5, the destination rectangle 6 to 21, the
// source rectangle 22 to 37 and the flags 38 and 39.
TEST_F(CommandStream, TextureLayoutsArePackedAtTheirOffsets) {
    qz::DrawList d = painter();
    d.drawImageRegion(0x0005FFFFu, 1, 2, 3, 4, 5, 6, 7, 8, 0xAABBCCDDu, 3);
    const auto all = commands();
    ASSERT_EQ(all.size(), 1u);
    float value = 0;
    // Copied with memcpy because offset 6 is not aligned for a float.
    std::memcpy(&value, all[0].payload + 6, 4);
    EXPECT_EQ(value, 1.0f);
    std::memcpy(&value, all[0].payload + 22, 4);
    EXPECT_EQ(value, 5.0f);
    uint16_t flags = 0;
    std::memcpy(&flags, all[0].payload + 38, 2);
    EXPECT_EQ(flags, 3);
}

// A group counts the paints and patterns recorded between its begin and end, and a nested group's
// counts are also part of the enclosing group's.
TEST_F(CommandStream, NestedGroupsLinkAndCount) {
    qz::DrawList d = painter();
    pmw::GroupDesc outer;
    outer.w = outer.h = 100;
    outer.layerKey = 0x1122334455667788ull;
    pmw::GroupDesc inner;
    inner.opacity = 0.5f;

    d.linearGradient(0, 0, 1, 1, 0, 0); // before both groups: counted by neither
    d.beginGroup(outer);
    // openGroup is the byte offset of the innermost open group's record. It has to be read now,
    // since beginning the next group replaces it and ending this one restores the enclosing value.
    const int32_t outerOffset = context->list(list)->openGroup;
    d.radialGradient(0, 0, 1, 2, 0, 0);
    d.beginGroup(inner);
    const int32_t innerOffset = context->list(list)->openGroup;
    // The pattern and the box gradient give the inner group one pattern and one paint. Together
    // with the radial gradient the outer group reaches two paints and one pattern.
    d.imagePattern(0, 0, 1, 1, 0, 3);
    d.boxGradient(0, 0, 1, 1, 0, 1, 0, 0);
    d.endGroup();
    // Taken right after endGroup, this is the offset of the first byte behind the end command.
    const uint32_t innerEnd = context->list(list)->commandUsed;
    d.endGroup();
    const uint32_t outerEnd = context->list(list)->commandUsed;

    EXPECT_EQ(context->list(list)->openGroup, -1);
    pmw::GroupRecord outerRecord, innerRecord;
    // The records are found by offset from the current buffer, because a growing list may move its
    // commands and leave earlier pointers dangling. They are read only now, after endGroup has
    // filled in the end offsets and counts.
    std::memcpy(&outerRecord, context->list(list)->commands + outerOffset, sizeof(outerRecord));
    std::memcpy(&innerRecord, context->list(list)->commands + innerOffset, sizeof(innerRecord));

    EXPECT_EQ(outerRecord.enclosingOffset, -1);
    EXPECT_EQ(innerRecord.enclosingOffset, outerOffset);
    EXPECT_EQ(innerRecord.endOffset, innerEnd);
    EXPECT_EQ(outerRecord.endOffset, outerEnd);
    EXPECT_EQ(innerRecord.paintsCreated, 1);
    EXPECT_EQ(innerRecord.patternsCreated, 1);
    EXPECT_EQ(outerRecord.paintsCreated, 2);
    EXPECT_EQ(outerRecord.patternsCreated, 1);
    EXPECT_EQ(outerRecord.desc.layerKey, outer.layerKey);
    EXPECT_EQ(innerRecord.desc.opacity, 0.5f);
    EXPECT_EQ(outerRecord.containsMasks, 0u);

    // The command before each end offset is that group's end command.
    const auto all = commands();
    for (uint32_t end : {innerEnd, outerEnd}) {
        // A command ends at its own offset plus 16 header bytes plus its rounded payload.
        const auto it = std::find_if(all.begin(), all.end(),
                                     [&](const auto& c) { return c.offset + 16 + c.size == end; });
        ASSERT_NE(it, all.end());
        EXPECT_EQ(it->type, uint32_t(Cmd::EndGroup));
    }
}

// beginMask marks both the group that is open and the list as a whole.
TEST_F(CommandStream, MasksMarkTheOpenGroup) {
    qz::DrawList d = painter();
    d.beginGroup(pmw::GroupDesc());
    // Read while the group is open; after endGroup the value would be -1 again.
    const int32_t offset = context->list(list)->openGroup;
    d.beginMask(1);
    d.endGroup();
    pmw::GroupRecord group;
    std::memcpy(&group, context->list(list)->commands + offset, sizeof(group));
    EXPECT_EQ(group.containsMasks, 1u);
    EXPECT_EQ(context->list(list)->usesMasks, 1);
}

TEST_F(CommandStream, EndGroupWithoutAGroupRecordsNothing) {
    qz::DrawList d = painter();
    d.endGroup();
    EXPECT_TRUE(commands().empty());
    d.beginGroup(pmw::GroupDesc());
    d.endGroup();
    d.endGroup();
    // Only the matched begin and end are recorded; the endGroup before them and the one after them
    // add no command.
    EXPECT_EQ(commands().size(), 2u);
}

TEST_F(CommandStream, GroupsDropTheGeometryCacheFlag) {
    const uint16_t cached = context->createList(pmw::kListKeepGeometryCache);
    qz::DrawList d(cached);
    d.beginGroup(pmw::GroupDesc());
    // The flag is already gone when the group begins, without waiting for endGroup.
    EXPECT_EQ(context->list(cached)->flags & pmw::kListKeepGeometryCache, 0u);
}

} // namespace
