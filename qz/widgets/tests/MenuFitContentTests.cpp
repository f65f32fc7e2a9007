// An open menu's width: the request's max width against the default and the DPI, growth to the widest
// list seen, the cap less the window's padding, and the minimum width that never shrinks while open.
#include "qz/widgets/MenuFitContent.h"

#include "qz/core/UIDefaults.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz::testing {
namespace {

TEST(MenuFitContent, MaxWidthOfARequest) {
    struct Case {
        const char* name;
        int32_t requested, defaultAt96;
        DpiRatio ratio;
        int32_t expected;
    };
    const Case cases[] = {
        {"-1 takes the default, unlimited", -1, UIDefaults{}.menuMaxWidth, {96, 96}, 0},
        {"-1 takes a set default, scaled to 150 %", -1, 300, {96, 144}, 450},
        {"-1 with a set default at 100 %", -1, 300, {96, 96}, 300},
        {"0 stays unlimited whatever the default", 0, 300, {96, 144}, 0},
        {"a given width is device pixels already", 250, 300, {96, 144}, 250},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuFitContent::resolveMaxWidth(c.requested, c.defaultAt96, c.ratio), c.expected) << c.name;
}

TEST(MenuFitContent, GrowsToTheWidestListSeenAndNeverShrinks) {
    struct Case {
        const char* name;
        int32_t maxWidth, windowWidth, listInnerWidth;
        DpiRatio ratio;
        std::vector<int32_t> preferred; // the list's preferred width as rows scroll in
        std::vector<int32_t> widest;    // widest seen after each
        std::vector<int32_t> minWidth;  // the list's minimum layout width after each (starting unset)
    };
    const Case cases[] = {
        {"unlimited: a wider row widens, a narrower one keeps the width",
         0,
         120,
         110,
         {96, 96},
         {100, 150, 120},
         {100, 150, 150},
         {100, 150, 150}},
        {"the cap is the max width less the window's padding",
         140,
         120,
         110,
         {96, 96},
         {100, 150, 200},
         {100, 130, 130},
         {100, 130, 130}},
        {"a list wider than its window counts no padding", 140, 100, 110, {96, 96}, {150}, {140}, {140}},
        {"the minimum width is kept in 96-DPI units",
         0,
         120,
         110,
         {96, 144},
         {150, 151, 300},
         {150, 151, 300},
         {100, 101, 200}},
        {"an equal width is no growth", 0, 120, 110, {96, 96}, {100, 100}, {100, 100}, {100, 100}},
    };
    for (const Case& c : cases) {
        int32_t widest = 0;
        int32_t minWidth = kUnsetSize;
        for (size_t i = 0; i < c.preferred.size(); ++i) {
            widest =
                MenuFitContent::grow(widest, c.preferred[i], c.maxWidth, c.windowWidth, c.listInnerWidth);
            minWidth = MenuFitContent::minWidth(widest, minWidth, c.ratio);
            EXPECT_EQ(widest, c.widest[i]) << c.name << " step " << i;
            EXPECT_EQ(minWidth, c.minWidth[i]) << c.name << " step " << i;
        }
    }
    // A minimum the layout already holds is not lowered by a narrower menu.
    EXPECT_EQ(MenuFitContent::minWidth(80, 120, {96, 96}), 120);
}

} // namespace
} // namespace qz::testing
