// SVG bitmaps and the pre-scans: raster sizes, gradient definitions, text runs and entities.
#include "ImageTestSupport.h"

#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/SvgBitmap.h"
#include "qz/graphics/image/SvgScan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

// The status returned is 0 for a loaded bitmap and 2 for every refusal these tests provoke. The
// size passed on is the string's own, without its terminating zero.
int loadSvg(const std::string& text, uint32_t dpi, uint64_t requested, qz::BitmapData& out) {
    return qz::loadSvgBitmap(reinterpret_cast<const uint8_t*>(text.data()), int64_t(text.size()), dpi, out,
                             requested);
}

// With no requested size the dpi scales the drawing against 96, so 24 at 192 dpi gives 48. A
// request with both sides set overrides the dpi and keeps the proportions: 24 by 24 fitted into 16
// by 32 gives 16 by 16.
TEST(SvgBitmap, RasterSizeFollowsDpiOrTheRequestedFit) {
    const std::string icon = "<svg width='24' height='24'><rect width='24' height='24' fill='red'/></svg>";
    const std::string wide = "<svg width='100' height='100'><rect width='10' height='10'/></svg>";
    const std::string strip = "<svg width='8192' height='1'><rect width='8192' height='1'/></svg>";
    const std::string tooWide = "<svg width='8193' height='1'><rect width='8193' height='1'/></svg>";
    struct Case {
        const char* what;
        const std::string* text;
        uint32_t dpi;
        uint64_t requested;
        int result, width, height;
    } const cases[] = {
        {"natural size at 192 dpi", &icon, 192, 0, 0, 48, 48},
        {"uniform fit", &icon, 192, qz::packImageSize(16, 32), 0, 16, 16},
        {"one side requested counts as none", &icon, 96, qz::packImageSize(16, 0), 0, 24, 24},
        {"above 8192", &wide, 96, qz::packImageSize(10000, 10000), 2, 0, 0},
        {"dpi 0", &icon, 0, 0, 2, 0, 0},
        {"only the low 16 bits of dpi", &icon, 0x10000 + 96, 0, 0, 24, 24},
        {"8192 is the largest side", &strip, 96, 0, 0, 8192, 1},
        {"8193 is refused", &tooWide, 96, 0, 2, 0, 0},
    };
    // A fresh bitmap for each case, so the 0 by 0 expected of a refusal cannot be the size left by
    // the case before.
    for (const Case& c : cases) {
        qz::BitmapData bitmap;
        EXPECT_EQ(loadSvg(*c.text, c.dpi, c.requested, bitmap), c.result) << c.what;
        EXPECT_EQ(bitmap.width, c.width) << c.what;
        EXPECT_EQ(bitmap.height, c.height) << c.what;
    }
    qz::BitmapData bitmap;
    EXPECT_EQ(qz::loadSvgBitmap(nullptr, 10, 96, bitmap, 0), 2);
    EXPECT_EQ(loadSvg("", 96, 0, bitmap), 2);
    EXPECT_EQ(loadSvg("<svg></svg>", 96, 0, bitmap), 2); // nothing to size it by
    // An assertion that ends the test on failure, because the pixel reads below need a filled
    // buffer.
    ASSERT_EQ(loadSvg(icon, 96, 0, bitmap), 0);
    // Bytes 0 and 3 of the first pixel are red and alpha, both full for the opaque red square.
    EXPECT_EQ(bitmap.pixels[0], 255);
    EXPECT_EQ(bitmap.pixels[3], 255);
}

TEST(SvgScan, GradientsAsWritten) {
    const char* text =
        "<svg><defs>"
        "<linearGradient id='a' x1='0.1' y1='5%'><stop offset='10%' stop-color='#ff0000'/>"
        "<stop offset='1' stop-color='#00f' stop-opacity='0.5'/><stop stop-color='red'/></linearGradient>"
        "<linearGradient id='u' gradientUnits='userSpaceOnUse' x2='7'/>"
        "<linearGradient id='v' gradientUnits='userSpaceOnUse'/>"
        "<radialGradient id='r' cx='9'><stop offset='0' stop-color='#abcdef'/></radialGradient>"
        "<linearGradient><stop offset='0' stop-color='#fff'/></linearGradient>"
        "</defs></svg>";
    std::vector<qz::SvgGradientInfo> gradients;
    qz::svgScanGradients(text, int64_t(std::strlen(text)), gradients);
    // Gradients come back in document order, a, u, v, r. The test must end here on a wrong count,
    // since the checks below index up to 3.
    ASSERT_EQ(gradients.size(), 4u); // the one without an id is left out
    const qz::SvgGradientInfo& a = gradients[0];
    EXPECT_STREQ(a.id, "a");
    EXPECT_EQ(a.radial, 0);
    EXPECT_EQ(a.userSpace, 0);
    EXPECT_FLOAT_EQ(a.x1, 0.1f);
    EXPECT_FLOAT_EQ(a.y1, 5.0f); // a percent sign is not interpreted here
    // Neither x2 nor y2 is written on this gradient, so these are the defaults without user space:
    // a horizontal axis from 0 to 1.
    EXPECT_FLOAT_EQ(a.x2, 1.0f);
    EXPECT_FLOAT_EQ(a.y2, 0.0f);
    ASSERT_EQ(a.stopCount, 3);
    // Unlike the coordinates, a stop's offset does honour the percent sign: 10% becomes 0.1.
    EXPECT_FLOAT_EQ(a.stops[0].offset, 0.1f);
    EXPECT_EQ(a.stops[0].color, 0xff0000ffu);
    // Colours are packed as alpha, blue, green, red from the top byte down. The short #00f widens
    // to #0000ff, and an opacity of 0.5 becomes 0x80, which gives 0x80ff0000.
    EXPECT_EQ(a.stops[1].color, 0x80ff0000u);
    EXPECT_EQ(a.stops[2].color, 0u); // colour names are not hex colours
    EXPECT_FLOAT_EQ(gradients[1].x2, 7.0f);
    EXPECT_FLOAT_EQ(gradients[2].x2, 0.0f); // user space without x2
    EXPECT_EQ(gradients[3].radial, 1);
    EXPECT_EQ(gradients[3].stops[0].color, 0xffefcdabu);
}

// Holds copies of a run's strings, because the run itself stores only offsets into a pool that is
// gone once scanRuns returns. Tests may read the plain values of the run, but not follow its
// offsets.
struct RunView {
    std::string text;
    std::string classes;
    std::string family;
    qz::SvgTextRun run;
};

// The gradients are scanned first because the class scan takes them to turn a fill such as url(#g)
// into an index and a colour.
std::vector<RunView> scanRuns(const std::string& text) {
    std::vector<qz::SvgGradientInfo> gradients;
    qz::svgScanGradients(text.data(), int64_t(text.size()), gradients);
    std::vector<qz::SvgTextRun> runs;
    qz::SvgStringPool pool;
    qz::svgScanClasses(text.data(), int64_t(text.size()), runs, pool, gradients);
    std::vector<RunView> views;
    for (const qz::SvgTextRun& r : runs)
        views.push_back({std::string(pool.data() + r.textOffset, size_t(r.textLength)),
                         std::string(pool.data() + r.classListOffset, size_t(r.classListLength)),
                         std::string(pool.data() + r.fontFamilyOffset, size_t(r.fontFamilyLength)), r});
    return views;
}

// Four runs are expected. Text inside defs or symbol, text with fill none, empty elements and the
// loose words between two tspans yield none.
TEST(SvgScan, TextRunsWithClassesAndAttributes) {
    const auto runs = scanRuns(
        "<svg><defs><text>hidden</text><linearGradient id='g'><stop "
        "stop-color='#00ff00'/></linearGradient></defs>"
        "<g class='a'><g><g class='b'><text x='3' y='4' font-size='20' font-family='Inter' "
        "text-anchor='middle' "
        "font-weight='bold' font-style='oblique' letter-spacing='x'>&lt;3 &#8364;</text></g></g></g>"
        "<text fill='none'>no fill</text><text x='1'></text><text/>"
        "<text x='10' fill='url(#g)'><tspan dx='5'>one</tspan> ignored <tspan x='2' fill='#f00'>two</tspan>"
        "<tspan/></text>"
        "<symbol><text>in symbol</text></symbol><text fill='blue' font-weight='0'>named</text></svg>");
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].text, "<3 \xE2\x82\xAC");
    // Classes of the open groups are joined from the outermost inwards, and the group without a
    // class adds nothing, not even a space.
    EXPECT_EQ(runs[0].classes, "a b");
    EXPECT_EQ(runs[0].family, "Inter");
    EXPECT_FLOAT_EQ(runs[0].run.x, 3.0f);
    EXPECT_FLOAT_EQ(runs[0].run.y, 4.0f);
    EXPECT_FLOAT_EQ(runs[0].run.fontSize, 20.0f);
    EXPECT_EQ(runs[0].run.textAnchor, 1);
    EXPECT_EQ(runs[0].run.fontWeight, 700);
    EXPECT_EQ(runs[0].run.italic, 1);
    // A letter-spacing that is not a number falls back to 0.
    EXPECT_FLOAT_EQ(runs[0].run.letterSpacing, 0.0f);
    EXPECT_EQ(runs[0].run.fillColor, 0xff000000u);

    EXPECT_EQ(runs[1].text, "one");
    EXPECT_FLOAT_EQ(runs[1].run.x, 15.0f); // the text's x plus the tspan's dx
    // The index is the position in the scanned gradient list, where g is the only entry. The run's
    // plain colour then comes from that gradient's stop.
    EXPECT_EQ(runs[1].run.gradientIndex, 0);
    EXPECT_EQ(runs[1].run.fillColor, 0xff00ff00u);
    // Both groups were closed before this text, so their classes no longer apply.
    EXPECT_EQ(runs[1].classes, "");
    EXPECT_EQ(runs[2].text, "two");
    // An x on the tspan replaces the text's 10, where dx was added to it.
    EXPECT_FLOAT_EQ(runs[2].run.x, 2.0f);
    // The tspan's own fill also displaces the gradient inherited from the text; -1 stands for no
    // gradient.
    EXPECT_EQ(runs[2].run.gradientIndex, -1);
    EXPECT_EQ(runs[2].run.fillColor, 0xff0000ffu);

    EXPECT_EQ(runs[3].text, "named");
    EXPECT_EQ(runs[3].run.fillColor, 0u); // names are not hex colours
    // A weight of 0 is not taken over; the run gets the normal 400.
    EXPECT_EQ(runs[3].run.fontWeight, 400);
}

// Both inputs end inside an opening tag. What was complete before it is kept, and the unfinished
// element adds nothing.
TEST(SvgScan, ScannersStopAtATagWithoutItsEnd) {
    const auto runs = scanRuns("<text>kept</text><g class='a'><text x='1'");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "kept");
    std::vector<qz::SvgGradientInfo> gradients;
    const std::string cut =
        "<linearGradient id='a'><stop offset='0'/></linearGradient><radialGradient id='b'";
    qz::svgScanGradients(cut.data(), int64_t(cut.size()), gradients);
    EXPECT_EQ(gradients.size(), 1u);
    std::vector<qz::SvgTextRun> none;
    // The pool starts with one character, so finding it empty afterwards proves that the scan
    // clears it even for null input.
    qz::SvgStringPool pool{'x'};
    qz::svgScanClasses(nullptr, 0, none, pool, gradients);
    EXPECT_TRUE(pool.empty());
}

// Reads two digits per byte, so "e282ac" gives three bytes. An odd last digit is dropped, and
// std::stoi throws on a pair that does not start with a number.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(SvgScan, EntitiesMatchPythonsDecoders) {
    std::ifstream cases(qztest::fixturePath("entities.txt"));
    ASSERT_TRUE(cases.good());
    int checked = 0;
    // Each case is two words of hex, which lets the decoded text contain spaces and line breaks.
    // Neither word may be empty, since the stream skips blanks and would pair up the wrong words
    // from there on.
    for (std::string input, expected; cases >> input >> expected; ++checked) {
        const std::string text = fromHex(input);
        qz::SvgStringPool out;
        qz::svgDecodeEntities(text, out);
        EXPECT_EQ(std::string(out.begin(), out.end()), fromHex(expected)) << text;
    }
    // A file that opens but holds no readable pairs would pass the loop unchecked, so a minimum
    // count is required.
    EXPECT_GT(checked, 20);
}

TEST(SvgScan, NumberSlicesAndContainerNames) {
    struct NumberCase {
        const char* text;
        float expected;
    } const numbers[] = {{" 12.5px", 12.5f}, {"-3", -3.0f}, {"+.5", 0.5f}, {"1e5", 1.0f},
                         {"abc", 7.0f},      {"", 7.0f},    {"-", 7.0f}};
    // The 7 is the fallback returned when no digits are found. Leading blanks and a trailing unit
    // are skipped, and an exponent is not read, so "1e5" gives 1.
    for (const NumberCase& c : numbers)
        EXPECT_FLOAT_EQ(qz::svgParseNumberSlice(c.text, 7.0f), c.expected) << c.text;
    struct TagCase {
        const char* text;
        int length;
    } const tags[] = {{"defs>", 4},    {"symbol id='x'>", 6}, {"clipPath/>", 8}, {"mask\n", 4},
                      {"pattern>", 7}, {"defsx>", 0},         {"defs", 0},       {"g>", 0}};
    // The length counts only the name, and only if a delimiter follows within the given end:
    // "defsx>" is another name, and "defs" with nothing after it gives 0 as well.
    for (const TagCase& c : tags)
        EXPECT_EQ(qz::svgContainerTagLength(c.text, c.text + std::strlen(c.text)), c.length) << c.text;
}

} // namespace
