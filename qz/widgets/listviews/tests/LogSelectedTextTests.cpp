// Copying a selection over log records: offsets held within each record (the last byte kept, empty
// records), unset ends, both directions, a span of 50 records read from the items, and random logs and
// selections cut by Python slicing.
#include "qz/widgets/listviews/LogSelectedText.h"

#include "qz/core/tests/ToolkitFixture.h"
#include "qz/widgets/listviews/LogWidgetParts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Holds log records without any message loop: the drain message is dropped, so records become
// visible rows only when fill() itself drains.
class CopiedLogSink : public LogSinkMemory {
public:
    CopiedLogSink() : LogSinkMemory(nullptr, LogLevel::Trace) {}
    // Replaces the whole log on each call. Clearing first makes rows count from 0 again, and the
    // drain at the end is what hands the written records over to the item source.
    void fill(const std::vector<std::string>& texts) {
        clear();
        for (const std::string& t : texts) {
            LogRecord record;
            record.level = LogLevel::Info;
            record.message = jx::ImmutableString::fromView(t);
            write(record);
        }
        drain();
    }

protected:
    void postDrainMessage() override {}
};

class LogSelectedTextTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        source.setMemorySink(&sink);
    }
    void TearDown() override {
        // Detaches the source while the toolkit set up by the base fixture is still there.
        source.setMemorySink(nullptr);
        ToolkitFixture::TearDown();
    }
    // Turns row numbers into selection ends. An offset of -1 stands for an unset end, and a row
    // past the last record yields an item that is not valid, for which the copied text is empty.
    std::string copy(int32_t anchorRow, int32_t anchorStart, int32_t anchorEnd, int32_t focusRow,
                     int32_t focus) {
        LogSelectionEnds ends;
        ends.anchorItem = source.child(anchorRow, {});
        ends.anchorStart = anchorStart;
        ends.anchorEnd = anchorEnd;
        ends.focusItem = source.child(focusRow, {});
        ends.focus = focus;
        return logSelectedText(ends);
    }

    // Declared before the source, so it is destroyed after it; the source refers to this sink
    // while attached.
    CopiedLogSink sink;
    ItemSourceMemLogSink source;
};

TEST_F(LogSelectedTextTest, OffsetsAreHeldWithinEachRecord) {
    sink.fill({"hello", "", "world wide", "x"});
    struct Case {
        const char* name;
        int32_t anchorRow, anchorStart, anchorEnd, focusRow, focus;
        const char* text;
    };
    // Within one record the copied span reaches from the smallest to the largest offset given.
    // With anchor 0 to 5 and focus 3 in "world wide" that is still 0 to 5, "world", and with
    // anchor 4 and focus 1 in "hello" it is 1 to 4, "ell". Across records, the earlier one gives
    // its tail and the later one its head, whichever was the anchor: 8 in row 2 back to 2 in row 0
    // gives "llo", an empty line and "world wi".
    const Case cases[] = {
        {"to the end keeps the last byte", 0, 1, 1, 0, 5, "ello"},
        {"past the end", 0, 2, 2, 0, 99, "llo"},
        {"backwards in one record", 0, 4, 4, 0, 1, "ell"},
        {"anchor range wider than the focus", 2, 0, 5, 2, 3, "world"},
        {"empty record", 1, 0, 0, 1, 0, ""},
        {"empty record, offsets past it", 1, 3, 3, 1, 7, ""},
        {"start unset: from the end offset on", 2, -1, 6, 2, -1, "wide"},
        {"anchor end unset: the focus bounds it", 2, 6, -1, 2, 8, "wi"},
        {"both unset: all of it", 2, -1, -1, 2, -1, "world wide"},
        {"forwards over three", 0, 3, 3, 2, 5, "lo\n\nworld"},
        {"backwards over three", 2, 8, 8, 0, 2, "llo\n\nworld wi"},
        {"forwards to the end of the last", 0, 0, 0, 3, 1, "hello\n\nworld wide\nx"},
        {"empty first record starts at 0", 1, -1, -1, 2, 3, "\nwor"},
        {"unset last end: all of it", 0, 4, 4, 3, -1, "o\n\nworld wide\nx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(copy(c.anchorRow, c.anchorStart, c.anchorEnd, c.focusRow, c.focus), c.text) << c.name;
}

TEST_F(LogSelectedTextTest, NoItemsNoText) {
    sink.fill({"abc"});
    EXPECT_EQ(copy(0, 0, 0, 5, 1), "") << "the focus record does not exist";
    // Ends left as constructed name no records at all.
    LogSelectionEnds none;
    EXPECT_EQ(logSelectedText(none), "");
}

TEST_F(LogSelectedTextTest, AFiftyRecordSpanIsReadFromTheItems) {
    std::vector<std::string> texts;
    for (int i = 0; i < 120; ++i)
        texts.push_back("record " + std::to_string(i) + " of the log");
    sink.fill(texts);
    // Record 30 loses its first four bytes and starts at "rd 30", records 31 to 79 come whole, and
    // record 80 gives its first nine bytes, "record 80".
    std::string expected = texts[30].substr(4);
    for (int i = 31; i < 80; ++i)
        expected += "\n" + texts[size_t(i)];
    expected += "\n" + texts[80].substr(0, 9);
    EXPECT_EQ(copy(30, 4, 4, 80, 9), expected);
    EXPECT_EQ(copy(80, 9, 9, 30, 4), expected) << "the same span selected backwards";
}

// Decodes two hex digits per byte, so "6869" gives "hi". Hex lets records hold bytes that would
// upset reading by whitespace, and "-" marks an empty text, which could not be read as a field of
// its own.
std::string selectionBytes(const std::string& hex) {
    std::string out;
    if (hex == "-") return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

// Reads a line-based script: "log" with a record count, that many "rec" lines in hex, then "sel"
// lines with five numbers and the expected text in hex.
TEST_F(LogSelectedTextTest, RandomSelectionsMatchPythonSlicing) {
    std::ifstream in(QZ_LOG_SELECTION_CASES);
    ASSERT_TRUE(in) << "the selection cases were not generated";
    std::string line, tag;
    std::vector<std::string> texts;
    size_t wanted = 0;
    int selections = 0, failures = 0;
    // Stops after five mismatches so that one fault does not flood the output; the count of
    // selections at the end then fails too if cases were left unread.
    while (std::getline(in, line) && failures < 5) {
        std::istringstream f(line);
        f >> tag;
        if (tag == "log") {
            f >> wanted;
            texts.clear();
        } else if (tag == "rec") {
            std::string hex;
            f >> hex;
            texts.push_back(selectionBytes(hex));
            // The sink is filled once, when the announced number of records has been read, so the
            // selections that follow run against the complete log.
            if (texts.size() == wanted) sink.fill(texts);
        } else if (tag == "sel") {
            int32_t ar = 0, as = 0, ae = 0, fr = 0, fo = 0;
            std::string hex;
            f >> ar >> as >> ae >> fr >> fo >> hex;
            ++selections;
            if (copy(ar, as, ae, fr, fo) != selectionBytes(hex)) {
                ++failures;
                ADD_FAILURE() << line;
            }
        }
    }
    // Guards against a truncated or empty case file, which would otherwise pass without comparing
    // anything.
    EXPECT_EQ(selections, 1500);
}

} // namespace
} // namespace qz::testing
