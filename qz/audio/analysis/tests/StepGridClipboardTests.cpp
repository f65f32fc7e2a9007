// The step grid's clipboard text: the writer, the reader's token and range rules with a rejected text leaving
// the clipboard alone, and the reader against its Python twin on mutated and random texts, every accepted
// text then pasted into a pattern that must keep its invariants.
#include "qz/audio/analysis/StepGridModel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz::testing {
namespace {

// Checks the clipboard text in both directions: StepGridModel writes its clipboard cells as text,
// parses such text back and pastes the result into a pattern. Where a text must be refused, the
// model starts with a known clipboard, so a failed parse that had already overwritten part of it
// would show. Hand-written tables cover the token and range rules. The last test replays a file of
// hex-coded texts with Python's verdicts, compares origin and cells, and then pastes each text
// that matched into a painted pattern to check positions, steps and size.
constexpr std::string_view kStepClipExample = "QZSTEPCELLS 1 2 4 10 0 0 100 0 1 0 2 2 127 0 1 0";

// A model whose clipboard holds one recognisable cell, to show that a rejected text leaves it alone.
StepGridModel stepClipSentinelModel() {
    StepGridModel m;
    m.clipboardCells = {StepCell{3, 4, 55, 0x11, 2, -2, 0, 77, false}};
    m.clipboardOriginStep = 9;
    m.clipboardOriginRow = 8;
    return m;
}

// Id 77 settles it, because a parsed cell has id 0. Both origins are compared as well: a reader
// that stored the origin before it met a bad cell would leave the cell list intact and still be
// wrong.
bool stepClipIsSentinel(const StepGridModel& m) {
    return m.clipboardCells.size() == 1 && m.clipboardCells[0].id == 77 && m.clipboardOriginStep == 9 &&
           m.clipboardOriginRow == 8;
}

TEST(StepGridClipboard, WriterMatchesTheExampleAndReadsBack) {
    StepGridModel m;
    m.stepCount = 16;
    m.setCell(4, 10, 100, true);
    m.setCell(6, 12, 127, true);
    m.setCell(9, 1, 50, false);
    m.copyCells();
    // The example reads as the tag, the number 1, a count of 2, origin step 4 and origin row 10,
    // then six numbers per cell: step and row relative to the origin, velocity, flags, ratchet and
    // octave. The cell at (6, 12) becomes 2 2, and the unselected one at (9, 1) is left out.
    EXPECT_EQ(m.clipboardText(), kStepClipExample);

    StepGridModel other = stepClipSentinelModel();
    ASSERT_TRUE(other.parseClipboardText(kStepClipExample.data(), kStepClipExample.size()));
    EXPECT_EQ(other.clipboardOriginStep, 4);
    EXPECT_EQ(other.clipboardOriginRow, 10);
    ASSERT_EQ(other.clipboardCells.size(), 2u);
    // The text carries neither selection nor id, so a cell copied while selected comes back
    // unselected and with id 0.
    EXPECT_EQ(other.clipboardCells[1], (StepCell{2, 2, 127, 0, 1, 0, 0, 0, false}));
    EXPECT_EQ(other.clipboardCells[0].id, 0u);

    // Negative fields and every flag bit survive the round trip.
    StepGridModel wide;
    // The two cells hold far-apart values in each field: steps 0 and 255, rows 127 and 0,
    // velocities 1 and 127, flags 0xff and 0, ratchets 0 and 8, octaves -8 and 8.
    wide.clipboardCells = {StepCell{0, 127, 1, 0xff, 0, -8, 0, 0, false},
                           StepCell{255, 0, 127, 0, 8, 8, 0, 0, false}};
    const std::string text = wide.clipboardText();
    StepGridModel back;
    ASSERT_TRUE(back.parseClipboardText(text.data(), text.size())) << text;
    EXPECT_EQ(back.clipboardCells, wide.clipboardCells);

    EXPECT_EQ(StepGridModel{}.clipboardText(), "");
}

TEST(StepGridClipboard, ReaderAcceptsAndRejects) {
    struct Case {
        std::string text;
        bool accepted;
        size_t cells = 0;
    };
    // An acceptable one-cell text without its tag: the 1, a count of 1, a zero origin and the
    // cell's six numbers. What follows the last number is ignored unless it is a complete number
    // in range, so 5x passes and 5 fails.
    const std::string one = " 1 1 0 0 3 5 100 0 1 0";
    const Case cases[] = {
        {std::string(kStepClipExample), true, 2},
        {"\n\t\r  " + std::string(kStepClipExample), true, 2},
        {"QZSTEPCELLS\t1  1\n0 0  3 5\r\n100 0 1 0", true, 1},
        {"QZSTEPCELLS" + one + " \n\t", true, 1},
        {"QZSTEPCELLS" + one + " trailing", true, 1},
        {"QZSTEPCELLS" + one + " 5x", true, 1},
        {"QZSTEPCELLS" + one + " 5", false},
        {"QZSTEPCELLS" + one.substr(0, one.size() - 2), false}, // one number short
        {"QZSTEPCELLS 1 2 0 0 3 5 100 0 1 0", false},           // six numbers too few
        {"QZSTEPCELLS1" + one.substr(2), false},
        {"qzstepcells" + one, false},
        {"QZSTEPCELL" + one, false},
        {"QZSTEPCELLS 2 1 0 0 3 5 100 0 1 0", false},
        {"QZSTEPCELLS 1 0 0 0", false},
        {"QZSTEPCELLS 1 1025 0 0 3 5 100 0 1 0", false},
        {"QZSTEPCELLS 1 1 -1 0 3 5 100 0 1 0", false},
        {"QZSTEPCELLS 1 1 0 -1 3 5 100 0 1 0", false},
        {"QZSTEPCELLS 1 1 1000000 1000000 3 5 100 0 1 0", true, 1},
        {"QZSTEPCELLS 1 1 1000001 0 3 5 100 0 1 0", false},
        {"QZSTEPCELLS 1 1 0 0 256 5 100 0 1 0", false},
        {"QZSTEPCELLS 1 1 0 0 3 128 100 0 1 0", false},
        {"QZSTEPCELLS 1 1 0 0 3 5 0 0 1 0", false},
        {"QZSTEPCELLS 1 1 0 0 3 5 128 0 1 0", false},
        {"QZSTEPCELLS 1 1 0 0 3 5 100 256 1 0", false},
        {"QZSTEPCELLS 1 1 0 0 3 5 100 0 9 0", false},
        {"QZSTEPCELLS 1 1 0 0 3 5 100 0 0 0", true, 1},
        {"QZSTEPCELLS 1 1 0 0 3 5 100 0 1 -9", false},
        {"QZSTEPCELLS 1 1 0 0 3 5 100 0 1 -8", true, 1},
        {"QZSTEPCELLS 1 1 0 0 3 5 100 0 1 -", false},
        {"QZSTEPCELLS 1 1 0 0 3 5 100 0 1 +1", false},
        {"QZSTEPCELLS 1 1 0 0 3 5 100 0 1 0 1000001", true,
         1}, // too large to be a number: no trailing number
        {"QZSTEPCELLS 01 1 0 0 3 5 100 0 1 0", true, 1},
        {"QZSTEPCELLS", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh sentinel, since an accepted text replaces the clipboard and would
        // spoil the check of the next rejected one.
        StepGridModel m = stepClipSentinelModel();
        EXPECT_EQ(m.parseClipboardText(c.text.data(), c.text.size()), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(m.clipboardCells.size(), c.cells) << c.text;
        } else {
            EXPECT_TRUE(stepClipIsSentinel(m)) << c.text;
        }
    }
    StepGridModel m = stepClipSentinelModel();
    // A null pointer is refused even when the size is not zero.
    EXPECT_FALSE(m.parseClipboardText(nullptr, 10));
    EXPECT_TRUE(stepClipIsSentinel(m));
}

TEST(StepGridClipboard, PasteOfATextWithOnePositionTwiceKeepsTheLaterCell) {
    const std::string text = "QZSTEPCELLS 1 3 0 0 1 1 40 0 1 0 2 2 50 0 1 0 1 1 90 0 2 0";
    StepGridModel m;
    m.setCell(1, 1, 10, false);
    ASSERT_TRUE(m.parseClipboardText(text.data(), text.size()));
    // The text names (1, 1) first and third, and the pattern already has a cell there. The paste
    // must leave (2, 2) at index 0 and the third entry at index 1, so velocity 90 wins over both
    // 40 and 10.
    m.pasteCells(0, 0);
    ASSERT_EQ(m.cells.size(), 2u);
    EXPECT_EQ(m.findCell(1, 1), 1);
    EXPECT_EQ(m.cells[1].velocity, 90);
    EXPECT_EQ(m.cells[1].ratchet, 2);
    // One removal must empty the position; a hidden second cell would still be found.
    m.removeCell(1, 1);
    EXPECT_EQ(m.findCell(1, 1), -1);
}

// A single dot stands for the empty text, because a word read with >> cannot be empty. Otherwise
// each pair of digits gives one byte, and an odd last digit is dropped.
std::string stepClipFromHex(const std::string& hex) {
    std::string out;
    if (hex == ".") return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(StepGridClipboard, ReaderMatchesThePythonReaderOnFuzzedTexts) {
    std::ifstream in(QZ_STEP_CLIPBOARD_CASES);
    ASSERT_TRUE(in) << QZ_STEP_CLIPBOARD_CASES;
    std::string line;
    int inputs = 0, accepted = 0, mismatches = 0;
    while (std::getline(in, line) && mismatches < 10) {
        std::istringstream words(line);
        std::string hex, verdict;
        // The verdict is a dash for a rejected text. Otherwise it is the origin step, and the
        // origin row, the cell count and six numbers per cell follow.
        words >> hex >> verdict;
        const std::string text = stepClipFromHex(hex);
        StepGridModel m = stepClipSentinelModel();
        const bool ok = m.parseClipboardText(text.data(), text.size());
        ++inputs;
        if (verdict == "-") {
            if (ok || !stepClipIsSentinel(m)) {
                ++mismatches;
                ADD_FAILURE() << "accepted what Python rejects: " << hex;
            }
            continue;
        }
        ++accepted;
        int32_t originRow = 0;
        size_t count = 0;
        words >> originRow >> count;
        std::vector<StepCell> expected(count);
        for (StepCell& c : expected) {
            int32_t f[6] = {};
            for (int32_t& v : f)
                words >> v;
            c = StepCell{f[0], int16_t(f[1]), uint8_t(f[2]), uint8_t(f[3]), uint8_t(f[4]), int8_t(f[5]), 0,
                         0,    false};
        }
        if (!ok || m.clipboardOriginStep != std::stoi(verdict) || m.clipboardOriginRow != originRow ||
            m.clipboardCells != expected) {
            ++mismatches;
            ADD_FAILURE() << "differs from Python: " << hex;
            continue;
        }
        // Pasting what was accepted keeps the pattern's rules.
        m.stepCount = 64 + inputs % 200;
        m.monophonic = inputs % 3 == 0;
        for (int32_t s = 0; s < 24; s += 2)
            m.setCell(s, (s * 7) % 20, 90, s % 4 == 0);
        m.pasteCells(inputs % 9, inputs % 17);
        std::set<std::pair<int32_t, int32_t>> positions;
        std::set<int32_t> steps;
        for (const StepCell& c : m.cells) {
            if (!positions.insert({c.step, c.row}).second || (m.monophonic && !steps.insert(c.step).second) ||
                c.step < 0 || c.step >= m.stepCount || c.row < 0 || c.row > 127) {
                ++mismatches;
                ADD_FAILURE() << "paste broke the pattern's rules: " << hex;
                break;
            }
        }
        if (m.cells.size() > StepGridModel::kMaxCells) ADD_FAILURE() << "too many cells: " << hex;
    }
    // A shortened case file fails here, and the lower bound on accepted texts keeps the cell
    // comparison and the paste check from running on too few of them.
    EXPECT_EQ(inputs, 100000);
    EXPECT_GT(accepted, 10000);
}

} // namespace
} // namespace qz::testing
