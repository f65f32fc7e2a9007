// Contextual alternates end to end with a system face: the ligature table built from the GSUB bytes the
// DirectWrite renderer reads finds the spans, and DirectWrite shapes each span with the font's calt;
// together they give HarfBuzz's glyphs (tests/shape_calt.py writes them at build time). The face itself
// builds its table on the task pool and the shaped layout draws the spans through DirectWrite.
#include "DirectWriteTestSupport.h"

#include "qz/base/ThreadQueue.h"
#include "qz/text/ClusterShaping.h"
#include "qz/text/LigatureBuilder.h"
#include "qz/text/LigatureTable.h"
#include "qz/text/TextLayout.h"
#include "qz/text/win32/ClusterShapingDWrite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace qz;
using namespace qz::testing;

namespace {

struct DWriteShaped {
    std::string text;
    std::vector<uint16_t> glyphs;
};

// Lines of "text<TAB>[id=cluster|id=cluster...]".
std::vector<DWriteShaped> readHarfBuzz() {
    std::vector<DWriteShaped> lines;
    std::ifstream in(kOracleDir + "/fira-calt.txt");
    EXPECT_TRUE(in) << "missing fira-calt.txt: hb-shape (libharfbuzz-bin, scripts/setup.sh)";
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        DWriteShaped s{line.substr(0, tab), {}};
        std::string ids = line.substr(tab + 1);
        for (char& c : ids)
            if (c == '[' || c == ']' || c == '|') c = ' ';
        std::istringstream items(ids);
        std::string item;
        while (items >> item)
            s.glyphs.push_back(uint16_t(std::stoul(item.substr(0, item.find('=')))));
        lines.push_back(std::move(s));
    }
    return lines;
}

struct GlyphContext {
    FontRendererDirectWrite* renderer;
    Face* face;
};

// A fallback font's glyph is no glyph of this font.
uint16_t glyphOf(void* context, uint32_t cp) {
    auto* c = static_cast<GlyphContext*>(context);
    const FaceGlyph g = c->renderer->glyphIndex(c->face, cp);
    return g.faceIndex == 0 ? g.id : 0;
}

} // namespace

using DirectWriteLigatures = DirectWriteFixture;

TEST_F(DirectWriteLigatures, FiraCodeSpansShapeAsHarfBuzzDoes) {
    std::unique_ptr<FaceDWrite> face(
        static_cast<FaceDWrite*>(renderer->loadSystemFace("Fira Code", &kRegularSpec)));
    ASSERT_TRUE(face) << "Fira Code must be installed (fonts-firacode)";
    std::vector<uint8_t> gsub;
    ASSERT_TRUE(renderer->getFontTable(face.get(), 0x47535542, gsub));
    LigatureTable table;
    buildLigatureTable(table, gsub.data(), gsub.size());
    ASSERT_TRUE(table.usable());
    Font* font = renderer->createFont(face.get(), 16.0f);
    TextDrawParams params(font);
    params.pixelSnapping = 0;
    GlyphContext context{renderer.get(), face.get()};
    jx::Arena arena;

    const std::vector<DWriteShaped> lines = readHarfBuzz();
    ASSERT_GE(lines.size(), 5u);
    int spansSeen = 0;
    for (const DWriteShaped& line : lines) {
        std::vector<LigatureSpan> spans;
        applyLigatures(table, line.text, glyphOf, &context, spans);
        // The table's own run equals HarfBuzz's glyphs.
        EXPECT_EQ(std::vector<uint16_t>(table.glyphs.begin(), table.glyphs.end()), line.glyphs) << line.text;
        // Plain glyphs between the spans, DirectWrite's inside them.
        std::vector<uint16_t> drawn;
        int32_t at = 0;
        const auto plain = [&](int32_t to) {
            for (; at < to; ++at)
                drawn.push_back(glyphOf(&context, uint8_t(line.text[size_t(at)])));
        };
        for (const LigatureSpan& span : spans) {
            plain(span.start);
            GlyphVector shaped(&arena);
            shapeClusterDWrite(
                shaped, params, 0.0f,
                std::string_view(line.text).substr(size_t(span.start), size_t(span.end - span.start)),
                nullptr, 0);
            ASSERT_GT(shaped.size(), 0u) << line.text;
            for (uint32_t i = 0; i < shaped.size(); ++i)
                drawn.push_back(face->glyphs[shaped[i].glyph].glyph.id);
            at = span.end;
            ++spansSeen;
        }
        plain(int32_t(line.text.size()));
        EXPECT_EQ(drawn, line.glyphs) << line.text;
    }
    EXPECT_GE(spansSeen, 5);
}

TEST_F(DirectWriteLigatures, ASystemFaceBuildsItsTableAndTheShapedLayoutDrawsTheAlternates) {
    async::ThreadQueue::markThread();
    std::unique_ptr<FaceDWrite> face(
        static_cast<FaceDWrite*>(renderer->loadSystemFace("Fira Code", &kRegularSpec)));
    ASSERT_TRUE(face) << "Fira Code must be installed (fonts-firacode)";
    face->requestLigatures();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (face->ligatureState == 1 && std::chrono::steady_clock::now() < deadline) {
        async::ThreadQueue::pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(face->ligatureState, 2);

    Font* font = renderer->createFont(face.get(), 16.0f);
    TextDrawParams params(font);
    params.pixelSnapping = 0;
    params.shaping = 2;
    jx::Arena arena;
    const auto glyphsOf = [&](const std::string& text) {
        GlyphVector out(&arena);
        layoutTextShaped(out, params, 0.0f, text, nullptr, nullptr, 0);
        // Blanks are laid out without a glyph to draw; they stand for the font's space.
        const uint16_t space = renderer->glyphIndex(face.get(), ' ').id;
        std::vector<uint16_t> ids;
        for (uint32_t i = 0; i < out.size(); ++i)
            ids.push_back(out[i].glyph == kNoGlyph ? space : face->glyphs[out[i].glyph].glyph.id);
        return ids;
    };
    EXPECT_EQ(glyphsOf("a->b"), (std::vector<uint16_t>{138, 1186, 1458, 150}));
    const std::vector<DWriteShaped> lines = readHarfBuzz();
    ASSERT_GE(lines.size(), 5u);
    for (const DWriteShaped& line : lines)
        EXPECT_EQ(glyphsOf(line.text), line.glyphs) << line.text;
}
