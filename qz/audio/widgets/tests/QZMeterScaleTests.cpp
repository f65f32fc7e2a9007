// The meter scale: insets from the end labels and label positions, the decibel labels and their bars,
// when the insets are recomputed, and the style's colours.
#include "qz/audio/widgets/QZMeterScale.h"

#include "qz/core/PaintProps.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"

namespace qz::testing {
namespace {

// Checks a meter scale from its label widths through to the commands it paints. The layout tests
// write the widths by hand and clear the dirty flag, so the insets can be worked out without a
// font; the paint tests register a real font and compare the printed commands with a list built
// from the scale's own positions. Both recordings share one list, so the painted result is kept as
// a string before the expected one is recorded. The paint has to come first, because it fills in
// the widths and insets that the expected drawing reads.
std::vector<std::string> meterScaleLabels(MeterScale& s) {
    s.updateLabels();
    return s.labels;
}

TEST(MeterScaleLayout, InsetsAndPositions) {
    QZMeterScale w;
    MeterScale& s = w.scale;
    s.bounds = {0.0f, 0.0f, 300.0f, 20.0f};
    // Half of each end label hangs outside its tick, so only the first and last widths count: 20 /
    // 2 = 10 on the left and 8 / 2 = 4 on the right, leaving 300 - 14 = 286 between the end ticks.
    s.labelWidths = {20.0f, 1.0f, 1.0f, 1.0f, 1.0f, 8.0f};
    s.labelsDirty = false;
    s.updateLayout();
    EXPECT_FLOAT_EQ(s.leftInset, 10.0f);
    EXPECT_FLOAT_EQ(s.rightInset, 4.0f);
    EXPECT_FLOAT_EQ(s.usableWidth, 286.0f);
    EXPECT_FLOAT_EQ(s.labelX(2), 10.0f + 0.4f * 286.0f) << "-36 centred at 124.4";
    EXPECT_FLOAT_EQ(s.labelX(0), 10.0f);
    EXPECT_FLOAT_EQ(s.labelX(5), 296.0f);

    // The plain scale's own mapping: linear between the end ticks; none when they are equal.
    MeterScale plain;
    plain.ticks = {-20.0f, 0.0f, 20.0f};
    // The bounds start at 5 to show that positions include the left edge. Without a font there are
    // no insets, so the middle tick falls at 5 + 0.5 * 100 = 55.
    plain.bounds = {5.0f, 0.0f, 100.0f, 10.0f};
    plain.updateLabels();
    plain.updateLayout();
    EXPECT_FLOAT_EQ(plain.labelX(1), 55.0f);
    EXPECT_EQ(plain.labels, (std::vector<std::string>{"-20.00", "0.00", "20.00"}));
    // Equal end ticks leave a span of zero to divide by, so the position falls back to the left
    // edge, 5.
    plain.ticks = {3.0f, 3.0f};
    EXPECT_FLOAT_EQ(plain.labelX(1), 5.0f);
}

TEST(MeterScaleLayout, DecibelLabels) {
    QZMeterScale w;
    EXPECT_EQ(meterScaleLabels(w.scale), (std::vector<std::string>{"-60", "-48", "-36", "-24", "-12", "0"}));
    // Fractions are cut off towards zero, not rounded: rounding would turn 7.9 into 8.
    EXPECT_EQ(w.scale.labelFn(-12.5f), "-12");
    EXPECT_EQ(w.scale.labelFn(7.9f), "7");
    EXPECT_EQ(w.scale.labelWidths, std::vector<float>(6, 0.0f)) << "no font: no widths";
    EXPECT_EQ(w.getValueKind(), 2);
}

TEST(MeterScaleLayout, OnlyAWidthChangeRecomputesTheInsets) {
    QZMeterScale w;
    w.setRect({0, 0, 300, 20});
    MeterScale& s = w.scale;
    s.labelWidths = {20.0f, 1.0f, 1.0f, 1.0f, 1.0f, 8.0f};
    s.labelsDirty = false;
    s.updateLayout();
    s.labelWidths.front() = 40.0f; // would move the left inset if recomputed
    w.setRect({0, 0, 300, 60});
    EXPECT_FLOAT_EQ(s.bounds.h, 60.0f);
    s.updateLayout();
    EXPECT_FLOAT_EQ(s.leftInset, 10.0f) << "a height-only resize keeps the insets";
    // The new width brings in the changed first label: 40 / 2 = 20 on the left, still 4 on the
    // right, and 200 - 24 = 176 usable.
    w.setRect({0, 0, 200, 60});
    s.updateLayout();
    EXPECT_FLOAT_EQ(s.leftInset, 20.0f);
    EXPECT_FLOAT_EQ(s.usableWidth, 176.0f);
}

class MeterScalePaint : public PaintedTreeFixture {
protected:
    QZMeterScale* styledScale(const char* sheet) {
        replaceSheets(sheet);
        makeRoot();
        auto* m = new QZMeterScale;
        root->insertChildRelative(m, ChildRelation::Before, nullptr, 0);
        m->setRect({0, 0, 300, 20});
        restyle();
        const std::string fonts = QZ_AUDIO_FONTS;
        toolkit->fonts.registerFontFile("Roboto", fonts + "/Roboto-Regular.ttf", 0);
        FontDescription roboto;
        roboto.family = toolkit->fonts.findFamily("Roboto");
        // This is an EXPECT because a fatal ASSERT returns without a value, which does not compile
        // in a function returning a pointer.
        EXPECT_LT(roboto.family, 0xFFFE) << "Roboto is missing from " << QZ_AUDIO_FONTS;
        m->resolvedFont = roboto;
        return m;
    }
    std::string paintScale(QZMeterScale* m, const PaintProps& props) {
        list.clear();
        m->onPaint(&list, props, {0, 0, 300, 20});
        return pmw::printCommands(*graphics, handle);
    }
    // What the scale should draw with its font: bars left of the negative labels, then the centred texts.
    std::string expected(QZMeterScale* m, uint32_t tick, uint32_t text) {
        list.clear();
        const MeterScale& s = m->scale;
        list.save();
        for (size_t i = 0; i < s.ticks.size(); ++i) {
            const float x = s.labelX(i);
            // The bar is 4 wide and ends 2 before the label's left edge: a label 20 wide centred
            // at 100 starts at 90, and its bar covers 84 to 88. Zero has no minus sign to show, so
            // it gets no bar.
            if (s.ticks[i] < 0) list.fillRect(x - 0.5f * s.labelWidths[i] - 6.0f, 9.5f, 4.0f, 1.0f, tick);
            TextDrawParams params(s.getFont(), text, TextDrawParams::kAlignCenter | TextDrawParams::kMiddle);
            drawText(list, params, x, 10.0f, s.labels[i]);
        }
        list.restore();
        return pmw::printCommands(*graphics, handle);
    }
};

TEST_F(MeterScalePaint, StyleColoursAndInheritedText) {
    PaintProps props;
    props.textColor = 0xff445566;
    QZMeterScale* inherited = styledScale("");
    const std::string plain = paintScale(inherited, props);
    ASSERT_NE(inherited->scale.getFont(), nullptr);
    EXPECT_GT(inherited->scale.labelWidths.front(), inherited->scale.labelWidths.back())
        << "\"-60\" is wider than \"0\"";
    EXPECT_FLOAT_EQ(inherited->scale.leftInset, inherited->scale.labelWidths.front() * 0.5f);
    EXPECT_EQ(plain, expected(inherited, 0xff445566, 0xff445566));

    // Colours are stored with red in the lowest byte, so #ff0000 is expected as 0xff0000ff.
    QZMeterScale* styled = styledScale(":root{--qz-meter-scale-text:#ff0000;--qz-meter-scale-tick:#00ff00}");
    const std::string coloured = paintScale(styled, props);
    EXPECT_EQ(styled->scale.textColor, 0xff0000ffu);
    EXPECT_EQ(styled->scale.tickColor, 0xff00ff00u);
    EXPECT_EQ(coloured, expected(styled, 0xff00ff00u, 0xff0000ffu));
    // A new inherited colour alone looks the colours up again; the sheet still wins for both.
    props.textColor = 0xff010101;
    paintScale(styled, props);
    EXPECT_EQ(styled->scale.textColor, 0xff0000ffu);
}

} // namespace
} // namespace qz::testing
