// DrawList bookkeeping: save depth and transform mark, paint handles, kept fonts, style-image slots,
// blend modes, nested lists, and what happens without a context or a live list.
#include "qz/graphics/render/BlendSlots.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/tests/ContextTestSupport.h"
#include "qz/text/Font.h"

#include <gtest/gtest.h>

#include <cmath>

using context_test::Bytes;
using context_test::ContextFixture;
using pmw::Cmd;

namespace {

// Records drawing calls through a painter into the fixture's list, then checks the raw commands
// that arrived and the bookkeeping the painter keeps beside them. types() shows which commands
// were recorded and in what order, while field() reads one value at a byte offset in one command's
// payload, so the tests pin the binary layout as well as the behaviour. Recording depends on the
// thread's render context and on a live list. Tests that touch state outside the list, such as the
// context, the slot counters or the retained list lookup, put it back or clear it before they end.
class DrawListTest : public ContextFixture {
protected:
    std::vector<uint32_t> types() const {
        std::vector<uint32_t> out;
        for (const auto& c : commands())
            out.push_back(c.type);
        return out;
    }
    // Reads a T from the payload of the command with the given index. at() throws when fewer
    // commands were recorded, so a missing command fails the test instead of reading past the end;
    // the offset itself is not checked.
    template <typename T>
    T field(size_t command, uint32_t offset) const {
        T value;
        // Copied byte by byte because a payload position need not be aligned for T.
        std::memcpy(&value, commands().at(command).payload + offset, sizeof(T));
        return value;
    }
};

// An unmatched restore leaves the depth at 0 instead of wrapping below it, yet the command still
// goes into the list.
TEST_F(DrawListTest, RestoreAtDepthZeroStillRecords) {
    qz::DrawList d(list);
    d.restore();
    EXPECT_EQ(d.saveDepth, 0);
    EXPECT_EQ(types(), std::vector<uint32_t>{uint32_t(Cmd::Restore)});
}

TEST_F(DrawListTest, SaveDepthSaturates) {
    qz::DrawList d(list);
    for (int i = 0; i < 300; ++i)
        d.save();
    // The counter stops at 255 while all 300 saves are recorded. The restore then counts down from
    // the cap to 254, so past 255 the counter no longer equals the true nesting.
    EXPECT_EQ(d.saveDepth, 255);
    EXPECT_EQ(commands().size(), 300u);
    d.restore();
    EXPECT_EQ(d.saveDepth, 254);
}

// The mark holds the save depth at which the first transform other than a translation was made, or
// -1 for none. For scale: save gives depth 1 and the mark becomes 1; a second save and scale at
// depth 2 leave it at 1; restoring to depth 1 keeps it, and restoring to 0 brings back -1. The
// transform row marks even with 1, 0, 0, 1 as its first four values, so the call counts, not the
// matrix.
TEST_F(DrawListTest, TransformMarkFollowsNonTranslatingTransforms) {
    struct Case {
        const char* name;
        void (*apply)(qz::DrawList&);
        bool marks;
    };
    const Case cases[] = {
        {"translate", [](qz::DrawList& d) { d.translate(3, 4); }, false},
        {"translateI",
         [](qz::DrawList& d) {
             d.translateI({3, 4});
         },
         false},
        {"scale", [](qz::DrawList& d) { d.scale(2, 2); }, true},
        {"rotate", [](qz::DrawList& d) { d.rotate(0.5f); }, true},
        {"rotateDegrees", [](qz::DrawList& d) { d.rotateDegrees(90); }, true},
        {"skew", [](qz::DrawList& d) { d.skew(0.1f, 0.2f); }, true},
        {"transform", [](qz::DrawList& d) { d.transform(1, 0, 0, 1, 5, 5, 1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qz::DrawList d(list);
        // All rows record into the same list, so each one starts by emptying it.
        d.clear();
        d.save();
        c.apply(d);
        EXPECT_EQ(d.transformMark, c.marks ? 1 : -1);
        d.save();
        c.apply(d);
        EXPECT_EQ(d.transformMark, c.marks ? 1 : -1) << "the first mark stays";
        d.restore();
        EXPECT_EQ(d.transformMark, c.marks ? 1 : -1);
        d.restore();
        EXPECT_EQ(d.transformMark, -1);
    }
}

TEST_F(DrawListTest, TransformPayloads) {
    qz::DrawList d(list);
    d.rotateDegrees(180);
    d.skew(0.25f, -0.5f);
    d.transform(1, 2, 3, 4, 5, 6, 7);
    // Angles are converted while recording: 180 degrees is stored as about 3.14159 radians, and
    // skew stores the tangents of its two angles.
    EXPECT_FLOAT_EQ(field<float>(0, 0), 180 * 0.017453294f);
    EXPECT_FLOAT_EQ(field<float>(1, 0), std::tan(0.25f));
    EXPECT_FLOAT_EQ(field<float>(1, 4), std::tan(-0.5f));
    // The last argument follows six 4-byte floats, hence offset 24.
    EXPECT_EQ(field<uint32_t>(2, 24), 7u);
}

TEST_F(DrawListTest, RoundedClipAndEllipseInRectUseCentres) {
    qz::DrawList d(list);
    d.pushRoundedClip(10, 20, 30, 40, 1, 2, 3, 4);
    d.ellipseInRect({10, 20, 30, 40});
    // Both calls take a corner and a size but store centre and half extents: 10 + 30 / 2 = 25, 20
    // + 40 / 2 = 40, then 15 and 20. The clip appends its four corner values in the order given.
    const float clip[8] = {25, 40, 15, 20, 1, 2, 3, 4};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(field<float>(0, 4 * i), clip[i]) << i;
    const float ellipse[4] = {25, 40, 15, 20};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(field<float>(1, 4 * i), ellipse[i]) << i;
}

TEST_F(DrawListTest, BlendModes) {
    // Row m - 1 holds the four factor words that mode m must record.
    const uint32_t factors[6][4] = {{6, 7, 6, 7}, {6, 1, 1, 1}, {4, 0, 8, 0},
                                    {1, 3, 1, 7}, {1, 0, 1, 0}, {5, 0, 6, 0}};
    qz::DrawList d(list);
    // Modes outside 1 to 6 record nothing at all, so mode m below ends up as command m - 1.
    for (int32_t mode : {0, 7, -1})
        d.setBlendMode(mode);
    EXPECT_TRUE(commands().empty());
    for (int32_t mode = 1; mode <= 6; ++mode) {
        d.setBlendMode(mode);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(field<uint32_t>(size_t(mode - 1), 4 * k), factors[mode - 1][k]) << "mode " << mode;
    }
}

// A handle has 1 in its upper half and a running number in its lower half. Gradients and box
// shadows share one sequence, here 0 to 4, and image patterns count in another, here 0 and 1. A
// gradient and an image pattern can therefore have equal handles, and the handle alone does not
// tell which kind it is.
TEST_F(DrawListTest, PaintHandlesCountTwoSequences) {
    qz::DrawList d(list);
    const uint32_t colors[2] = {1, 2};
    const float offsets[2] = {0, 1};
    EXPECT_EQ(d.linearGradient(0, 0, 1, 1, 0, 0), 0x00010000u);
    EXPECT_EQ(d.imagePattern(0, 0, 1, 1, 0, 4), 0x00010000u);
    EXPECT_EQ(d.drawBoxShadow(0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0), 0x00010001u);
    EXPECT_EQ(d.linearGradientStops(0, 0, 1, 1, colors, offsets, 2, 0), 0x00010002u);
    EXPECT_EQ(d.radialGradient(0, 0, 1, 2, 0, 0), 0x00010003u);
    EXPECT_EQ(d.boxGradient(0, 0, 1, 1, 0, 1, 0, 0), 0x00010004u);
    EXPECT_EQ(d.imagePattern(0, 0, 1, 1, 0, 4), 0x00010001u);
    // Clearing starts the gradient sequence over, so handles from before a clear must not be used
    // after it.
    d.clear();
    EXPECT_EQ(d.radialGradient(0, 0, 1, 2, 0, 0), 0x00010000u);

    // 0xFFFF names no list. Paint calls then return the failure value instead of a handle that
    // would look usable.
    qz::DrawList dead(0xFFFF);
    EXPECT_EQ(dead.linearGradient(0, 0, 1, 1, 0, 0), qz::DrawList::kFailedPaint);
}

TEST_F(DrawListTest, AtMostEightStopsAreRecorded) {
    uint32_t colors[12];
    float offsets[12];
    for (int i = 0; i < 12; ++i) {
        // Every stop gets its own colour and offset, so the comparison shows that the first eight
        // are kept in order, not some other selection of the twelve.
        colors[i] = 0xFF000000u | uint32_t(i);
        offsets[i] = float(i) / 11.0f;
    }
    qz::DrawList d(list);
    d.linearGradientStops(1, 2, 3, 4, colors, offsets, 12, 1);
    Bytes expected;
    // The four coordinates come first, then the clamped count 8 in place of the 12 passed in, then
    // the last argument, then a colour and offset pair per stop.
    expected.f32(1).f32(2).f32(3).f32(4).u32(8).u32(1);
    for (int i = 0; i < 8; ++i)
        expected.u32(colors[i]).f32(offsets[i]);
    const auto all = commands();
    ASSERT_EQ(all.size(), 1u);
    // The payload comes to 16 + 4 + 4 + 8 * 8 = 88 bytes; the command's size counts 8 bytes more
    // than that.
    EXPECT_EQ(all[0].size, 96u);
    EXPECT_EQ(std::vector<uint8_t>(all[0].payload, all[0].payload + expected.size()), expected.bytes());
}

// The painter takes one reference per distinct font, however many runs use it. Font a is drawn
// twice and b twice, yet both counts stay at 1. A run with no glyphs keeps its font although it
// records no command.
TEST_F(DrawListTest, FontsAreKeptOnceAndReleasedOnce) {
    qz::Font a, b;
    const pmw::GlyphPlacement glyphs[2] = {{0.0f, 5, 0}, {7.5f, 6, 0}};
    qz::DrawList d(list);
    d.drawGlyphs(1, 2, &a, glyphs, 2, 0xFF00FF00u);
    d.drawGlyphs(3, 4, &b, glyphs, 1, 0xFF00FF00u);
    d.drawGlyphs(5, 6, &a, glyphs, 2, 0xFF00FF00u);
    d.drawGlyphs(5, 6, &b, glyphs, 0, 0xFF00FF00u); // kept, nothing recorded
    EXPECT_EQ(a.refCount(), 1);
    EXPECT_EQ(b.refCount(), 1);
    EXPECT_EQ(d.keptFontCount(), 2u);
    ASSERT_EQ(commands().size(), 3u);

    // The third run's glyphs start after the first two runs' 24 bytes in the data area.
    const Bytes third = Bytes().ptr(&a).f32(5).f32(6).u32(0xFF00FF00u).u32(24).u32(2);
    const auto all = commands();
    EXPECT_EQ(all[2].type, uint32_t(Cmd::GlyphRun));
    EXPECT_EQ(std::vector<uint8_t>(all[2].payload, all[2].payload + third.size()), third.bytes());
    // Placements take 8 bytes each and are copied into the list's data area; the command stores
    // only their offset and count. The first two runs use 2 and 1 placements, which puts the third
    // at 3 * 8 = 24.
    EXPECT_EQ(std::memcmp(context->list(list)->data + 24, glyphs, sizeof(glyphs)), 0);

    // The recorded runs hold the font's address, so the references are dropped in the same step
    // that empties the list and its data area.
    d.clear();
    EXPECT_EQ(a.refCount(), 0);
    EXPECT_EQ(b.refCount(), 0);
    EXPECT_EQ(d.keptFontCount(), 0u);
    EXPECT_EQ(context->list(list)->dataUsed, 0u);
}

TEST_F(DrawListTest, DestroyingThePainterGivesFontsBack) {
    qz::Font font;
    const pmw::GlyphPlacement glyph = {0.0f, 1, 0};
    {
        qz::DrawList d(list);
        d.drawGlyphs(0, 0, &font, &glyph, 1, 0);
        // Moving hands the reference over without taking another, so the count stays 1. Both
        // painters end at the closing brace, and the count of 0 after it shows that only one of
        // them released the font.
        qz::DrawList moved(std::move(d));
        EXPECT_EQ(font.refCount(), 1);
    }
    EXPECT_EQ(font.refCount(), 0);
}

TEST_F(DrawListTest, ClearResetsBookkeepingAndStyleSlots) {
    // These use counts are global, one per slot. The painter's own share is the bit set in
    // styleImageSlots, set by hand below for slots 2 and 5.
    qz::css::blendSlotUses[2] = 1;
    qz::css::blendSlotUses[5] = 3;
    qz::DrawList d(list);
    d.contentKey = 42;
    d.flags = 1;
    d.save();
    d.scale(2, 2);
    d.styleImageSlots = (1 << 2) | (1 << 5);
    d.clear();
    // Clearing lowers the count by one for each set bit, 1 to 0 and 3 to 2, and then empties the
    // bit set so that a second clear cannot lower them again.
    EXPECT_EQ(qz::css::blendSlotUses[2], 0);
    EXPECT_EQ(qz::css::blendSlotUses[5], 2);
    EXPECT_EQ(d.styleImageSlots, 0);
    EXPECT_EQ(d.saveDepth, 0);
    EXPECT_EQ(d.transformMark, -1);
    // The content key and flags outlive a clear, unlike the save depth, the mark and the slots.
    EXPECT_EQ(d.contentKey, 42u);
    EXPECT_EQ(d.flags, 1);
    EXPECT_TRUE(commands().empty());
    // Slot 5 still counts the two uses made up above; left in place they would leak into other
    // tests.
    qz::css::blendSlotUses[5] = 0;
}

TEST_F(DrawListTest, TextureRegionMapsTexelsAndNeedsATexture) {
    const uint16_t texture = context->createTexture(64, 32, 0, 1, nullptr);
    qz::DrawList d(list);
    // Neither 0xFFFF nor a handle without a live texture records a command, since texel
    // coordinates can only be scaled with the texture's size at hand.
    d.drawTextureRegion(0, 0, 10, 10, 16, 8, 32, 16, 0xFFFFFFFFu, 0xFFFF);
    d.drawTextureRegion(0, 0, 10, 10, 16, 8, 32, 16, 0xFFFFFFFFu, 200); // not a live texture
    EXPECT_TRUE(commands().empty());
    d.drawTexture(10, 20, 30, 40, 16, 8, 32, 16, texture);
    ASSERT_EQ(commands().size(), 1u);
    // Positions, then u, v per corner, then one colour.
    const float positions[8] = {10, 20, 40, 20, 40, 60, 10, 60};
    // Texels are divided by the 64 x 32 texture: u runs from 16 / 64 = 0.25 to (16 + 32) / 64 =
    // 0.75, and v from 8 / 32 = 0.25 to (8 + 16) / 32 = 0.75.
    const float uvs[8] = {0.25f, 0.25f, 0.75f, 0.25f, 0.75f, 0.75f, 0.25f, 0.75f};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(field<float>(0, 4 + 4 * i), positions[i]);
        EXPECT_EQ(field<float>(0, 40 + 4 * i), uvs[i]);
    }
    // One colour serves all four corners: the count 1 is at offset 72 and the colour at 76.
    // drawTexture takes no colour, and opaque white is recorded.
    EXPECT_EQ(field<uint32_t>(0, 72), 1u);
    EXPECT_EQ(field<uint32_t>(0, 76), 0xFFFFFFFFu);
    EXPECT_EQ(field<uint16_t>(0, 4 + 32 + 4 + 32 + 8 + 4 + 12), texture);
}

TEST_F(DrawListTest, CornerColoursSampleTheWhiteTexel) {
    context->setRendererCallbacks(renderer.callbacks());
    qz::DrawList d(list);
    d.fillRectCornerColors(0, 0, 8, 4, 1, 2, 3, 4);
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(field<uint32_t>(0, 0), 4u);
    // Half a texel in from the edge of a 256-texel row is the centre of the first texel.
    EXPECT_EQ(field<float>(0, 4 + 32 + 4), 0.5f / 256);
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(field<uint32_t>(0, 4 + 32 + 4 + 32 + 4 + 4 * k), k + 1);
    // Four colours instead of one push everything after them back by 12 bytes, so the texture
    // handle sits at 108 here and at 96 in the test above.
    EXPECT_EQ(field<uint16_t>(0, 4 + 32 + 4 + 32 + 4 + 16 + 4 + 12), context->atlasSlots[0]);
}

TEST_F(DrawListTest, WidgetListsNeedTheRetainedTable) {
    // Static because the lookup is a lambda without captures; it can reach a static variable but
    // not an ordinary local.
    static uint16_t nestedHandle;
    nestedHandle = context->createList(0);
    qz::DrawList d(list);
    // Without a lookup an entry cannot be turned into a list handle, so drawing a widget list
    // records nothing.
    qz::setRetainedListLookup(nullptr);
    d.drawWidgetList(3);
    EXPECT_TRUE(commands().empty());

    qz::setRetainedListLookup([](uint16_t entry) -> uint16_t { return entry == 3 ? nestedHandle : 0xFFFF; });
    // An entry of 0xFFFF and an entry the lookup answers with 0xFFFF both end the same way: no
    // command.
    d.drawWidgetList(0xFFFF);
    d.drawWidgetList(4); // stale
    EXPECT_TRUE(commands().empty());
    d.beginGroup(pmw::GroupDesc());
    // openGroup is a byte offset into the list's commands, used below to read the group's record
    // back. The group is command 0, which makes the nested list command 1.
    const int32_t group = context->list(list)->openGroup;
    d.drawWidgetList(3);
    EXPECT_EQ(field<uint16_t>(1, 0), nestedHandle);
    EXPECT_EQ(context->openGroup(list)->containsMasks, 0u);
    // Set by hand as if the nested list had recorded a mask. Drawing it again must pass that on to
    // the group that is still open, by changing the record already written.
    context->list(nestedHandle)->usesMasks = 1;
    d.drawWidgetList(3);
    pmw::GroupRecord record;
    std::memcpy(&record, context->list(list)->commands + group, sizeof(record));
    EXPECT_EQ(record.containsMasks, 1u);
    qz::setRetainedListLookup(nullptr);
}

TEST_F(DrawListTest, NothingIsRecordedWithoutAContextOrAList) {
    qz::Font font;
    const pmw::GlyphPlacement glyph = {0.0f, 1, 0};
    // The painter looks the context up at each call instead of holding on to it: the same d
    // reports 0 vertices now and 65536 once the context is back.
    qz::setThreadRenderContext(nullptr);
    qz::DrawList d(list);
    d.save();
    d.scale(2, 2);
    d.fillRect(0, 0, 1, 1, 0);
    d.drawGlyphs(0, 0, &font, &glyph, 1, 0);
    // The bookkeeping must not move when the command is lost, or depth, mark and font references
    // would describe commands the list does not hold.
    EXPECT_EQ(d.saveDepth, 0);
    EXPECT_EQ(d.transformMark, -1);
    EXPECT_EQ(font.refCount(), 0);
    EXPECT_EQ(d.maxVerticesPerBuffer(), 0u);
    // Put back before the list is inspected, and so that later tests on this thread find a context
    // again.
    qz::setThreadRenderContext(context);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(d.maxVerticesPerBuffer(), 65536u);
}

TEST_F(DrawListTest, OperationsRecordTheirTypes) {
    qz::DrawList d(list);
    const pmw::DashRecord dash = pmw::DashRecord::make(4.0f, 0.5f, 0.25f);
    // Two points of two floats each; they take up 16 bytes in the strip's payload.
    const float spans[4] = {0, 1, 2, 3};
    d.beginPath();
    d.moveTo(0, 0);
    d.lineTo(1, 1);
    d.bezierTo(1, 2, 3, 4, 5, 6);
    d.quadTo(1, 2, 3, 4);
    d.arcTo(1, 2, 3, 4, 5);
    d.arc(1, 2, 3, 4, 5, 1);
    d.rect(1, 2, 3, 4);
    d.roundedRect(1, 2, 3, 4, 5);
    d.roundedRectVarying(1, 2, 3, 4, 5, 6, 7, 8);
    d.circle(1, 2, 3);
    d.ellipse(1, 2, 3, 4);
    d.closePath();
    d.fill(1, 0);
    // No paint was made in this list, yet the handle is recorded; paint calls do not check that it
    // exists.
    d.fillPaint(0x10000, 0);
    d.fillImagePaint(0x10000, 1, 0);
    d.stroke(1, 2, 0);
    d.strokePaint(0x10000, 2, 0);
    d.strokeImagePaint(0x10000, 1, 2, 0);
    d.strokeDashed(1, 2, 0, dash);
    d.strokePaintDashed(0x10000, 2, 0, dash);
    d.fillRect(0, 0, 1, 1, 1);
    d.strokeRect(0, 0, 1, 1, 1, 2);
    d.strokePolyline(spans, 2, 0, 1, 1, 2, true);
    d.strokePolylineImage(spans, 2, 0, 1, 0x10000, false);
    d.beginMask(0);
    d.endMask();
    d.popMask();
    d.popRoundedClip();
    d.intersectClip(0, 0, 1, 1);
    d.setMiterLimit(4);
    d.multiplyAlpha(0.5f);
    d.setSamplerFlags(3);
    // One entry per call above, in the same order. The checks at the end address commands by
    // position, 19 for the dashed stroke and 23 for the span strip, so a call added before those
    // has to shift the numbers.
    const std::vector<Cmd> expected = {Cmd::BeginPath,
                                       Cmd::MoveTo,
                                       Cmd::LineTo,
                                       Cmd::BezierTo,
                                       Cmd::QuadTo,
                                       Cmd::ArcTo,
                                       Cmd::Arc,
                                       Cmd::Rect,
                                       Cmd::RoundedRect,
                                       Cmd::RoundedRectVarying,
                                       Cmd::Circle,
                                       Cmd::Ellipse,
                                       Cmd::ClosePath,
                                       Cmd::Fill,
                                       Cmd::FillPaint,
                                       Cmd::FillImagePattern,
                                       Cmd::Stroke,
                                       Cmd::StrokePaint,
                                       Cmd::StrokeImagePattern,
                                       Cmd::StrokeDashed,
                                       Cmd::StrokePaintDashed,
                                       Cmd::FillRect,
                                       Cmd::StrokeRect,
                                       Cmd::SpanStrip,
                                       Cmd::SpanStripPaint,
                                       Cmd::BeginMask,
                                       Cmd::EndMask,
                                       Cmd::PopMask,
                                       Cmd::PopRoundedClip,
                                       Cmd::IntersectScissor,
                                       Cmd::MiterLimit,
                                       Cmd::MultiplyAlpha,
                                       Cmd::SamplerFlags};
    std::vector<uint32_t> expectedTypes;
    for (Cmd c : expected)
        expectedTypes.push_back(uint32_t(c));
    EXPECT_EQ(types(), expectedTypes);
    // The dashed stroke carries the dash record after width, flags and colour.
    EXPECT_EQ(field<float>(19, 12), 4.0f);
    EXPECT_EQ(field<float>(19, 16), 0.5f);
    EXPECT_EQ(field<float>(19, 20), 0.25f) << "the phase word holds the bits of the phase fraction";
    // The span strip ends with the anti-alias word.
    EXPECT_EQ(field<uint32_t>(23, 4 + 16 + 16), 1u);
}

} // namespace
