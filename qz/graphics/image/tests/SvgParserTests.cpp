// The SVG document parser: attributes, colours, units, transforms, path data, shapes, class rules,
// gradients and the view box.
#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using qztest::parseSvg;
using qztest::shapesOf;

// A 100 x 100 document whose view box keeps coordinates as written.
std::string doc(const std::string& body) {
    return "<svg width='100' height='100' viewBox='0 0 100 100'>" + body + "</svg>";
}

// Red goes in the lowest byte and alpha in the highest, so opaque red is 0xFF0000FF.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

// The first shape's fill colour, or 0xDEADBEEF when there is no shape or no colour fill.
uint32_t fillOf(const std::string& body) {
    auto image = parseSvg(doc(body));
    // The marker's top byte is an alpha of 222, which none of the expected colours has, so a
    // missing shape can't pass for a match.
    if (!image || !image->shapes || image->shapes->fill.kind != qz::kSvgPaintColor) return 0xDEADBEEFu;
    return image->shapes->fill.color;
}

TEST(SvgParser, ColoursFollowTheSupportedForms) {
    // Values outside the supported forms give mid grey, not black or no paint. That takes in
    // unlisted names, names in the wrong case, two-digit hex, percentages mixed with plain numbers
    // and a decimal point without digits after it. Numbers above 255 are clamped, and percentages
    // round to the nearest step: 50% is 127.5 and gives 128, 10.5% is 26.8 and gives 27.
    struct Case {
        const char* value;
        uint32_t color;
    } const cases[] = {
        {"#ff8000", rgba(255, 128, 0)},
        {"#abc", rgba(0xaa, 0xbb, 0xcc)},
        {"  #102030", rgba(0x10, 0x20, 0x30)},
        {"#ab", rgba(128, 128, 128)},
        {"rgb(10, 20, 300)", rgba(10, 20, 255)},
        {"rgb(100%, 50%, 0%)", rgba(255, 128, 0)},
        {"rgb( +20% ,10.5%,100%)", rgba(51, 27, 255)},
        {"rgb(10%, 5, 0%)", rgba(128, 128, 128)},
        {"rgb(1.%, 2%, 3%)", rgba(128, 128, 128)},
        {"red", rgba(255, 0, 0)},
        {"green", rgba(0, 128, 0)},
        {"gray", rgba(128, 128, 128)},
        {"white", rgba(255, 255, 255)},
        {"orange", rgba(128, 128, 128)},
        {"currentColor", rgba(128, 128, 128)},
        {"Red", rgba(128, 128, 128)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fillOf(std::string("<rect width='5' height='5' fill='") + c.value + "'/>"), c.color)
            << c.value;
    // Opacity is cut off where the percentages above are rounded: 0.5 * 255 = 127.5 gives 127.
    EXPECT_EQ(fillOf("<rect width='5' height='5' fill='#ff0000' fill-opacity='0.5'/>"), rgba(255, 0, 0, 127));
    // An opacity above 1 counts as 1, and spaces around a style value are dropped.
    EXPECT_EQ(fillOf("<rect width='5' height='5' style='fill: blue ; fill-opacity:2'/>"), rgba(0, 0, 255));
}

TEST(SvgParser, ClassRulesApplyWhereTheClassAttributeStands) {
    const std::string blueRule = "<style>.a { fill: blue }</style>";
    // A class acts as if its declarations were written in place of the attribute, so whatever
    // comes later on the element overrides them. This is not the CSS cascade: of two rules for one
    // class the first wins, and a fill attribute after the class beats the rule. Black in the
    // table is the fill of a shape that nothing has coloured, so there it means that no rule
    // applied.
    struct Case {
        const char* what;
        std::string body;
        uint32_t color;
    } const cases[] = {
        {"rule after the fill attribute wins", blueRule + "<rect width='5' height='5' fill='red' class='a'/>",
         rgba(0, 0, 255)},
        {"fill attribute after the class wins",
         blueRule + "<rect width='5' height='5' class='a' fill='red'/>", rgba(255, 0, 0)},
        {"earliest of two rules wins",
         "<style>.a { fill: red } .a { fill: blue }</style><rect width='5' height='5' class='a'/>",
         rgba(255, 0, 0)},
        {"later class token wins",
         "<style>.a { fill: red } .b { fill: blue }</style><rect width='5' height='5' class='a b'/>",
         rgba(0, 0, 255)},
        {"selector lists and other selectors",
         "<style>rect, .x, #id .a:hover, .a{fill:#00ff00}</style><rect width='5' height='5' class='a'/>",
         rgba(0, 255, 0)},
        {"style after the shape has no effect", "<rect width='5' height='5' class='a'/>" + blueRule,
         rgba(0, 0, 0)},
        {"rules in CDATA are lost",
         "<style><![CDATA[ .a { fill: blue } ]]></style><rect width='5' height='5' class='a'/>",
         rgba(0, 0, 0)},
        {"rules inside defs", "<defs>" + blueRule + "</defs><rect width='5' height='5' class='a'/>",
         rgba(0, 0, 255)},
        {"a rule naming a class does not recurse",
         "<style>.a { class: a; fill: blue }</style><rect width='5' height='5' class='a'/>", rgba(0, 0, 255)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fillOf(c.body), c.color) << c.what;
}

TEST(SvgParser, PresentationAttributesReachTheShape) {
    // The group sets values for three paths. The first inherits them and adds dashes, the second
    // overrides some, and the third gives values that are unusable or switch something off.
    auto image = parseSvg(
        doc("<g id='group' class='outer' opacity='0.5' stroke='red' stroke-width='4' stroke-linecap='round' "
            "stroke-linejoin='bevel' stroke-miterlimit='-3' fill-rule='evenodd' paint-order='stroke fill "
            "markers'>"
            "<path d='M0 0 L 10 10' stroke-dasharray='1, 2 3' stroke-dashoffset='2'/>"
            "<path id='own' d='M0 0 L 10 10' stroke-dasharray='none' opacity='7' stroke-linecap='odd' "
            "display='none'/>"
            "<path d='M0 0 L 10 10' stroke-dasharray='0 0' paint-order='bogus' fill='none' "
            "stroke-opacity='0.25'/>"
            "</g>"));
    const auto shapes = shapesOf(image.get());
    ASSERT_EQ(shapes.size(), 3u);
    const qz::SvgShape& a = *shapes[0];
    EXPECT_STREQ(a.id, "group");
    EXPECT_STREQ(a.className, "outer");
    EXPECT_FLOAT_EQ(a.opacity, 0.5f);
    EXPECT_EQ(a.stroke.kind, qz::kSvgPaintColor);
    EXPECT_FLOAT_EQ(a.strokeWidth, 4.0f);
    EXPECT_EQ(a.strokeLineCap, 1);
    EXPECT_EQ(a.strokeLineJoin, 2);
    // A negative limit is raised to 0.
    EXPECT_FLOAT_EQ(a.miterLimit, 0.0f);
    EXPECT_EQ(a.fillRule, 1);
    // Read two bits at a time from the low end, 0x12 is 2, 0, 1 for stroke, fill, markers. The
    // 0x18 further down is 0, 2, 1: an unknown order goes back to fill, stroke, markers and does
    // not keep the group's.
    EXPECT_EQ(a.paintOrder, 0x12);
    ASSERT_EQ(a.strokeDashCount, 3);
    EXPECT_FLOAT_EQ(a.strokeDashArray[2], 3.0f);
    EXPECT_FLOAT_EQ(a.strokeDashOffset, 2.0f);
    EXPECT_EQ(a.flags & qz::kSvgShapeVisible, qz::kSvgShapeVisible);
    const qz::SvgShape& b = *shapes[1];
    EXPECT_STREQ(b.id, "own");
    // The 7 is clamped to 1 and replaces the group's 0.5. If the two were multiplied, this would
    // be 0.5.
    EXPECT_FLOAT_EQ(b.opacity, 1.0f);
    EXPECT_EQ(b.strokeDashCount, 0);
    // An unknown cap name resets to 0, although the group's round cap was there to inherit.
    EXPECT_EQ(b.strokeLineCap, 0);
    // A shape with display none stays in the list without its visible flag, so whoever walks the
    // list has to test the flag.
    EXPECT_EQ(b.flags & qz::kSvgShapeVisible, 0);
    const qz::SvgShape& c = *shapes[2];
    EXPECT_EQ(c.strokeDashCount, 0); // a pattern summing to 0 is solid
    EXPECT_EQ(c.paintOrder, 0x18);
    EXPECT_EQ(c.fill.kind, qz::kSvgPaintNone);
    // 0.25 * 255 = 63.75 is cut off to 63.
    EXPECT_EQ(c.stroke.color >> 24, 63u);
}

TEST(SvgParser, UnitsConvertAtTheDocumentDpi) {
    // At 96 dots per inch, 72pt, 6pc, 25.4mm and 2.54cm are all one inch. The font size of 10
    // makes 2em 20, and 2ex gives 10.4 because an ex counts as 0.52 of it. A negative width is
    // passed on as it is, while a number too large to be finite reads as 0.
    struct Case {
        const char* width;
        float expected;
    } const cases[] = {
        {"3", 3.0f},       {"3px", 3.0f},     {"1in", 96.0f},  {"72pt", 96.0f},    {"6pc", 96.0f},
        {"25.4mm", 96.0f}, {"2.54cm", 96.0f}, {"10%", 10.0f},  {"2em", 20.0f},     {"2ex", 10.4f},
        {"1e1", 10.0f},    {"-.5e+1", -5.0f}, {"1e999", 0.0f}, {"-1e999px", 0.0f}, {"abc", 0.0f},
    };
    for (const Case& c : cases) {
        // The view box diagonal / sqrt(2) is 100, the reference length of stroke widths.
        auto image =
            parseSvg(std::string("<svg width='100' height='100' viewBox='0 0 100 100'><path font-size='10' "
                                 "stroke='red' d='M0 0 L1 1' stroke-width='") +
                     c.width + "'/></svg>");
        ASSERT_NE(image->shapes, nullptr) << c.width;
        EXPECT_NEAR(image->shapes->strokeWidth, c.expected, 0.01f) << c.width;
    }
}

// The first point of the first shape's newest sub-path.
void firstPoint(const std::string& body, float& x, float& y) {
    auto image = parseSvg(doc(body));
    // NaN is near nothing, so if the shape or path is missing the caller's checks fail and can't
    // match a leftover value.
    x = y = NAN;
    if (!image || !image->shapes || !image->shapes->paths) return;
    x = image->shapes->paths->points[0];
    y = image->shapes->paths->points[1];
}

TEST(SvgParser, TransformListsApplyRightmostFirst) {
    // In the first row (1, 2) is turned to (-2, 1) and then moved to (8, 1). In the second it is
    // moved to (11, 2) and then turned to (-2, 11). A function with the wrong number of arguments
    // is left out while the rest of its list still applies, as with the five-number matrix. One
    // without a closing bracket has no effect.
    struct Case {
        const char* transform;
        float x, y; // where (1, 2) lands
    } const cases[] = {
        {"translate(10) rotate(90)", 8.0f, 1.0f},
        {"rotate(90) translate(10)", -2.0f, 11.0f},
        {"matrix(1 0 0 1 5 6)", 6.0f, 8.0f},
        {"scale(2)", 2.0f, 4.0f},
        {"scale(2, 3)", 2.0f, 6.0f},
        {"rotate(180, 1, 1)", 1.0f, 0.0f},
        {"skewX(45)", 3.0f, 2.0f},
        {"skewY(45)", 1.0f, 3.0f},
        {"translate(1,2,3) scale(2)", 2.0f, 4.0f}, // too many numbers: that function is skipped
        {"matrix(1 0 0 1 5) translate(1)", 2.0f, 2.0f},
        {"translate(5", 1.0f, 2.0f},
        {"translate() scale(3)", 3.0f, 6.0f},
        {"rotate(90 1) translate(1)", 2.0f, 2.0f},
    };
    for (const Case& c : cases) {
        float x, y;
        firstPoint(std::string("<path transform='") + c.transform + "' d='M1 2 L 3 3'/>", x, y);
        EXPECT_NEAR(x, c.x, 1e-4f) << c.transform;
        EXPECT_NEAR(y, c.y, 1e-4f) << c.transform;
    }
    float x, y;
    // Scaling gives (2, 4) and the group moves that to (12, 4). In the opposite order x would be
    // (1 + 10) * 2 = 22.
    firstPoint("<g transform='translate(10)'><path transform='scale(2)' d='M1 2 L 3 3'/></g>", x, y);
    EXPECT_FLOAT_EQ(x, 12.0f); // the element's own transform first, then the group's
    EXPECT_FLOAT_EQ(y, 4.0f);
}

// A copy of one sub-path that can outlive the parsed image. `points` holds x, y pairs, so twice
// `count` floats.
struct PathView {
    int count = 0;
    bool closed = false;
    std::vector<float> points;
};

std::vector<PathView> pathsOf(const std::string& d) {
    auto image = parseSvg(doc("<path d='" + d + "'/>"));
    std::vector<PathView> paths;
    if (!image || !image->shapes) return paths;
    // The parser's list has the newest sub-path first. Inserting at the front turns it round, so
    // back() is the last one drawn.
    for (const qz::SvgPath* p = image->shapes->paths; p; p = p->next)
        paths.insert(paths.begin(), PathView{p->pointCount, p->closed != 0,
                                             std::vector<float>(p->points, p->points + p->pointCount * 2)});
    return paths;
}

TEST(SvgParser, PathDataBuildsCubicSubPaths) {
    // Every segment is stored as a cubic, so a sub-path has 1 + 3 * segments points. The first row
    // has two implied lines and the line drawn by Z, which makes 10. A line before any M is
    // dropped, and drawing on after Z opens a new sub-path at the closed one's start. An unknown
    // command is passed over with its numbers, a sign can begin a new number as in 1e1-5, and a
    // lone M leaves no sub-path.
    struct Case {
        const char* d;
        int subPaths;
        int points;  // of the last sub-path
        bool closed; // of the last sub-path
        float endX, endY;
    } const cases[] = {
        {"M0 0 10 0 10 10 Z", 1, 10, true, 0, 0},
        {"L 5 5 M 1 1 L 10 1", 1, 4, false, 10, 1},
        {"M1 1 H 9 V 8 h -2 v -3", 1, 13, false, 7, 5},
        {"m1 1 l 2 3 l 1 1", 1, 7, false, 4, 5},
        {"M0 0 C 1 1 2 1 3 0 S 5 -1 6 0", 1, 7, false, 6, 0},
        {"M0 0 Q 3 3 6 0 T 12 0", 1, 7, false, 12, 0},
        {"M0 0 L 5 0 M 0 5 L 5 5", 2, 4, false, 5, 5},
        {"M0 0 L 5 0 Z L 0 5", 2, 4, false, 0, 5},
        {"M0 0 X 1 1 L 4 4", 1, 4, false, 4, 4},
        {"M 1e1-5 L 0 0", 1, 4, false, 0, 0},
        {"M0 0 A 0 5 0 0 1 9 9", 1, 4, false, 9, 9}, // zero radius: a line
        {"M 3 3", 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto paths = pathsOf(c.d);
        ASSERT_EQ(int(paths.size()), c.subPaths) << c.d;
        // The row that expects no sub-path ends here, since back() on an empty vector is
        // undefined.
        if (paths.empty()) continue;
        const PathView& last = paths.back();
        EXPECT_EQ(last.count, c.points) << c.d;
        EXPECT_EQ(last.closed, c.closed) << c.d;
        EXPECT_NEAR(last.points[size_t(last.count) * 2 - 2], c.endX, 1e-4f) << c.d;
        EXPECT_NEAR(last.points[size_t(last.count) * 2 - 1], c.endY, 1e-4f) << c.d;
    }
    // S reflects the previous second control point; Q becomes a cubic at two thirds.
    const auto smooth = pathsOf("M0 0 C 1 1 2 1 3 0 S 5 -1 6 0")[0].points;
    EXPECT_FLOAT_EQ(smooth[8], 4.0f);
    EXPECT_FLOAT_EQ(smooth[9], -1.0f);
    // The first control point lies two thirds of the way from the start to (3, 3), at (2, 2). The
    // second lies two thirds of the way from the end: 6 + (3 - 6) * 2 / 3 = 4.
    const auto quad = pathsOf("M0 0 Q 3 3 6 0")[0].points;
    EXPECT_NEAR(quad[2], 2.0f, 1e-5f);
    EXPECT_NEAR(quad[3], 2.0f, 1e-5f);
    EXPECT_NEAR(quad[4], 4.0f, 1e-5f);
}

TEST(SvgParser, BasicShapes) {
    // A zero or missing size drops the shape, but a negative circle radius counts by its
    // magnitude. Corner radii larger than the rectangle leave its bounds unchanged, and so does a
    // stroke, as the line shows. An unreadable polygon coordinate reads as 0, hence the minimum x
    // of 0. Children of an unknown element are still drawn, those of defs are not.
    struct Case {
        const char* element;
        int shapes;
        float minX, minY, maxX, maxY; // bounds of the first shape
    } const cases[] = {
        {"<rect x='1' y='2' width='10' height='20'/>", 1, 1, 2, 11, 22},
        {"<rect x='1' y='2' width='10' height='0'/>", 0, 0, 0, 0, 0},
        {"<rect x='1' y='2' width='10' height='20' rx='50'/>", 1, 1, 2, 11, 22},
        // A self-closed container holds nothing: the rectangle after it is drawn, not a definition.
        {"<defs id='none'/><rect width='5' height='5'/>", 1, 0, 0, 5, 5},
        {"<circle cx='50' cy='40' r='-5'/>", 1, 45, 35, 55, 45},
        {"<circle cx='50' cy='40' r='0'/>", 0, 0, 0, 0, 0},
        {"<ellipse cx='50' cy='40' rx='10' ry='4'/>", 1, 40, 36, 60, 44},
        {"<ellipse cx='50' cy='40' rx='10'/>", 0, 0, 0, 0, 0},
        {"<line x1='1' y1='2' x2='30' y2='40' stroke='red'/>", 1, 1, 2, 30, 40},
        {"<polyline points='1,2 30,4 5 60'/>", 1, 1, 2, 30, 60},
        {"<polygon points='1 2, 30 4 x 60'/>", 1, 0, 2, 30, 60},
        {"<defs><rect width='5' height='5'/></defs>", 0, 0, 0, 0, 0},
        {"<unknown><rect width='5' height='5'/></unknown>", 1, 0, 0, 5, 5},
    };
    for (const Case& c : cases) {
        auto image = parseSvg(doc(c.element));
        const auto shapes = shapesOf(image.get());
        ASSERT_EQ(int(shapes.size()), c.shapes) << c.element;
        if (shapes.empty()) continue;
        EXPECT_NEAR(shapes[0]->bounds[0], c.minX, 1e-3f) << c.element;
        EXPECT_NEAR(shapes[0]->bounds[1], c.minY, 1e-3f) << c.element;
        EXPECT_NEAR(shapes[0]->bounds[2], c.maxX, 1e-3f) << c.element;
        EXPECT_NEAR(shapes[0]->bounds[3], c.maxY, 1e-3f) << c.element;
    }
    // The points don't return to the start, so the closing comes from the element itself.
    auto polygon = parseSvg(doc("<polygon points='0 0 10 0 10 10'/>"));
    EXPECT_EQ(polygon->shapes->paths->closed, 1);
}

TEST(SvgParser, ViewBoxAlignmentMapsContent) {
    // A 100 x 50 view box drawn into 200 x 200; where the view box corner (100, 50) lands.
    struct Case {
        const char* aspect;
        float x, y;
    } const cases[] = {
        {"", 200, 200}, // no preserveAspectRatio: stretched
        {"none", 200, 200},
        {"xMidYMid meet", 200, 150},
        {"xMinYMin meet", 200, 100},
        {"xMaxYMax meet", 200, 200},
        {"xMidYMid slice", 300, 200},
        {"xMinYMin slice", 400, 200},
    };
    // Filling the image takes a scale of 2 across and 4 down. Meet uses 2 for both: the content is
    // 100 high, and centring the spare 100 puts the corner at 100 + 50 = 150. Slice uses 4: the
    // content is 400 wide, and centring takes 100 off each side, so the corner lands at 300.
    for (const Case& c : cases) {
        // An empty entry leaves the attribute out altogether, which is not the same as giving it
        // an empty value.
        const std::string aspect = c.aspect[0] ? std::string(" preserveAspectRatio='") + c.aspect + "'" : "";
        auto image = parseSvg("<svg width='200' height='200' viewBox='0,0,100,50'" + aspect +
                              "><path d='M 100 50 L 0 0'/></svg>");
        ASSERT_NE(image->shapes, nullptr) << c.aspect;
        EXPECT_FLOAT_EQ(image->width, 200.0f);
        EXPECT_NEAR(image->shapes->paths->points[0], c.x, 1e-3f) << c.aspect;
        EXPECT_NEAR(image->shapes->paths->points[1], c.y, 1e-3f) << c.aspect;
    }
}

TEST(SvgParser, SizeComesFromContentWhenNothingIsDeclared) {
    // The rectangle reaches from (10, 20) to (40, 60). That extent becomes the 30 x 40 size, and
    // the content is moved so that its corner lies at the origin.
    auto image = parseSvg("<svg><rect x='10' y='20' width='30' height='40'/></svg>");
    ASSERT_NE(image->shapes, nullptr);
    EXPECT_FLOAT_EQ(image->width, 30.0f);
    EXPECT_FLOAT_EQ(image->height, 40.0f);
    EXPECT_FLOAT_EQ(image->shapes->bounds[0], 0.0f);
    EXPECT_FLOAT_EQ(image->shapes->bounds[1], 0.0f);
    // Text without any SVG still gives an image object, just without shapes or size, so a non-null
    // result does not mean that something was drawn.
    auto empty = parseSvg("not svg at all");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->shapes, nullptr);
    EXPECT_FLOAT_EQ(empty->width, 0.0f);
    // Such a size counts as undeclared, so the content's own 5 x 6 is used.
    auto huge = parseSvg("<svg width='1e400' height='1e999'><rect width='5' height='6'/></svg>");
    EXPECT_FLOAT_EQ(huge->width, 5.0f); // non-finite sizes read as 0
    EXPECT_FLOAT_EQ(huge->height, 6.0f);
}

TEST(SvgParser, NestingPastTheStackLimitRestoresOuterAttributes) {
    std::string body = "<g fill='red'>";
    for (int i = 0; i < 200; ++i)
        body += "<g fill='blue'>";
    body += "<rect width='1' height='1'/>";
    // The parser has to match these closing tags with all 200 openings, including those too deep
    // to be stored. If an unstored level took a stored one off the stack, the second rectangle
    // would lose the outer red.
    for (int i = 0; i < 200; ++i)
        body += "</g>";
    body += "<rect width='2' height='2'/></g><rect width='3' height='3'/>";
    auto image = parseSvg(doc(body));
    const auto shapes = shapesOf(image.get());
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0]->fill.color, rgba(0, 0, 255));
    EXPECT_EQ(shapes[1]->fill.color, rgba(255, 0, 0));
    // Outside all the groups the fill is back to the default black.
    EXPECT_EQ(shapes[2]->fill.color, rgba(0, 0, 0));
}

// The gradient position of image point (x, y): y of the mapped point for linear, distance for radial.
float gradientAt(const qz::SvgPaint& paint, float x, float y) {
    // The transform leads from image space into gradient space. There a linear gradient runs from
    // gy = 0 to gy = 1, and a radial one from the origin to a distance of 1.
    const float* t = paint.gradient->transform;
    const float gx = x * t[0] + y * t[2] + t[4];
    const float gy = x * t[1] + y * t[3] + t[5];
    return paint.kind == qz::kSvgPaintLinear ? gy : std::sqrt(gx * gx + gy * gy);
}

TEST(SvgParser, GradientsResolveInBothUnitSystems) {
    const std::string stops = "<stop offset='0' stop-color='red'/><stop offset='100%' stop-color='blue'/>";
    // The filled rectangle spans x from 20 to 80, so a fraction of 0.5 lies at 20 + 0.5 * 60 = 50.
    // User space values ignore the rectangle, and a translation of 10 moves 0 and 100 to 10 and
    // 110. In the href case the gradient borrows the stops but keeps its own end points. The
    // radial centre is at (50, 30), which is why the samples are taken along y = 30.
    struct Case {
        const char* what;
        std::string defs;
        int8_t kind;
        float x0, x1; // image x where the gradient is 0 and 1, along y = 30
    } const cases[] = {
        {"bounding box default", "<linearGradient id='g'>" + stops + "</linearGradient>", qz::kSvgPaintLinear,
         20, 80},
        {"bounding box fractions", "<linearGradient id='g' x1='0.5' x2='1'>" + stops + "</linearGradient>",
         qz::kSvgPaintLinear, 50, 80},
        {"user space",
         "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' x2='100'>" + stops +
             "</linearGradient>",
         qz::kSvgPaintLinear, 0, 100},
        {"href supplies the stops",
         "<linearGradient id='base'>" + stops +
             "</linearGradient><linearGradient id='g' xlink:href='#base' x1='50%' x2='100%'/>",
         qz::kSvgPaintLinear, 50, 80},
        {"radial", "<radialGradient id='g' cx='50%' cy='50%' r='50%'>" + stops + "</radialGradient>",
         qz::kSvgPaintRadial, 50, 80},
        {"gradient transform",
         "<linearGradient id='g' gradientUnits='userSpaceOnUse' x2='100' "
         "gradientTransform='translate(10)'>" +
             stops + "</linearGradient>",
         qz::kSvgPaintLinear, 10, 110},
    };
    for (const Case& c : cases) {
        auto image = parseSvg(
            doc("<defs>" + c.defs + "</defs><rect x='20' y='0' width='60' height='60' fill='url(#g)'/>"));
        ASSERT_NE(image->shapes, nullptr) << c.what;
        const qz::SvgPaint& fill = image->shapes->fill;
        ASSERT_EQ(fill.kind, c.kind) << c.what;
        ASSERT_EQ(fill.gradient->stopCount, 2) << c.what;
        EXPECT_EQ(fill.gradient->stops[1].color, rgba(0, 0, 255)) << c.what;
        EXPECT_NEAR(gradientAt(fill, c.x0, 30), 0.0f, 1e-3f) << c.what;
        EXPECT_NEAR(gradientAt(fill, c.x1, 30), 1.0f, 1e-3f) << c.what;
    }
}

TEST(SvgParser, BrokenGradientReferencesPaintNothing) {
    struct Case {
        const char* what;
        const char* defs;
    } const cases[] = {
        {"missing", ""},
        {"no stops anywhere", "<linearGradient id='g'/>"},
        {"self reference", "<linearGradient id='g' xlink:href='#g'/>"},
        {"cycle", "<linearGradient id='g' xlink:href='#h'/><linearGradient id='h' xlink:href='#g'/>"},
    };
    for (const Case& c : cases) {
        // The shape stays in the list without paint and does not fall back to black. For the two
        // circular references the search for stops also has to come to an end. The stroke's
        // reference lacks the # and gives no paint either.
        auto image = parseSvg(doc(std::string("<defs>") + c.defs +
                                  "</defs><rect width='5' height='5' fill='url(#g)' stroke='url(g)'/>"));
        ASSERT_NE(image->shapes, nullptr) << c.what;
        EXPECT_EQ(image->shapes->fill.kind, qz::kSvgPaintNone) << c.what;
        EXPECT_EQ(image->shapes->stroke.kind, qz::kSvgPaintNone) << c.what;
    }
}

TEST(SvgParser, StopsAreSortedWithTheirOpacity) {
    // The stop at 20% is written second but has to come out first, while blue stays ahead of red
    // at their shared offset. The gradient also stands outside defs and can still be referenced.
    auto image = parseSvg(doc("<linearGradient id='g'><stop offset='0.8' stop-color='blue'/>"
                              "<stop offset='20%' style='stop-color:#00ff00;stop-opacity:0.5'/>"
                              "<stop offset='0.8' stop-color='red'/></linearGradient>"
                              "<rect width='5' height='5' fill='url(#g)'/>"));
    ASSERT_NE(image->shapes, nullptr);
    const qz::SvgGradient* g = image->shapes->fill.gradient;
    ASSERT_EQ(g->stopCount, 3);
    EXPECT_FLOAT_EQ(g->stops[0].offset, 0.2f);
    EXPECT_EQ(g->stops[0].color, rgba(0, 255, 0, 127));
    EXPECT_EQ(g->stops[1].color, rgba(0, 0, 255)); // equal offsets keep document order
    EXPECT_EQ(g->stops[2].color, rgba(255, 0, 0));
}

TEST(SvgParser, TokenizerSkipsDeclarationsAndKeepsQuotes) {
    // Packs the awkward spellings into one document: a > inside a comment, both kinds of quotes,
    // spaces around an equals sign, spaces inside a value and a gap between the slash and the
    // bracket that close the tag. Exactly one shape must come out.
    auto image = parseSvg("<?xml version='1.0'?><!DOCTYPE svg><!-- a > b -->"
                          "<svg width='10' height=\"10\"><rect id='it&apos;s' width = '4' height=\"5\" "
                          "fill=\"rgb(1, 2, 3)\" / ></svg>");
    const auto shapes = shapesOf(image.get());
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_STREQ(shapes[0]->id, "it&apos;s"); // values are used as written
    EXPECT_EQ(shapes[0]->fill.color, rgba(1, 2, 3));
}

} // namespace
