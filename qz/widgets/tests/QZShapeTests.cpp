/*
 * Records what a shape widget paints and compares the commands with expected ones, either by name
 * alone or in full against a list drawn by hand. The names helper clears the shared draw list,
 * paints the shape and its children into it and returns the command names. The recording stays in
 * the list afterwards, so a test can print it again to look at the arguments. Tests that need
 * exact sequences set the blend mode to None, because another mode wraps the drawing in a saved
 * state.
 */
#include "qz/widgets/QZShape.h"

#include "PaintedControlsFixture.h"

#include "qz/base/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace qz {
namespace {

using testing::PaintedControlsFixture;

// Adds to the painted-controls fixture a way to place a shape and to reduce its recording to
// command names, so the tests on ordering need not spell out colours, sizes and flags.
class Shapes : public PaintedControlsFixture {
public:
    QZShape* shape(jx::RectT<int32_t> r = {0, 0, 100, 60}) { return place(new QZShape, "shape", r); }
    // The commands the shape records before, around and after its children, by name.
    std::vector<std::string> names(QZShape* s) {
        // Cleared first so that repeated calls within one test do not pile up; each result covers
        // a single paint.
        list.clear();
        const jx::RectT<int32_t> clip{0, 0, s->getRect().w, s->getRect().h};
        s->onPaint(&list, {}, clip);
        // Called even when the shape has no children, because this step also records what the
        // shape paints after them, such as the second half of a fill, children, stroke order or
        // the end of a clip mask.
        s->paintChildrenOffset(&list, {}, clip, s->firstChild());
        std::istringstream lines(pmw::printCommands(*graphics, handle));
        std::vector<std::string> out;
        // The name is the text up to the first space. A command without arguments has no space,
        // and then find returns npos and substr keeps the whole line.
        for (std::string line; std::getline(lines, line);)
            out.push_back(line.substr(0, line.find(' ')));
        return out;
    }
    // Matches whole names, so counting "Stroke" does not include "StrokeDashed".
    static size_t count(const std::vector<std::string>& names, const std::string& name) {
        return size_t(std::count(names.begin(), names.end(), name));
    }
};

using Names = std::vector<std::string>;

// With no children, fill and stroke share one path and each is recorded once. Only the orders
// numbered 0 and 4 fill first; the other four stroke first.
TEST_F(Shapes, PaintOrdersWithoutChildrenPaintBothOnce) {
    for (int32_t order = 0; order <= 5; ++order) {
        SCOPED_TRACE(order);
        QZShape* s = shape();
        s->shape.paintOrder = ShapePaintOrder(order);
        s->shape.blendMode = BlendMode::None;
        const Names got = names(s);
        const bool fillFirst = order == 0 || order == 4;
        EXPECT_EQ(got, (fillFirst ? Names{"BeginPath", "Rect", "Fill", "Stroke"}
                                  : Names{"BeginPath", "Rect", "Stroke", "Fill"}));
        delete s;
    }
}

// With a child present, whatever comes after the children needs the path recorded again, so the
// split orders contain BeginPath and Rect twice. FillChildrenStroke, for example, gives BeginPath,
// Rect, Fill, BeginPath, Rect, Stroke.
TEST_F(Shapes, PaintOrdersAroundChildren) {
    struct Case {
        ShapePaintOrder order;
        Names before; // what onPaint records
        Names after;  // what follows the children
    };
    const Names path{"BeginPath", "Rect"};
    const auto with = [&](Names tail) {
        Names n = path;
        n.insert(n.end(), tail.begin(), tail.end());
        return n;
    };
    const Case cases[] = {
        {ShapePaintOrder::FillStrokeChildren, with({"Fill", "Stroke"}), {}},
        {ShapePaintOrder::StrokeFillChildren, with({"Stroke", "Fill"}), {}},
        {ShapePaintOrder::FillChildrenStroke, with({"Fill"}), with({"Stroke"})},
        {ShapePaintOrder::StrokeChildrenFill, with({"Stroke"}), with({"Fill"})},
        {ShapePaintOrder::ChildrenFillStroke, {}, with({"Fill", "Stroke"})},
        {ShapePaintOrder::ChildrenStrokeFill, {}, with({"Stroke", "Fill"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.order));
        QZShape* s = shape();
        s->shape.paintOrder = c.order;
        s->shape.blendMode = BlendMode::None;
        auto* child = new QZWidget;
        s->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
        // The child is there only so that the shape counts as having children; with an empty
        // rectangle it adds no command that would disturb the expected sequence.
        child->setRect({0, 0, 0, 0}); // paints nothing of its own
        Names expected = c.before;
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(names(s), expected);
        delete s;
    }
}

// Each outline point is one MoveTo or LineTo, so their sum is the number of vertices: the corner
// count for a polygon and twice that for a star, whose outer and inner points alternate. Fewer
// than two corners still give a closed path of two points.
TEST_F(Shapes, CornersAndPatterns) {
    struct Case {
        const char* what;
        ShapeType type;
        int32_t corners;
        size_t points;
    };
    const Case cases[] = {
        {"no corners draw a line through the centre", ShapeType::Polygon, 0, 2},
        {"one corner too", ShapeType::Polygon, 1, 2},
        {"a hexagon", ShapeType::Polygon, 6, 6},
        {"a five-corner star has ten points", ShapeType::Star, 5, 10},
        {"a resource's billion corners are capped", ShapeType::Polygon, 1000000000, QZShape::kMaxCorners},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QZShape* s = shape();
        s->shape.type = c.type;
        s->shape.cornerCount = c.corners;
        s->stroke.type = ShapeStrokeType::None;
        const Names got = names(s);
        EXPECT_EQ(count(got, "MoveTo") + count(got, "LineTo"), c.points);
        EXPECT_EQ(count(got, "ClosePath"), 1u);
        delete s;
    }
    QZShape* s = shape();
    // The path is still recorded when the pattern has no image, but no fill command follows it.
    // Switching on a dashed stroke afterwards shows that the stroke does not depend on the fill.
    s->fill.type = ShapeFillType::Pattern;
    s->stroke.type = ShapeStrokeType::None;
    s->shape.blendMode = BlendMode::None;
    EXPECT_EQ(names(s), (Names{"BeginPath", "Rect"})) << "a pattern without an image fills nothing";
    s->stroke.type = ShapeStrokeType::Dashed;
    EXPECT_EQ(count(names(s), "StrokeDashed"), 1u);
    delete s;
}

// Fill and stroke are both off, so the one Fill in the recording belongs to the mask. The mask has
// to open before the child is painted and close after it, which is why it must be the first and
// last command.
TEST_F(Shapes, AStarClipMasksTheChildrenConcavely) {
    QZShape* s = shape();
    s->shape.type = ShapeType::Star;
    s->shape.clipPath = 1;
    s->fill.type = ShapeFillType::None;
    s->stroke.type = ShapeStrokeType::None;
    auto* child = new QZWidget;
    s->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    child->setRect({0, 0, 0, 0});
    const Names got = names(s);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.front(), "BeginMask");
    EXPECT_EQ(got.back(), "PopMask");
    const std::string text = pmw::printCommands(*graphics, handle);
    // The leading newline and trailing space pick out a line whose command is exactly Fill. The
    // first line could not match, but that is already known to be BeginMask.
    const size_t fill = text.find("\nFill ");
    ASSERT_NE(fill, std::string::npos);
    const std::string fillLine = text.substr(fill + 1, text.find('\n', fill + 1) - fill - 1);
    EXPECT_NE(fillLine.find("0x00000001"), std::string::npos) << fillLine << ": the mask fill is concave";
    delete s;
}

// The size does not follow the widget's rectangle: the shape is 60 high, yet at scale 1.5 the
// height is 150 and not 90. A base size of 100 is scaled instead.
TEST_F(Shapes, ThePreferredSizeWithoutChildrenScales) {
    QZShape* s = shape();
    EXPECT_EQ(s->getPreferredContentSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize)).prefWidth, 100);
    s->setScaleFactor(1.5f, true);
    EXPECT_EQ(s->getPreferredContentSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize)).maxHeight, 150);
    delete s;
}

// The box gradient's spec reaches the draw list as the gradient the shape fills with; a blend mode other
// than none is set in a saved state around fill and stroke; the stroke image is stroked as a pattern of its
// own size.
TEST_F(Shapes, BoxGradientBlendModeAndStrokeImage) {
    QZShape* s = shape();
    s->shape.blendMode = BlendMode::None;
    s->stroke.type = ShapeStrokeType::None;
    s->fill.type = ShapeFillType::BoxGradient;
    // All values differ, so a swap would show in the printed text. Note that the draw list takes
    // the radius before the fade, hence 3 and then 7 in the call below.
    s->fill.boxGradient.topLeft = {4.0f, 6.0f};
    s->fill.boxGradient.size = {50.0f, 30.0f};
    s->fill.boxGradient.fade = 7.0f;
    s->fill.boxGradient.radius = 3.0f;
    s->fill.boxGradient.innerColor = jx::Color::fromWord(0xff112233u);
    s->fill.boxGradient.outerColor = jx::Color::fromWord(0x80445566u);
    // Called only to record the paint; the names are ignored because the comparison below covers
    // the arguments as well.
    names(s);
    expected.clear();
    expected.beginPath();
    expected.rectI({0, 0, 100, 60});
    expected.fillPaint(expected.boxGradient(4.0f, 6.0f, 50.0f, 30.0f, 3.0f, 7.0f, 0xff112233u, 0x80445566u),
                       pmw::kFillAntiAlias);
    EXPECT_EQ(pmw::printCommands(*graphics, handle), drawnByHand()) << "box gradient";

    struct Case {
        BlendMode mode;
    };
    const Case cases[] = {{BlendMode::Alpha}, {BlendMode(2)}, {BlendMode(6)}};
    s->fill.type = ShapeFillType::Color;
    s->stroke.type = ShapeStrokeType::Solid;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        s->shape.blendMode = c.mode;
        names(s);
        expected.clear();
        // The save has to come before the blend mode and the restore after the stroke, otherwise
        // the mode would leak into whatever is painted next. Fill and stroke share one saved state
        // and one path.
        expected.save();
        expected.setBlendMode(int32_t(c.mode));
        expected.beginPath();
        expected.rectI({0, 0, 100, 60});
        // Colours and stroke width are read from the shape, so the expectation follows its
        // defaults and does not repeat them.
        expected.fill(s->fill.color.toWord(), pmw::kFillAntiAlias);
        expected.stroke(s->stroke.color.toWord(), s->stroke.width, pmw::kStrokeAntiAlias);
        expected.restore();
        EXPECT_EQ(pmw::printCommands(*graphics, handle), drawnByHand());
    }

    // The mounts have to exist before setStrokeImage is given a path to load.
    fileSystem().createDefaultMounts();
    const std::string image =
        (std::filesystem::path(QZ_IMAGE_WIDGET_FIXTURES).parent_path() / "square.png").generic_string();
    s->shape.blendMode = BlendMode::None;
    s->fill.type = ShapeFillType::None;
    s->stroke.width = 2.0f;
    // The stroke type was last set to Solid, so setting an image is enough by itself to make the
    // stroke use it.
    s->setStrokeImage(image);
    // Fatal, because the lines below read the image's size and texture.
    ASSERT_FALSE(s->stroke.image.isNull());
    const TextureExtent size = s->stroke.image.size();
    ASSERT_GT(size.width, 0);
    names(s);
    expected.clear();
    expected.beginPath();
    expected.rectI({0, 0, 100, 60});
    expected.strokeImagePaint(expected.imagePattern(0.0f, 0.0f, float(size.width), float(size.height), 0.0f,
                                                    s->stroke.image.get()->texture),
                              0xffffffffu, 2.0f, pmw::kStrokeAntiAlias);
    EXPECT_EQ(pmw::printCommands(*graphics, handle), drawnByHand()) << "stroke image";
    delete s;
}

// The children paint with the shape's text colour when it has alpha, else with the one handed down.
TEST_F(Shapes, TheTextColourReachesTheChildren) {
    // Stands in for a real child and keeps the text colour from the properties it was painted
    // with. The value is read before the shape is deleted.
    struct TextColourProbe : QZWidget {
        uint32_t seen = 0;
        void onPaint(DrawList*, const PaintProps& props, const jx::RectT<int32_t>&) override {
            seen = props.textColor;
        }
    };
    struct Case {
        uint32_t shapeColour;
        uint32_t expected;
    };
    // Only zero alpha counts as unset: 0x00ff00ff is ignored in favour of the colour handed down,
    // although its other bytes are not zero, while 0x01000000 replaces it with an alpha of just 1.
    const Case cases[] = {{0xff00ff00u, 0xff00ff00u}, {0x00ff00ffu, 0xff123456u}, {0x01000000u, 0x01000000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shapeColour);
        QZShape* s = shape();
        s->shape.textColor = jx::Color::fromWord(c.shapeColour);
        auto* child = new TextColourProbe;
        s->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
        child->setRect({0, 0, 10, 10});
        PaintProps props;
        props.textColor = 0xff123456u;
        list.clear();
        s->paintChildrenOffset(&list, props, {0, 0, 100, 60}, s->firstChild());
        EXPECT_EQ(child->seen, c.expected);
        delete s;
    }
}

} // namespace
} // namespace qz
