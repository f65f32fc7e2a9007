// Whole frames through the reference renderer: the cairo oracle for fills and strokes, and frames
// after lists that misuse the state stack, clips, groups and meshes.
#include "qz/graphics/render/reference/ReferenceScene.h"

#include "CairoOracle.h"
#include "OracleColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using namespace qz::reference;

using qz::reference::test::parseColor;

// Words other than round and square, a misspelling included, give 0. The result is a bare number:
// recordShapes shifts it by kStrokeCapShift, while joinOf's number goes into the flags unshifted.
uint32_t capOf(const std::string& w) {
    return w == "round" ? 1 : w == "square" ? 2 : 0;
}
uint32_t joinOf(const std::string& w) {
    return w == "round" ? 1 : w == "bevel" ? 2 : 0;
}

// Takes the rest of the line as x y pairs until a read fails, so the caller must first consume
// every fixed field, such as width, cap and join. A trailing x without its y is dropped. The path
// must already have been begun.
void polyline(qz::DrawList& d, std::istringstream& in, bool closed) {
    float x, y;
    bool first = true;
    while (in >> x >> y) {
        if (first)
            d.moveTo(x, y);
        else
            d.lineTo(x, y);
        first = false;
    }
    if (closed) d.closePath();
}

// Records the oracle's shape text as draw commands.
void recordShapes(qz::DrawList& d, const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string kind, color;
        // The order matters: blank lines, comments and the size line drop out before a colour is
        // read, so parseColor gets only the second word of a shape line. A kind with no word after
        // it is skipped as well, without a failure.
        if (!(in >> kind) || kind[0] == '#' || kind == "size" || !(in >> color)) continue;
        const uint32_t c = parseColor(color);
        d.beginPath();
        if (kind == "fill-rect") {
            float x, y, w, h;
            in >> x >> y >> w >> h;
            d.rect(x, y, w, h);
            d.fill(c, pmw::kFillAntiAlias);
        } else if (kind == "fill-circle") {
            float x, y, r;
            in >> x >> y >> r;
            d.circle(x, y, r);
            d.fill(c, pmw::kFillAntiAlias);
        } else if (kind == "fill-polygon" || kind == "fill-concave") {
            polyline(d, in, true);
            // Both kinds record the same closed outline; the flag alone tells the renderer that
            // the polygon may be concave.
            d.fill(c, pmw::kFillAntiAlias | (kind == "fill-concave" ? pmw::kFillConcave : 0));
        } else if (kind == "stroke") {
            float width;
            std::string cap, join;
            in >> width >> cap >> join;
            polyline(d, in, false);
            // Join sits in the lowest bits and cap above it: a bevel join with round caps gives 2
            // | (1 << kStrokeCapShift), plus the anti-alias flag.
            d.stroke(c, width, joinOf(join) | (capOf(cap) << pmw::kStrokeCapShift) | pmw::kStrokeAntiAlias);
        } else if (kind == "stroke-closed") {
            float width;
            std::string join;
            in >> width >> join;
            polyline(d, in, true);
            // A closed outline has no ends, so its text names no cap and the cap bits stay 0.
            d.stroke(c, width, joinOf(join) | pmw::kStrokeAntiAlias);
        } else {
            ADD_FAILURE() << "unknown shape " << kind;
        }
    }
}

TEST(ReferenceOracle, FillsAndStrokesAgreeWithCairoAwayFromEdgesAndInTotalCoverage) {
    ReferenceStage stage;
    ASSERT_TRUE(stage.isValid());
    const uint16_t list = stage.createList();
    qz::DrawList d(list);
    recordShapes(d, cairo_oracle::kShapes);
    const uint32_t w = cairo_oracle::kWidth, h = cairo_oracle::kHeight;
    const std::vector<uint8_t> ours = stage.render(list, uint16_t(w), uint16_t(h));
    const uint8_t* cairo = cairo_oracle::kPixels;
    // Compares all four bytes with the left, right, upper and lower neighbours. Neighbours outside
    // the image are skipped, so lying on the border does not by itself make a pixel an edge.
    auto differsFromNeighbour = [&](const uint8_t* image, uint32_t x, uint32_t y) {
        const uint8_t* p = image + (size_t(y) * w + x) * 4;
        const int32_t offsets[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& o : offsets) {
            const int32_t nx = int32_t(x) + o[0], ny = int32_t(y) + o[1];
            if (nx < 0 || ny < 0 || nx >= int32_t(w) || ny >= int32_t(h)) continue;
            if (std::memcmp(p, image + (size_t(ny) * w + nx) * 4, 4) != 0) return true;
        }
        return false;
    };
    // Marks a pixel when either image changes there. Using both keeps an edge that the two
    // renderers place slightly apart from being compared as if it were flat colour.
    std::vector<uint8_t> edge(size_t(w) * h, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            edge[y * w + x] = differsFromNeighbour(cairo, x, y) || differsFromNeighbour(ours.data(), x, y);
    double inkOurs = 0, inkCairo = 0;
    uint32_t compared = 0, mismatched = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* a = &ours[(size_t(y) * w + x) * 4];
            const uint8_t* b = cairo + (size_t(y) * w + x) * 4;
            // Ink is the distance from white over three channels, 3 x 255 = 765: a white pixel
            // adds 0, a pure red one 510. It is summed before the edge test below, so anti-aliased
            // pixels, which the direct comparison leaves out, still count towards the total
            // coverage.
            inkOurs += 765 - a[0] - a[1] - a[2];
            inkCairo += 765 - b[0] - b[1] - b[2];
            bool nearEdge = false; // within 1.5 px: the 3 x 3 neighbourhood
            for (int32_t dy = -1; dy <= 1 && !nearEdge; ++dy)
                for (int32_t dx = -1; dx <= 1 && !nearEdge; ++dx) {
                    const int32_t nx = int32_t(x) + dx, ny = int32_t(y) + dy;
                    nearEdge = nx >= 0 && ny >= 0 && nx < int32_t(w) && ny < int32_t(h) && edge[ny * w + nx];
                }
            if (nearEdge) continue;
            ++compared;
            // One level of difference is allowed for rounding, and the break counts a pixel once
            // however many of its channels differ.
            for (int ch = 0; ch < 4; ++ch)
                if (std::abs(int(a[ch]) - int(b[ch])) > 1) {
                    ++mismatched;
                    ADD_FAILURE() << "pixel " << x << ", " << y << " channel " << ch << ": " << int(a[ch])
                                  << " vs " << int(b[ch]);
                    break;
                }
            // Leaves the whole test, not just the loop, so a badly wrong frame reports 21 pixels
            // and skips the totals below.
            if (mismatched > 20) return;
        }
    // Without this the pixel comparison could pass with nearly everything masked out as edge; more
    // than half of the image must really have been compared.
    EXPECT_GT(compared, w * h / 2);
    EXPECT_NEAR(inkOurs / inkCairo, 1.0, 0.005);
}

// Every case runs on the same stage: the bad list is rendered and its pixels are ignored, then the
// clean list is rendered again and must match its first frame byte for byte. State leaking from
// one frame into the next would show up there. A fresh stage per case would hide it.
TEST(ReferenceFrames, FrameAfterBadListsEqualsACleanFrame) {
    ReferenceStage stage;
    ASSERT_TRUE(stage.isValid());
    SceneAssets assets;
    makeSceneAssets(stage.context(), assets);
    const uint16_t clean = stage.createList();
    {
        qz::DrawList d(clean);
        recordScene(d, assets);
    }
    const std::vector<uint8_t> expected = stage.render(clean, kSceneWidth, kSceneHeight);

    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture. The list's own handle
        // therefore comes in as self, which only the nesting case uses.
        void (*record)(qz::DrawList& d, uint16_t self);
    };
    const Case cases[] = {
        {"300 restores",
         [](qz::DrawList& d, uint16_t) {
             for (int i = 0; i < 300; ++i)
                 d.restore();
         }},
        {"300 saves",
         [](qz::DrawList& d, uint16_t) {
             for (int i = 0; i < 300; ++i) {
                 d.save();
                 d.translate(1, 1);
             }
         }},
        {"17 clips",
         [](qz::DrawList& d, uint16_t) {
             for (int i = 0; i < 17; ++i)
                 d.pushRoundedClip(0, 0, 50, 50, 3, 3, 3, 3);
             d.fillRect(0, 0, 100, 100, 0xFF0000FFu);
         }},
        {"an unclosed group",
         [](qz::DrawList& d, uint16_t) {
             // The group is begun and drawn into, but endGroup is never called, so the list ends
             // with the group still open.
             pmw::GroupDesc g;
             g.w = g.h = 100, g.opacity = 0.5f, g.blurRadius = 2.0f;
             d.beginGroup(g);
             d.fillRect(10, 10, 50, 50, 0xFF00FF00u);
         }},
        {"a list nesting itself",
         [](qz::DrawList& d, uint16_t self) {
             // Each execution nests once more, 70 deep were it not for the depth limit.
             d.fillRect(0, 0, 3, 3, 0xFF0000FFu);
             uint8_t* payload = pmw::Context::current()->appendCommand(d.listHandle, pmw::Cmd::NestedList, 2);
             std::memcpy(payload, &self, 2);
         }},
        {"bad meshes",
         [](qz::DrawList& d, uint16_t) {
             // Three vertices allow indices 0 to 2. The first mesh names vertex 3, one past the
             // end; the second has valid indices, but four of them, which is one triangle and a
             // leftover.
             const float positions[6] = {0, 0, 50, 0, 0, 50};
             const uint16_t beyond[3] = {0, 1, 3};
             const uint16_t partial[4] = {0, 1, 2, 0};
             const uint32_t color = 0xFF0000FFu;
             d.drawMesh(positions, nullptr, 3, &color, 1, beyond, 3, 0xFFFF);
             d.drawMesh(positions, nullptr, 3, &color, 1, partial, 4, 0xFFFF);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t bad = stage.createList();
        qz::DrawList d(bad);
        // Opens an inverted mask that is not ended here, so each case's misuse is recorded on top
        // of an unfinished mask.
        d.beginMask(1);
        c.record(d, bad);
        stage.render(bad, kSceneWidth, kSceneHeight);
        EXPECT_TRUE(stage.render(clean, kSceneWidth, kSceneHeight) == expected);
        // Comes after the clean render, so the bad list still exists while the clean frame is
        // drawn.
        stage.context().destroyList(bad);
    }
}

} // namespace
