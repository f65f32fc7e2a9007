// The synthesizer graphs painted through the CPU reference renderer at 96 and 144 DPI and compared with their
// committed golden PNGs byte for byte. Only scripts/regenerate-reference-goldens.sh rewrites the goldens (it
// sets QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/audio/widgets/QZEnvGraph.h"
#include "qz/audio/widgets/QZFilterResponse.h"
#include "qz/audio/widgets/QZLfoGraph.h"
#include "qz/audio/widgets/QZPlayableKeyboard.h"
#include "qz/audio/widgets/QZWavetableView.h"

#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"

#include <cmath>
#include <functional>
#include <string>

namespace qz::testing {
namespace {

using SynthGraphGolden = StyledTreeFixture;

// A resonant low-pass over a falling spectrum, with the comparison curve and the cutoff line.
void fillGoldenFilter(QZFilterResponse& g) {
    for (int i = 0; i < QZFilterResponse::kPointCount; ++i) {
        const double r = 20.0 * std::pow(1000.0, i / 255.0) / 1000.0; // frequency over the cutoff
        const double q = 4.0;
        const double mag = 1.0 / std::sqrt((1.0 - r * r) * (1.0 - r * r) + (r / q) * (r / q));
        g.magnitudeDb[i] = float(20.0 * std::log10(mag));
        g.compareDb[i] = float(-10.0 * std::log10(1.0 + r * r));
        g.spectrumDb[i] = float(-24.0 - 18.0 * i / 255.0 + 6.0 * std::sin(i * 0.3));
    }
    g.hasResponse = g.hasSpectrum = g.showCompare = true;
    g.viewMode = QZFilterResponse::MagnitudeOverSpectrum;
    g.filterKind = 44;
    g.cutoffHz = 1000.0f;
}

// Two octaves from C4, two keys held and three lit (one of them also held).
void fillGoldenKeyboard(QZPlayableKeyboard& kb) {
    kb.whiteKeyCount = 14;
    kb.lowestNote = 60;
    kb.pointerNotes[0] = {-1, 64};
    kb.pointerNotes[1] = {3, 70};
    kb.litNotes[62] = kb.litNotes[66] = kb.litNotes[64] = 1;
}

// Curved stages under two overlays and three markers, on a beat grid, with the lock open and zoomed.
void fillGoldenEnvelope(QZEnvGraph& g) {
    g.attackMs = 40.0f;
    g.holdMs = 20.0f;
    g.decayMs = 300.0f;
    g.sustainLevel = 0.55f;
    g.releaseMs = 400.0f;
    g.startLevel = 0.1f;
    g.attackCurve = 0.6f;
    g.decayCurve = -0.4f;
    g.releaseCurve = 0.8f;
    g.ghostCount = 2;
    g.ghosts[0] = {80.0f, 0.0f, 200.0f, 0.7f, 300.0f, 0.0f, 0.0f, 0.0f};
    g.ghosts[1] = {10.0f, 50.0f, 500.0f, 0.3f, 150.0f, -0.5f, 0.5f, -0.5f};
    g.markerCount = 3;
    g.markers[0] = {0, 0.5f, 0.6f};
    g.markers[1] = {2, 0.0f, 0.55f};
    g.markers[2] = {3, 0.3f, 0.3f};
    g.tempoGrid = true;
    g.fitToWidth = false;
    g.zoom = 1.25f;
}

// An edited shape over two cycles with two selected points, modulation bars, a marked point and the play
// line.
void fillGoldenLfo(QZLfoGraph& g) {
    g.editable = true;
    const float points[][3] = {
        {0.0f, 0.2f, 0.6f}, {0.3f, 0.9f, -0.5f}, {0.5f, 0.4f, 0.0f}, {0.75f, 0.7f, 0.8f}, {1.0f, 0.2f, 0.0f}};
    for (const auto& p : points)
        g.shape.points[g.shape.count++] = LfoPoint{p[0], p[1], p[2]};
    g.shape.points[1].yModSource = 0;
    g.shape.points[1].yModDepth = -0.3f;
    g.shape.points[3].xModSource = 1;
    g.shape.points[3].xModDepth = 0.15f;
    g.shape.hasModulation = true;
    g.shape.markedPoint = 2;
    g.selected[1] = g.selected[3] = 1;
    g.selectedCount = 2;
    g.playPhase = 1.4f;
}

// A stack of frames morphing from a sine to a square in perspective, with the current frame and three voices.
void fillGoldenWavetable(QZWavetableView& v) {
    v.wavetableMode = true;
    v.perspective = true;
    v.frameCount = 8;
    for (int i = 0; i < 128; ++i) {
        const double s = std::sin(2.0 * 3.14159265358979 * i / 128.0);
        for (int f = 0; f < QZWavetableView::kBackgroundFrames; ++f)
            v.backgroundFrames[f][i] = float(0.3 * s);
        for (int f = 0; f < 8; ++f)
            v.frames[f][i] = float(s * (1.0 - f / 7.0) + (s >= 0 ? 0.8 : -0.8) * f / 7.0);
        v.currentFrame[i] = v.frames[3][i];
    }
    v.currentDepth = 3.0f / 7.0f;
    v.voiceCount = 3;
    v.voiceSpread = 0.5f;
}

TEST_F(SynthGraphGolden, GraphsAtBothDpis) {
    struct Case {
        const char* file;
        float scale;
        int32_t width, height; // at 96 DPI
        std::function<QZWidget*()> make;
    };
    const Case cases[] = {
        {"env-graph-96dpi.png", 1.0f, 280, 140,
         [] {
             auto* g = new QZEnvGraph;
             fillGoldenEnvelope(*g);
             return static_cast<QZWidget*>(g);
         }},
        {"env-graph-144dpi.png", 1.5f, 280, 140,
         [] {
             auto* g = new QZEnvGraph;
             fillGoldenEnvelope(*g);
             return static_cast<QZWidget*>(g);
         }},
        {"lfo-graph-96dpi.png", 1.0f, 260, 120,
         [] {
             auto* g = new QZLfoGraph;
             fillGoldenLfo(*g);
             return static_cast<QZWidget*>(g);
         }},
        {"lfo-graph-144dpi.png", 1.5f, 260, 120,
         [] {
             auto* g = new QZLfoGraph;
             fillGoldenLfo(*g);
             return static_cast<QZWidget*>(g);
         }},
        {"wavetable-stack-96dpi.png", 1.0f, 260, 140,
         [] {
             auto* v = new QZWavetableView;
             fillGoldenWavetable(*v);
             return static_cast<QZWidget*>(v);
         }},
        {"wavetable-stack-144dpi.png", 1.5f, 260, 140,
         [] {
             auto* v = new QZWavetableView;
             fillGoldenWavetable(*v);
             return static_cast<QZWidget*>(v);
         }},
        {"filter-response-96dpi.png", 1.0f, 240, 120,
         [] {
             auto* g = new QZFilterResponse;
             fillGoldenFilter(*g);
             return static_cast<QZWidget*>(g);
         }},
        {"filter-response-144dpi.png", 1.5f, 240, 120,
         [] {
             auto* g = new QZFilterResponse;
             fillGoldenFilter(*g);
             return static_cast<QZWidget*>(g);
         }},
        {"playable-keyboard-96dpi.png", 1.0f, 280, 60,
         [] {
             auto* k = new QZPlayableKeyboard;
             fillGoldenKeyboard(*k);
             return static_cast<QZWidget*>(k);
         }},
        {"playable-keyboard-144dpi.png", 1.5f, 280, 60,
         [] {
             auto* k = new QZPlayableKeyboard;
             fillGoldenKeyboard(*k);
             return static_cast<QZWidget*>(k);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        replaceSheets(defaultStyleSheetText()); // the toolkit's font for the envelope's labels
        addSheet(".golden { background-color: #202428; }");
        const auto width = uint16_t(std::lround(c.width * c.scale)),
                   height = uint16_t(std::lround(c.height * c.scale));
        QZWidget* r = makeRoot({0, 0, width, height});
        r->setCssClass(jx::ImmutableString("golden"));
        QZWidget* w = c.make();
        r->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        w->setRect({0, 0, width, height});
        r->setScaleFactor(c.scale, true);
        settleTree();
        if (typedCast<QZEnvGraph>(w)) {
            // Its grid labels in Roboto from the build's product fonts.
            toolkit->fonts.registerFontFile("Roboto", std::string(QZ_AUDIO_FONTS) + "/Roboto-Regular.ttf", 0);
            FontDescription roboto;
            roboto.family = toolkit->fonts.findFamily("Roboto");
            ASSERT_LT(roboto.family, 0xFFFE) << "Roboto is missing from " << QZ_AUDIO_FONTS;
            roboto.setSizePx(9.0f * c.scale);
            w->resolvedFont = roboto;
        }
        const std::vector<uint8_t> pixels = referenceFrame(width, height);
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(matchesGolden(pixels, width, height, QZ_AUDIO_GOLDENS, c.file));
    }
}

} // namespace
} // namespace qz::testing
