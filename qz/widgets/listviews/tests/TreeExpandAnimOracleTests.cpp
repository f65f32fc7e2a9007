// The expand animation's timing, reveal segments, pixel-space interpolation, rows and pixels and clip heights
// against a Python transcription (make_tree_reveal_cases.py): seeded random subtrees revealed frame by frame
// at 60 and 144 fps, some reversed mid-way, some capped, with an easing that overshoots, must give the same
// durations, revealed rows and clip heights.
#include "qz/widgets/listviews/TreeExpandAnim.h"

#include "jx/Easing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// One record of the table: the inputs of an animation and the results it must give. `segments`
// holds the rows and pixels of each part of the subtree, and `reversedDuration` is compared only
// when `reverseFrame` is 0 or more.
struct RevealCase {
    int id = 0;
    int fps = 60;
    std::string easing;
    double base = 0, viewport = 0, estimate = 0, total = 0, n = 0, shown = 0;
    bool expanding = false, capped = false;
    // Frame numbers start at 0, so -1 matches no frame and the case runs straight to its end.
    int reverseFrame = -1;
    std::vector<RevealSegment> segments;
    double duration = 0, reversedDuration = -1;
    // For each frame, the rows shown and the clip height in whole pixels.
    std::vector<std::pair<double, int32_t>> frames;
};

// Reads whitespace-separated tokens until the stream fails. A missing file gives an empty list
// rather than an error here, which the minimum case count in the test then reports.
std::vector<RevealCase> readCases() {
    std::ifstream in(QZ_TREE_REVEAL_CASES);
    std::vector<RevealCase> cases;
    std::string word;
    while (in >> word) {
        EXPECT_EQ(word, "case");
        RevealCase c;
        int expanding = 0, capped = 0;
        in >> c.id >> c.fps >> c.easing >> c.base >> c.viewport >> c.estimate >> c.total >> c.n >> c.shown >>
            expanding >> capped >> c.reverseFrame;
        c.expanding = expanding != 0;
        c.capped = capped != 0;
        size_t count = 0;
        in >> word >> count;
        c.segments.resize(count);
        for (RevealSegment& s : c.segments)
            in >> s.rows >> s.pixels;
        in >> word >> c.duration >> c.reversedDuration;
        in >> word >> count;
        c.frames.resize(count);
        for (auto& f : c.frames)
            in >> f.first >> f.second;
        // Checked once after the whole record: a record cut off anywhere above is dropped instead
        // of being compared half filled.
        if (!in) break;
        cases.push_back(std::move(c));
    }
    return cases;
}

// The frame loop of the view's animation, with the arithmetic it calls.
struct Driver {
    // A reference, so the case must outlive the driver.
    const RevealCase& c;
    std::vector<double> durations;
    std::vector<std::pair<double, int32_t>> frames;

    // Rows shown are turned into a start progress, that progress into a duration, and then each
    // frame eases from the start to 1 or 0 and converts the result back into rows. A reversal
    // repeats the first two steps from the rows then on screen.
    void run() {
        const RevealSegment* segs = c.segments.data();
        const size_t count = c.segments.size();
        const jx::EasingFn ease =
            jx::easingFunction(c.easing == "quad" ? jx::Easing::EaseOutQuad : jx::Easing::EaseOutBack);
        bool expanding = c.expanding;
        double start = revealProgressOf(segs, count, c.estimate, c.total, c.shown, expanding, c.capped);
        double d = expandAnimationDuration(c.base, start, expanding, c.n, c.estimate, c.viewport, segs, count,
                                           c.total, c.shown);
        durations.push_back(d);
        // Declared outside the loop because they carry over from frame to frame. A reversal sets
        // the target back to `kNoPixelTarget`, since the old one belongs to the other direction.
        double startPixelProgress = 0.0, lastPixelTarget = TreeExpandAnim::kNoPixelTarget;
        const double t0 = 1.0;
        double begin = t0;
        // Kept as float and fed into the next frame. Floats near 10 lie about 1e-6 apart, far more
        // than the 1e-9 the test allows, so the table has to round in the same places.
        float shown = float(c.shown);
        for (int k = 0;; ++k) {
            // Computed from the frame number rather than summed up, so rounding does not build up:
            // at 60 fps frame 30 is at 1.5.
            const double now = t0 + k * (1.0 / c.fps);
            // A duration of 0 ends on the first frame and is never divided by.
            const double progress = d <= 0.0 ? 1.0 : std::clamp((now - begin) / d, 0.0, 1.0);
            const double target = expanding ? 1.0 : 0.0;
            const double q = start + (target - start) * ease(progress);
            const double r = interpolateRevealRows(segs, count, c.estimate, c.total, shown, q, expanding,
                                                   c.capped, startPixelProgress, lastPixelTarget);
            shown = float(r);
            frames.push_back({shown, revealClipHeight(segs, count, shown, c.estimate)});
            // The end is tested before the reversal, so an animation that is already over does not
            // turn round. The frame limit only stops a loop that would not end.
            if (progress >= 1.0 || k > 2000) break;
            // The frame is recorded before it turns, so it still shows the old direction; the next
            // one is the first of the reversal, one frame after `begin`.
            if (k == c.reverseFrame) {
                expanding = !expanding;
                start = revealProgressOf(segs, count, c.estimate, c.total, shown, expanding, c.capped);
                d = expandAnimationDuration(c.base, start, expanding, c.n, c.estimate, c.viewport, segs,
                                            count, c.total, shown);
                durations.push_back(d);
                lastPixelTarget = TreeExpandAnim::kNoPixelTarget;
                begin = now;
            }
        }
    }
};

TEST(TreeExpandAnimOracle, FramesMatchThePythonTranscription) {
    const std::vector<RevealCase> cases = readCases();
    ASSERT_GE(cases.size(), 400u) << "the reveal cases did not load from " << QZ_TREE_REVEAL_CASES;
    int reversed = 0, capped = 0, overshooting = 0;
    for (const RevealCase& c : cases) {
        SCOPED_TRACE("case " + std::to_string(c.id));
        Driver driver{c, {}, {}};
        driver.run();
        ASSERT_FALSE(driver.durations.empty());
        EXPECT_NEAR(driver.durations[0], c.duration, 1e-9);
        if (c.reverseFrame >= 0) {
            ++reversed;
            // Two durations show that the reversal came before the end.
            ASSERT_EQ(driver.durations.size(), 2u);
            EXPECT_NEAR(driver.durations[1], c.reversedDuration, 1e-9);
        }
        capped += c.capped;
        overshooting += c.easing == "back";
        // Equal counts make the indexing below valid.
        ASSERT_EQ(driver.frames.size(), c.frames.size());
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_NEAR(driver.frames[i].first, c.frames[i].first, 1e-9) << "frame " << i;
            EXPECT_EQ(driver.frames[i].second, c.frames[i].second) << "frame " << i;
            EXPECT_GE(driver.frames[i].first, 0.0);
            // The rows are floats, so the total is rounded to float too before the comparison.
            EXPECT_LE(driver.frames[i].first, float(c.total))
                << "an overshooting easing stays within the total";
        }
    }
    // The table must reach the branches it is meant for.
    EXPECT_GT(reversed, 20);
    EXPECT_GT(capped, 20);
    EXPECT_GT(overshooting, 100);
}

TEST(TreeExpandAnimOracle, RowsAndPixelsEdgeCases) {
    // Rows and pixels of each segment. For 2.25 rows: 20 px, then 7 px for the zero-row segment,
    // then 1.25 of 2.5 rows of 50 px, which is 25, so 52. For 5.5 rows: all 77 px cover 4.5 rows,
    // and the last row counts the estimate of 10, so 87.
    const RevealSegment segs[] = {{1, 20}, {0, 7}, {2.5, 50}, {1, 0}};
    struct Case {
        const char* what;
        double rows;
        double pixels;
    } cases[] = {
        {"inside the first segment", 0.5, 10},
        {"a zero-row segment counts whole once reached", 1.0, 27},
        {"fraction of a nested segment", 2.25, 52},
        {"past every segment counts the estimate", 5.5, 87},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(revealPixels(segs, std::size(segs), c.rows, 10.0), c.pixels);
    }
    // Back from pixels: every segment counts at least 1 px, and the answer never passes the limit.
    EXPECT_DOUBLE_EQ(revealRows(segs, std::size(segs), 10, 10.0, 100), 0.5);
    EXPECT_DOUBLE_EQ(revealRows(segs, std::size(segs), 1e9, 10.0, 6.0), 6.0);
    // With no segments 30 px are divided by the estimate alone. Used as it is, 0.25 would give 120
    // rows, cut to the limit of 100.
    EXPECT_DOUBLE_EQ(revealRows(nullptr, 0, 30, 0.25, 100), 30.0) << "an estimate below 1 counts 1";
}

TEST(TreeExpandAnimOracle, SettingsOutsideTheirRangeStayDefined) {
    struct Case {
        const char* what;
        double viewports;
        int32_t rows;
    } cases[] = {
        {"two viewports of 200 px at 20 px", 2.0, 20}, {"zero removes the cap", 0.0, 0},
        {"negative removes the cap", -3.0, 0},         {"NaN removes the cap", std::nan(""), 0},
        {"infinity removes the cap", HUGE_VAL, 0},     {"1e30 saturates", 1e30, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case is 2 * 200 / 20 = 20 rows. A result of 0 stands for no cap.
        EXPECT_EQ(capRowsFitting(c.viewports, 200.0, 20.0), c.rows);
    }
    EXPECT_EQ(usableDuration(std::nan("")), 0.0);
    EXPECT_EQ(usableDuration(HUGE_VAL), 0.0);
    EXPECT_EQ(usableDuration(0.3), 0.3);
    // 60 px of 300 would be a factor of 0.2.
    EXPECT_EQ(expandSizeFactor(20, 3, 300), 0.5) << "3 rows of 20 px in 300 px: the factor clamps at 0.5";
    EXPECT_EQ(expandSizeFactor(20, 100, 300), 1.0);
    // 20 * 1e308 overflows to infinity, which must still clamp to 1.
    EXPECT_EQ(expandSizeFactor(20, 1e308, 1e-308), 1.0);
}

} // namespace
} // namespace qz::testing
