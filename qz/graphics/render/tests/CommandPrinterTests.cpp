// The command-stream printer: one line per command with its payload, variable layouts decoded, and
// damaged payloads reported instead of read past their end.
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/tests/ContextTestSupport.h"
#include "qz/text/Font.h"

#include <gtest/gtest.h>

using context_test::ContextFixture;

namespace {

using CommandPrinter = ContextFixture;

// Fields come out in payload order, not argument order: fill takes the colour before the flags but
// prints 0x00000005 first, and drawImage prints the colour, then texture 3 (the upper half of
// 0x0003FFFF), then the rectangle and flags.
TEST_F(CommandPrinter, OneLinePerCommand) {
    qz::Font font;
    const pmw::GlyphPlacement glyphs[2] = {{0.0f, 7, 0}, {6.5f, 8, 0}};
    const float positions[6] = {0, 0, 4, 0, 0, 4};
    const uint16_t indices[3] = {0, 1, 2};
    const uint32_t color = 0xFF112233u;
    const uint32_t colors[2] = {0xFF0000FFu, 0xFFFF0000u};
    const float offsets[2] = {0.0f, 1.0f};
    const float spans[4] = {1, 2, 3, 4};
    qz::DrawList d(list);
    d.beginPath();
    d.roundedRect(1, 2, 30, 40, 5);
    d.fill(0xFF00FF00u, 5);
    d.stroke(0xFF000000u, 1.5f, 0x11);
    d.drawImage(0x0003FFFFu, 1, 2, 3, 4, 0xFFFFFFFFu, 1);
    d.drawMesh(positions, nullptr, 3, &color, 1, indices, 3, 0xFFFF);
    d.linearGradientStops(0, 0, 10, 0, colors, offsets, 2, 1);
    d.strokePolyline(spans, 2, 10, 2, 0xFF000001u, 0xFF000002u, true);
    d.drawGlyphs(5, 6, &font, glyphs, 2, 0xFFFFFFFFu);
    d.setBlendMode(2);
    // The glyph run stores the font's address, which differs from run to run, so that part of the
    // expected text is built here. Two characters of prefix, at most 16 hex digits and the
    // terminator fit in 32 bytes.
    char pointer[32];
    std::snprintf(pointer, sizeof(pointer), "0x%llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&font)));
    const std::string expected =
        "BeginPath\n"
        "RoundedRect 1 2 30 40 5\n"
        "Fill 0x00000005 0xFF00FF00\n"
        "Stroke 1.5 0x00000011 0xFF000000\n"
        "TextureImage 0xFFFFFFFF 3 1 2 3 4 1\n"
        "Mesh vertices 3 0 0 4 0 0 4 uv 0 colors 1 0xFF112233 indices 3 0 1 2 texture 65535\n"
        "LinearGradientStops 0 0 10 0 stops 2 1 0xFF0000FF 0 0xFFFF0000 1\n"
        "SpanStrip spans 2 1 2 3 4 10 2 0xFF000001 0xFF000002 1\n"
        "GlyphRun " +
        std::string(pointer) +
        " 5 6 0xFFFFFFFF glyphs 2 0 7 0 6.5 8 0\n"
        "BlendFactors 6 1 1 1\n";
    EXPECT_EQ(pmw::printCommands(*context, list), expected);
    d.clear();
}

TEST_F(CommandPrinter, DamagedPayloadsAreReportedNotRead) {
    // Headers that promise less than their layout, an unknown type, and a mesh whose counts overrun.
    uint8_t* p = context->appendCommand(list, pmw::Cmd::FillRect, 8);
    // Only the 8 requested bytes are zeroed, yet the printer reports size 16 because the stream
    // rounds the payload up.
    std::memset(p, 0, 8);
    context->appendCommand(list, pmw::Cmd(90), 0);
    p = context->appendCommand(list, pmw::Cmd::Mesh, 16);
    // This many vertices would need 0x10000000 * 8 bytes, 2 GiB of positions, in a payload of 16
    // bytes, so the count must be checked before the first position is read.
    const uint32_t hugeCount = 0x10000000u;
    std::memcpy(p, &hugeCount, 4);
    EXPECT_EQ(pmw::printCommands(*context, list), "?37 size 16\n?90 size 0\n?36 size 16\n");
    // A handle that names no list prints as an empty string.
    EXPECT_EQ(pmw::printCommands(*context, 0xFFFF), "");
}

} // namespace
