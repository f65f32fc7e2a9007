// What the knob draws: sprite-strip frames from its CSS state image, the procedural disc against Python,
// and the one-frame layout size and no-background flag that follow the image.
#include "qz/audio/widgets/QZKnob.h"

#include "jx/Hash.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/css/BitmapFragmentTable.h"
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/ImageDecoder.h"
#include "qz/graphics/render/CommandPrinter.h"

#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace qz::testing {
namespace {

// Stands in for the image decoder: "strip<w>x<h>.png" decodes to w × h pixels.
int decodeKnobStrip(std::string_view path, uint32_t, BitmapData& out, uint64_t) {
    const size_t at = path.rfind("strip");
    if (at == std::string_view::npos) return kImageUndecodable;
    int32_t w = 0, h = 0;
    if (std::sscanf(std::string(path.substr(at)).c_str(), "strip%dx%d.png", &w, &h) != 2)
        return kImageUndecodable;
    if (!out.resize(w, h, 0)) return kImageUndecodable;
    for (int64_t i = 0; i < out.byteSize(); ++i)
        out.pixels[i] = 0xFF;
    return kImageDecoded;
}

// The numbers of each command line, by command name.
std::vector<std::pair<std::string, std::vector<double>>> knobCommandNumbers(const std::string& text) {
    std::vector<std::pair<std::string, std::vector<double>>> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name, word;
        words >> name;
        std::vector<double> numbers;
        while (words >> word) {
            char* end = nullptr;
            const double v = std::strtod(word.c_str(), &end);
            // A word counts as a number only if it parses to its end. Words with 0x are left out
            // because strtod also reads hexadecimal, so a Stroke line yields its width without its
            // colour.
            if (end && *end == '\0' && word.rfind("0x", 0) != 0) numbers.push_back(v);
        }
        out.emplace_back(name, numbers);
    }
    return out;
}

// paintKnob and frameDrawn both clear list, record into it and print it through the same handle,
// so their texts can be compared directly. Both return a string of their own, so the order in
// which EXPECT_EQ evaluates the two calls does not matter.
class KnobPaint : public PaintedTreeFixture {
protected:
    void SetUp() override {
        PaintedTreeFixture::SetUp();
        setStyleImageLoader(&decodeKnobStrip);
    }
    void TearDown() override {
        PaintedTreeFixture::TearDown();
        // The loader is set through a free function and not held by the fixture, so it is reset
        // here to keep the test decoder out of later tests.
        setStyleImageLoader(nullptr);
    }
    // A knob styled with `image` (none when null) under a fresh root, its style computed.
    QZKnob* styledKnob(const char* image, jx::RectT<int32_t> r) {
        // Padding is zero so that a frame covers the knob's whole rect, as frameDrawn expects. No
        // class is added here: the rule matches through the class the knob already carries.
        std::string sheet = ".knob{padding:0}";
        if (image) sheet = std::string(".knob{padding:0;background-image:url(") + image + ")}";
        replaceSheets(sheet);
        makeRoot();
        auto* k = new QZKnob;
        root->insertChildRelative(k, ChildRelation::Before, nullptr, 0);
        k->rect = r;
        restyle();
        return k;
    }
    std::string paintKnob(QZKnob* k) {
        list.clear();
        k->onPaint(&list, {}, {0, 0, k->getRect().w, k->getRect().h});
        return pmw::printCommands(*graphics, handle);
    }
    // What the knob should draw: frame `frame` of a strip with frames of fw × fh, over its rect.
    std::string frameDrawn(QZKnob* k, int32_t sx, int32_t sy, int32_t fw, int32_t fh) {
        list.clear();
        // Fetched at each call, so the expected frame uses the image of the current style. The
        // knob must have an image, as the pointer is dereferenced below.
        const BitmapFragment* image = k->getStateImage();
        const jx::RectT<int32_t> r = k->getRect();
        list.drawImageRegion(image->imageHandle(), 0, 0, float(r.w), float(r.h), float(sx), float(sy),
                             float(fw), float(fh), 0xffffffffu, 0);
        return pmw::printCommands(*graphics, handle);
    }
};

TEST_F(KnobPaint, StripFrames) {
    struct Case {
        const char* image;
        int32_t frames, columns;
        double position;
        int32_t sx, sy, fw, fh; // the source region drawn
    };
    // The frame is trunc(position × (frames − 1) + 0.5), and frames run down one column before the
    // next begins. With 10 frames in 2 columns there are 5 rows: frame 7 is column 7 / 5 = 1, row
    // 7 % 5 = 2, so 64, 128; frame 4 is column 0, row 4, so 0, 256.
    const Case cases[] = {
        {"strip64x640.png", 0, 1, 0.5, 0, 5 * 64, 64, 64}, // 10 frames: trunc(4.5 + 0.5) = 5
        {"strip64x640.png", 0, 1, 0.0, 0, 0, 64, 64},
        {"strip64x640.png", 0, 1, 1.0, 0, 9 * 64, 64, 64},
        {"strip64x640.png", 0, 1, 0.44, 0, 4 * 64, 64, 64},      // 3.96 + 0.5 truncates to 4
        {"strip128x320.png", 10, 2, 7.0 / 9.0, 64, 128, 64, 64}, // rows 5: frame 7 is column 1, row 2
        {"strip128x320.png", 10, 2, 4.0 / 9.0, 0, 256, 64, 64},
        {"strip128x320.png", 0, 2, 1.0, 64, 256, 64, 64}, // 2 × (320 / 64) = 10 square frames
        {"strip100x30.png", 3, 1, 1.0, 0, 20, 100, 10},   // frames need not be square
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.image) + " " + std::to_string(c.position));
        QZKnob* k = styledKnob(c.image, {0, 0, 48, 48});
        k->setStripFrames(c.frames);
        k->setStripColumns(c.columns);
        k->setValueDouble(c.position);
        ASSERT_NE(k->getStateImage(), nullptr);
        const std::string got = paintKnob(k);
        EXPECT_EQ(got, frameDrawn(k, c.sx, c.sy, c.fw, c.fh));
    }
}

// The strip image is kept between paints; a class that matches another image, and images leaving the
// context, are seen at the next paint.
TEST_F(KnobPaint, TheStripFollowsItsImageBetweenPaints) {
    // Once the class wide is added both rules match, and the second wins by its higher
    // specificity; it changes the image and leaves the padding at zero.
    replaceSheets(".knob{padding:0;background-image:url(strip64x640.png)}"
                  ".knob.wide{background-image:url(strip128x320.png)}");
    makeRoot();
    auto* k = new QZKnob;
    root->insertChildRelative(k, ChildRelation::Before, nullptr, 0);
    k->rect = {0, 0, 48, 48};
    restyle();
    k->setValueDouble(0.5);
    EXPECT_EQ(paintKnob(k), frameDrawn(k, 0, 320, 64, 64));
    EXPECT_EQ(paintKnob(k), frameDrawn(k, 0, 320, 64, 64)) << "painted again from what it kept";

    k->addCssClass(jx::hashId("wide"));
    restyle();
    ASSERT_EQ(k->getStateImage()->width, 128);
    // The frame count is still unset, so it follows from the new width: 320 / 128 gives 2 whole
    // frames, each 320 / 2 = 160 high, and position 0.5 gives trunc(0.5 + 0.5) = 1.
    EXPECT_EQ(paintKnob(k), frameDrawn(k, 0, 160, 128, 160)) << "two square-ish frames of 128 × 160: frame 1";

    // Images dropped from the context: nothing kept is drawn, whatever the context finds again is.
    style.imageTable().clear();
    const BitmapFragment* now = k->getStateImage();
    const std::string painted = paintKnob(k);
    // Both outcomes are accepted. If the image is found again its frame is drawn; if not, the text
    // must equal that of an empty list, which the comma expression clears before printing.
    if (now)
        EXPECT_EQ(painted, frameDrawn(k, 0, 160, 128, 160));
    else
        EXPECT_EQ(painted, (list.clear(), pmw::printCommands(*graphics, handle)));
}

// One knob goes through these changes without a restyle, so frame sizes or a position kept from an
// earlier paint would show as a wrong source region.
TEST_F(KnobPaint, TheFrameFollowsStripValueAndRangeChangesOfOneKnob) {
    QZKnob* k = styledKnob("strip64x640.png", {0, 0, 48, 48});
    k->setValueDouble(0.5);
    EXPECT_EQ(paintKnob(k), frameDrawn(k, 0, 320, 64, 64));
    k->setStripFrames(5); // frames of 64 × 128: trunc(2 + 0.5) = 2
    EXPECT_EQ(paintKnob(k), frameDrawn(k, 0, 256, 64, 128));
    // The value stays 0.5, now a quarter of the range: trunc(0.25 × 4 + 0.5) = 1, so the source
    // starts at row 128.
    k->setRange(0, 2); // position 0.25: frame 1
    EXPECT_EQ(paintKnob(k), frameDrawn(k, 0, 128, 64, 128));
    k->setCurve(QZKnob::Square); // position sqrt(0.25) = 0.5: frame 2
    EXPECT_EQ(paintKnob(k), frameDrawn(k, 0, 256, 64, 128));
    k->setValueDouble(2.0);
    EXPECT_EQ(paintKnob(k), frameDrawn(k, 0, 512, 64, 128));
    // 5 frames in 2 columns need 3 rows, and 640 / 3 is cut to 213. Frame 4 is column 4 / 3 = 1,
    // row 4 % 3 = 1.
    k->setStripColumns(2); // frames of 32 × 213 in three rows: the last, 4, in column 1, row 1
    EXPECT_EQ(paintKnob(k), frameDrawn(k, 32, 213, 32, 213));
}

TEST_F(KnobPaint, NoImageDrawsNothingAndTheFlagFollowsTheImage) {
    QZKnob* k = styledKnob(nullptr, {0, 0, 48, 48});
    EXPECT_EQ(paintKnob(k), "");
    // Set by hand first, so the check below shows that updateSizeFromStrip clears the flag, not
    // merely that it was never set.
    k->changeFlags(WidgetFlags::NoBackground, 0);
    k->updateSizeFromStrip();
    EXPECT_FALSE(k->getFlags() & WidgetFlags::NoBackground) << "no image: the CSS box paints";
    EXPECT_EQ(k->getLayoutParams(), nullptr) << "no image: the layout parameters stay";

    k = styledKnob("strip128x320.png", {0, 0, 48, 48});
    k->setStripColumns(2);
    k->updateSizeFromStrip();
    EXPECT_TRUE(k->getFlags() & WidgetFlags::NoBackground);
    const LayoutParams* lp = k->getLayoutParams();
    ASSERT_NE(lp, nullptr);
    // One frame is 128 / 2 by 320 / 5, so 64 × 64 for minimum, preferred and maximum alike. The
    // other fields keep their defaults, so the comparison also fails if the knob changes one of
    // them.
    LayoutParams frame;
    frame.minWidth = frame.prefWidth = frame.maxWidth = 64;
    frame.minHeight = frame.prefHeight = frame.maxHeight = 64;
    EXPECT_EQ(*lp, frame);
    // The layout must follow from this call alone, as updateSizeFromStrip is not called again. The
    // parameters are fetched anew below, so the check does not depend on lp still being current.
    k->setStripFrames(20); // 10 rows of 32
    frame.minHeight = frame.prefHeight = frame.maxHeight = 32;
    EXPECT_EQ(*k->getLayoutParams(), frame);
}

TEST_F(KnobPaint, ProceduralAgainstPython) {
    std::ifstream in(QZ_AUDIO_CONTROL_CASES);
    ASSERT_TRUE(in) << "the case table was not generated";
    int checked = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind != "knobpaint") continue;
        double x, y, w, h, pos, start, sweep, cx, cy, radius, rim, x1, y1, x2, y2, width;
        words >> x >> y >> w >> h >> pos >> start >> sweep >> cx >> cy >> radius >> rim >> x1 >> y1 >> x2 >>
            y2 >> width;
        SCOPED_TRACE(line);
        // The rect reaches from 0, 0 to x + w, y + h, and the left and top padding cut it back to
        // the table's box x, y, w, h. The casts drop fractions, so these four must be whole
        // numbers.
        QZKnob* k = styledKnob(nullptr, {0, 0, int32_t(x + w), int32_t(y + h)});
        k->setPadding(int32_t(x), int32_t(y), 0, 0);
        k->setProcedural(true);
        KnobPalette palette;
        palette.face = 0xff010203;
        k->setPalette(palette);
        k->setArc(float(start), float(sweep));
        k->setValueDouble(pos);
        const auto commands = knobCommandNumbers(paintKnob(k));
        using Numbers = std::vector<double>;
        // The filled face comes first, then its rim as a second circle, then the pointer line.
        // Colours are absent because knobCommandNumbers drops them; ProceduralColoursAndTinySides
        // checks them.
        std::vector<std::pair<std::string, Numbers>> expected = {
            {"BeginPath", {}},   {"Circle", {cx, cy, radius}}, {"Fill", {}},
            {"BeginPath", {}},   {"Circle", {cx, cy, radius}}, {"Stroke", {rim}},
            {"BeginPath", {}},   {"MoveTo", {x1, y1}},         {"LineTo", {x2, y2}},
            {"Stroke", {width}},
        };
        ASSERT_EQ(commands.size(), expected.size()) << paintKnob(k);
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(commands[i].first, expected[i].first);
            ASSERT_EQ(commands[i].second.size(), expected[i].second.size()) << commands[i].first;
            for (size_t j = 0; j < expected[i].second.size(); ++j)
                EXPECT_NEAR(commands[i].second[j], expected[i].second[j], 1e-4)
                    << commands[i].first << " " << j;
        }
        ++checked;
    }
    // Lines of other kinds are skipped, so a table without knobpaint lines would pass if this
    // count were not checked.
    EXPECT_GE(checked, 10);
}

TEST_F(KnobPaint, ProceduralColoursAndTinySides) {
    QZKnob* k = styledKnob(nullptr, {0, 0, 40, 40});
    k->setProcedural(true);
    KnobPalette palette;
    palette.face = 0xff112233;
    palette.rim = 0xff445566;
    palette.pointer = 0xff778899;
    k->setPalette(palette);
    const std::string text = paintKnob(k);
    for (const char* colour : {"0xFF112233", "0xFF445566", "0xFF778899"})
        EXPECT_NE(text.find(colour), std::string::npos) << colour << "\n" << text;
    // The height stays 40, so the shorter side decides: 0, 1 and 2 draw nothing, and 3 is the
    // first that does.
    for (int32_t side : {0, 1, 2}) {
        k->setRect({0, 0, side, 40});
        EXPECT_EQ(paintKnob(k), "") << side;
    }
    k->setRect({0, 0, 3, 40});
    EXPECT_NE(paintKnob(k), "");
}

} // namespace
} // namespace qz::testing
