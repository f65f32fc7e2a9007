// Painting a box layout, read back from the recorded command stream: the clip that grows where nothing is
// hidden, the gap rules, the edge fades and overscroll strips of a scrolled layout, and the fade style
// read from CSS.
#include "qz/core/tests/StyleTestSupport.h"

#include "qz/core/GapDragState.h"
#include "qz/core/PaintProps.h"
#include "qz/core/UIContext.h"
#include "qz/core/qz_scroll_fade.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/tests/BoxLayoutTestSupport.h"

#include <string>
#include <vector>

namespace qz::testing {
namespace {

using Rect = jx::RectT<int32_t>;

// Mesh lines without their texture coordinates, which depend on where the atlas keeps its white pixel.
std::vector<std::string> meshesWithoutUv(const std::string& stream) {
    std::vector<std::string> out = linesStarting(stream, {"Mesh"});
    for (std::string& line : out) {
        // The cut runs from " uv " up to, but not including, " colors ", so the rest still reads
        // as one line with single spaces. A line that lacks either marker is kept whole.
        const size_t uv = line.find(" uv ");
        const size_t colors = line.find(" colors ");
        if (uv != std::string::npos && colors != std::string::npos) line.erase(uv, colors - uv);
    }
    return out;
}

class BoxLayoutPaint : public PaintedTreeFixture {
protected:
    // A row of `count` children `childWidth` wide in a box of `width` × 20 with the spacing.
    QZBoxLayout* makeRow(int32_t width, int32_t count, int32_t childWidth, int32_t spacing) {
        // Each call starts from a new root, so the table tests can build one row per case.
        // Children are as tall as the box and keep their preferred width, which puts child i at i
        // * (childWidth + spacing).
        makeRoot({0, 0, 400, 100});
        auto* box = new QZBoxLayout(0);
        root->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
        box->setGravity(GravityBits::Default);
        box->setRect({0, 0, width, 20});
        box->setSpacing(spacing);
        box->setDistribution(LayoutDistribution::Preferred);
        for (int i = 0; i < count; ++i) {
            auto* child = new SizedChild({childWidth, childWidth, childWidth, 0, 20, 20});
            child->setGravity(0);
            box->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
        }
        restyle();
        box->invalidate(3, false);
        box->layoutNow();
        return box;
    }
    std::string paintChildren(QZBoxLayout* box, PaintProps props = {}) {
        restyle();
        // Clearing first leaves only this painting in the stream, so a test can change the offset
        // or the fade and paint the same box again. The area starts at 0, 0, so the printed
        // coordinates are relative to the box.
        list.clear();
        box->paintChildrenOffset(&list, props, {0, 0, box->rect.w, box->rect.h}, box->firstChild());
        return pmw::printCommands(*graphics, handle);
    }
};

TEST_F(BoxLayoutPaint, TheClipGrowsWhereNothingIsHidden) {
    QZBoxLayout* box = makeRow(100, 3, 50, 10); // content 170 in 100: range 70
    ASSERT_EQ(box->getOverflowRange(), 70);
    // Clips print as x, y, width, height. An edge with nothing hidden behind it moves out by 96
    // px: at offset 0 the clip runs from -96 to 100, at 1 both ends are hidden and it is exactly 0
    // to 100, at 70 it runs from 0 to 196. The cross axis hides nothing, so its height is 20 + 2 *
    // 96 = 212.
    struct Case {
        int32_t offset;
        const char* clip;
    } cases[] = {
        {0, "IntersectScissor -96 -96 196 212"},
        {1, "IntersectScissor 0 -96 100 212"},
        {70, "IntersectScissor 0 -96 196 212"},
    };
    for (const Case& c : cases) {
        box->setScrollOffset(c.offset, true);
        const std::vector<std::string> clips = linesStarting(paintChildren(box), {"IntersectScissor"});
        ASSERT_EQ(clips.size(), 1u) << c.offset;
        EXPECT_EQ(clips[0], c.clip) << c.offset;
    }
    // The margin follows the scale: 96 * 1.5 = 144, so the width is 144 + 100 and the height 20 +
    // 2 * 144.
    box->setScrollOffset(0, true);
    box->scale = 1.5f;
    EXPECT_EQ(linesStarting(paintChildren(box), {"IntersectScissor"}).at(0),
              "IntersectScissor -144 -144 244 308");
}

TEST_F(BoxLayoutPaint, WithoutOverflowNothingIsClipped) {
    // The content is 2 * 50 + 10 = 110 px in a 300-px box, so neither a clip nor the Save around
    // it is expected.
    QZBoxLayout* box = makeRow(300, 2, 50, 10);
    EXPECT_TRUE(linesStarting(paintChildren(box), {"IntersectScissor", "Save"}).empty());
}

struct RuleCase {
    const char* name;
    const char* sheet;
    int32_t spacing;
    std::vector<std::string> bands;
};

// Three children leave two gaps and no rule at the outer ends. With spacing 10 the gaps start at
// 50 and 110, and a 4-px rule sits (10 - 4) / 2 = 3 px into each. With spacing 6 the 20-px rule is
// cut to 6 and fills the gaps at 50 and 106. Colours print as alpha, blue, green, red, so #ff0000
// becomes 0xFF0000FF.
TEST_F(BoxLayoutPaint, GapRulesAreNoWiderThanTheGap) {
    const RuleCase cases[] = {
        {"a 4-px rule centred in 10-px gaps",
         "QZBoxLayout { column-rule: 4px solid #ff0000; }",
         10,
         {"FillRect 53 0 4 20 0xFF0000FF", "FillRect 113 0 4 20 0xFF0000FF"}},
        {"a rule wider than the gap is drawn as wide as the gap",
         "QZBoxLayout { column-rule: 20px solid #00ff00; }",
         6,
         {"FillRect 50 0 6 20 0xFF00FF00", "FillRect 106 0 6 20 0xFF00FF00"}},
        {"spacing 0 paints nothing", "QZBoxLayout { column-rule: 4px solid #ff0000; }", 0, {}},
        {"no rule style, no rule",
         "QZBoxLayout { column-rule-width: 4px; column-rule-color: #ff0000; }",
         10,
         {}},
        {"the row rule is not the column rule", "QZBoxLayout { row-rule: 4px solid #ff0000; }", 10, {}},
        {"a transparent rule paints nothing", "QZBoxLayout { column-rule: 4px solid #ff000000; }", 10, {}},
    };
    for (const RuleCase& c : cases) {
        replaceSheets(c.sheet);
        QZBoxLayout* box = makeRow(300, 3, 50, c.spacing);
        // The space ending the prefix keeps out commands whose names merely begin with FillRect.
        EXPECT_EQ(linesStarting(paintChildren(box), {"FillRect "}), c.bands) << c.name;
    }
}

TEST_F(BoxLayoutPaint, AScrolledRowFadesItsHiddenEdgesAndFillsItsOverscroll) {
    replaceSheets("QZBoxLayout { scroll-fade: 6px #10203040; }");
    QZBoxLayout* box = makeRow(100, 3, 50, 10);
    box->setOverflowFadeout(true);
    // Of the 70-px range, 30 px are now hidden on the left and 40 on the right, so both fades
    // appear, 6 px wide at 0 and at 94. The inner corners keep the colour and drop only the alpha,
    // from 0x40 to 0.
    box->setScrollOffset(30, true);
    // Each fade is a four-vertex mesh (corners from the top left, clockwise) coloured opaque outside.
    EXPECT_EQ(meshesWithoutUv(paintChildren(box)),
              (std::vector<std::string>{
                  "Mesh vertices 4 0 0 6 0 6 20 0 20 colors 4 0x40302010 0x00302010 0x00302010 "
                  "0x40302010 indices 6 0 1 2 0 2 3 texture 65535",
                  "Mesh vertices 4 94 0 100 0 100 20 94 20 colors 4 0x00302010 0x40302010 "
                  "0x40302010 0x00302010 indices 6 0 1 2 0 2 3 texture 65535"}));
    // Offsets outside 0 to 70 are passed with false and stay out of range. At -12 the children
    // start 12 px late and the strip fills 0 to 12; at 75 the content ends 5 px early and the
    // strip fills 95 to 100.
    box->setScrollOffset(-12, false);
    PaintProps props;
    props.fillColor = 0xFF0A0B0C;
    const std::string stream = paintChildren(box, props);
    EXPECT_EQ(linesStarting(stream, {"FillRect "}).at(0), "FillRect 0 0 12 20 0xFF0A0B0C");
    box->setScrollOffset(75, false);
    EXPECT_EQ(linesStarting(paintChildren(box, props), {"FillRect "}).at(0), "FillRect 95 0 5 20 0xFF0A0B0C");
}

TEST_F(BoxLayoutPaint, TheHotGapMixesTheRestingAndHoveredRules) {
    replaceSheets(
        ".gap-drag { column-rule: 2px solid #000000; } .gap-drag:hover { column-rule: 6px solid #ff8001; }");
    QZBoxLayout* box = makeRow(300, 3, 50, 10);
    box->setGapDragMode(2);
    box->setPaintSpaces(true);
    restyle();
    // A gap is named by the child before it: child 1 ends at 110, so this is the gap from 110 to
    // 120.
    box->updateGapHover(box->getChildAt(1), {115, 5}, 0);
    GapDragState& st = currentGapDragState();
    // Setting the fade directly replaces running the frame clock. Halfway from black to #ff8001,
    // red 255 gives 127 (7F), green 128 gives 64 (40) and blue 1 gives 0. The hot band comes after
    // both resting rules, so it covers the one in its gap.
    st.hotFade = 0.5f;
    // Width round(2 + 4 x 0.5) = 4 centred in the second gap; each channel half way, truncated.
    EXPECT_EQ(linesStarting(paintChildren(box), {"FillRect "}),
              (std::vector<std::string>{"FillRect 54 0 2 20 0xFF000000", "FillRect 114 0 2 20 0xFF000000",
                                        "FillRect 113 0 4 20 0xFF00407F"}));
    st.hotFade = 0.0f;
    EXPECT_EQ(linesStarting(paintChildren(box), {"FillRect "}).size(), 2u) << "no hot gap at fade 0";
    // The hover state is reached through a global accessor, not through the box, so the test takes
    // its hover back.
    box->updateGapHover(nullptr, {0, 0}, 0);
}

struct FadeStyleCase {
    const char* name;
    const char* sheet;
    float scale;
    int32_t size;
    uint32_t color;
};

TEST_F(BoxLayoutPaint, TheFadeStyleComesFromCss) {
    // Sizes are expected in scaled pixels, so the default 8 becomes 12 at scale 1.5. The first two
    // sheets set an unrelated property to leave the fade at its defaults, and none zeroes the size
    // while the default colour remains.
    const FadeStyleCase cases[] = {
        {"the defaults", "QZWidget { color: #ffffff; }", 1.0f, 8, 0x96000000},
        {"the default size at scale 1.5", "QZWidget { color: #ffffff; }", 1.5f, 12, 0x96000000},
        {"size and colour in either order", "QZWidget { scroll-fade: #ff000080 5px; }", 1.0f, 5, 0x800000FF},
        {"a negative size falls back to 8", "QZWidget { scroll-fade-size: -1px; }", 1.0f, 8, 0x96000000},
        {"none", "QZWidget { scroll-fade: none; }", 1.0f, 0, 0x96000000},
    };
    for (const FadeStyleCase& c : cases) {
        replaceSheets(c.sheet);
        QZWidget* w = makeRoot({0, 0, 50, 50});
        w->scale = c.scale;
        restyle();
        // Size and colour come packed in one value, which the two helpers take apart. A null
        // widget gives a plain 0, not the default style.
        const ScrollFadeStyle s = getScrollFadeStyle(w);
        EXPECT_EQ(scrollFadeSize(s), c.size) << c.name;
        EXPECT_EQ(scrollFadeColor(s), c.color) << c.name;
    }
    EXPECT_EQ(getScrollFadeStyle(nullptr), 0u);
}

} // namespace
} // namespace qz::testing
