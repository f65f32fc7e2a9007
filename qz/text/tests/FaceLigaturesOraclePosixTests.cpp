// A real font's contextual alternates end to end: Fira Code and JetBrains Mono registered from a memory
// file system, loaded by the TrueType renderer (given access to the font's "GSUB" table here), their
// ligature tables built on the pool and installed in the faces, and the face's ranges and glyph run
// checked against hb-shape with "calt" alone on every two-character string of code punctuation and
// on lines of real code.
#include "FontFiles.h"
#include "FontTestSupport.h"

#include "qz/base/ThreadQueue.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/FontRendererSTB.h"
#include "qz/text/LigatureTable.h"
#include "qz/text/TextLayout.h"

#include "OracleToolsPosix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace qz;

namespace {

// The TrueType renderer with the one table the ligature build reads.
class GsubTrueTypeRenderer final : public FontRendererSTB {
public:
    // The table is cut from the font's bytes by the test and handed in once. getFontTable()
    // ignores its face, so one renderer serves just one font file.
    GsubTrueTypeRenderer(const FileSystem* files, std::vector<uint8_t> gsub)
        : FontRendererSTB(files), gsub_(std::move(gsub)) {}
    bool getFontTable(Face*, uint32_t tag, std::vector<uint8_t>& out) override {
        // The tag is the four ASCII letters "GSUB" as a big-endian number. Any other table is
        // reported as missing.
        if (tag != 0x47535542) return false;
        out = gsub_;
        return true;
    }

private:
    std::vector<uint8_t> gsub_;
};

// The 32 ASCII punctuation characters paired with each other, in both orders and doubled, give
// 1024 strings; the lines of code follow. Callers match results to this list by index.
std::vector<std::string> shapingLines() {
    const std::string p = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
    std::vector<std::string> out;
    for (char a : p)
        for (char b : p)
            out.push_back({a, b});
    std::ifstream code(QZ_TEXT_TEST_DIR "/code_lines.txt");
    for (std::string line; std::getline(code, line);)
        out.push_back(line);
    return out;
}

// Returns one glyph list per input line, in input order.
std::vector<std::vector<uint16_t>> hbShape(const std::string& font, const std::vector<std::string>& lines) {
    const std::string textFile = ::testing::TempDir() + "face_ligature_lines.txt";
    {
        // The block closes the stream, so the whole text is on disk before hb-shape reads it.
        std::ofstream out(textFile);
        for (const std::string& line : lines)
            out << line << '\n';
    }
    const oracle::CommandResult hb = oracle::runCommand(
        "hb-shape --features=-liga,-clig,-dlig,-kern,-ccmp,-locl,-rlig,-rclt,+calt --no-glyph-names "
        "--no-positions --no-clusters --text-file='" +
        textFile + "' '" + font + "'");
    // EXPECT, because ASSERT cannot be used in a function that returns a value. The caller's size
    // check stops the test when the output is short.
    EXPECT_EQ(hb.status, 0) << "hb-shape (libharfbuzz-bin) did not run";
    std::vector<std::vector<uint16_t>> result;
    std::istringstream in(hb.output);
    for (std::string line; std::getline(in, line);) {
        std::vector<uint16_t> glyphs;
        // Output such as "[12|34]" is read from its first digit and split at '|'; stoul stops at
        // the bracket, giving 12 and 34. A line without digits becomes an empty list, which keeps
        // the later lines at their indices.
        std::istringstream numbers(line.substr(line.find_first_of("0123456789") == std::string::npos
                                                   ? line.size()
                                                   : line.find_first_of("0123456789")));
        for (std::string item; std::getline(numbers, item, '|');)
            glyphs.push_back(uint16_t(std::stoul(item)));
        result.push_back(std::move(glyphs));
    }
    return result;
}

class FaceLigaturesOracle : public ::testing::TestWithParam<const char*> {};

TEST_P(FaceLigaturesOracle, FaceRangesAndGlyphsEqualHarfBuzz) {
    const std::string host = GetParam();
    async::ThreadQueue::markThread();
    qz::testing::MemoryFonts fonts;
    const std::vector<uint8_t> bytes = fonts.addHost("/fonts/code.ttf", host);
    ASSERT_FALSE(bytes.empty());
    FontRegistry registry;
    registry.addRenderer(
        std::make_unique<GsubTrueTypeRenderer>(&fonts.files, fonttest::fontTable(bytes, "GSUB")));
    registry.registerFontFile("Code", "/fonts/code.ttf", 0);
    FontDescription description;
    description.family = registry.findFamily("Code");
    description.setSizePx(16.0f);
    Font* font = registry.getFont(description, FontRegistry::kCreate);
    ASSERT_NE(font, nullptr);
    Face& face = *font->face;

    face.requestLigatures();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // State 1 means the build is still running. Its result is installed by a completion that runs
    // inside pump(), so sleeping alone would never end the loop. The deadline turns a stuck build
    // into a failed assertion rather than a hang.
    while (face.ligatureState == 1 && std::chrono::steady_clock::now() < deadline) {
        async::ThreadQueue::pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(face.ligatureState, 2);

    const std::vector<std::string> lines = shapingLines();
    const std::vector<std::vector<uint16_t>> expected = hbShape(host, lines);
    ASSERT_EQ(expected.size(), lines.size());
    int mismatches = 0, changedLines = 0;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        face.ligatureRanges(line, ranges);
        // ligatureRanges() leaves the run after the lookups in the table, where the next call
        // replaces it, so it is copied here.
        const std::vector<uint16_t> got(face.ligatureTable->glyphs.begin(), face.ligatureTable->glyphs.end());
        bool spanned = true, changed = false;
        // Byte p and glyph p are taken as the same character. That holds for ASCII text while
        // lookups replace glyphs one for one; the shorter of the two lengths bounds the loop.
        for (size_t p = 0; p < line.size() && p < got.size(); ++p) {
            // A glyph equal to the plain character mapping was not substituted and needs no range
            // around it.
            if (got[p] == face.renderer->glyphIndex(&face, uint8_t(line[p])).id) continue;
            changed = true;
            bool inside = false;
            // Ranges are half open: {1, 3} covers bytes 1 and 2.
            for (const auto& [start, end] : ranges)
                inside = inside || (start <= int32_t(p) && int32_t(p) < end);
            spanned = spanned && inside;
        }
        changedLines += changed;
        // The counter moves just for a bad line, and it keeps counting after the tenth message, so
        // the total stays right while the log stays short.
        if ((got != expected[i] || !spanned) && ++mismatches <= 10)
            ADD_FAILURE() << "\"" << line << "\"" << (spanned ? "" : ": a change outside every range");
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(changedLines, 50); // the font's alternates really act on these strings

    // Shaped layout takes the ranges: every glyph of the run is still laid out, and the map stays whole.
    TextDrawParams params;
    params.initFromFont(font);
    params.shaping = 2;
    params.flags = TextDrawParams::kBaseline;
    const std::string text = "if (a != b && c->d >= e) return x |> f;";
    jx::Arena arena;
    // Plain layout is the reference for count and handles. Positions are not compared, because a
    // range is laid out on its own and kerning does not reach into it.
    GlyphVector shaped(&arena), plain(&arena);
    std::vector<int32_t> map(text.size() + 1, -1);
    layoutTextShaped(shaped, params, 0.0f, text, map.data(), nullptr, 0);
    layoutText(plain, params, 0.0f, text);
    ASSERT_EQ(shaped.size(), plain.size());
    for (uint32_t i = 0; i < shaped.size(); ++i)
        EXPECT_EQ(shaped[i].glyph, plain[i].glyph) << i;
    EXPECT_EQ(map.back(), int32_t(shaped.size()));
    face.ligatureRanges(text, ranges);
    // Without at least one range the comparison above would prove nothing about ranges.
    EXPECT_FALSE(ranges.empty());
    // The params drop their hold on the font before the reference from getFont() is given back.
    params.init(nullptr, 0, 0);
    Font::release(font);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FaceLigaturesOracle,
                         ::testing::Values(fonttest::kFiraCode, fonttest::kJetBrainsMono));

} // namespace
