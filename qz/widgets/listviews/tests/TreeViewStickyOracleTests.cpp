// The tree's scroll targets and its sticky walk against a Python transcription (make_tree_sticky_cases.py):
// seeded random row geometries, paddings, bands and scroll positions (also beyond 32 bits) must give the same
// targets, and random nested containers the same pinned rows, offsets, positions and band height.
#include "qz/models/tests/OracleJson.h"
#include "qz/widgets/listviews/TreeRowEngineGeometry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using qz::oracle::Json;

// The case file is read and parsed once, on the first call, into a function-local static. The
// three tests share that tree, so the references and row pointers they take into it stay valid
// after the call returns.
const Json& treeStickyOracleCases() {
    static const Json cases = [] {
        std::ifstream in(QZ_TREE_STICKY_CASES);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        qz::oracle::JsonReader reader(s);
        Json root = reader.read();
        // This has to be an EXPECT because the lambda returns a value and ASSERT needs a void
        // function. The size checks at the start of each test keep a short or empty list from
        // passing without a comparison.
        EXPECT_TRUE(reader.ok()) << "the sticky oracle cases do not parse";
        return root;
    }();
    return cases;
}

// The position and the maximum are taken as the full number, since they can pass 32 bits. The
// viewport, the sticky height and the padding are plain ints.
TreeScrollFrame stickyOracleFrame(const Json& c) {
    TreeScrollFrame f;
    f.position = c["position"].number;
    f.maximum = c["maximum"].number;
    f.viewport = c["viewport"].asInt();
    f.stickyNow = c["sticky_now"].asInt();
    f.padding = c["padding"].asInt();
    return f;
}

// The plain rows of a case, as the walk's level reads them.
struct OracleStickyLevel {
    using Row = const Json*;
    // Finds the row that covers t, with its bottom edge excluded. The rows must be sorted by top,
    // because the search gives up at the first row that starts below t. With rows at 0 and 30,
    // both 20 high, t = 19 finds the first, while t = 20 falls in the gap and returns false.
    bool rowAt(const Json* rows, int64_t t, StickyRowShape& shape, Row& out) const {
        for (const Json& r : rows->items) {
            if (r["top"].asInt() > t) return false;
            // The top is widened before the height is added, so that the sum cannot overflow 32
            // bits.
            if (t < int64_t(r["top"].asInt()) + r["height"].asInt()) {
                shape.top = r["top"].asInt();
                shape.height = r["height"].asInt();
                shape.header = r["header"].asInt();
                shape.lead = r["lead"].asInt();
                shape.expanded = r["expanded"].asBool();
                shape.spine = r["spine"].asBool();
                shape.childY = r["child_y"].asInt();
                shape.childOffset = r["child_offset"].asInt();
                out = &r;
                return true;
            }
        }
        return false;
    }
    // Nested rows have the same shape as the top level, so the walk can pass this pointer straight
    // back to rowAt.
    const Json* childOf(Row row) const { return &(*row)["rows"]; }
};

TEST(TreeStickyOracle, RowTargetsMatchTheTranscription) {
    const Json& cases = treeStickyOracleCases()["rows"];
    ASSERT_GT(cases.size(), 1000u);
    for (size_t n = 0; n < cases.size(); ++n) {
        const Json& c = cases[n];
        const TreeScrollFrame f = stickyOracleFrame(c);
        const Json& headers = c["headers"];
        // With sticky rows off no band covers the target. With them on, the lambda hands out the
        // ancestors' header heights by position and answers -1 past the last one.
        const int32_t band =
            c["sticky_on"].asBool()
                ? ancestorBandHeight(
                      [&](int32_t i) { return size_t(i) < headers.size() ? headers[size_t(i)].asInt() : -1; },
                      c["max_rows"].asInt(), f.viewport)
                : 0;
        EXPECT_EQ(scrollTargetForRowTop(f, c["row_top"].number, c["line"].asInt(), band), c["target"].number)
            << "row case " << n;
    }
}

TEST(TreeStickyOracle, ItemTargetsMatchTheTranscription) {
    const Json& cases = treeStickyOracleCases()["items"];
    ASSERT_GT(cases.size(), 1000u);
    for (size_t n = 0; n < cases.size(); ++n) {
        const Json& c = cases[n];
        const TreeScrollFrame f = stickyOracleFrame(c);
        // The file stores the estimate as a whole number of 64ths, which a double holds exactly:
        // 1312 gives 20.5. Rounding in the text form therefore cannot cause a mismatch.
        const double estimate = double(c["estimate64"].number) / 64.0;
        const int32_t band =
            c["sticky_on"].asBool()
                ? estimatedBandHeight(c["ancestors"].asInt(), c["max_rows"].asInt(), estimate, f.viewport)
                : 0;
        EXPECT_EQ(scrollTargetForFlatRow(f, estimate, c["flat"].number, c["top_padding"].asInt(), band),
                  c["target"].number)
            << "item case " << n;
    }
}

TEST(TreeStickyOracle, StickyWalksMatchTheTranscription) {
    const Json& cases = treeStickyOracleCases()["walks"];
    ASSERT_GT(cases.size(), 1000u);
    size_t pinnedCases = 0, deepCases = 0;
    for (size_t n = 0; n < cases.size(); ++n) {
        const Json& c = cases[n];
        std::vector<std::vector<int64_t>> pins;
        OracleStickyLevel level;
        const int32_t height = walkStickyRows(level, &c["rows"], c["root_offset"].asInt(),
                                              c["viewport"].asInt(), c["max_rows"].asInt(),
                                              c["at_start"].asBool(), [&](const Json* row, StickyPin pin) {
                                                  // A pin is recorded as id, offset and position in
                                                  // the order the walk reports it, so the comparison
                                                  // below also fails when the right rows come in the
                                                  // wrong order.
                                                  pins.push_back({(*row)["id"].number, pin.offset, pin.pinY});
                                              });
        std::vector<std::vector<int64_t>> expected;
        for (const Json& p : c["pins"].items)
            expected.push_back({p[0].number, p[1].number, p[2].number});
        EXPECT_EQ(pins, expected) << "walk case " << n;
        EXPECT_EQ(height, c["height"].asInt()) << "walk case " << n;
        // Both counters look at the expected pins, not at the walk's result, so they measure what
        // the case file covers.
        pinnedCases += expected.empty() ? 0 : 1;
        deepCases += expected.size() >= 3 ? 1 : 0;
    }
    // The random trees reach the interesting paths: pins at all, and stacks three deep.
    EXPECT_GT(pinnedCases, 300u);
    EXPECT_GT(deepCases, 100u);
}

} // namespace
} // namespace qz::testing
