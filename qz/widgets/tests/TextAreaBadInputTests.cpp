// Texts a log view may be handed: a 10-MB single line wrapped, a million lines, and markup that would
// overflow or rescan. Each must lay out and answer queries without hanging.
#include "EditFieldFixture.h"

#include "qz/widgets/QZTextArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qz::testing {
namespace {

class TextAreaBadInput : public EditFieldFixture {};

TEST_F(TextAreaBadInput, HugeLinesAndLineCountsLayOutAroundTheView) {
    struct Case {
        const char* name;
        std::string text;
        bool wrap;
        TextFormatType format;
    };
    std::string oneLine;
    oneLine.reserve(10u << 20);
    while (oneLine.size() < (10u << 20))
        oneLine += "word ";
    std::string manyLines;
    manyLines.reserve(2000000);
    for (int i = 0; i < 1000000; ++i)
        manyLines += "x\n";
    std::string ansiOverflow = "\x1b[99999999999999999999m";
    ansiOverflow += std::string(1000, 'a');
    const Case cases[] = {
        {"10-MB line, wrapped", oneLine, true, TextFormatType::None},
        {"10-MB line, unwrapped", oneLine, false, TextFormatType::None},
        {"a million lines, wrapped", manyLines, true, TextFormatType::None},
        {"a million lines", manyLines, false, TextFormatType::Ansi},
        {"overflowing escape", ansiOverflow, true, TextFormatType::Ansi},
        {"brackets without end", std::string(1u << 20, '['), true, TextFormatType::Bbcode},
    };
    for (const Case& c : cases) {
        QZTextArea* a = place(new QZTextArea, "area", {0, 0, 300, 200});
        a->setFont(mono);
        a->setWrap(c.wrap);
        a->setTextFormat(c.format);
        a->setText(jx::ImmutableString::fromView(c.text));
        settle();
        EXPECT_GT(a->rowCount(), 0) << c.name;
        const int32_t last = int32_t(a->text().size());
        EXPECT_GE(a->rowOfOffset(last), 0) << c.name;
        a->selectAll();
        EXPECT_EQ(a->selectionEnd(), last) << c.name;
        EXPECT_GE(a->hitTestOffset({50, 50}), 0) << c.name;
        // Only the lines around the view are measured, whatever the text's length (a 10-MB line is one
        // line, wrapped once).
        const TextAreaRows& rows = a->textRows();
        EXPECT_LE(rows.measuredCount(), std::min(rows.lineCount(), 1000)) << c.name;
        resetPanel();
    }
}

} // namespace
} // namespace qz::testing
