// The colour editors' conversions and hue retention against Python's colorsys (make_color_hsv_oracle.py),
// and the hex field's four text forms against Python's %02X / %02x.
#include "ControlsFixture.h"
#include "qz/widgets/QZColorPicker.h"
#include "qz/widgets/QZHexColorEditField.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Loads a table of whitespace-separated rows once, then replays the rows of one kind through the
// function under test and compares its result with the numbers or text of the same row. What a
// column means depends on the kind, so each test indexes the columns itself. Components that stay
// floating point are compared within 1e-6, while packed bytes and hex texts must match exactly.
struct ColorOracleRow {
    std::string kind;
    std::vector<double> numbers;
    std::string text;
};

std::vector<ColorOracleRow> readColorOracleRows() {
    std::vector<ColorOracleRow> rows;
    // A file that can't be opened makes the loop end at once and leaves the table empty, which
    // then shows up as a failed row count in each test.
    std::ifstream file(QZ_COLOR_HSV_ORACLE);
    for (std::string line; std::getline(file, line);) {
        std::istringstream in(line);
        ColorOracleRow row;
        in >> row.kind;
        // The extraction skips runs of blanks and never yields an empty field, so field[0] is
        // valid. A field that is neither '#' text nor a number makes std::stod throw.
        for (std::string field; in >> field;) {
            if (field[0] == '#')
                row.text = field;
            else
                row.numbers.push_back(std::stod(field));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

const std::vector<ColorOracleRow>& colorOracleRows() {
    // Read on first use and kept until the program ends, so the row pointers handed out by
    // colorOracleRowsOf stay valid.
    static const std::vector<ColorOracleRow> rows = readColorOracleRows();
    return rows;
}

jx::Color colorOracleBytes(const std::vector<double>& n, size_t at) {
    return jx::Color(uint8_t(n[at]), uint8_t(n[at + 1]), uint8_t(n[at + 2]), uint8_t(n[at + 3]));
}

// The rows of one kind; fails when the generated table is missing or short.
std::vector<const ColorOracleRow*> colorOracleRowsOf(const char* kind, size_t atLeast) {
    std::vector<const ColorOracleRow*> out;
    for (const ColorOracleRow& row : colorOracleRows())
        if (row.kind == kind) out.push_back(&row);
    // A non-fatal check: the test still runs over the rows it did get, but an empty selection
    // can't pass silently.
    EXPECT_GE(out.size(), atLeast) << "the Python table " << QZ_COLOR_HSV_ORACLE << " lacks '" << kind
                                   << "' rows";
    return out;
}

TEST(ColorHsvOracle, PackedColoursConvertAsColorsysAndSurviveTheRoundTrip) {
    // Columns 0 to 3 are the packed bytes, 4 to 6 the expected hue, saturation and value.
    for (const ColorOracleRow* row : colorOracleRowsOf("rgb", 4096)) {
        const jx::Color packed = colorOracleBytes(row->numbers, 0);
        SCOPED_TRACE(::testing::Message() << std::hex << packed.toWord());
        const jx::ColorF hsva = jx::colorToHsv(packed);
        EXPECT_NEAR(hsva.r, row->numbers[4], 1e-6);
        EXPECT_NEAR(hsva.g, row->numbers[5], 1e-6);
        EXPECT_NEAR(hsva.b, row->numbers[6], 1e-6);
        EXPECT_EQ(jx::hsvToColor(hsva), packed);
    }
}

TEST(ColorHsvOracle, HsvaPacksAsColorsysWithByteRounding) {
    for (const ColorOracleRow* row : colorOracleRowsOf("hsv", 10000)) {
        // Columns 0 to 3 are the HSVA input, 4 to 7 the expected bytes.
        const std::vector<double>& n = row->numbers;
        const jx::ColorF hsva{float(n[0]), float(n[1]), float(n[2]), float(n[3])};
        EXPECT_EQ(jx::hsvToColor(hsva), colorOracleBytes(n, 4))
            << n[0] << " " << n[1] << " " << n[2] << " " << n[3];
    }
}

TEST(ColorHsvOracle, HueRetentionKeepsWhatThePackedFormCannotCarry) {
    for (const ColorOracleRow* row : colorOracleRowsOf("keep", 400)) {
        // Columns 0 to 3 are the current HSVA, 4 to 7 the packed colour that arrives, 8 to 11 the
        // HSVA expected after merging.
        const std::vector<double>& n = row->numbers;
        const jx::ColorF current{float(n[0]), float(n[1]), float(n[2]), float(n[3])};
        const jx::Color packed = colorOracleBytes(n, 4);
        SCOPED_TRACE(::testing::Message() << std::hex << packed.toWord());
        const jx::ColorF kept = hsvaWithRetainedHue(current, packed);
        EXPECT_NEAR(kept.r, n[8], 1e-6);
        EXPECT_NEAR(kept.g, n[9], 1e-6);
        EXPECT_NEAR(kept.b, n[10], 1e-6);
        EXPECT_NEAR(kept.a, n[11], 1e-6);
    }
}

using ColorHexOracle = ControlsFixture;

TEST_F(ColorHexOracle, FieldTextsMatchPythonFormatting) {
    QZHexColorEditField field;
    for (const ColorOracleRow* row : colorOracleRowsOf("hex", 256)) {
        const std::vector<double>& n = row->numbers;
        // One field serves all rows, so both switches are set anew for each row before its text is
        // read.
        field.setUppercase(n[4] != 0);
        field.setShowAlpha(n[5] != 0);
        field.setColor(colorOracleBytes(n, 0));
        EXPECT_EQ(field.getText().view(), row->text);
    }
}

} // namespace
} // namespace qz::testing
