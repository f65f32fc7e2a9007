// Where a switch puts floating windows: the work area and the fitting of saved rects into it, rects from
// anywhere in the 32-bit range included.
#include "qz/widgets/windowsets/WindowSetApplier.h"

#include <gtest/gtest.h>

#include <climits>

namespace qz::testing {
namespace {

using Rect = jx::RectT<int32_t>;

struct FitCase {
    const char* name;
    Rect saved;
    Rect window;
    Rect expected;
    DpiRatio ratio = {96, 96};
};

// Work area 100,100 800 x 600 (right 900, bottom 700).
const Rect kArea{100, 100, 800, 600};

const FitCase kFitCases[] = {
    {"inside stays", {200, 200, 300, 200}, {}, {200, 200, 300, 200}},
    {"completely right: right edge on the area's", {2000, 200, 300, 200}, {}, {600, 200, 300, 200}},
    {"completely left: the area's left edge", {-900, 200, 300, 200}, {}, {100, 200, 300, 200}},
    {"below: bottom edge on the area's", {200, 5000, 300, 200}, {}, {200, 500, 300, 200}},
    {"wider than the area: clipped to its width", {0, 200, 1000, 200}, {}, {100, 200, 800, 200}},
    {"10 x 10 grows to 30 x 30", {300, 300, 10, 10}, {}, {300, 300, 30, 30}},
    {"10 x 10 grows to 60 x 60 at twice the density", {300, 300, 10, 10}, {}, {300, 300, 60, 60}, {96, 192}},
    {"no saved size: the window's rect", {0, 0, 0, 0}, {150, 160, 200, 100}, {150, 160, 200, 100}},
    {"near the i32 limit on the right", {INT32_MAX - 5, 200, INT32_MAX, 200}, {}, {100, 200, 800, 200}},
    {"near the i32 limit on the left", {INT32_MIN, INT32_MIN, 300, 200}, {}, {100, 100, 300, 200}},
    {"huge size at the far right", {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, {}, {100, 100, 800, 600}},
};

class FitWindowRect : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitWindowRect, Fits) {
    const FitCase& c = GetParam();
    const Rect r = WindowSetFitting::fitWindowRect(c.saved, c.window, kArea, c.ratio);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.w, c.expected.w);
    EXPECT_EQ(r.h, c.expected.h);
    // Whatever the input, the result lies inside the work area.
    EXPECT_GE(r.x, kArea.x);
    EXPECT_GE(r.y, kArea.y);
    EXPECT_LE(int64_t(r.x) + r.w, int64_t(kArea.x) + kArea.w);
    EXPECT_LE(int64_t(r.y) + r.h, int64_t(kArea.y) + kArea.h);
}

INSTANTIATE_TEST_SUITE_P(Cases, FitWindowRect, ::testing::ValuesIn(kFitCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(WindowSetWorkArea, InsetAndWidenedAboutTheCentre) {
    struct Case {
        Rect padding;
        DpiRatio ratio;
        Rect expected;
    } cases[] = {
        {{0, 0, 1000, 800}, {96, 96}, {10, 10, 980, 780}},
        {{0, 0, 1000, 800}, {96, 192}, {20, 20, 960, 760}},
        // 50 wide: 30 after the inset, widened by 10 about the centre.
        {{0, 0, 50, 800}, {96, 96}, {5, 10, 40, 780}},
        // Inset to 10,10 with size -10: the difference to 40 is 50, the edge moves back by 25.
        {{0, 0, 10, 10}, {96, 96}, {-15, -15, 40, 40}},
    };
    for (const Case& c : cases) {
        const Rect r = WindowSetFitting::workArea(c.padding, c.ratio);
        EXPECT_EQ(r, c.expected) << c.padding.w << "x" << c.padding.h << " -> " << r.x << "," << r.y << " "
                                 << r.w << "x" << r.h;
    }
}

} // namespace
} // namespace qz::testing
