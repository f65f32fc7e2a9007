// Coordinate conversions against the points numpy computes for random trees with child offsets and
// render transforms (make_coordinate_cases.py writes them at build time).
#include "ToolkitFixture.h"
#include "qz/core/QZWidget.h"
#include "qz/core/RenderTransform.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Replays a case file line by line: "tree" drops the current tree, "node" adds a widget and
// "query" converts a point and compares it with the expected one. The nodes vector keeps the
// widgets in file order, so lines name them by index; a parent must come before its children, and
// the root must be node 0. OffsetWidget answers getChildOffset from a plain field, so each node
// can carry its own offset.
class OffsetWidget : public QZWidget {
public:
    jx::Vec2T<int32_t> getChildOffset() const override { return offset; }
    jx::Vec2T<int32_t> offset{};
};

// Goes through strtof because it also takes spellings that stream extraction may refuse, such as
// hexadecimal floats. Text that is no number gives 0.
float readFloat(std::istringstream& in) {
    std::string text;
    in >> text;
    return std::strtof(text.c_str(), nullptr);
}

using CoordinateOracle = ToolkitFixture;

TEST_F(CoordinateOracle, ConversionsMatchNumpyOnRandomTrees) {
    std::ifstream file(QZ_COORDINATE_CASES);
    ASSERT_TRUE(file) << "missing " << QZ_COORDINATE_CASES;
    std::vector<OffsetWidget*> nodes;
    // Deleting the root takes its descendants along; clearing the vector then removes the dangling
    // pointers. Runs at each "tree" line and once after the last line.
    auto dropTree = [&] {
        if (!nodes.empty()) delete nodes[0];
        nodes.clear();
    };
    int queries = 0;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "tree") {
            dropTree();
        } else if (kind == "node") {
            int parent, hasTransform, hasMatrix;
            auto* w = new OffsetWidget;
            in >> parent >> w->rect.x >> w->rect.y >> w->rect.w >> w->rect.h >> w->offset.x >> w->offset.y >>
                hasTransform;
            RenderTransform t;
            t.scale = readFloat(in);
            t.rotation = readFloat(in);
            // Braces evaluate their items from left to right, so the reads take the fields in file
            // order. Function arguments would not promise that.
            t.translate = {readFloat(in), readFloat(in)};
            t.relativeCenter = {readFloat(in), readFloat(in)};
            in >> hasMatrix;
            t.hasMatrix = static_cast<uint8_t>(hasMatrix);
            t.matrix = {readFloat(in), readFloat(in), readFloat(in),
                        readFloat(in), readFloat(in), readFloat(in)};
            // The transform fields are read either way, but a zero here leaves the widget without
            // a transform.
            if (hasTransform) {
                ASSERT_TRUE(w->setRenderTransform(t));
            }
            // A negative parent marks the root. Before with no reference appends, so siblings keep
            // the file's order.
            if (parent >= 0) nodes[parent]->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
            nodes.push_back(w);
        } else if (kind == "query") {
            std::string what;
            int from, to;
            jx::Vec2T<int32_t> p, expected;
            in >> what >> from >> to >> p.x >> p.y >> expected.x >> expected.y;
            const QZWidget* a = nodes[from];
            jx::Vec2T<int32_t> got;
            // The two root conversions ignore `to`; any kind not named here runs convertToWidget.
            if (what == "toRoot")
                got = a->convertToRoot(p);
            else if (what == "fromRoot")
                got = a->convertFromRoot(p);
            else if (what == "toAncestor")
                got = a->convertToAncestor(p, nodes[to]);
            else
                got = QZWidget::convertToWidget(a, p, nodes[to]);
            EXPECT_EQ(got, expected) << line;
            ++queries;
        }
    }
    dropTree();
    EXPECT_GT(queries, 0) << "the case file holds no queries";
}

} // namespace
} // namespace qz::testing
