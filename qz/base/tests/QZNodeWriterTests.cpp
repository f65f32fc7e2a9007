// The ".qzr" writer: the form each value takes, refusals of what the format cannot carry, files, and
// random trees that must read back as they were written.
#include "qz/base/FileSystem.h"
#include "qz/base/PlatformFileSystem.h"
#include "qz/base/QZNode.h"
#include "qz/base/TypedObject.h"

#include "FileSystemTestSupport.h"
#include "QZNodeTestSupport.h"

#include "jx/Hash.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace {

using qz::QZNode;
using qz::Value;
using qz::test::describe;
using qz::test::LogCapture;

// A root holding one node "k" whose value `fill` sets.
std::string writeOne(const std::function<void(Value&)>& fill, const char* name = "k") {
    // The node is attached before `fill` runs, so the value is set in place inside the tree that
    // gets written.
    QZNode root;
    QZNode* node = QZNode::createNamed(name);
    root.appendChild(node);
    fill(node->value());
    jx::ImmutableString text;
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and cannot stand in a
    // function that returns a string. After a refusal the caller still gets a string and goes on
    // to its own checks.
    EXPECT_TRUE(root.writeToString(text)) << name;
    return std::string(text.view());
}

// With `asInts` each number is cut towards zero and has to fit `int32_t`; converting NaN that way
// is undefined, so a list holding NaN must pass false.
qz::ValueArray* numbers(std::initializer_list<double> values, bool asInts) {
    auto* array = new qz::ValueArray();
    for (double v : values) {
        if (asInts) {
            array->addNew()->setInt(static_cast<int32_t>(v));
        } else {
            array->addNew()->setDouble(v);
        }
    }
    return array;
}

// Each case goes out through `writeOne` and back through `readData`. Both the exact text and the
// type read back are compared, since a value may return as another type, such as the text 42 as an
// int.
TEST(QZNodeWriter, EachValueTakesAFormThatReadsBack) {
    struct Case {
        const char* what;
        std::function<void(Value&)> fill;
        std::string line;     // without the line end; empty: only the reading is checked
        std::string readBack; // describe() of the value read back
    };
    // Two forms appear: the plain `k value` and the quoted `k: "value"`. Blanks or tabs at an
    // edge, backslashes, line breaks and empty text take quotes, while inner quotes, a later '#'
    // and other control bytes stay plain. A single-element array ends in a lone comma, because `k
    // 7` alone would read as an int. NaN and infinity have a plain form too, but come back as
    // strings.
    const Case cases[] = {
        {"null", [](Value&) {}, "k", "-"},
        {"word", [](Value& v) { v.setString("hello"); }, "k hello", "s:hello"},
        {"words", [](Value& v) { v.setString("say \"hi\" #1"); }, "k say \"hi\" #1", "s:say \"hi\" #1"},
        {"empty", [](Value& v) { v.setString(""); }, "k: \"\"", "s:"},
        {"edge blank", [](Value& v) { v.setString(" edge"); }, "k: \" edge\"", "s: edge"},
        {"edge tab", [](Value& v) { v.setString("edge\t"); }, "k: \"edge\\t\"", "s:edge\t"},
        {"backslash", [](Value& v) { v.setString("a\\nb"); }, "k: \"a\\\\nb\"", "s:a\\nb"},
        {"breaks", [](Value& v) { v.setString("line\nbreak\r"); }, "k: \"line\\nbreak\\r\"",
         "s:line\nbreak\r"},
        {"control",
         [](Value& v) {
             // The literal is split because a hex escape swallows every hex digit after it:
             // "\x1f9" would be one escape, not the byte 0x1f followed by the digit 9.
             v.setString("\x01\x1f"
                         "9");
         },
         "k \x01\x1f"
         "9",
         "s:\x01\x1f"
         "9"},
        {"utf-8", [](Value& v) { v.setString("caf\xC3\xA9"); }, "k caf\xC3\xA9", "s:caf\xC3\xA9"},
        {"number text", [](Value& v) { v.setString("42"); }, "k 42",
         "i:42"}, // re-typed, as the plain form reads
        {"rect text", [](Value& v) { v.setString("1 2 3 4"); }, "k 1 2 3 4", "a[i:1 i:2 i:3 i:4]"},
        {"double", [](Value& v) { v.setDouble(1.5); }, "k 1.5", "d:1.5"},
        {"whole double", [](Value& v) { v.setDouble(2.0); }, "k 2.0", "d:2"},
        {"tenth", [](Value& v) { v.setDouble(0.1); }, "k 0.1", "d:0.1"},
        {"huge double", [](Value& v) { v.setDouble(1e300); }, "", "d:1e+300"},
        {"negative zero", [](Value& v) { v.setDouble(-0.0); }, "k -0.0", "d:-0"},
        {"nan", [](Value& v) { v.setDouble(std::nan("")); }, "k nan", "s:nan"},
        {"infinity", [](Value& v) { v.setDouble(-INFINITY); }, "k -inf", "s:-inf"},
        {"bool", [](Value& v) { v.setBool(1); }, "k true", "b:true"},
        {"false", [](Value& v) { v.setBool(0); }, "k false", "b:false"},
        {"int", [](Value& v) { v.setInt(-7); }, "k -7", "i:-7"},
        {"small int64", [](Value& v) { v.setInt64(5); }, "k 5", "i:5"},
        {"large int64", [](Value& v) { v.setInt64(uint64_t(1) << 40); }, "k: \"1099511627776\"",
         "s:1099511627776"},
        {"identifier", [](Value& v) { v.setUnsigned(0xFFFFFFFFu); }, "k: \"4294967295\"", "s:4294967295"},
        {"colour",
         [](Value& v) {
             // The four bytes are written in this order as two hex digits each, so 1, 2, 0xab,
             // 0xff gives #0102abff.
             v.setColor(jx::Color{1, 2, 0xab, 0xff});
         },
         "k #0102abff", "s:#0102abff"},
        {"ints",
         [](Value& v) {
             v.setArray(numbers({1, -2}, true), 1);
         },
         "k 1 -2", "a[i:1 i:-2]"},
        {"doubles",
         [](Value& v) {
             // The whole number 1 is written as 1.0; without the fraction that element would come
             // back as an int.
             v.setArray(numbers({1, 2.5}, false), 1);
         },
         "k 1.0 2.5", "a[d:1 d:2.5]"},
        {"one element", [](Value& v) { v.setArray(numbers({7}, true), 1); }, "k 7 ,", "a[i:7]"},
    };
    for (const Case& c : cases) {
        const std::string text = writeOne(c.fill);
        // The huge double leaves `line` empty, so the spelling of 1e300 is left open and only the
        // number it reads back as is fixed.
        if (!c.line.empty()) {
            EXPECT_EQ(text, c.line + "\r\n") << c.what;
        }
        QZNode back;
        // The text has to parse before `back` can be searched, so a failure here ends the whole
        // test instead of just this case.
        ASSERT_TRUE(back.readData(text));
        // The next line dereferences this node, so a missing one must stop the test.
        ASSERT_NE(back.getNode("k"), nullptr) << c.what;
        EXPECT_EQ(describe(back.getNode("k")->value()), c.readBack) << c.what;
    }
    // Colours and 64-bit numbers come back as text whose reading is the same.
    QZNode back;
    // The value read back is a string here, so this checks that the getter parses the text into
    // the same colour. The two checks below do the same for all 64 bits set and for 1e300.
    ASSERT_TRUE(back.readData(writeOne([](Value& v) { v.setColor(jx::Color{9, 8, 7, 6}); })));
    EXPECT_EQ(back.getNode("k")->value().getColor().toWord(), (jx::Color{9, 8, 7, 6}.toWord()));
    ASSERT_TRUE(back.readData(writeOne([](Value& v) { v.setInt64(~uint64_t(0)); })));
    EXPECT_EQ(back.getNode("k")->value().getInt64(), ~uint64_t(0));
    ASSERT_TRUE(back.readData(writeOne([](Value& v) { v.setDouble(1e300); })));
    EXPECT_EQ(back.getNode("k")->value().getDouble(), 1e300);
    // A line whose text starts with '#' would be a comment.
    EXPECT_EQ(writeOne([](Value& v) { v.setString("#tag"); }, ""), ": \"#tag\"\r\n");
    // With a name in front, a colour is written plainly, as `k #0102abff` above. Without one the
    // '#' would be the first thing on the line, so the value needs the quoted form.
    EXPECT_EQ(writeOne([](Value& v) { v.setColor(jx::Color{1, 2, 3, 4}); }, ""), ": \"#01020304\"\r\n");
}

// Reads a tree, adds an unnamed node by hand, and checks the exact text and a second reading of
// it.
TEST(QZNodeWriter, NamesKeepTheirBytesAndDepth) {
    QZNode root;
    // One tab per level gives the depth. `@at` is an ordinary name although it starts like a
    // directive, and the colon inside `x:y` has to survive.
    ASSERT_TRUE(root.readData("a.b-c_d 1\n\t@at x\n\t\t\xC3\xA9t\xC3\xA9 2\nx:y\n"));
    root.appendChild(QZNode::createNamed(""));
    // The unnamed node needs a value, because a node with neither name nor value is refused.
    root.lastChild()->value().setInt(3);
    jx::ImmutableString text;
    ASSERT_TRUE(root.writeToString(text));
    // Lines end in CR LF although the input had bare LF. The unnamed node becomes a blank followed
    // by its value, the blank marking where the empty name ends.
    EXPECT_EQ(text, "a.b-c_d 1\r\n\t@at x\r\n\t\t\xC3\xA9t\xC3\xA9 2\r\nx:y\r\n 3\r\n");
    QZNode back;
    ASSERT_TRUE(back.readData(text.view()));
    EXPECT_EQ(qz::test::describeChildren(back), qz::test::describeChildren(root));
}

// Each case hangs one unwritable node below valid ones. The write as a whole must then fail, leave
// the output string alone and log a single warning.
TEST(QZNodeWriter, RefusesWhatTheFormatCannotCarry) {
    qz::test::ExpectLogWarning refused("QZNode: cannot write node");
    struct Case {
        const char* what;
        std::string name;
        std::function<void(Value&)> fill;
    };
    // An object value has no text form, so an empty type is enough to provoke the refusal.
    struct Thing : qz::TypedObject {};
    const auto none = [](Value&) {};
    // A plain int can be written under a valid name, so in the cases that use it the name alone
    // causes the refusal.
    const auto number = [](Value& v) { v.setInt(1); };
    // The NUL cases pass an explicit length of 3, because a bare literal would end at the NUL and
    // the string would be a valid "a". The name `x:` is refused since a colon after the name
    // introduces the quoted form.
    const Case cases[] = {
        {"blank in name", "a b", number},
        {"tab in name", "a\tb", number},
        {"line break in name", "a\nb", number},
        {"carriage return in name", "a\rb", none},
        {"NUL in name", std::string("a\0b", 3), number},
        {"comment name", "#x", number},
        {"byte-order mark", "\xEF\xBB\xBFx", number},
        {"key name", "x:", number},
        {"file directive", "@file", number},
        {"include directive", "@include", number},
        {"if", "@if", number},
        {"else", "@else", none},
        {"unnamed without value", "", none},
        {"object", "k", [](Value& v) { v.setObject(new Thing()); }},
        {"empty array", "k", [](Value& v) { v.setArray(new qz::ValueArray(), 1); }},
        {"array of text", "k",
         [](Value& v) {
             // Arrays are written as plain numbers separated by blanks, and an element of text is
             // refused.
             auto* array = new qz::ValueArray();
             array->addNew()->setString("x");
             v.setArray(array, 1);
         }},
        {"array with nan", "k",
         [](Value& v) {
             // A lone NaN can be written as a word, but inside an array it makes the write fail.
             v.setArray(numbers({1, std::nan("")}, false), 1);
         }},
        {"NUL in string", "k", [](Value& v) { v.setString(jx::ImmutableString("a\0b", 3)); }},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the count below to the messages of this case alone.
        LogCapture log;
        QZNode root;
        // This valid node sits above the refused one, so a writer that handed out partial text
        // would be caught by the check on `text`.
        root.getNode("fine", true)->value().setInt(1);
        QZNode* parent = root.getNode("fine>deeper", true);
        // `createNamed` takes the name as it is, so the refusal comes from the writer and not from
        // building the tree.
        QZNode* node = QZNode::createNamed(c.name);
        parent->appendChild(node);
        c.fill(node->value());
        // The marker shows whether a failed write touched its output; an empty string could not
        // tell "left alone" from "cleared".
        jx::ImmutableString text("untouched");
        EXPECT_FALSE(root.writeToString(text)) << c.what;
        EXPECT_EQ(text, "untouched") << c.what;
        // The refused node has ancestors on the way up to the root, and none of them may add a
        // message of its own.
        EXPECT_EQ(log.matching("QZNode: cannot write node").size(), 1u) << c.what;
    }
}

class QZNodeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Mounts left by an earlier test would otherwise take part in the lookups here.
        files_.unmountAll();
        files_.mount(std::make_unique<qz::PlatformFileSystem>("./"), jx::hashId("platform"));
    }
    void TearDown() override { files_.unmountAll(); }

    qz::FileSystem& files_ = qz::fileSystem();
    // Built before SetUp and destroyed after TearDown, as a fixture member is, so the folder
    // exists for the whole time the mount does but cannot rely on it.
    qz::test::ScratchFolder folder_{"qzr"};
};

// Writes a tree to a file, reads it into a second node, then makes the tree unwritable and checks
// that the file keeps its earlier content.
TEST_F(QZNodeFiles, WritesFilesThatReadBackAndKeepsThemOnRefusal) {
    qz::test::ExpectLogWarning refused("QZNode: cannot write node");
    const qz::FilePath path = folder_ / "layout.qzr";
    QZNode tree;
    // The title has blanks at both ends, so it keeps its quotes when written, while the rect is an
    // array of ints and goes out plainly.
    ASSERT_TRUE(tree.readData("window\n\trect 10 20 300 200\n\ttitle: \" padded \"\n"));
    ASSERT_TRUE(tree.writeFile(path.view()));
    const std::string written = qz::test::readHostFile(path);
    EXPECT_EQ(written, "window\r\n\trect 10 20 300 200\r\n\ttitle: \" padded \"\r\n");

    QZNode back;
    // Set before reading, to show that `readFile` fills in the children and leaves the value of
    // the node it is called on.
    back.value().setInt(5);
    ASSERT_TRUE(back.readFile(path.view()));
    EXPECT_EQ(qz::test::describeChildren(back), qz::test::describeChildren(tree));
    EXPECT_EQ(back.value().getInt(), 5) << "reading keeps the node's own value";

    LogCapture log;
    // The blank in the name makes the whole tree unwritable, although the `window` part could
    // still be written.
    tree.getNode("bad name", true);
    // The refusal has to come before the file is opened for writing, or the old content would
    // already be lost.
    EXPECT_FALSE(tree.writeFile(path.view()));
    EXPECT_EQ(qz::test::readHostFile(path), written) << "a refused tree leaves the file as it was";
    EXPECT_FALSE(back.readFile((folder_ / "missing.qzr").view()));
    EXPECT_TRUE(log.matching("missing").empty()) << "a file that does not open is no message";
}

// Random trees: names, nesting, strings of every byte 0x01-0x7F and UTF-8 text, numbers, booleans, arrays
// and colours.
class RandomTree {
public:
    // `std::mt19937` gives the same numbers on every platform, but the standard distributions do
    // not, so a seed repeats its tree only with the same standard library.
    explicit RandomTree(uint32_t seed) : random_(seed) {}

    // The root gets up to 12 children and deeper nodes up to 4. About one child in four is filled
    // again while `depth` is below 4, so nodes lie at most five levels under the root.
    void fill(QZNode& node, int depth) {
        const int children = pick(0, depth == 0 ? 12 : 4);
        for (int i = 0; i < children; ++i) {
            const int kind = pick(0, 8);
            // Kind 0 leaves the value null, and a node without name and value is refused, so only
            // the other kinds may go unnamed.
            QZNode* child = QZNode::createNamed(name(kind != 0));
            node.appendChild(child);
            setValue(child->value(), kind);
            if (depth < 4 && pick(0, 3) == 0) fill(*child, depth + 1);
        }
    }

private:
    // Both ends are included, so `pick(0, 3) == 0` holds one time in four.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    std::string name(bool mayBeEmpty) {
        // No piece holds a blank, a '#' or a control character, and '@' comes only with an 'x'
        // behind it, so no directive name can arise. The upper bound in the draw below must follow
        // the number of pieces, now 12.
        static const char* const pieces[] = {
            "a", "Z", "9", "_", "-", ".", "@x", ":", "\xC3\xA9", "\xE2\x82\xAC", "[", "'"};
        std::string text;
        // The length is a minimum in bytes, not a count of pieces: at 5 bytes of 6, a three-byte
        // piece brings the name to 8. Pieces are added whole, so no UTF-8 sequence is cut.
        const int length = pick(mayBeEmpty ? 0 : 1, 6);
        while (static_cast<int>(text.size()) < length)
            text += pieces[pick(0, 11)];
        // A name ending in a colon is refused, so "a:" becomes "a:n".
        if (!text.empty() && text.back() == ':') text += 'n';
        return text;
    }

    std::string someText() {
        std::string text;
        const int length = pick(0, 24);
        for (int i = 0; i < length; ++i) {
            if (pick(0, 5) == 0) {
                static const char* const utf8[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                                   "\xD0\x96"};
                text += utf8[pick(0, 3)];
            } else {
                // Starts at 1 because a string holding NUL is refused, and stops at 0x7F because a
                // lone higher byte would not be UTF-8.
                text += static_cast<char>(pick(1, 0x7F));
            }
        }
        return text;
    }

    double someDouble() {
        const double mantissa = std::uniform_real_distribution<double>(-1.0, 1.0)(random_);
        // The exponent range reaches below 2^-1022, where doubles become subnormal and lose
        // digits, and stays under 2^1024, so the result is finite. That matters because infinity
        // would come back as text.
        return std::ldexp(mantissa, pick(-1060, 1020));
    }

    // Two kinds share the string case, which makes text twice as likely as any other value, and
    // kind 8 falls to the default.
    void setValue(Value& value, int kind) {
        switch (kind) {
        case 0:
            break; // null
        case 1:
        case 2:
            value.setString(jx::ImmutableString(someText().c_str()));
            break;
        case 3:
            // All 32 bits are used, so negative and very large ints turn up as well.
            value.setInt(static_cast<int32_t>(random_()));
            break;
        case 4:
            value.setDouble(someDouble());
            break;
        case 5:
            value.setBool(pick(0, 1));
            break;
        case 6: {
            auto* array = new qz::ValueArray();
            // At least one element, since an empty array is refused.
            const int count = pick(1, 5);
            for (int i = 0; i < count; ++i) {
                if (pick(0, 1)) {
                    array->addNew()->setInt(static_cast<int32_t>(random_()));
                } else {
                    array->addNew()->setDouble(someDouble());
                }
            }
            value.setArray(array, 1);
            break;
        }
        case 7:
            value.setColor(jx::Color::fromWord(random_()));
            break;
        default:
            // Text that looks like an int, such as "-7", is written plainly and comes back as an
            // int, which exercises the re-typing branch of `expectReadBack`.
            value.setString(jx::ImmutableString(std::to_string(pick(-99, 99)).c_str()));
            break;
        }
    }

    // All draws come from this one generator, so adding or reordering a draw changes everything
    // after it for each seed.
    std::mt19937 random_;
};

// Compares bits, because == would take -0.0 and 0.0 as equal and a lost sign would pass.
bool sameDouble(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The value read back must be the written one, or, for a string written plainly, what Value::setFromText
// makes of it; colours come back as their text.
void expectReadBack(const Value& written, const Value& read, const std::string& where) {
    switch (written.type()) {
    case Value::kString: {
        // Quoted strings, and plain ones that still read as text, end here.
        if (read.type() == Value::kString && read.toString() == written.toString()) return;
        Value typed;
        typed.setFromText(written.toString().view());
        EXPECT_EQ(describe(read), describe(typed)) << where << " from " << describe(written);
        // If the plain reading were text, it should have matched at the return above; arriving
        // here with a string means the text was altered on the way.
        EXPECT_NE(typed.type(), Value::kString) << where << ": a plain string must read back unchanged";
        return;
    }
    case Value::kDouble:
        // A whole number has to stay a double too, which works because 2 is written as 2.0.
        ASSERT_EQ(read.type(), Value::kDouble) << where;
        EXPECT_TRUE(sameDouble(read.getDouble(), written.getDouble())) << where << describe(written);
        return;
    case Value::kColor:
        ASSERT_EQ(read.type(), Value::kString) << where;
        EXPECT_EQ(read.getColor().toWord(), written.getColor().toWord()) << where;
        return;
    case Value::kArray: {
        ASSERT_EQ(read.type(), Value::kArray) << where;
        const qz::ValueArray* a = written.getArray();
        const qz::ValueArray* b = read.getArray();
        // The loop indexes both arrays by the first one's count, so unequal lengths must stop
        // here.
        ASSERT_EQ(a->count(), b->count()) << where;
        for (int32_t i = 0; i < a->count(); ++i)
            expectReadBack(*a->get(i), *b->get(i), where + "[" + std::to_string(i) + "]");
        return;
    }
    default:
        EXPECT_EQ(describe(read), describe(written)) << where;
    }
}

void expectSameTree(const QZNode& written, const QZNode& read, const std::string& where) {
    // Equal counts let the loop advance `b` without a null check. A failed ASSERT leaves only this
    // call, so the callers go on with their remaining nodes.
    ASSERT_EQ(written.childCount(), read.childCount()) << where;
    const QZNode* b = read.firstChild();
    for (const QZNode* a = written.firstChild(); a; a = a->nextSibling(), b = b->nextSibling()) {
        const std::string path = where + ">" + std::string(a->name());
        EXPECT_EQ(a->name(), b->name()) << path;
        expectReadBack(a->value(), b->value(), path);
        expectSameTree(*a, *b, path);
    }
}

TEST(QZNodeWriter, RandomTreesReadBackAsWritten) {
    LogCapture log;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        QZNode tree;
        // A new generator for each seed makes a failing tree repeatable without running the seeds
        // before it.
        RandomTree(seed).fill(tree, 0);
        jx::ImmutableString text;
        ASSERT_TRUE(tree.writeToString(text)) << "seed " << seed;
        QZNode back;
        ASSERT_TRUE(back.readData(text.view()));
        expectSameTree(tree, back, "seed " + std::to_string(seed));
        // Also sees failures raised inside the helpers. The loop stops at the first failing seed
        // and prints its text, so the output is not buried under later ones.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "text of seed " << seed << ":\n" << text.view();
            break;
        }
    }
    // None of these trees may cause any log message, neither in writing nor in reading.
    EXPECT_TRUE(log.records().empty());
}

} // namespace
