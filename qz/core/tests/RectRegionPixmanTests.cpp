// Rectangle regions against pixman's region union on random rectangles: everything added lies inside
// the region, the region lies inside the union, and its areas add up to the union's (so none overlap).
// Pixman exists for native builds only.
#ifdef QZ_HAVE_PIXMAN

#include "RectRegionTestSupport.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <cstdint>
#include <random>
#include <vector>

namespace qz {
namespace {

using Rect = RectRegion::Rect;

// A pixman region that frees itself.
struct PixmanRegion {
    PixmanRegion() { pixman_region32_init(&region); }
    ~PixmanRegion() { pixman_region32_fini(&region); }
    PixmanRegion(const PixmanRegion&) = delete;
    PixmanRegion& operator=(const PixmanRegion&) = delete;

    void add(const Rect& r) { pixman_region32_union_rect(&region, &region, r.x, r.y, r.w, r.h); }
    bool contains(const Rect& r) {
        pixman_box32_t box{r.x, r.y, r.x + r.w, r.y + r.h};
        return pixman_region32_contains_rectangle(&region, &box) == PIXMAN_REGION_IN;
    }
    int64_t area() {
        int count = 0;
        const pixman_box32_t* boxes = pixman_region32_rectangles(&region, &count);
        int64_t sum = 0;
        for (int i = 0; i < count; ++i)
            sum += int64_t(boxes[i].x2 - boxes[i].x1) * (boxes[i].y2 - boxes[i].y1);
        return sum;
    }
    pixman_region32_t region;
};

TEST(RectRegionPixman, RandomRectanglesAgreeWithTheUnion) {
    struct Case {
        int32_t span;
        int32_t size;
        int maxCount;
    };
    // Dense small rectangles (many merges), sparse large ones, and long sequences.
    const Case cases[] = {{64, 24, 40}, {4000, 900, 60}, {600, 120, 300}};
    std::mt19937 rng(0x9E6104);
    for (const Case& c : cases) {
        for (int sequence = 0; sequence < 120; ++sequence) {
            RectRegion region;
            PixmanRegion unionOfAdded;
            std::vector<Rect> added;
            const int count = 1 + static_cast<int>(rng() % c.maxCount);
            for (int i = 0; i < count; ++i) {
                const Rect r = randomRect(rng, c.span, c.size, added);
                added.push_back(r);
                ASSERT_TRUE(region.addUncovered(r));
                if (!RectRegion::isEmpty(r)) unionOfAdded.add(r);
            }
            PixmanRegion ours;
            int64_t ourArea = 0;
            for (const Rect& r : region) {
                if (RectRegion::isEmpty(r)) continue;
                ours.add(r);
                ourArea += int64_t(r.w) * r.h;
                EXPECT_TRUE(unionOfAdded.contains(r)) << c.span << " sequence " << sequence;
            }
            for (const Rect& r : added) {
                if (RectRegion::isEmpty(r)) continue;
                EXPECT_TRUE(ours.contains(r)) << c.span << " sequence " << sequence;
            }
            EXPECT_EQ(ourArea, unionOfAdded.area()) << c.span << " sequence " << sequence;
        }
    }
}

} // namespace
} // namespace qz

#endif // QZ_HAVE_PIXMAN
