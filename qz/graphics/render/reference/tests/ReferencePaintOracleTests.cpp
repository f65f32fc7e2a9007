// The reference renderer's gradients, image patterns, blend modes and composite operations against cairo,
// pixel by pixel, on the small scenes of paint_scenes.txt (drawn by make_cairo_paint_oracle.py, which
// says how each operation maps onto cairo's). Both sides hold premultiplied colour: cairo by design, the
// reference target because its default blending (source alpha, one minus source alpha) premultiplies
// what it draws over a transparent canvas.
//
// What is not comparable, and so not drawn:
// - Gradients blend their colours straight, cairo premultiplied: the scenes' stops are opaque or share
//   one alpha, where the two agree.
// - Blend mode 1 writes alpha × alpha plus the destination's share into the alpha channel (its factors
//   are source alpha for colour and alpha alike), not cairo's coverage: its scene compares colour only.
// - Multiply (3) and invert (6) ignore the source alpha: their scenes draw opaque sources only.
// - Screen (4), replace (5) and the composite operations but lighter (8) take the source colour as
//   premultiplied, as Porter and Duff's operators do: the test premultiplies a translucent source's
//   colour before drawing it, which is what a caller of those operations does.
//
// Tolerance: every channel of every pixel within kMaxDifference of cairo's: each side rounds to 8 bits
// once per drawing step, and a premultiplied source colour is itself rounded to 8 bits. Scenes may widen
// it ("tolerance=N"): cairo's bilinear filter strays from exact bilinear interpolation by up to 4 levels
// (251 at a texel centre whose texel is 255), so the bilinear pattern scenes allow 4. No rectangle edge
// is anti-aliased, so no pixel is exempt.
#include "CairoPaintOracle.h"
#include "OracleColor.h"

#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/reference/ReferenceScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qz::reference;

constexpr int kMaxDifference = 2;

using qz::reference::test::parseColor;

uint32_t premultiplied(uint32_t color) {
    const uint32_t a = color >> 24;
    uint32_t out = a << 24;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((((color >> shift) & 0xFF) * a + 127) / 255) << shift;
    return out;
}

struct SceneText {
    std::string name;
    uint16_t width = 0, height = 0;
    Rgba clear;
    bool alphaCompared = true;
    int maxDifference = kMaxDifference;
    std::vector<std::string> lines;
};

std::vector<SceneText> parseScenes(const char* text) {
    std::vector<SceneText> scenes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string kind;
        if (!(in >> kind) || kind[0] == '#') continue;
        if (kind != "scene") {
            if (!scenes.empty()) scenes.back().lines.push_back(line);
            continue;
        }
        SceneText scene;
        std::string clear;
        in >> scene.name >> scene.width >> scene.height >> clear;
        const uint32_t c = parseColor(clear);
        scene.clear = {float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                       float((c >> 16) & 0xFF) / 255.0f, float(c >> 24) / 255.0f};
        for (std::string option; in >> option;) {
            if (option == "rgb")
                scene.alphaCompared = false;
            else if (option.rfind("tolerance=", 0) == 0)
                scene.maxDifference = std::stoi(option.substr(10));
        }
        scenes.push_back(scene);
    }
    return scenes;
}

// Blend modes and composite operations whose factors read the source colour as premultiplied.
bool readsPremultiplied(const std::string& kind, uint32_t number) {
    if (kind == "blend") return number == 4 || number == 5;
    return number != 8;
}

class SceneRecorder {
public:
    SceneRecorder(ReferenceStage& stage, qz::DrawList& d) : stage_(stage), d_(d) { d_.save(); }
    ~SceneRecorder() { d_.restore(); }

    void record(const std::string& line) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "transform") {
            float m[6];
            for (float& v : m)
                in >> v;
            d_.restore();
            d_.save();
            d_.transform(m[0], m[1], m[2], m[3], m[4], m[5], 1);
        } else if (kind == "rect") {
            std::string color;
            float x, y, w, h;
            in >> color >> x >> y >> w >> h;
            d_.fillRect(x, y, w, h, parseColor(color));
        } else if (kind == "linear" || kind == "radial") {
            float x, y, w, h, a, b, c, e;
            std::string c0, c1;
            in >> x >> y >> w >> h >> a >> b >> c >> e >> c0 >> c1;
            const uint32_t paint = kind == "linear"
                                       ? d_.linearGradient(a, b, c, e, parseColor(c0), parseColor(c1))
                                       : d_.radialGradient(a, b, c, e, parseColor(c0), parseColor(c1));
            d_.beginPath();
            d_.rect(x, y, w, h);
            d_.fillPaint(paint, 0);
        } else if (kind == "texture") {
            std::vector<uint8_t> pixels;
            for (std::string color; in >> color;) {
                const uint32_t c = parseColor(color);
                for (int shift = 0; shift < 32; shift += 8)
                    pixels.push_back(uint8_t(c >> shift));
            }
            ASSERT_EQ(pixels.size(), 64u) << line;
            texture_ = stage_.context().createTexture(4, 4, 0, 1, pixels.data());
        } else if (kind == "pattern") {
            std::string filter;
            float x, y, w, h, ox, oy, pw, ph, angle;
            in >> filter >> x >> y >> w >> h >> ox >> oy >> pw >> ph >> angle;
            ASSERT_NE(texture_, 0xFFFF) << "a pattern before its texture";
            d_.setSamplerFlags(filter == "nearest" ? 1 : 0);
            const uint32_t pattern = d_.imagePattern(ox, oy, pw, ph, angle, texture_);
            d_.beginPath();
            d_.rect(x, y, w, h);
            d_.fillImagePaint(pattern, 0xFFFFFFFFu, 0);
            d_.setSamplerFlags(0);
        } else if (kind == "blend" || kind == "composite") {
            uint32_t number;
            std::string color;
            float x, y, w, h;
            in >> number >> color >> x >> y >> w >> h;
            const uint32_t c =
                readsPremultiplied(kind, number) ? premultiplied(parseColor(color)) : parseColor(color);
            d_.save();
            if (kind == "blend") {
                d_.setBlendMode(int32_t(number));
            } else {
                // The operation has no painter call of its own; the command goes into the list as is.
                uint8_t* payload =
                    pmw::Context::current()->appendCommand(d_.listHandle, pmw::Cmd::CompositeOperation, 4);
                ASSERT_NE(payload, nullptr);
                std::memcpy(payload, &number, 4);
            }
            d_.fillRect(x, y, w, h, c);
            d_.restore();
        } else {
            ADD_FAILURE() << "unknown line " << line;
        }
    }

private:
    ReferenceStage& stage_;
    qz::DrawList& d_;
    uint16_t texture_ = 0xFFFF;
};

// Draws every scene whose name starts with `prefix` and compares it with cairo's; answers how many ran.
int compareScenes(const std::string& prefix) {
    const std::vector<SceneText> scenes = parseScenes(cairo_paint_oracle::kSceneText);
    EXPECT_EQ(scenes.size(), std::size(cairo_paint_oracle::kScenes));
    ReferenceStage stage;
    EXPECT_TRUE(stage.isValid());
    if (!stage.isValid()) return 0;
    int ran = 0;
    for (size_t i = 0; i < scenes.size() && i < std::size(cairo_paint_oracle::kScenes); ++i) {
        const SceneText& scene = scenes[i];
        const cairo_paint_oracle::Scene& oracle = cairo_paint_oracle::kScenes[i];
        if (scene.name.rfind(prefix, 0) != 0) continue;
        SCOPED_TRACE(scene.name);
        EXPECT_EQ(scene.name, oracle.name);
        EXPECT_EQ(scene.width, oracle.width);
        EXPECT_EQ(scene.height, oracle.height);
        const uint16_t list = stage.createList();
        {
            qz::DrawList d(list);
            SceneRecorder recorder(stage, d);
            for (const std::string& line : scene.lines)
                recorder.record(line);
        }
        const std::vector<uint8_t> ours = stage.render(list, scene.width, scene.height, scene.clear);
        stage.context().destroyList(list);
        ++ran;
        int reported = 0;
        const int channels = scene.alphaCompared ? 4 : 3;
        for (uint32_t p = 0; p < uint32_t(scene.width) * scene.height && reported < 8; ++p)
            for (int ch = 0; ch < channels; ++ch) {
                const int a = ours[p * 4 + ch], b = oracle.pixels[p * 4 + ch];
                if (std::abs(a - b) <= scene.maxDifference) continue;
                ADD_FAILURE() << "pixel " << p % scene.width << ", " << p / scene.width << " channel " << ch
                              << ": " << a << " vs cairo's " << b;
                ++reported;
                break;
            }
    }
    return ran;
}

TEST(ReferencePaintOracle, GradientsAgreeWithCairo) {
    EXPECT_EQ(compareScenes("linear") + compareScenes("radial"), 5);
}

TEST(ReferencePaintOracle, ImagePatternsAgreeWithCairo) {
    EXPECT_EQ(compareScenes("pattern"), 3);
}

TEST(ReferencePaintOracle, BlendModesAgreeWithCairo) {
    EXPECT_EQ(compareScenes("blend"), 6);
}

TEST(ReferencePaintOracle, CompositeOperationsAgreeWithCairo) {
    EXPECT_EQ(compareScenes("composite"), 10);
}

} // namespace
