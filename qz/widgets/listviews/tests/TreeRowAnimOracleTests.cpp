// The row animations' timing, reveal, per-row shares, heights and effects against a Python transcription
// (make_tree_row_anim_cases.py): seeded random insertions (some capped, some taking in rows mid-way) and
// removals with ghosts of random heights and weights, run frame by frame at 60 and 144 fps, must give the
// same duration, revealed amounts, heights, opacities and scales.
#include "qz/widgets/listviews/TreeExpandAnim.h"
#include "qz/widgets/listviews/TreeRowAnim.h"

#include "jx/Easing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Expected values of one frame. The three lists run in parallel, one entry for each row that takes
// part in that frame, so their length can grow between frames of the same case.
struct RowFrame {
    double revealed = 0;
    std::vector<int32_t> heights;
    std::vector<double> opacities, scales;
};

// One scenario with its inputs and expected frames. `heights` and `weights` hold an entry for each
// row, including rows that join later; `rows` is how many start. `changedAt` is the frame after
// which `added` rows join, or -1 when none do.
struct RowAnimCase {
    int id = 0;
    bool removal = false;
    int fps = 60;
    std::string easing;
    double base = 0, viewport = 0, estimate = 0, cap = 0;
    int effect = 0, rows = 0, added = 0, shownAdded = 0, changedAt = -1;
    std::vector<int32_t> heights;
    std::vector<double> weights;
    double duration = 0;
    std::vector<RowFrame> frames;
};

std::vector<RowAnimCase> readRowAnimCases() {
    std::ifstream in(QZ_TREE_ROW_ANIM_CASES);
    std::vector<RowAnimCase> cases;
    std::string word;
    while (in >> word) {
        // Must be an EXPECT: the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_EQ(word, "case");
        RowAnimCase c;
        int removal = 0;
        in >> c.id >> removal >> c.fps >> c.easing >> c.base >> c.viewport >> c.estimate >> c.effect >>
            c.cap >> c.rows >> c.added >> c.shownAdded >> c.changedAt;
        c.removal = removal != 0;
        size_t count = 0;
        in >> word >> count;
        c.heights.resize(count);
        c.weights.resize(count);
        for (size_t i = 0; i < count; ++i)
            in >> c.heights[i] >> c.weights[i];
        in >> word >> c.duration >> word >> count;
        c.frames.resize(count);
        for (size_t k = 0; k < c.frames.size(); ++k) {
            RowFrame& f = c.frames[k];
            in >> word >> f.revealed;
            // Rows taken in after frame `changedAt` show from the next frame on.
            const size_t m = c.changedAt >= 0 && int(k) <= c.changedAt ? size_t(c.rows) : c.heights.size();
            f.heights.resize(m);
            f.opacities.resize(m);
            f.scales.resize(m);
            for (int32_t& h : f.heights)
                in >> h;
            for (double& o : f.opacities)
                in >> o;
            for (double& s : f.scales)
                in >> s;
        }
        // A read that fails part-way drops the half-filled case and ends the loop. A file that
        // cannot be opened gives an empty list.
        if (!in) break;
        cases.push_back(std::move(c));
    }
    return cases;
}

// A name other than "linear" or "quad" selects EaseOutBack, whose curve rises above 1 before it
// settles.
jx::Easing rowAnimEasingOf(const std::string& name) {
    if (name == "linear") return jx::Easing::Linear;
    return name == "quad" ? jx::Easing::EaseOutQuad : jx::Easing::EaseOutBack;
}

TEST(TreeRowAnimOracle, FramesMatchThePythonTranscription) {
    const std::vector<RowAnimCase> cases = readRowAnimCases();
    // Without this floor an empty list would skip the loop below.
    ASSERT_GE(cases.size(), 300u) << "the row animation cases did not load from " << QZ_TREE_ROW_ANIM_CASES;
    int removals = 0, restarted = 0, capped = 0;
    for (const RowAnimCase& c : cases) {
        SCOPED_TRACE("case " + std::to_string(c.id));
        const jx::EasingFn ease = jx::easingFunction(rowAnimEasingOf(c.easing));
        // The rows the case starts with; an insertion takes in `added` more after frame `changedAt`.
        size_t m = size_t(c.rows);
        // Total in units of whole rows: an inserted row counts 1, a ghost counts its weight.
        double count = 0.0;
        for (size_t i = 0; i < m; ++i)
            count += c.removal ? c.weights[i] : 1.0;
        const double d = c.base * expandSizeFactor(c.estimate, count, c.viewport);
        EXPECT_NEAR(d, c.duration, 1e-12);
        removals += c.removal;
        capped += c.cap > 0.0;
        restarted += c.changedAt >= 0;
        double restartRevealed = 0.0, restartProgress = 0.0, lastP = 0.0;
        for (size_t k = 0; k < c.frames.size(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            // With d = 0.2 at 60 fps, frame 6 gives 0.1 / 0.2 = 0.5. A zero duration goes straight
            // to the end instead of dividing by zero.
            const double progress = d <= 0.0 ? 1.0 : std::clamp(double(k) * (1.0 / c.fps) / d, 0.0, 1.0);
            const double p = ease(progress);
            double revealed = 0.0;
            std::vector<double> values;
            std::vector<double> shares;
            if (c.removal) {
                revealed = removalRevealed(count, p);
                for (size_t i = 0; i < m; ++i) {
                    shares.push_back(ghostShare(c.weights.data(), m, i, revealed));
                    // The share is relative to the ghost's own weight, while the effect follows
                    // how much of a full row shows: weight 0.5 at share 1 gives 0.5.
                    values.push_back(std::min(c.weights[i], 1.0) * shares.back());
                }
            } else {
                lastP = p;
                revealed = insertionRevealed(count, c.cap, restartRevealed, restartProgress, p);
                for (size_t i = 0; i < m; ++i)
                    shares.push_back(insertedRowShare(revealed, int32_t(i)));
                values = shares;
            }
            const RowFrame& f = c.frames[k];
            EXPECT_NEAR(revealed, f.revealed, 1e-9);
            // Fatal, because the loop below indexes the expected lists up to m.
            ASSERT_EQ(f.heights.size(), m);
            for (size_t i = 0; i < m; ++i) {
                // Heights are whole pixels and must match exactly; lround takes halves away from
                // zero, so 25 px at share 0.5 gives 13.
                EXPECT_EQ(int32_t(std::lround(double(c.heights[i]) * shares[i])), f.heights[i])
                    << "row " << i;
                EXPECT_NEAR(rowEffectOpacity(uint8_t(c.effect), values[i]), f.opacities[i], 1e-6)
                    << "row " << i;
                EXPECT_NEAR(rowEffectScale(uint8_t(c.effect), values[i]), f.scales[i], 1e-6) << "row " << i;
            }
            // Runs after the comparison, so frame `changedAt` is still checked with the old rows.
            // With 10 rows, 4 revealed, 3 added and 2 of them shown, the next frame starts from 6
            // revealed of 13. The duration d stays as it was.
            if (int(k) == c.changedAt) {
                // The same restart as QZTreeView::shiftRowAnimationsForInsert for rows landing inside.
                count += c.added;
                restartRevealed = revealed + c.shownAdded;
                // An overshooting easing can leave lastP above 1, so it is limited before it
                // serves as the restart point.
                restartProgress = std::clamp(lastP, 0.0, 1.0);
                m += size_t(c.added);
            }
        }
    }
    // The case file must hold enough of each kind, or a branch above could go nearly untested.
    EXPECT_GT(removals, 100);
    EXPECT_GT(restarted, 30);
    EXPECT_GT(capped, 20);
}

} // namespace
} // namespace qz::testing
