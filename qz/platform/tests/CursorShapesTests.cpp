// The cursor each shape shows, with the fallbacks of images that cannot be made.
#include "qz/platform/CursorShapes.h"

#include <gtest/gtest.h>

namespace qz::detached {
namespace {

TEST(CursorShapes, EveryShapeShowsItsSystemCursorOrFallsBackToOne) {
    using namespace SystemCursor;
    using Kind = CursorChoice::Kind;
    // With no image made, every shape ends at a system cursor (or none for shape 2).
    const int32_t expected[kCursorShapeCount] = {
        Arrow,  Arrow,  None,     Arrow,    Help,     Hand,    AppStarting, Wait,     Cross,
        Cross,  IBeam,  IBeam,    Arrow,    Arrow,    SizeAll, No,          No,       Hand,
        Hand,   SizeWe, SizeNs,   SizeNeSw, SizeNwSe, SizeNs,  SizeNwSe,    SizeNeSw, SizeWe,
        SizeWe, SizeNs, SizeNeSw, SizeNwSe, SizeWe,   SizeNs,  SizeAll,     Arrow,    Arrow,
    };
    for (int32_t shape = 0; shape < kCursorShapeCount; ++shape) {
        const CursorChoice choice = chooseCursor(shape, [](int32_t) { return false; });
        if (shape == 2) {
            EXPECT_EQ(choice.kind, Kind::Hidden);
            continue;
        }
        EXPECT_EQ(choice.kind, Kind::System) << shape;
        EXPECT_EQ(choice.systemCursor, expected[shape]) << shape;
    }
    for (int32_t shape : {-1, 36, 1000})
        EXPECT_EQ(chooseCursor(shape, [](int32_t) { return true; }).systemCursor, Arrow);
}

TEST(CursorShapes, OnlyTheAskedShapesImageIsTried) {
    struct Case {
        int32_t shape;
        int32_t madeImage; // the one shape whose image can be made, -1 none
        CursorChoice::Kind kind;
        int32_t result; // image shape or system cursor
    };
    using Kind = CursorChoice::Kind;
    const Case cases[] = {
        {18, 17, Kind::System, SystemCursor::Hand}, // grabbing refused: through grab without its image
        {18, 18, Kind::Image, 18},
        {17, 17, Kind::Image, 17},
        {8, -1, Kind::System, SystemCursor::Cross},
        {31, 31, Kind::Image, 31},
        {5, 5, Kind::System, SystemCursor::Hand}, // a system shape never asks for an image
    };
    for (const Case& c : cases) {
        int asked = 0;
        const CursorChoice choice = chooseCursor(c.shape, [&](int32_t shape) {
            ++asked;
            return shape == c.madeImage;
        });
        EXPECT_EQ(choice.kind, c.kind) << c.shape;
        EXPECT_EQ(choice.kind == Kind::Image ? choice.imageShape : choice.systemCursor, c.result) << c.shape;
        EXPECT_LE(asked, 1) << c.shape;
    }
}

} // namespace
} // namespace qz::detached
