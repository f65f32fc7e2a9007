// The plot's pictures through the CPU reference renderer, compared with committed golden PNGs byte for
// byte: a spectrum on the logarithmic axis with its frequency grid, the pointer's readout and the piano
// strip at 96 and 144 DPI, and a band filled with a red-to-blue gradient at blend 0.5. Only
// scripts/regenerate-reference-goldens.sh rewrites the goldens (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/audio/widgets/PianoKeyboardLayer.h"
#include "qz/audio/widgets/PlotBands.h"
#include "qz/audio/widgets/PlotLayerLogFreqGrid.h"
#include "qz/audio/widgets/QZWaveformPlotRoot.h"

#include "qz/audio/widgets/tests/PlotBandsTestSupport.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"

#include <cmath>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// A falling spectrum with a resonance at 1 kHz, in dB over 512 bins of 0 … 22050 Hz.
std::vector<float> plotGoldenSpectrum() {
    std::vector<float> bins(512);
    for (size_t i = 0; i < bins.size(); ++i) {
        const double hz = std::max(1.0, 22050.0 * double(i) / double(bins.size() - 1));
        const double octavesFrom1k = std::log2(hz / 1000.0);
        bins[i] =
            float(-30.0 - 4.5 * std::log2(hz / 20.0) + 24.0 * std::exp(-octavesFrom1k * octavesFrom1k * 8.0));
    }
    return bins;
}

class PlotGolden : public StyledTreeFixture {
protected:
    void TearDown() override {
        ui->hovered = nullptr; // the plot dies with the root
        StyledTreeFixture::TearDown();
    }
};

TEST_F(PlotGolden, SpectrumWithGridReadoutAndKeyboard) {
    struct Case {
        float scale;
        const char* file;
    };
    const Case cases[] = {{1.0f, "plot-spectrum-96dpi.png"}, {1.5f, "plot-spectrum-144dpi.png"}};
    const std::vector<float> bins = plotGoldenSpectrum();
    toolkit->fonts.registerFontFile("Roboto", std::string(QZ_AUDIO_FONTS) + "/Roboto-Regular.ttf", 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        replaceSheets(defaultStyleSheetText());
        addSheet(".golden { background-color: #1c1e22; }");
        const auto width = uint16_t(std::lround(400 * c.scale)),
                   height = uint16_t(std::lround(200 * c.scale));
        QZWidget* r = makeRoot({0, 0, width, height});
        r->setCssClass(jx::ImmutableString("golden"));
        auto* plot = new QZWaveformPlotRoot;
        r->insertChildRelative(plot, ChildRelation::Before, nullptr, 0);
        plot->setRect({0, 0, width, height});
        plot->addLayer(new PlotLayerLogFreqGrid);
        plot->addLayer(new PianoKeyboardLayer);
        plot->setLogFrequency(true);
        plot->setSpectrumData({bins.data(), nullptr, 1, uint32_t(bins.size())}, true, {0, 22050},
                              {20, 22050});
        plot->setYRange({-120, 6});
        plot->baseline = kBaselineBottom;
        plot->leftStyle.topFillColor = 0xC0F0A040u;
        plot->leftStyle.bottomFillColor = 0x40F0A040u;
        plot->leftStyle.upperLineColor = 0xFFFFC080u;
        r->setScaleFactor(c.scale, true);
        settleTree();
        FontDescription roboto;
        roboto.family = toolkit->fonts.findFamily("Roboto");
        ASSERT_LT(roboto.family, 0xFFFE) << "Roboto is missing from " << QZ_AUDIO_FONTS;
        roboto.setSizePx(10.0f * c.scale);
        plot->resolvedFont = roboto;
        // The pointer rests over the plot near 1 kHz, so the readout shows.
        UIContext* previous = currentUIContext();
        makeUIContextCurrent(ui);
        ui->hovered = plot;
        ui->pointerRootPosition = {int32_t(std::lround(230 * c.scale)), int32_t(std::lround(70 * c.scale))};

        const std::vector<uint8_t> pixels = referenceFrame(width, height);
        ui->hovered = nullptr;
        makeUIContextCurrent(previous);
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(matchesGolden(pixels, width, height, QZ_AUDIO_GOLDENS, c.file));
    }
}

// A band 25 … 75 px over a 100 px plot, red at its top edge to blue at its bottom edge, blended half way
// with the plain fill.
TEST_F(PlotGolden, GradientBandWithBlendHalf) {
    reference::ReferenceStage stage;
    ASSERT_TRUE(stage.isValid());
    const WaveformStyle style = redToBlueBandBlendedHalf();
    std::vector<ColumnRange> cols(65);
    for (size_t i = 0; i < cols.size(); ++i) {
        const float swing = 0.5f * float(std::sin(double(i) * 0.2));
        cols[i] = ColumnRange{-0.5f + 0.25f * swing, 0.5f + 0.25f * swing};
    }
    const std::vector<uint8_t> pixels = stage.draw(64, 100, [&](DrawList& d) {
        plotMinMaxBand(d, {0, 0, 65, 100}, {-1.0f, 1.0f}, cols.data(), int32_t(cols.size()), style);
    });
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(matchesGolden(pixels, 64, 100, QZ_AUDIO_GOLDENS, "plot-gradient-band-blend-half.png"));
}

} // namespace
} // namespace qz::testing
