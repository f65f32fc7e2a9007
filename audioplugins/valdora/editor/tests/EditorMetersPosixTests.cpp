// The editor's meters against the DSP they show, in both modes: a compressed sine through the instance's
// core moves the needle to the angle of the gain reduction the DSP reports, and the key LED, read back in
// the reference renderer's pixels, lights only while a sidechain is connected.
#include "EditorTestSupport.h"

#include "audioplugins/valdora/editor/BlueprintWidgets.h"
#include "audioplugins/valdora/editor/NeedleWidgets.h"
#include "audioplugins/valdora/editor/ValdoraUI.h"
#include "audioplugins/valdora/reference/ReferenceBehaviour.h"
#include "plugin/SvgPanel.h"
#include "plugin/tests/CoreTestSupport.h"
#include "qz/base/FileSystem.h"
#include "qz/base/FileSystemI.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kMeterRate = 44100.0;
// The compressor's reference gain reduction for a -10 dB 1 kHz sine at Threshold -20 dB and 4:1.
constexpr double kReferenceReductionDb = 8.68;
constexpr uint32_t kMeterBlock = 512;

// Both needles hold their gauge; the angle each draws, in degrees.
struct NeedleUnderTest {
    const qz::NeedleGauge* gauge = nullptr;
    float (*angle)(const qz::QZWidget*) = nullptr;
    const qz::QZWidget* widget = nullptr;
};

NeedleUnderTest needleOfEditor(const valdora::ValdoraUI& editor) {
    const qz::QZWidget* panel =
        editor.blueprintMode ? static_cast<const qz::QZWidget*>(editor.svgPanel) : editor.spritePanel;
    for (qz::QZWidget* c : childrenOf(panel)) {
        if (widgetIs<valdora::SpriteNeedle>(c))
            return {&static_cast<valdora::SpriteNeedle*>(c)->gauge,
                    [](const qz::QZWidget* w) {
                        return static_cast<const valdora::SpriteNeedle*>(w)->needleAngle();
                    },
                    c};
        if (widgetIs<valdora::GrNeedle>(c))
            return {
                &static_cast<valdora::GrNeedle*>(c)->gauge,
                [](const qz::QZWidget* w) { return static_cast<const valdora::GrNeedle*>(w)->needleAngle(); },
                c};
    }
    return {};
}

class EditorMeters : public ValdoraEditorFixture {
protected:
    EditorMeters() { renderer = std::make_unique<qz::reference::ReferenceRenderer>(); }

    // The core processes `seconds` of a -10 dB 1 kHz sine in host-sized blocks, the sidechain connected
    // (and silent) or not.
    void playSine(double seconds, bool sidechain) {
        qza::PluginCore& core = *plugin->core();
        if (!buffers) {
            buffers = std::make_unique<coretest::Buffers>(kMeterBlock);
            ASSERT_TRUE(
                core.setupProcessing(coretest::setupFor(*valdora::getDescriptor(), kMeterRate, kMeterBlock)));
            ASSERT_TRUE(core.reset());
        }
        const double amplitude = std::pow(10.0, -10.0 / 20.0);
        for (uint64_t end = sample + uint64_t(seconds * kMeterRate); sample < end;) {
            const uint32_t n = uint32_t(std::min<uint64_t>(kMeterBlock, end - sample));
            for (uint32_t k = 0; k < n; ++k, ++sample) {
                const float v = float(
                    amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * double(sample) / kMeterRate));
                buffers->in[0][k] = buffers->in[1][k] = v;
            }
            core.bindSidechain(sidechain ? buffers->keyPtrs : nullptr, sidechain ? 2 : 0);
            ASSERT_TRUE(core.process(buffers->inPtrs, buffers->outPtrs, n, qza::Transport{}, nullptr, 0));
        }
    }
    // The window's pixel at (x, y) as 0xAABBGGRR.
    uint32_t windowPixel(qza::Vst3ViewBase* view, int x, int y) {
        qz::BitmapData image;
        if (!readWindow(view, image) || x >= image.width || y >= image.height) return 0;
        const uint8_t* p = image.pixels + (size_t(y) * size_t(image.width) + size_t(x)) * 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    std::unique_ptr<coretest::Buffers> buffers;
    uint64_t sample = 0;
};

int channelOf(uint32_t rgba, int shift) {
    return int((rgba >> shift) & 0xff);
}

// The embedded blueprint, as the editor reads it.
std::string embeddedBlueprint() {
    std::string text;
    std::unique_ptr<qz::FileSystemFileI> file =
        qz::fileSystem().openRead("/resources/valdora/vld-blueprint.svg");
    if (!file) return text;
    const int64_t size = file->getSize();
    if (size <= 0) return text;
    text.resize(size_t(size));
    if (file->read(text.data(), 1, uint64_t(size)) != uint64_t(size)) text.clear();
    return text;
}

struct Segment {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The meter's 0 mark: the leftmost scale line of the blueprint inside the needle's rectangle.
bool zeroTickOf(const std::string& svg, Segment& tick) {
    std::vector<qza::SvgElement> elements;
    double width = 0, height = 0;
    if (!qza::SvgPanel::scanSvg(svg, elements, width, height)) return false;
    const qza::SvgElement* face = nullptr;
    for (const qza::SvgElement& e : elements)
        if (e.role == "needle") face = &e;
    if (!face) return false;
    auto inside = [&](double x, double y) {
        return x >= face->x && x <= face->x + face->width && y >= face->y && y <= face->y + face->height;
    };
    bool found = false;
    for (size_t at = svg.find("<line"); at != std::string::npos; at = svg.find("<line", at + 1)) {
        const std::string_view tag(svg.data() + at, svg.find('>', at) - at);
        if (qza::SvgPanel::findAttribute(tag, "class") != "scale") continue;
        auto number = [&](std::string_view name) {
            return std::stod(std::string(qza::SvgPanel::findAttribute(tag, name)));
        };
        const Segment s{number("x1"), number("y1"), number("x2"), number("y2")};
        if (!inside(s.x1, s.y1) || !inside(s.x2, s.y2)) continue;
        if (!found || std::min(s.x1, s.x2) < std::min(tick.x1, tick.x2)) tick = s;
        found = true;
    }
    return found;
}

// The line through the pixels weighted by `weight` (their principal axis): a point on it and its direction.
struct FittedLine {
    double cx = 0, cy = 0, dx = 0, dy = 0;
    double distanceTo(double x, double y) const { return std::abs((x - cx) * dy - (y - cy) * dx); }
};
FittedLine fitLine(const std::vector<double>& weight, int width) {
    double sum = 0, sx = 0, sy = 0;
    for (size_t i = 0; i < weight.size(); ++i) {
        sum += weight[i];
        sx += weight[i] * double(i % size_t(width));
        sy += weight[i] * double(i / size_t(width));
    }
    FittedLine line;
    if (sum <= 0) return line;
    // Pixel centres lie half a pixel inside the pixel's corner.
    line.cx = sx / sum + 0.5;
    line.cy = sy / sum + 0.5;
    double xx = 0, yy = 0, xy = 0;
    for (size_t i = 0; i < weight.size(); ++i) {
        const double x = double(i % size_t(width)) + 0.5 - line.cx,
                     y = double(i / size_t(width)) + 0.5 - line.cy;
        xx += weight[i] * x * x;
        yy += weight[i] * y * y;
        xy += weight[i] * x * y;
    }
    const double angle = 0.5 * std::atan2(2 * xy, xx - yy);
    line.dx = std::cos(angle);
    line.dy = std::sin(angle);
    return line;
}

struct MeterMode {
    const char* name;
    const char* value;
};
const MeterMode kMeterModes[] = {{"sprites", nullptr}, {"blueprint", "1"}};

} // namespace

// After a second of a 4:1, -10 dB sine the needle stands at (GR / 20 - 0.5) * 76 degrees for the gain
// reduction the DSP reports (8.68 dB in the reference table). A needle at rest starts to fall at the frame
// that finds the reduction gone, however long it rested; a frame a whole second late then advances it by 0.25
// s.
TEST_F(EditorMeters, NeedleShowsTheGainReductionOfTheDsp) {
    const auto* dsp = dynamic_cast<const valdora::ValdoraDSP*>(plugin->core()->processor());
    ASSERT_NE(dsp, nullptr);
    EXPECT_FLOAT_EQ(plugin->core()->store().plain(1), 1.0f) << "ratio at 4:1";
    for (const MeterMode& m : kMeterModes) {
        SCOPED_TRACE(m.name);
        ScopedEditorVariable mode("VALDORA_SVG_UI", m.value);
        qza::Vst3ViewHeadless* view = attachView();
        const NeedleUnderTest needle = needleOfEditor(*appOf(view)->editor());
        ASSERT_NE(needle.widget, nullptr);
        backend.now = 1.0;
        frames(2);
        EXPECT_NEAR(needle.angle(needle.widget), -38.0f, 1e-4f) << "no reduction before the audio";

        playSine(1.0, false);
        const float gr = dsp->gainReduction.load();
        for (int i = 0; i < 30; ++i) {
            backend.now += 0.1;
            frames(1);
        }
        EXPECT_NEAR(needle.angle(needle.widget), (gr / 20.0f - 0.5f) * 76.0f, 1e-3f) << "GR " << gr;
        // The reduction the needle shows is the compressor's for this sine: 8.68 dB in its reference table,
        // within the table's tolerance.
        EXPECT_NEAR(gr, kReferenceReductionDb, valdora::reference::kLevelTolerance);

        // Silence lets the reduction go; the next frame comes a second late and steps 0.25 s of the fall.
        const float shown = needle.gauge->shown;
        const_cast<valdora::ValdoraDSP*>(dsp)->gainReduction = 0.0f;
        backend.now += 5.0;
        frames(1);
        EXPECT_EQ(needle.gauge->shown, shown) << "the rest before the change is not part of the fall";
        backend.now += 1.0;
        frames(1);
        qz::NeedleGauge peer;
        peer.setRange(0.0f, 20.0f);
        peer.setBallistics(90.0f, 420.0f);
        peer.jumpTo(shown);
        peer.setTarget(0.0f);
        peer.step(0.25f);
        EXPECT_FLOAT_EQ(needle.gauge->shown, peer.shown);
        view->removed();
        view->release();
    }
}

// An idle editor records and presents nothing and sleeps until the next UI tick, where it looks at the DSP
// again: a changed reduction paints until the needle rests, a changed key state paints once, in both modes.
TEST_F(EditorMeters, AnIdleEditorPaintsNothingUntilAMeterChanges) {
    auto* dsp = const_cast<valdora::ValdoraDSP*>(
        dynamic_cast<const valdora::ValdoraDSP*>(plugin->core()->processor()));
    ASSERT_NE(dsp, nullptr);
    constexpr double kFrame = 1.0 / 60.0;
    for (const MeterMode& m : kMeterModes) {
        SCOPED_TRACE(m.name);
        ScopedEditorVariable mode("VALDORA_SVG_UI", m.value);
        qza::Vst3ViewHeadless* view = attachView();
        qz::UIContext* ui = qz::testing::HeadlessHostedWindows::contextOf(view->window());
        ASSERT_NE(ui, nullptr);
        const qz::Viewport* viewport = ui->viewports.getMainViewport();
        int32_t wait = 0;
        // One frame: whether it painted the window, and the wait it answered.
        auto painted = [&] {
            const uint64_t before = viewport->lastPaintedFrame;
            backend.now += kFrame;
            wait = toolkit->frameTick();
            return viewport->lastPaintedFrame != before;
        };
        // Frames until one paints nothing (at most `limit`); how many painted.
        auto paintUntilIdle = [&](int limit) {
            int count = 0;
            while (count < limit && painted())
                ++count;
            return count;
        };
        EXPECT_LT(paintUntilIdle(60), 60) << "the first frames settle";
        for (int i = 0; i < 20; ++i) {
            EXPECT_FALSE(painted()) << "idle frame " << i;
            EXPECT_EQ(wait, valdora::kMeterPollMs) << "idle frame " << i;
        }

        dsp->gainReduction = 6.0f;
        const int moving = paintUntilIdle(600);
        EXPECT_GT(moving, 10) << "the needle rises over frames";
        EXPECT_LT(moving, 600) << "and comes to rest";
        EXPECT_EQ(wait, valdora::kMeterPollMs);
        dsp->keyActive = 1;
        EXPECT_EQ(paintUntilIdle(10), 1) << "the LED lights in one frame";
        dsp->keyActive = 0;
        dsp->gainReduction = 0.0f;
        paintUntilIdle(600);
        EXPECT_FALSE(painted());
        view->removed();
        view->release();
    }
}

// The LED's centre (193, 450) in a 300 x 712 window in both modes: dark without a sidechain, lit with one,
// dark again once it is gone. The blueprint LED's body shows its exact colours.
TEST_F(EditorMeters, KeyLedGlowsOnlyWithASidechain) {
    constexpr int kLedX = 193, kLedY = 450;
    for (const MeterMode& m : kMeterModes) {
        SCOPED_TRACE(m.name);
        ScopedEditorVariable mode("VALDORA_SVG_UI", m.value);
        qza::Vst3ViewHeadless* view = attachView();
        const bool blueprint = appOf(view)->editor()->blueprintMode;
        playSine(0.05, false);
        frames(2);
        const uint32_t dark = windowPixel(view, kLedX, kLedY);
        playSine(0.05, true);
        frames(2);
        const uint32_t lit = windowPixel(view, kLedX, kLedY);
        playSine(0.05, false);
        frames(2);
        EXPECT_EQ(windowPixel(view, kLedX, kLedY), dark) << "the LED goes out with the sidechain";
        EXPECT_GT(channelOf(lit, 0) - channelOf(dark, 0), 60) << std::hex << dark << " -> " << lit;
        if (blueprint) {
            // 0xff22244a unlit, 0xff303bff lit (0xAABBGGRR).
            EXPECT_NEAR(channelOf(dark, 0), 0x4a, 2);
            EXPECT_NEAR(channelOf(dark, 8), 0x24, 2);
            EXPECT_NEAR(channelOf(dark, 16), 0x22, 2);
            EXPECT_NEAR(channelOf(lit, 0), 0xff, 2);
            EXPECT_NEAR(channelOf(lit, 8), 0x3b, 2);
            EXPECT_NEAR(channelOf(lit, 16), 0x30, 2);
        }
        view->removed();
        view->release();
    }
}

// The blueprint's lamps read back in pixels: the In lamp's face lit while In is on, the unbound KEY lamp
// dark; the host switching In off reaches the lamp through the binding at the next frame.
TEST_F(EditorMeters, BlueprintLampsShowTheirParameter) {
    ScopedEditorVariable mode("VALDORA_SVG_UI", "1");
    qza::Vst3ViewHeadless* view = attachView();
    ASSERT_TRUE(appOf(view)->editor()->blueprintMode);
    frames(2);
    // The faces left of the legends: In at {182, 475, 56, 22}, KEY at {182, 512, 56, 22}.
    struct Face {
        int x, y;
    };
    const Face in{186, 486}, key{186, 523};
    auto expectFace = [&](Face at, uint32_t rgb, const char* what) {
        const uint32_t p = windowPixel(view, at.x, at.y);
        EXPECT_NEAR(channelOf(p, 0), int(rgb & 0xff), 2) << what << std::hex << " " << p;
        EXPECT_NEAR(channelOf(p, 8), int((rgb >> 8) & 0xff), 2) << what << std::hex << " " << p;
        EXPECT_NEAR(channelOf(p, 16), int((rgb >> 16) & 0xff), 2) << what << std::hex << " " << p;
    };
    // 0xAABBGGRR: lit 0xffc2e6f2, dark 0xff75726e.
    expectFace(in, 0xc2e6f2, "In lit");
    expectFace(key, 0x75726e, "KEY dark");
    EXPECT_EQ(plugin->setParamNormalized(5, 0.0), Steinberg::kResultOk);
    frames(2);
    expectFace(in, 0x75726e, "In switched off by the host");
    view->removed();
    view->release();
}

// At rest the needle lies on the scale's 0 mark in both modes: the pixels where the window at rest differs
// from the window with the needle upright (10 dB) fall on the line of the blueprint's 0 tick, the tick that
// the sprite panel's artwork is drawn from as well.
TEST_F(EditorMeters, NeedleAtRestLiesOnTheZeroMark) {
    auto* dsp = const_cast<valdora::ValdoraDSP*>(
        dynamic_cast<const valdora::ValdoraDSP*>(plugin->core()->processor()));
    ASSERT_NE(dsp, nullptr);
    for (const MeterMode& m : kMeterModes) {
        SCOPED_TRACE(m.name);
        ScopedEditorVariable mode("VALDORA_SVG_UI", m.value);
        qza::Vst3ViewHeadless* view = attachView();
        backend.now = 1.0;
        frames(2);
        Segment tick;
        ASSERT_TRUE(zeroTickOf(embeddedBlueprint(), tick));
        qz::BitmapData rest, upright;
        ASSERT_TRUE(readWindow(view, rest));
        dsp->gainReduction = 10.0f;
        for (int i = 0; i < 40; ++i) {
            backend.now += 0.1;
            frames(1);
        }
        ASSERT_TRUE(readWindow(view, upright));
        ASSERT_EQ(rest.width, 300);
        ASSERT_EQ(upright.width, 300);
        ASSERT_EQ(rest.height, upright.height);

        // The left part of the meter's face, which the upright needle and its shadow leave alone; only the
        // strongest differences count, so that the sprite needle's soft shadow does not pull the line.
        const int width = rest.width;
        std::vector<double> difference(size_t(width) * size_t(rest.height), 0.0);
        double strongest = 0;
        for (int y = 26; y < 158; ++y)
            for (int x = 46; x < 125; ++x) {
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                double d = 0;
                for (int c = 0; c < 3; ++c)
                    d = std::max(
                        d, std::abs(double(rest.pixels[i * 4 + c]) - double(upright.pixels[i * 4 + c])));
                difference[i] = d;
                strongest = std::max(strongest, d);
            }
        ASSERT_GT(strongest, 8.0) << "the needle at rest shows on the face";
        for (double& d : difference)
            d = d >= strongest * 0.5 ? d : 0.0;
        const FittedLine needle = fitLine(difference, width);

        const double tickAngle = std::atan2(tick.x2 - tick.x1, tick.y1 - tick.y2) * 180.0 / std::numbers::pi;
        const double needleAngle =
            std::atan2(std::abs(needle.dx), std::abs(needle.dy)) * 180.0 / std::numbers::pi;
        EXPECT_NEAR(std::abs(tickAngle), needleAngle, 1.0) << "the needle runs along the 0 tick";
        EXPECT_LT(needle.distanceTo(tick.x1, tick.y1), 0.75) << "inner end of the 0 tick";
        EXPECT_LT(needle.distanceTo(tick.x2, tick.y2), 0.75) << "outer end of the 0 tick";
        dsp->gainReduction = 0.0f;
        view->removed();
        view->release();
    }
}
