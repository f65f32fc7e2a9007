// The column layout and the cell routines against a Python transcription (make_list_columns_cases.py):
// random columns with random limits, gravity, flags and weights under every distribution and sizing, and
// rows of cells with random spans, exclusions and visibilities measured into and placed over them.
#include "ListBoxFixture.h"

#include "qz/models/tests/OracleJson.h"
#include "qz/widgets/listviews/ListCells.h"
#include "qz/widgets/listviews/ListColumnLayout.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using qz::oracle::Json;

// Parsed once for both tests.
const Json& loadListOracleCases() {
    // A local static is initialised on the first call only, so the file is read and parsed by
    // whichever test runs first.
    static const Json cases = [] {
        std::ifstream in(QZ_LIST_COLUMNS_CASES);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        qz::oracle::JsonReader reader(s);
        Json root = reader.read();
        // EXPECT_TRUE is used because the ASSERT macros return without a value and cannot stand in
        // a lambda that returns Json. A failed parse is therefore reported here, and the tests go
        // on with whatever root was read.
        EXPECT_TRUE(reader.ok()) << "the oracle cases do not parse";
        return root;
    }();
    return cases;
}

// Builds the column records of one case. Weights are stored as whole multiples of 1/1024, so 1536
// stands for 1.5; dividing by a power of two keeps the value exact in a double.
std::vector<ListColumn> oracleColumns(const Json& list) {
    std::vector<ListColumn> out;
    for (const Json& c : list.items) {
        ListColumn col;
        col.min = c["min"].asInt();
        col.preferred = c["preferred"].asInt();
        col.max = c["max"].asInt();
        col.gravity = uint32_t(c["gravity"].asInt());
        col.weight = double(c["weight"].asInt()) / 1024.0;
        col.flags = uint32_t(c["flags"].asInt());
        col.x = c["x"].asInt();
        col.width = c["width"].asInt();
        out.push_back(col);
    }
    return out;
}

// The cases store a sizing class, but a list box is set up with a ColumnSizing value. This picks
// one value for the adaptive class and one for the fixed class; any other class turns sizing off.
ColumnSizing oracleSizing(int32_t sizingClass) {
    if (sizingClass == ColumnSizingClass::Adaptive) return ColumnSizing::HeaderAdaptive;
    if (sizingClass == ColumnSizingClass::Fixed) return ColumnSizing::HeaderFixed;
    return ColumnSizing::Off;
}

class ListOracle : public ListBoxFixture {};

TEST_F(ListOracle, ColumnArrangementMatchesTheTranscription) {
    const Json& cases = loadListOracleCases();
    // Guards against an empty or cut-off case file, with which the loops below would pass without
    // checking much.
    ASSERT_GT(cases.size(), 1000u);
    int checked = 0;
    for (size_t n = 0; n < cases.size(); ++n) {
        const Json& c = cases[n];
        std::vector<ListColumn> columns = oracleColumns(c["columns"]);
        ColumnArrangeParams p;
        p.distribution = LayoutDistribution(c["dist"].asInt());
        p.sizingClass = c["sizing"].asInt();
        p.spacing = c["spacing"].asInt();
        p.available = c["width"].asInt();
        p.useCellGravity = c["gravity"].asBool();
        // The measuring call comes first and works on the same records as the arranging call. If
        // it disturbed anything the second call needs, the comparison with the expected positions
        // would show it.
        const ColumnTotals measured = arrangeColumnRecords(columns, p, false);
        const ColumnTotals t = arrangeColumnRecords(columns, p, true);
        const Json& totals = c["totals"];
        EXPECT_EQ(t.min, totals[0].asInt()) << "case " << n;
        EXPECT_EQ(t.preferred, totals[1].asInt()) << "case " << n;
        EXPECT_EQ(t.max, totals[2].asInt()) << "case " << n;
        EXPECT_EQ(measured.preferred, t.preferred) << "case " << n;
        const Json& arranged = c["arranged"];
        // The loop indexes the expected values by column, so the sizes have to agree before it
        // starts.
        ASSERT_EQ(arranged.size(), columns.size());
        for (size_t i = 0; i < columns.size(); ++i) {
            EXPECT_EQ(columns[i].x, arranged[i][0].asInt()) << "case " << n << " column " << i;
            EXPECT_EQ(columns[i].width, arranged[i][1].asInt()) << "case " << n << " column " << i;
        }
        ++checked;
        // Stops after the first failing case, which keeps one mistake from filling the log with
        // over a thousand reports.
        if (HasFailure()) break;
    }
    EXPECT_EQ(checked, int(cases.size()));
}

TEST_F(ListOracle, CellMeasurementAndPlacementMatchTheTranscription) {
    const Json& cases = loadListOracleCases();
    // One list serves all the cases, so everything a case relies on (sizing, spacing, columns and
    // the visible range) is set again in each round.
    QZListBox* list = makeList({0, 0, 400, 300});
    for (size_t n = 0; n < cases.size(); ++n) {
        const Json& c = cases[n];
        list->setColumnSizing(oracleSizing(c["sizing"].asInt()));
        list->setColumnSpacing(c["spacing"].asInt());
        std::vector<ListColumn> arranged = oracleColumns(c["columns"]);
        // Positions and widths come from the expected arrangement, not from arrangeColumnRecords.
        // A fault in the column layout therefore cannot make this test fail; only the cell
        // routines are judged here.
        for (size_t i = 0; i < arranged.size(); ++i) {
            arranged[i].x = c["arranged"][i][0].asInt();
            arranged[i].width = c["arranged"][i][1].asInt();
        }

        // The cells, in a plain container so that nothing places them but the routines under test.
        QZWidget holder;
        std::vector<FixedCell*> cells;
        for (const Json& cell : c["cells"].items) {
            PreferredSize s{cell["w"][0].asInt(), cell["w"][1].asInt(), cell["w"][2].asInt(),
                            cell["h"][0].asInt(), cell["h"][1].asInt(), cell["h"][2].asInt()};
            auto* fc = new FixedCell(s, uint32_t(cell["gravity"].asInt()));
            holder.insertChildRelative(fc, ChildRelation::Before, nullptr, 0);
            fc->setVisibility(uint32_t(cell["vis"].asInt()));
            // The word is written after the cell is inserted and its visibility set, so the case's
            // own bits are what the routines find. The column field keeps its default.
            CellPlacement word;
            word.span = cell["span"].asInt();
            word.excluded = cell["excluded"].asBool();
            word.invisible = cell["inv"].asBool();
            writeCellPlacement(fc, word);
            cells.push_back(fc);
        }
        const CellPadding pad{c["pad"][0].asInt(), c["pad"][1].asInt(), c["pad"][2].asInt(),
                              c["pad"][3].asInt()};
        const int32_t xOffset = c["xOffset"].asInt();

        // Measuring writes into the list's columns, so they must be in place before the call;
        // afterwards they are compared with the "fed" values.
        list->getColumns() = arranged;
        PreferredSize row;
        // Both directions are unrestricted, so no outside limit affects the measured row.
        measureCells(row, &holder, list, packAvailable(kUnrestrictedSize, kUnrestrictedSize), pad, xOffset);
        const Json& expectRow = c["row"];
        const int32_t got[6] = {row.minWidth,  row.prefWidth,  row.maxWidth,
                                row.minHeight, row.prefHeight, row.maxHeight};
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(got[i], expectRow[i].asInt()) << "case " << n << " row value " << i;
        const Json& fed = c["fed"];
        // Cells can add columns while they are measured, so the count is checked against the
        // expected result and not against the columns the case started with.
        ASSERT_EQ(size_t(list->getColumnCount()), fed.size()) << "case " << n;
        for (size_t i = 0; i < fed.size(); ++i) {
            const ListColumn& col = list->getColumn(int32_t(i));
            EXPECT_EQ(col.min, fed[i][0].asInt()) << "case " << n << " column " << i;
            EXPECT_EQ(col.preferred, fed[i][1].asInt()) << "case " << n << " column " << i;
            EXPECT_EQ(col.max, fed[i][2].asInt()) << "case " << n << " column " << i;
            EXPECT_EQ(int32_t(col.gravity), fed[i][3].asInt()) << "case " << n << " column " << i;
        }

        // Measuring has changed the columns' limits, so they are put back before placement.
        list->getColumns() = arranged;
        // No column layout runs here, so the visible range has to be worked out by hand. With the
        // flags hidden, shown, shown, hidden it becomes 1 to 2; if every column is hidden both
        // ends stay at -1.
        list->firstVisibleColumn = list->lastVisibleColumn = -1;
        for (size_t i = 0; i < arranged.size(); ++i) {
            if (arranged[i].flags & ColumnFlags::Hidden) continue;
            if (list->firstVisibleColumn < 0) list->firstVisibleColumn = int32_t(i);
            list->lastVisibleColumn = int32_t(i);
        }
        placeCells(&holder, list, {c["size"][0].asInt(), c["size"][1].asInt()}, pad, xOffset,
                   c["crossSize"].asInt(), c["crossAlign"].asInt(), 0, 0);
        const Json& placed = c["placed"];
        for (size_t i = 0; i < cells.size(); ++i) {
            const Json& p = placed[i];
            // The shape of an entry says what is expected: null checks nothing, a single value
            // means the cell is gone, and otherwise the entry holds x, y, width, height and
            // visibility.
            if (p.kind == Json::Kind::Null) continue;
            if (p.size() == 1) {
                EXPECT_TRUE(cells[i]->isGone()) << "case " << n << " cell " << i;
                continue;
            }
            const jx::RectT<int32_t> r = cells[i]->rect;
            EXPECT_EQ(r, (jx::RectT<int32_t>{p[0].asInt(), p[1].asInt(), p[2].asInt(), p[3].asInt()}))
                << "case " << n << " cell " << i;
            EXPECT_EQ(int32_t(cells[i]->getVisibility()), p[4].asInt()) << "case " << n << " cell " << i;
        }
        if (HasFailure()) break;
    }
}

} // namespace
} // namespace qz::testing
