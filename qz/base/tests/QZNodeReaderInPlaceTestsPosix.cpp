// The ".qzr" reader on text it reads where it lies: text placed right before an inaccessible page, so that
// reading past its end or writing into it faults, reads as the same bytes copied through a stream do; and
// lines of every length around the 64-byte blocks in which line ends are found.
#include "qz/base/QZNode.h"
#include "qz/base/QZNodeParser.h"

#include "QZNodeTestSupport.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qz::QZNode;
using qz::test::CopyingStream;
using qz::test::describeWithPositions;
using qz::test::parseThrough;

// A copy of the text at the end of read-only pages followed by a page that cannot be touched.
class GuardedText {
public:
    explicit GuardedText(std::string_view text) {
        const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        readable_ = (text.size() + page - 1) / page * page;
        mapped_ = readable_ + page;
        void* base = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) return;
        base_ = static_cast<char*>(base);
        char* start = base_ + readable_ - text.size();
        if (!text.empty()) std::memcpy(start, text.data(), text.size());
        if (mprotect(base_, readable_, PROT_READ) != 0 || mprotect(base_ + readable_, page, PROT_NONE) != 0)
            return;
        view_ = std::string_view(start, text.size());
        ready_ = true;
    }
    ~GuardedText() {
        if (base_) munmap(base_, mapped_);
    }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    bool ready() const { return ready_; }
    std::string_view view() const { return view_; }

private:
    char* base_ = nullptr;
    size_t readable_ = 0;
    size_t mapped_ = 0;
    std::string_view view_;
    bool ready_ = false;
};

// The text read where it lies, before the guard page, and copied through a stream in whole chunks.
void expectReadInPlaceAsCopied(std::string_view text, const std::string& context) {
    GuardedText guarded(text);
    ASSERT_TRUE(guarded.ready());
    qz::DataParserStream lent(guarded.view().data(), static_cast<int32_t>(text.size()));
    CopyingStream copied(text, 16 * 1024);
    const std::string expected = parseThrough(copied);
    EXPECT_EQ(parseThrough(lent), expected) << context;
    // The reader's own entry takes the same path.
    QZNode root;
    EXPECT_TRUE(root.readData(guarded.view())) << context;
    EXPECT_EQ(describeWithPositions(root), expected) << context;
}

// Lines with what makes the parser copy, write or stop early: escapes (decoded in place), a continued value,
// CRLF, a NUL, quotes and pairs. Every prefix of it ends the text somewhere else: inside an escape, between
// CR and LF, on a NUL, in a line without LF.
const std::string& mixedLines() {
    static const std::string text = std::string("root\r\n"
                                                "\titem 1 2 3\n"
                                                "\t\tname: \"a\\x41b\", w: 0.25\r\n"
                                                "\t\tcut") +
                                    std::string("\0ignored 5\n", 11) +
                                    "\ttext plain words here\n"
                                    "\tq: 'x y', r: 2\n"
                                    "\tcont: \"ab\\\n"
                                    "\t\tcd\"\n"
                                    "\t# a comment\n"
                                    "\tlast 7";
    return text;
}

TEST(QZNodeReaderInPlace, EveryEndOfSmallTexts) {
    const std::string& text = mixedLines();
    for (const std::string_view lead : {std::string_view(), std::string_view("\xEF\xBB\xBF")}) {
        for (size_t length = 0; length <= text.size(); ++length)
            expectReadInPlaceAsCopied(std::string(lead) + text.substr(0, length),
                                      "length " + std::to_string(length) + ", mark " +
                                          std::to_string(lead.size()));
    }
}

// Texts over several 16 KiB windows, whose ends fall around where the windows end (no line ending in the
// last 16 bytes of the text is parsed in place): lines across windows, escapes in some windows only, and a
// line longer than a window.
TEST(QZNodeReaderInPlace, EndsAroundWindowsOfLargeTexts) {
    constexpr size_t kWindow = 16 * 1024;
    constexpr size_t kSlack = 16;
    std::string text = "root\n";
    for (int i = 0; text.size() < 2 * kWindow + 64; ++i) {
        const std::string n = std::to_string(i);
        text += "\tpane" + n + " " + n + " 40 800\n";
        // Escapes only in the second window.
        if (text.size() > kWindow + 64 && text.size() < 2 * kWindow)
            text += "\t\tname: \"n\\x41" + n + "\"\r\n";
        if (i == 300) text += "\t\tlong " + std::string(kWindow + 100, 'x') + "\n";
    }
    for (const size_t end : {kWindow + kSlack, 2 * kWindow + kSlack}) {
        for (size_t length = end - 24; length <= end + 24; ++length)
            expectReadInPlaceAsCopied(std::string_view(text).substr(0, length),
                                      "length " + std::to_string(length));
    }
    expectReadInPlaceAsCopied(text + mixedLines(), "whole");
}

// Line ends are found in 64-byte blocks: runs of LFs and CRLF pairs across a block's end, lines of every
// length around one and two blocks, lines longer than a reading chunk. Each line's node and position are
// known from how the text was made, read in place and copied in pieces of every size around a block.
TEST(QZNodeReaderInPlace, LinesAroundLineFeedBlocks) {
    struct Line {
        size_t length; // bytes before the line end
        bool crlf;     // ended by CR LF
        size_t blanks; // empty lines after it
    };
    std::vector<Line> lines;
    for (size_t length = 1; length <= 130; ++length)
        lines.push_back({length, length % 3 == 0, length % 5 == 0 ? length % 7 : 0});
    for (const size_t length : {16383u, 16384u, 16385u, 40000u})
        lines.push_back({length, false, 1});
    for (size_t length = 1; length <= 70; ++length)
        lines.push_back({length, true, 67});

    constexpr size_t kBlock = 64;
    std::string text;
    std::string expected;
    int32_t lineNumber = 1;
    size_t pairsAcrossBlocks = 0; // CR ending one block, LF starting the next
    size_t runsAcrossBlocks = 0;  // empty lines on both sides of a block's end
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string token = "k" + std::to_string(i);
        // Short lines with long tokens run a little longer: every line has a value.
        const std::string value(
            std::max<size_t>(1, lines[i].length - std::min(lines[i].length, token.size() + 1)), 'x');
        const auto lineStart = static_cast<int32_t>(text.size());
        const auto valueOffset = lineStart + static_cast<int32_t>(token.size()) + 1;
        expected += token + "=s:" + value + "@" + std::to_string(lineNumber) + ":" +
                    std::to_string(lineStart) + ":" + std::to_string(lineStart) + "+" +
                    std::to_string(token.size()) + "," + std::to_string(valueOffset) + "+" +
                    std::to_string(value.size()) + " ";
        text += token + " " + value + (lines[i].crlf ? "\r\n" : "\n");
        if (lines[i].crlf && text.size() % kBlock == 1) ++pairsAcrossBlocks;
        const size_t runStart = text.size();
        text += std::string(lines[i].blanks, '\n');
        if (lines[i].blanks >= 2 && runStart / kBlock != (text.size() - 1) / kBlock) ++runsAcrossBlocks;
        lineNumber += 1 + static_cast<int32_t>(lines[i].blanks);
    }
    // The text holds the cases the blocks could split; the blocks start where the text does.
    ASSERT_GT(pairsAcrossBlocks, 0u);
    ASSERT_GT(runsAcrossBlocks, 0u);

    GuardedText guarded(text);
    ASSERT_TRUE(guarded.ready());
    qz::DataParserStream lent(guarded.view().data(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(parseThrough(lent), expected);
    for (const int32_t piece : {1, 7, 63, 64, 65, 128, 16 * 1024}) {
        CopyingStream copied(text, piece);
        EXPECT_EQ(parseThrough(copied), expected) << "pieces of " << piece;
    }
}

} // namespace
