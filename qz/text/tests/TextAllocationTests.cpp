// Warm text work takes nothing from the heap: measuring, caret positions, line breaking, shaped layout
// and recording drawText, on Roboto through the TrueType renderer, once the face knows the glyphs.
#include "FontTestSupport.h"
#include "testsupport/AllocationHooks.h"

#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/tests/ContextTestSupport.h"
#include "qz/text/TextLayout.h"
#include "qz/text/TextMeasure.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace qz;

namespace {

using qz::test::allocationsDuring;

class TextAllocation : public context_test::ContextFixture {};

// Each step runs twice and only the second run is counted, so what is measured is the steady state
// of a repeated frame, not the first use of a glyph or buffer.
TEST_F(TextAllocation, WarmMeasuringBreakingAndDrawingAllocateNothing) {
    qz::testing::StbRoboto roboto;
    // Fatal, because the face is used on the next line.
    ASSERT_NE(roboto.face, nullptr);
    Font* font = roboto.stb.createFont(roboto.face.get(), 18.0f);
    TextDrawParams params;
    params.initFromFont(font);
    params.tabSize = 4;
    // The tab, the two combining marks and the dash take the steps beyond plain single-byte text.
    const std::string text =
        "Threshold -18 dB,\tratio 4:1; the cafe\xCC\x81 bus settles na\xCC\x88ively \xE2\x80\x94 "
        "again and again, frame after frame, without touching the heap.";
    // Both arrays are sized by bytes plus one and allocated here, outside the counted runs.
    std::vector<float> positions(text.size() + 1);
    std::vector<int32_t> map(text.size() + 1);
    TextRow rows[16];
    DrawList list(this->list);

    struct Step {
        const char* name;
        std::function<void()> run;
    };
    // The std::function objects are built before counting starts, so their own storage is not
    // charged to a step. The lambdas share params by reference, which is why the shaped step sets
    // shaping back to 0: otherwise its second run and drawText would start from different
    // settings. Likewise drawText clears the list, so that both of its runs record into an empty
    // one.
    const Step steps[] = {
        {"measureText", [&] { measureText(params, text); }},
        {"measureRect",
         [&] {
             jx::RectT<int> rect;
             measureRect(params, 3, 4, text, rect);
         }},
        {"measureCharPositions", [&] { measureCharPositions(params, text, positions.data()); }},
        {"breakTextLines", [&] { breakTextLines(params, text, 120.0f, rows, 16); }},
        {"measureTextDesignUnits", [&] { measureTextDesignUnits(params, text, nullptr); }},
        {"layoutTextShaped",
         [&] {
             params.shaping = 2;
             GlyphVector run;
             layoutTextShaped(run, params, 0.0f, text, map.data(), nullptr, 0);
             params.shaping = 0;
         }},
        {"drawText",
         [&] {
             drawText(list, params, 0, 0, text);
             list.clear();
         }},
    };
    for (const Step& step : steps) {
        step.run(); // the first call meets the glyphs and grows the reused buffers
        // The step's name is attached because the same check serves all of them.
        EXPECT_EQ(allocationsDuring([&] { step.run(); }), 0u) << step.name;
    }
    params.init(nullptr, 0, 0);
}

} // namespace
