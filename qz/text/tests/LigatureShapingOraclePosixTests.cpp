// Applying the built tables against HarfBuzz: hb-shape with "calt" alone on Fira Code and JetBrains Mono,
// over every one- to three-character string of code punctuation and over lines of real code. The glyphs
// after the run must equal HarfBuzz's, and every glyph that changed must lie inside a reported span.
#include "FontFiles.h"
#include "OracleToolsPosix.h"
#include "PoolBuild.h"
#include "qz/text/LigatureTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>

namespace {

const char kPunctuation[] = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

// The 32 punctuation characters give 32 + 1024 + 32768 = 33824 strings, followed by the lines of
// the code file. The order matters, because results are later paired with HarfBuzz's output by
// index.
std::vector<std::string> ligatureLines() {
    std::vector<std::string> out;
    const std::string p = kPunctuation;
    for (char a : p) {
        out.push_back({a});
        for (char b : p) {
            out.push_back({a, b});
            for (char c : p)
                out.push_back({a, b, c});
        }
    }
    std::ifstream code(QZ_TEXT_TEST_DIR "/code_lines.txt");
    for (std::string line; std::getline(code, line);)
        out.push_back(line);
    return out;
}

// "[1|2|3]" per line.
std::vector<std::vector<uint16_t>> parseHbLines(const std::string& output) {
    // One entry per output line, even when the line holds no number, so that indexes stay in step
    // with the input lines. A number is stored when a non-digit follows it, which means the last
    // id of a line relies on the closing bracket.
    std::vector<std::vector<uint16_t>> result;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        std::vector<uint16_t> glyphs;
        std::string number;
        for (char ch : line) {
            if (ch >= '0' && ch <= '9') {
                number += ch;
            } else if (!number.empty()) {
                glyphs.push_back(static_cast<uint16_t>(std::stoul(number)));
                number.clear();
            }
        }
        result.push_back(std::move(glyphs));
    }
    return result;
}

// The context is the map from loadCmap, passed through applyLigatures as an untyped pointer, so it
// must be of exactly this type. Unmapped code points give glyph 0, the missing glyph of OpenType
// fonts.
uint16_t cmapGlyph(void* context, uint32_t codePoint) {
    const auto& cmap = *static_cast<const std::unordered_map<uint32_t, uint16_t>*>(context);
    const auto it = cmap.find(codePoint);
    return it == cmap.end() ? 0 : it->second;
}

class LigatureShapingOracle : public ::testing::TestWithParam<const char*> {};

TEST_P(LigatureShapingOracle, GlyphsEqualHarfBuzzAndChangesLieInSpans) {
    const std::string font = GetParam();
    std::vector<uint8_t> gsub = fonttest::fontTable(fonttest::readFileBytes(font), "GSUB");
    ASSERT_FALSE(gsub.empty()) << "missing font " << font << " (Debian font packages)";
    std::unique_ptr<qz::LigatureTable> table = texttest::buildOnPool(std::move(gsub));
    // The pointer is tested first because buildOnPool returns null when the pool refuses the job.
    ASSERT_TRUE(table && table->usable());
    std::unordered_map<uint32_t, uint16_t> cmap = oracle::loadCmap(font);
    ASSERT_FALSE(cmap.empty());

    const std::vector<std::string> lines = ligatureLines();
    const std::string textFile = ::testing::TempDir() + "ligature_oracle_lines.txt";
    {
        // The inner scope closes the stream, which flushes the file before hb-shape opens it.
        std::ofstream out(textFile);
        for (const std::string& line : lines)
            out << line << '\n';
    }
    // Turning off the other listed features leaves calt to account for the differences. Without
    // names, positions and clusters the output is bare glyph ids, the only form parseHbLines can
    // read: any other digits would be taken for glyphs.
    const oracle::CommandResult hb = oracle::runCommand(
        "hb-shape --features=-liga,-clig,-dlig,-kern,-ccmp,-locl,-rlig,-rclt,+calt --no-glyph-names "
        "--no-positions --no-clusters --text-file='" +
        textFile + "' '" + font + "'");
    ASSERT_EQ(hb.status, 0) << "hb-shape (libharfbuzz-bin) did not run";
    const std::vector<std::vector<uint16_t>> expected = parseHbLines(hb.output);
    // Fatal, because the loop below indexes expected by line number.
    ASSERT_EQ(expected.size(), lines.size());

    int mismatches = 0;
    int changedLines = 0;
    std::vector<qz::LigatureSpan> spans;
    for (size_t i = 0; i < lines.size(); ++i) {
        qz::applyLigatures(*table, lines[i], cmapGlyph, &cmap, spans);
        const std::vector<uint16_t> got(table->glyphs.begin(), table->glyphs.end());
        bool spanned = true;
        bool changed = false;
        // Here p is both a byte offset into the line and a glyph index, which agree only while
        // every character before it is a single byte. Spans are in bytes, so the test against them
        // relies on this too.
        for (size_t p = 0; p < lines[i].size() && p < got.size(); ++p) {
            // The glyph the cmap alone would give is the baseline, so a difference means that a
            // lookup replaced it. Unchanged glyphs inside a span are fine, as spans also cover
            // context.
            if (got[p] == cmapGlyph(&cmap, static_cast<unsigned char>(lines[i][p]))) continue;
            changed = true;
            bool inside = false;
            for (const qz::LigatureSpan& s : spans)
                inside = inside || (s.start <= int32_t(p) && int32_t(p) < s.end);
            // One changed glyph outside the spans is enough to fail the line, even if the glyphs
            // equal HarfBuzz's.
            spanned = spanned && inside;
        }
        changedLines += changed;
        if (got != expected[i] || !spanned) {
            // Only the first 20 mismatches are printed, but all are counted, so a broad failure
            // does not flood the log.
            if (++mismatches <= 20) {
                std::string g, e;
                for (uint16_t x : got)
                    g += std::to_string(x) + " ";
                for (uint16_t x : expected[i])
                    e += std::to_string(x) + " ";
                ADD_FAILURE() << "\"" << lines[i] << "\": got " << g << "expected " << e
                              << (spanned ? "" : "(a change outside every span)");
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The font's contextual alternates really act on these strings.
    EXPECT_GT(changedLines, 1000);
}

INSTANTIATE_TEST_SUITE_P(Fonts, LigatureShapingOracle,
                         ::testing::Values(fonttest::kFiraCode, fonttest::kJetBrainsMono));

} // namespace
