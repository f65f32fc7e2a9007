/*
 * Parses short node texts, evaluates them as colour expressions and checks three things together:
 * the success flag, the resulting colour word and the errors logged on the way. A node's value is
 * a colour literal, a reference to another node or an operation whose operands are child nodes,
 * evaluated recursively up to a depth limit. The log has to be captured because some expressions
 * succeed and still report an error, and others fail without a message.
 */
#include "qz/css/ColorExpr.h"

#include "qz/base/LogSinkMemory.h"
#include "qz/base/Logger.h"
#include "qz/base/QZNode.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::css {
namespace {

// A logger whose records land in a memory sink.
class CapturedLog {
public:
    // Both the logger and the sink accept everything from Trace up, so no record is filtered out
    // before a test can count it.
    CapturedLog()
        : logger_(jx::ImmutableString::fromLiteral("colors"), LogLevel::Trace),
          sink_(nullptr, LogLevel::Trace) {
        logger_.addSink(&sink_, false);
    }
    // Members are destroyed in reverse order, so the sink goes before the logger; detaching it
    // first keeps the logger from holding a pointer to a dead sink.
    ~CapturedLog() { logger_.removeSink(&sink_); }
    Logger* logger() { return &logger_; }
    std::vector<std::string> messages() {
        // Records have to be drained into the sink before count() and recordAt() can be relied on.
        sink_.drain();
        std::vector<std::string> out;
        for (uint64_t i = 0; i < sink_.count(); ++i) {
            const LogRecord& record = sink_.recordAt(i);
            EXPECT_EQ(record.level, LogLevel::Error);
            // Copies the text, since the caller keeps the messages after this log and its sink are
            // gone.
            out.emplace_back(record.message.view());
        }
        return out;
    }

private:
    Logger logger_;
    LogSinkMemory sink_;
    // The errors the evaluator reports are what these tests read back.
    qz::test::ExpectLogWarning reported_{"ColorExpr", false};
};

struct Result {
    bool ok;
    uint32_t color;
    std::vector<std::string> messages;
};

// Evaluates the first node of a ".qzr" text; the output starts at 0x12345678 to show it is kept on failure.
Result evaluateText(const std::string& text) {
    QZNode root;
    EXPECT_TRUE(root.readData(text));
    CapturedLog log;
    jx::Color out = jx::Color::fromWord(0x12345678);
    // The text's first line becomes a child of `root`, which is only a container. The trailing 0
    // is the depth at which the evaluation starts.
    bool ok = ColorExpr::evaluate(out, root.firstChild(), log.logger(), 0);
    return {ok, out.toWord(), log.messages()};
}

TEST(ColorExpr, Operations) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t color;
        const char* message; // the one message expected, or ""
    };
    // Words hold alpha on top and red lowest, so #ff000080 is 0x800000ff. Darken and Lighten move
    // the lightness: red has 0.5, so minus 0.6 stops at black and plus 0.25 gives #ff8080.
    // AlphaBlend mixes by alpha: 0x80 of red over blue leaves 0x80 red and 0x7f blue.
    // LessProminent moves towards the background, 0.502 - 0.2 = 0.302, or 0x4d; MoreProminent
    // moves away, to 0xb3. A bad color3 is logged but does not spoil the result.
    const Case cases[] = {
        {"c #ff0000\n", true, 0xff0000ff, ""},
        {"c #ff000080\n", true, 0x800000ff, ""},
        {"c #abc\n", true, 0xffccbbaa, ""},
        {"c #ggg\n", false, 0, "ColorExpr: Unknown color format '#ggg'"},
        {"c lighten\n\tcolor #fff\n\tvalue 0.1\n", false, 0, "ColorExpr: Unknown node type 'lighten'"},
        {"c 12\n", false, 0, "ColorExpr: Unknown node type '12'"},
        {"c Transparent\n\tcolor #ffffff\n\tvalue 0.5\n", true, 0x80ffffff, ""},
        {"c Transparent\n\tcolor #ffffff\n\tvalue 2\n", true, 0xffffffff, ""},
        {"c Darken\n\tcolor #ff0000\n\tvalue 0.6\n", true, 0xff000000, ""},
        {"c Lighten\n\tcolor #ff0000\n\tvalue 0.25\n", true, 0xff8080ff, ""},
        {"c Lighten\n\tcolor #80ff000040\n\tvalue 1\n", false, 0,
         "ColorExpr: Unknown color format '#80ff000040'"},
        {"c AlphaBlend\n\tcolor #ff000080\n\tbackground #0000ff\n", true, 0xff7f0080, ""},
        {"c AlphaBlend\n\tcolor #ff0000\n\tbackground #0000ff\n\tvalue 0\n", true, 0xffff0000, ""},
        {"c AlphaBlend\n\tcolor #ff0000\n\tbackground #0000ff\n\tvalue text\n", true, 0xff0000ff, ""},
        {"c AlphaBlend\n\tcolor #00000000\n\tbackground #00000000\n", true, 0x00000000, ""},
        {"c LessProminent\n\tcolor #808080\n\tbackground #000000\n\tvalue 0.2\n", true, 0xff4d4d4d, ""},
        {"c MoreProminent\n\tcolor #808080\n\tbackground #000000\n\tvalue 0.2\n", true, 0xffb3b3b3, ""},
        {"c MoreProminent\n\tcolor #808080\n\tbackground #000000\n\tvalue true\n", false, 0, ""},
        {"c MoreProminentColor\n\tcolor1 #000000\n\tcolor2 #ffffff\n\tbackground #202020\n", true, 0xffffffff,
         ""},
        {"c MoreProminentColor\n\tcolor1 #ffffff\n\tcolor2 #777777\n\tcolor3 #000000\n\tbackground #ffffff\n",
         true, 0xff000000, ""},
        {"c MoreProminentColor\n\tcolor1 #000000\n\tcolor2 #333333\n\tcolor3 #zz\n\tbackground #ffffff\n",
         true, 0xff000000, "ColorExpr: Unknown color format '#zz'"},
        {"c DarkerColor\n\tcolor1 #ffffff\n\tcolor2 #101010\n", true, 0xff101010, ""},
        {"c LighterColor\n\tcolor1 #ffffff\n\tcolor2 #101010\n", true, 0xffffffff, ""},
        {"c DarkerColor\n\tcolor1 #ff0000\n\tcolor2 #ff0000\n", true, 0xff0000ff, ""},
        {"c Darken\n\tvalue 0.1\n", false, 0, "ColorExpr 'Darken': Node 'color' not found"},
        {"c Darken\n\tcolor Lighten\n\tvalue 0.1\n", false, 0, "ColorExpr 'Lighten': Node 'color' not found"},
        {"c AlphaBlend\n\tcolor #fff\n", false, 0, "ColorExpr 'AlphaBlend': Node 'background' not found"},
    };
    for (const Case& c : cases) {
        Result r = evaluateText(c.text);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        // On failure the output must still hold the word it started with, so a caller's default
        // colour survives.
        EXPECT_EQ(r.color, c.ok ? c.color : 0x12345678u) << std::hex << c.text;
        if (c.message[0] == 0) {
            EXPECT_TRUE(r.messages.empty()) << c.text;
        } else {
            // Stops the test here when the list is empty, because the next line reads its first
            // element.
            ASSERT_GE(r.messages.size(), 1u) << c.text;
            EXPECT_EQ(r.messages[0], c.message) << c.text;
        }
    }
}

TEST(ColorExpr, EveryMissingOperandIsReported) {
    // Only the optional color3 is given. Evaluation must not stop at the first gap but name the
    // three missing operands in order, so that a theme can be corrected in one pass.
    Result r = evaluateText("c MoreProminentColor\n\tcolor3 #fff\n");
    EXPECT_FALSE(r.ok);
    const std::vector<std::string> expected = {"ColorExpr 'MoreProminentColor': Node 'color1' not found",
                                               "ColorExpr 'MoreProminentColor': Node 'color2' not found",
                                               "ColorExpr 'MoreProminentColor': Node 'background' not found"};
    EXPECT_EQ(r.messages, expected);
    Result lerp = evaluateText("c LessProminent\n");
    // The value is required here, whereas AlphaBlend in the table above works without one.
    EXPECT_EQ(lerp.messages.size(), 3u); // color, background, value
}

TEST(ColorExpr, ReferencesAreFollowed) {
    QZNode root;
    // A reference is a path from the node that holds it: alias goes from itself to its parent
    // theme and on to border, and the operands of border climb two levels to reach base and
    // amount. The result is #336699 at half opacity, 0x80996633.
    ASSERT_TRUE(
        root.readData("theme\n\tbase #336699\n\tamount 0.5\n\talias @.>..>border\n\tborder Transparent\n"
                      "\t\tcolor @..>..>base\n\t\tvalue @..>..>amount\n"));
    CapturedLog log;
    jx::Color out;
    ASSERT_TRUE(ColorExpr::evaluate(out, root.getNode("theme>alias"), log.logger(), 0));
    EXPECT_EQ(out.toWord(), 0x80996633u);
    EXPECT_TRUE(log.messages().empty());
    // A node without a value is no expression, and says nothing.
    EXPECT_FALSE(ColorExpr::evaluate(out, root.getNode("theme"), log.logger(), 0));
    EXPECT_TRUE(log.messages().empty());
}

TEST(ColorExpr, DepthLimit) {
    // Six nested levels evaluate; the seventh is refused.
    auto chain = [](int levels) {
        // chain(1) gives a Transparent node whose colour is the literal red. The literal is a
        // level of its own, so chain(5) is six levels deep and chain(6) seven.
        std::string text;
        for (int d = 0; d < levels; ++d) {
            std::string tabs(size_t(d), '\t');
            text += tabs + (d == 0 ? "c" : "color") + " Transparent\n" + tabs + "\tvalue 1\n";
        }
        return text + std::string(size_t(levels), '\t') + "color #ff0000\n";
    };
    Result six = evaluateText(chain(5));
    EXPECT_TRUE(six.ok);
    EXPECT_EQ(six.color, 0xff0000ffu);
    Result seven = evaluateText(chain(6));
    EXPECT_FALSE(seven.ok);
    // One message only: the levels above the refused one fail in turn without adding their own.
    EXPECT_EQ(seven.messages, std::vector<std::string>{"ColorExpr: Depth limit exceeded"});
    CapturedLog log;
    jx::Color out;
    // A null node fails as quietly as a node without a value.
    EXPECT_FALSE(ColorExpr::evaluate(out, nullptr, log.logger(), 0));
    EXPECT_TRUE(log.messages().empty());
}

} // namespace
} // namespace qz::css
