// The ".qzr" reader: lines, tokens and values, positions, indentation, continued values, unescaping,
// conditionals and "@include".
#include "qz/base/QZNode.h"
#include "qz/base/QZNodeParser.h"
#include "qz/base/QZNodeParserTarget.h"

#include "QZNodeTestSupport.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (declared here: GCC ships the runtime but not its headers).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace {

using qz::QZNode;
using qz::test::CopyingStream;
using qz::test::describeChildren;
using qz::test::LogCapture;
using qz::test::parseThrough;

std::string read(std::string_view text) {
    QZNode root;
    EXPECT_TRUE(root.readData(text));
    return describeChildren(root);
}

TEST(QZNodeReader, ReadsTheWindowExample) {
    LogCapture log;
    QZNode root;
    ASSERT_TRUE(root.readData("window\n"
                              "\ttitle Settings\n"
                              "\twidth: 320\n"
                              "\tmargin: 4 8\n"
                              "\t@if: 0\n"
                              "\t\tdebug 1\n"
                              "\t@else\n"
                              "\t\tdebug 0\n"
                              "\t# a comment\n"));
    EXPECT_EQ(describeChildren(root), "window=-{title=s:Settings width=i:320 margin=a[i:4 i:8] debug=i:0}");
    EXPECT_TRUE(log.records().empty());

    jx::ImmutableString text;
    ASSERT_TRUE(root.writeToString(text));
    EXPECT_EQ(text, "window\r\n\ttitle Settings\r\n\twidth 320\r\n\tmargin 4 8\r\n\tdebug 0\r\n");
}

TEST(QZNodeReader, SingleLines) {
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"key: hello", "key=-"},
        {"key hello", "key=s:hello"},
        {"key: 'hello'", "key=s:hello"},
        {"key 42", "key=i:42"},
        {"key: 42", "key=i:42"},
        {"key: 1.5", "key=d:1.5"},
        {"key 1 2 3", "key=a[i:1 i:2 i:3]"},
        {"flag true", "flag=b:true"},
        {"flag: true", "flag=-"},
        {"a: 1, b: 2", "a=i:1{b=i:2}"},
        {"c: #ff0000", "c=s:#ff0000"},
        {"c: #ff00 x", "c=s:#ff00 x"},
        {"c: #ff000", "c=-"},
        {"c: #abc", "c=s:#abc"},
        {"c: #ff00ff00", "c=s:#ff00ff00"},
        {"key", "key=-"},
        {"key   spaced  text", "key=s:spaced  text"},
        {"s: \"a b\", t: 'c'", "s=s:a b{t=s:c}"},
        {"q: \"x\" y: 2", "q=s:x{y=i:2}"},           // a blank suffices after a quoted string
        {"q: \"say \\\"hi\\\"\"", "q=s:say \"hi\""}, // escaped quotes do not end the string
        {"q: \"open", "q=s:open"},                   // an unterminated quote runs to the end
        {"k: [1, 2]", "k=s:[1"},                     // no bracket syntax
        {"k: -.5", "k=d:-0.5"},
        {"r: @a>b x: 1", "r=s:@a>b x: 1"},
        {"r: @x:y", "r=-{@x=s:y}"}, // ':' before the first blank: not a reference
        {"p: 1, q: , r: 3", "p=i:1{q=- r=i:3}"},
        {"key\t1.25", "key=d:1.25"},
        {"  key 1", "=s:key 1"}, // spaces do not indent; the token is empty
        {" 5", "=i:5"},          // the token may be empty
        {"key: \"\"", "key=s:"},
        {"a:b c", "a:b=s:c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.line), c.expected) << c.line;
}

// Names and string values of every length around the short ones a read copies inline, plain and '@'-led
// names (of no directive), over enough lines that the nodes fill several chunks: each name and value reads
// back whole, in order, with nothing of a neighbour's bytes in it.
TEST(QZNodeReader, NamesAndStringsOfEveryLengthAcrossChunks) {
    constexpr size_t kLongest = 40;
    constexpr int kRounds = 150;
    std::string text;
    std::string expected;
    for (int round = 0; round < kRounds; ++round) {
        for (size_t length = 0; length <= kLongest; ++length) {
            for (const char lead : {'n', '@'}) {
                std::string name(length, static_cast<char>('a' + (length + static_cast<size_t>(round)) % 26));
                if (!name.empty()) name[0] = lead;
                const std::string number = std::to_string(round * 100 + static_cast<int>(length));
                text += (name.empty() ? " " : name + " ") + number + "\n";
                expected += (expected.empty() ? "" : " ") + name + "=i:" + number;
                // A string value of the same length, its bytes told apart from the name's.
                std::string word(length, static_cast<char>('A' + (length + static_cast<size_t>(round)) % 26));
                if (!word.empty()) word.back() = lead == 'n' ? 'x' : 'y';
                text += "s" + name + ": \"" + word + "\"\n";
                expected += " s" + name + (word.empty() ? "=s:" : "=s:" + word);
            }
        }
    }
    EXPECT_EQ(read(text), expected);
}

TEST(QZNodeReader, LineEndsAndBlankLines) {
    EXPECT_EQ(read("a 1\r\nb 2\r\n"), "a=i:1 b=i:2");
    EXPECT_EQ(read("a 1\n\n   \n\t\nb 2"), "a=i:1 b=i:2") << "a last line without LF is read";
    EXPECT_EQ(read("a x\r"), "a=s:x\r") << "a last line keeps its CR";
    EXPECT_EQ(read(""), "");
    // Lines longer than the 16 KiB reading chunk are collected whole.
    const std::string longValue(40000, 'v');
    EXPECT_EQ(read("a " + longValue + "\nb 2\n"), "a=s:" + longValue + " b=i:2");
}

// Tokens and quoted values of lengths around the 16 bytes a scan may look at in one step, in lines that end
// the text (with and without LF), straddle the end of the 16 KiB reading chunk or end right before it.
TEST(QZNodeReader, TokensAndQuotesNearTheEndOfTheirBuffer) {
    constexpr size_t kChunk = 16 * 1024;
    for (const size_t tokenLength : {1u, 15u, 16u, 17u, 33u}) {
        for (const size_t valueLength : {0u, 1u, 15u, 16u, 17u, 33u}) {
            const std::string token(tokenLength, 't');
            const std::string value(valueLength, 'v');
            const struct {
                std::string line;
                std::string wanted;
            } forms[] = {
                {token + ": \"" + value + "\"", token + "=s:" + value},
                {token + (value.empty() ? "" : " " + value), token + (value.empty() ? "=-" : "=s:" + value)},
            };
            for (const auto& [line, wanted] : forms) {
                EXPECT_EQ(read(line), wanted) << line;
                EXPECT_EQ(read(line + "\n"), wanted) << line;
                // A comment line in front places the line's end just before, at and after the chunk's end.
                for (const size_t before : {1u, 0u}) {
                    for (const size_t after : {0u, 1u, 8u, 16u}) {
                        const size_t lineEnd = kChunk - before + after; // the LF's offset
                        if (lineEnd < line.size() + 2) continue;
                        const std::string comment = "#" + std::string(lineEnd - line.size() - 2, 'c') + "\n";
                        EXPECT_EQ(read(comment + line + "\nz 1\n"), wanted + " z=i:1")
                            << line << " ending at " << lineEnd;
                    }
                }
            }
        }
    }
    // Indentation deeper than 16 TABs, in the last lines of the text and of the chunk.
    std::string nested;
    std::string expected;
    for (int depth = 0; depth <= 20; ++depth) {
        nested += std::string(static_cast<size_t>(depth), '\t') + "n" + std::to_string(depth) + "\n";
        expected += (depth ? "{n" : "n") + std::to_string(depth) + "=-";
    }
    expected += std::string(20, '}');
    EXPECT_EQ(read(nested), expected);
    EXPECT_EQ(read(nested.substr(0, nested.size() - 1)), expected);
    for (const size_t after : {0u, 1u, 8u, 16u}) {
        const std::string comment = "#" + std::string(kChunk + after - nested.size() - 1, 'c') + "\n";
        EXPECT_EQ(read(comment + nested + "z 1\n"), expected + " z=i:1") << after;
    }
}

// A token's end and a line's LF are found 16 bytes at a time: heads shorter than, as long as and longer than
// 16 bytes, whose parts and end fall on either side of 16, with LF or CRLF, a NUL or an escape in them,
// starting anywhere over a 64-byte span.
TEST(QZNodeReader, LineHeadsAndEndsAroundScanBlocks) {
    struct Form {
        std::string suffix; // what follows the token on the line
        std::string value;  // what the node holds
    };
    const Form forms[] = {
        {"", "-"},
        {" v", "s:v"},
        {"\t 12", "i:12"},
        {"  \t  spaced  text", "s:spaced  text"},
        {": 5", "i:5"},
        {std::string("\0 7", 3), "-"}, // the line ends at its NUL
        {" x\\x41", "s:xA"},
        {std::string(14, ' ') + "far", "s:far"}, // the value starts past the first 16 bytes
    };
    for (const size_t depth : {0u, 1u, 13u, 15u, 16u, 17u}) {
        std::string parents;
        std::string opened;
        std::string closed;
        for (size_t level = 0; level < depth; ++level) {
            parents += std::string(level, '\t') + "p\n";
            opened += level ? "{p=-" : "p=-";
            closed += "}";
        }
        for (const size_t tokenLength : {1u, 13u, 14u, 15u, 16u, 17u}) {
            const std::string token(tokenLength, 't');
            for (const Form& form : forms) {
                const std::string node = token + "=" + form.value; // a key's ':' is not part of its name
                const std::string wanted = depth ? opened + "{" + node + closed + " z=i:1" : node + " z=i:1";
                for (const char* lineEnd : {"\n", "\r\n"}) {
                    const std::string line = std::string(depth, '\t') + token + form.suffix + lineEnd;
                    // A comment line in front moves the line's start over a whole block.
                    for (size_t shift = 0; shift <= 64; ++shift) {
                        const std::string comment = shift ? "#" + std::string(shift - 1, 'c') + "\n" : "";
                        EXPECT_EQ(read(comment + parents + line + "z 1\n"), wanted)
                            << "depth " << depth << ", token " << tokenLength << ", suffix " << form.suffix
                            << ", shift " << shift;
                    }
                }
            }
        }
    }
}

// Lines are parsed in place with nothing written after them, so every search within a line (a closing
// quote, a pair's colon, a comma, a token's end) has to stop at the line's LF, CR or NUL even when the next
// line holds what it looks for. Each line, with values of every length across two 16-byte steps, reads the
// same followed by such a line as it does alone.
TEST(QZNodeReader, SearchesStopAtTheLineEnd) {
    const std::string next = "n: 'x', m: \"y\" o: 1, p , q";
    const std::string lineEnds[] = {"\n", "\r\n", std::string("\0'\":, ", 6) + "\n"};
    for (size_t padding = 0; padding <= 34; ++padding) {
        const std::string v(padding, 'v');
        const std::string lines[] = {
            "q: \"" + v,        // an unterminated quote
            "q: '" + v + "\\'", // one whose last quote is escaped
            "k: " + v,          // a key without a typed value, then no pair
            "k: 1 " + v,        // a number, then text up to a comma
            "k: 1, r: " + v,    // pairs, the last without a value
            v + "t",            // a token alone
            "t " + v,           // a token with text
        };
        for (const std::string& line : lines) {
            const std::string alone = read(line);
            const std::string separate = read(next);
            for (const std::string& lineEnd : lineEnds)
                EXPECT_EQ(read(line + lineEnd + next + "\n"), alone + " " + separate)
                    << line << " ended by " << lineEnd.size() << " bytes";
        }
    }
}

// Text in memory and a stream that delivers the same bytes in pieces of any size read the same nodes at the
// same positions: lines across pieces and chunks, CRLF, a byte order mark, NULs, escapes and a line longer
// than a chunk.
TEST(QZNodeReader, MemoryAndCopyingStreamsReadAlike) {
    std::string text = "\xEF\xBB\xBFroot\r\n";
    for (int i = 0; i < 1500; ++i) {
        const std::string n = std::to_string(i);
        text += "\titem" + n + " " + n + " 40 800\n";
        text += "\t\tname: \"n\\x41" + n + "\", w: 0.25\r\n";
        if (i % 97 == 0) text += "\t\tcut" + n + std::string("\0ignored", 8) + "\n";
        if (i % 500 == 0) text += "\t\tlong " + std::string(20000, 'x') + "\n";
    }
    qz::DataParserStream memory(text.data(), static_cast<int32_t>(text.size()));
    const std::string expected = parseThrough(memory);
    ASSERT_NE(expected.find("long=s:xxx"), std::string::npos);
    ASSERT_NE(expected.find("name=s:nA1499"), std::string::npos);
    // The byte order mark is looked for in the first read, so pieces hold at least its 3 bytes and one more.
    for (const int32_t piece : {4, 63, 64, 65, 4096, 16 * 1024}) {
        CopyingStream copying(text, piece);
        const std::string read = parseThrough(copying);
        const size_t differs = static_cast<size_t>(
            std::mismatch(read.begin(),
                          read.begin() + static_cast<std::ptrdiff_t>(std::min(read.size(), expected.size())),
                          expected.begin())
                .first -
            read.begin());
        EXPECT_TRUE(read == expected) << "pieces of " << piece << " differ from " << differs << ": "
                                      << read.substr(differs, 80) << " for " << expected.substr(differs, 80);
    }
}

TEST(QZNodeReader, PositionsCountTheByteOrderMark) {
    QZNode root;
    ASSERT_TRUE(root.readData("\xEF\xBB\xBF"
                              "a 1\n"
                              "\tbb: 22\n"));
    EXPECT_EQ(describeChildren(root), "a=i:1{bb=i:22}");
    const qz::TokenPosition& a = root.getNode("a")->position();
    EXPECT_EQ(a.line, 1);
    EXPECT_EQ(a.lineStart, 3);
    EXPECT_EQ(a.tokenOffset, 3);
    EXPECT_EQ(a.tokenLength, 1);
    EXPECT_EQ(a.valueOffset, 5);
    EXPECT_EQ(a.valueLength, 1);
    EXPECT_EQ(a.hasValue, 1);
    const qz::TokenPosition& bb = root.getNode("a>bb")->position();
    EXPECT_EQ(bb.line, 2);
    EXPECT_EQ(bb.lineStart, 7);
    EXPECT_EQ(bb.tokenOffset, 8);
    EXPECT_EQ(bb.tokenLength, 2);
    EXPECT_EQ(bb.valueOffset, 12);
    EXPECT_EQ(bb.valueLength, 2);
}

// Same-line pairs take their line's number and start, and each its own token and value, whether the line
// is read where it lies or collected from pieces of a stream, wherever it starts.
TEST(QZNodeReader, PairsTakeTheirLinesPosition) {
    struct Pair {
        std::string key;
        std::string value;
    };
    const std::vector<std::vector<Pair>> lines = {{{"size", "320"}, {"min", "120"}, {"max", "1200"}},
                                                  {{"k", "\"q r\""}, {"a", "2"}, {"bb", "\"\""}},
                                                  {{"w", "7"}, {"x", "0.5"}}};
    for (const auto& pairs : lines) {
        for (const size_t shift : {0u, 5u, 16u, 63u}) {
            const std::string head = "#" + std::string(shift, 'c') + "\np\n";
            std::string line = "\t";
            for (const Pair& pair : pairs)
                line += (line.size() > 1 ? ", " : "") + pair.key + ": " + pair.value;
            const std::string text = head + line + "\n";
            // What each pair's position must be, in the expected picture's form.
            std::string expected;
            size_t at = 0;
            for (const Pair& pair : pairs) {
                const size_t key = line.find(pair.key + ":", at);
                const size_t value = line.find(pair.value, key + pair.key.size() + 1);
                at = value + pair.value.size();
                expected += pair.key + "@3:" + std::to_string(head.size()) + ":" +
                            std::to_string(head.size() + key) + "+" + std::to_string(pair.key.size()) + "," +
                            std::to_string(head.size() + value) + "+" + std::to_string(pair.value.size()) +
                            " ";
            }
            auto positions = [](const QZNode& root) {
                const QZNode* first = root.firstChild() ? root.firstChild()->firstChild() : nullptr;
                std::string picture;
                for (const QZNode* node = first; node;
                     node = node == first ? first->firstChild() : node->nextSibling())
                    picture +=
                        std::string(node->name()) + "@" + qz::test::describePosition(node->position()) + " ";
                return picture;
            };
            QZNode inPlace;
            ASSERT_TRUE(inPlace.readData(text));
            EXPECT_EQ(positions(inPlace), expected) << line;
            for (const int32_t piece : {1, 7, 64}) {
                CopyingStream stream(text, piece);
                QZNode root;
                qz::QZNodeParserTarget target(nullptr, &root, qz::QZNodeParserTarget::kDataFileName);
                qz::QZNodeParser parser;
                ASSERT_EQ(parser.parse(stream, target), 0);
                EXPECT_EQ(positions(root), expected) << line << " in pieces of " << piece;
            }
        }
    }
}

// A line's depth, token and value are told apart by where its TABs and blanks lie: runs of blanks of every
// length around the 16 bytes looked at in one step, after TABs of every depth up to past 16, leave an empty
// token (blanks do not indent) or separate the token from its value, and a '#' after them makes a comment.
// The positions count from the line's start wherever it lies in its chunk, before LF, CRLF or a NUL.
TEST(QZNodeReader, BlankRunsInLineHeadsAndTheirPositions) {
    const std::string runs[] = {"",
                                " ",
                                "\t",
                                " \t ",
                                std::string(13, ' '),
                                std::string(15, ' '),
                                std::string(16, ' '),
                                std::string(17, ' '),
                                std::string(15, ' ') + "\t ",
                                std::string(31, ' ')};
    // A NUL ends the line as its LF does.
    const std::string lineEnds[] = {"\n", "\r\n", std::string("\0 9\n", 4)};
    for (const size_t depth : {0u, 1u, 2u, 14u, 15u, 16u}) {
        std::string parents;
        for (size_t level = 0; level < depth; ++level)
            parents += std::string(level, '\t') + "p\n";
        for (const std::string& before : runs) {
            if (before[0] == '\t') continue; // more depth, not a blank run
            for (const std::string& between : runs) {
                if (between.empty()) continue;
                for (const std::string& lineEnd : lineEnds) {
                    for (const size_t shift : {0u, 1u, 7u, 15u, 16u, 17u}) {
                        const std::string comment = shift ? "#" + std::string(shift - 1, 'c') + "\n" : "";
                        const std::string head = comment + parents;
                        const std::string indent(depth, '\t');
                        const std::string trace =
                            "depth " + std::to_string(depth) + ", blanks " + std::to_string(before.size()) +
                            "+" + std::to_string(between.size()) + ", shift " + std::to_string(shift);
                        QZNode root;
                        ASSERT_TRUE(root.readData(head + indent + before + "tok" + between + "val" + lineEnd +
                                                  indent + before + "#" + between + "note" + lineEnd))
                            << trace;
                        const QZNode* node = &root;
                        for (size_t level = 0; level <= depth && node; ++level)
                            node = node->lastChild();
                        ASSERT_NE(node, nullptr) << trace;
                        ASSERT_EQ(node->nextSibling(), nullptr) << trace << ": the comment made a node";
                        const qz::TokenPosition& at = node->position();
                        const auto lineStart = static_cast<int32_t>(head.size());
                        EXPECT_EQ(at.lineStart, lineStart) << trace;
                        EXPECT_EQ(at.tokenOffset, lineStart + static_cast<int32_t>(depth)) << trace;
                        EXPECT_EQ(at.hasValue, 1) << trace;
                        if (before.empty()) {
                            // The token ends at the first blank; the value starts after the blanks.
                            EXPECT_EQ(node->name(), "tok") << trace;
                            EXPECT_EQ(qz::test::describe(node->value()), "s:val") << trace;
                            EXPECT_EQ(at.tokenLength, 3) << trace;
                            EXPECT_EQ(at.valueOffset,
                                      at.tokenOffset + 3 + static_cast<int32_t>(between.size()))
                                << trace;
                        } else {
                            // Blanks after the TABs end an empty token: the rest of the line is its value.
                            EXPECT_EQ(node->name(), "") << trace;
                            EXPECT_EQ(qz::test::describe(node->value()), "s:tok" + between + "val") << trace;
                            EXPECT_EQ(at.tokenLength, 0) << trace;
                            EXPECT_EQ(at.valueOffset, at.tokenOffset + static_cast<int32_t>(before.size()))
                                << trace;
                        }
                        EXPECT_EQ(at.valueLength,
                                  3 + static_cast<int32_t>(before.empty() ? 0 : between.size() + 3))
                            << trace;
                    }
                }
            }
        }
    }
}

TEST(QZNodeReader, IndentationErrorsSkipTheLine) {
    qz::test::ExpectLogWarning indentation("Parse Error: Indentation error.");
    LogCapture log;
    EXPECT_EQ(read("a\n\t\t\tb 1\n\tc 2\nd 3\n"), "a=-{c=i:2} d=i:3");
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message, "Parse Error: Indentation error. (Line skipped)");
    EXPECT_EQ(log.records()[0].line, 2);
    EXPECT_EQ(log.records()[0].level, qz::LogLevel::Error);
}

TEST(QZNodeReader, IndentationNestsAndReturns) {
    EXPECT_EQ(read("a\n\tb\n\t\tc 1\nd\n\te 2\n"), "a=-{b=-{c=i:1}} d=-{e=i:2}");
    EXPECT_EQ(read("\ta 1\nb 2\n"), "") << "an indented first line leaves no current node";
}

TEST(QZNodeReader, ContinuedValuesReportTheirLastLine) {
    QZNode root;
    ASSERT_TRUE(root.readData("first 0\n"
                              "text: \"Hello, \" \\\n"
                              "\t# comments do not continue a value\n"
                              "\t\"wor\" \\\n"
                              "   ld\n"
                              "next 1\n"
                              "pair: 1, inner: a\\\n"
                              "b\n"
                              "after 2\n"));
    EXPECT_EQ(describeChildren(root),
              "first=i:0 text=s:Hello, world next=i:1 pair=i:1{inner=s:ab} after=i:2");
    const qz::TokenPosition& text = root.getNode("text")->position();
    EXPECT_EQ(text.line, 5);
    EXPECT_EQ(text.lineStart, 8) << "the rest of the position is the first line's";
    EXPECT_EQ(root.getNode("pair>inner")->position().line, 8);
    EXPECT_EQ(read("a: 1\\\n"), "a=s:1") << "text that ends inside a continued value keeps it";
    EXPECT_EQ(read("a: 1\\\\\nb 2"), "a=s:1\\ b=i:2") << "an escaped backslash continues nothing";
}

TEST(QZNodeReader, UnescapesInPlace) {
    struct Case {
        const char* escaped;
        std::string expected;
    };
    const Case cases[] = {
        {"a\\nb\\tc", "a\nb\tc"},
        {"\\\"\\'\\\\", "\"'\\"},
        {"\\a\\b\\f\\v\\r", "\a\b\f\v\r"},
        {"\\x41\\x4g", "A\x04g"},
        {"\\xe9", "\xC3\xA9"},
        {"\\xg", "g"},
        {"\\u00e9", "\xC3\xA9"},
        {"\\u20AC", "\xE2\x82\xAC"},
        {"\\u41", "A"},
        {"\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
        {"\\uD83D", "\xEF\xBF\xBD"},
        {"\\uD83Dx", "\xEF\xBF\xBDx"},
        {"\\uDE00\\uD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\\uD83D\\u0041", "\xEF\xBF\xBD"
                           "A"},
        {"\\u", ""},
        {"a\\0b", "a"},
        {"a\\x00b", "a"},
        {"\\q", "\\q"},
        {"end\\", "end\\"},
    };
    for (const Case& c : cases) {
        std::string text = c.escaped;
        const int32_t n = qz::unescapeString(text.data(), static_cast<int32_t>(text.size()));
        EXPECT_EQ(text.substr(0, static_cast<size_t>(n)), c.expected) << c.escaped;
    }
    EXPECT_EQ(read("q: \"a\\nb\"\nu: '\\u00e9'\n"), "q=s:a\nb u=s:\xC3\xA9");
}

TEST(QZNodeReader, AppliesConditionals) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"@if: 1\n\tx 1\n@else\n\tx 2\n", "x=i:1"}, // an "@else" after a taken "@if" is dropped
        {"@if: 0\n\tx 1\n@else\n\tx 2\n", "x=i:2"},
        {"flag 1\n@if: @>flag\n\tkept 1\n", "flag=i:1 kept=i:1"},
        {"flag 0\n@if: @>flag\n\tkept 1\n", "flag=i:0"},
        {"@else\n\tx 1\n", "x=i:1"},
        {"first 1\n@if: 1\n\tm1 1\n\tm2 2\nlast 3\n", "first=i:1 m1=i:1 m2=i:2 last=i:3"},
        {"@if: 1\n\t@if: 0\n\t\ta 1\n\t@else\n\t\tb 2\nc 3\n", "b=i:2 c=i:3"},
        {"w\n\t@if: 0\n\t\ta 1\n\t@else\n\t\tb 2\n", "w=-{b=i:2}"},
        {"@if\n\tx 1\n", ""}, // no value counts as 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.text), c.expected) << c.text;
}

TEST(QZNodeReader, IncludeCopiesChildren) {
    qz::test::ExpectLogWarning missing("' not found");
    LogCapture log;
    EXPECT_EQ(read("base\n\tx 1\n\t\tdeep 2\n\ty: @>base>x\ncopy\n\t@include base\n\tmine 3\n"),
              "base=-{x=i:1{deep=i:2} y=s:@>base>x} copy=-{x=i:1{deep=i:2} y=s:@>base>x mine=i:3}")
        << "references inside the copied children stay references";
    EXPECT_EQ(read("base\n\tx 1\ncopy\n\t@include: @>base\n"), "base=-{x=i:1} copy=-{x=i:1}");
    EXPECT_EQ(read("a\n\tb\n\t\tc 1\n\td\n\t\t@include: @..>..>b\n"), "a=-{b=-{c=i:1} d=-{c=i:1}}");
    EXPECT_TRUE(log.records().empty());

    struct Case {
        const char* text;
        const char* expected;
        const char* message;
    };
    const Case refused[] = {
        {"@include nothing\n", "", "Include 'nothing' not found"},
        {"a\n\t@include a\n", "a=-", "Include 'a' not found"},    // its own ancestor
        {"a\n\t@include: @>\n", "a=-", "Include '@>' not found"}, // the root
        {"a\n\t@include: @>a\n", "a=-", "Include '@>a' not found"},
        {"a\n\t@include: @nothing\n", "a=-", "Include '@nothing' not found"},
    };
    for (const Case& c : refused) {
        log.clear();
        EXPECT_EQ(read(c.text), c.expected) << c.text;
        EXPECT_EQ(log.matching(c.message).size(), 1u) << c.text;
    }
}

int64_t countNodes(const QZNode& node) {
    int64_t count = 0;
    for (const QZNode* child = node.firstChild(); child; child = child->nextSibling())
        count += 1 + countNodes(*child);
    return count;
}

TEST(QZNodeReader, IncludesThatDoubleOverAndOverStopAtTheBudget) {
    qz::test::ExpectLogWarning budget("Directives add more than");
    // Each level copies the one before twice: 2^26 nodes unless the directives are held to a budget.
    std::string text = "l0\n\tx 1\n";
    for (int i = 1; i <= 25; ++i) {
        const std::string before = "l" + std::to_string(i - 1);
        text += "l" + std::to_string(i) + "\n\t@include " + before + "\n\t@include " + before + "\n";
    }
    text += "last 1\n";
    LogCapture log;
    QZNode root;
    ASSERT_TRUE(root.readData(text));
    EXPECT_LE(countNodes(root), qz::QZNodeParserTarget::kMaxDirectiveNodes + 27);
    EXPECT_EQ(root.lastChild()->name(), "last") << "lines of the text itself are still read";
    EXPECT_EQ(log.matching("Directives add more than 1048576 nodes").size(), 1u);
}

#if defined(__SANITIZE_ADDRESS__)
// Counts the calling thread's heap allocations through the sanitizer's allocation hooks.
thread_local bool countingAllocations = false;
thread_local uint64_t allocations = 0;

void onMalloc(const volatile void*, size_t) {
    if (countingAllocations) ++allocations;
}
void onFree(const volatile void*) {}

uint64_t allocationsToRead(const std::string& text) {
    static const int installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    EXPECT_NE(installed, 0);
    QZNode root;
    allocations = 0;
    countingAllocations = true;
    EXPECT_TRUE(root.readData(text));
    countingAllocations = false;
    return allocations;
}

TEST(QZNodeReader, LinesCostNoAllocationBeyondTheirNodes) {
    struct Case {
        std::string line;
        uint64_t nodes; // nodes a line makes: they, their number arrays and their strings come out of the
                        // read's chunks
        uint64_t heapBlocks; // blocks a line takes from the heap
    };
    const Case cases[] = {
        {"key 42\n", 1, 0},
        {"key: 1.5, other: 2\n", 2, 0},
        {"rect 1 40 800 600\n", 1, 0},
        {"\tkey text\n", 1, 0},
        {"name: \"quoted text\", other: 'more'\n", 2, 0},
        {"key: 'one' \\\n'two'\n", 1, 0}, // collected over two lines, then one string
        {"key " + std::string(5000, 'x') + "\n", 1,
         1}, // a text too long for the chunks keeps a block of its own
    };
    allocationsToRead("top\nkey 1\n"); // first-use costs (logger, sanitizer bookkeeping) out of the way
    for (const Case& c : cases) {
        std::string small = "top\n";
        std::string large = "top\n";
        for (int i = 0; i < 1000; ++i)
            small += c.line;
        for (int i = 0; i < 2000; ++i)
            large += c.line;
        const uint64_t more = allocationsToRead(large) - allocationsToRead(small);
        // 1000 more lines: their heap blocks, and far fewer chunk blocks than nodes.
        EXPECT_GE(more, 1000 * c.heapBlocks) << c.line;
        EXPECT_LE(more, 1000 * c.heapBlocks + 1000 * c.nodes / 64) << c.line;
    }
}
#endif

} // namespace
