// Random resource text inflated with every registered class: whatever the bytes, inflation ends, the
// tree it builds is a proper tree, and deleting it leaves nothing behind (the sanitizers watch).
#include "qz/reflection/tests/ReflectionFixture.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using qz::QZWidget;

// Builds random resource texts from one seeded generator, inflates each into a fresh host widget
// and walks the result. The line count drawn in randomText limits the size of the tree, and the
// test's upper bound for countTree rests on that limit, so the two must change together. The
// generator is shared by all rounds, so the text of a round depends on the draws made in the
// rounds before it.
class RandomInput : public qz::testing::ReflectionFixture {};

// Counts the widget itself plus its whole subtree by recursion: a host with children A and B,
// where A has one child, gives 1 + 2 + 1 = 4. The parent check is an EXPECT because gtest's ASSERT
// macros return without a value and do not compile in a function that returns one.
int32_t countTree(const QZWidget* widget) {
    int32_t count = 1;
    for (const QZWidget* child = widget->firstChild(); child; child = child->nextInList()) {
        EXPECT_EQ(child->getParent(), widget);
        count += countTree(child);
    }
    return count;
}

// Lines of registered class names, common keys and junk at random indentation, with random values.
std::string randomText(std::mt19937& rng) {
    // Class names, keys and syntax fragments share one list, so a key can land where a widget is
    // expected and the reverse. 1e309 is beyond the range of a double, and the entry of eight tabs
    // adds to the indentation already written, up to 14 tabs in all.
    static const char* const words[] = {"QZWidget",
                                        "QZGridWidget",
                                        "QZRuler",
                                        "TestIntWidget",
                                        "TestDoubleWidget",
                                        "TestTextWidget",
                                        "TestContentHost",
                                        "TestRecorder",
                                        "TestHeaderHost",
                                        "header",
                                        "id",
                                        "group-id",
                                        "value",
                                        "data",
                                        "focusable",
                                        "inherit-font",
                                        "css-class",
                                        "opacity",
                                        "text-align",
                                        "axis",
                                        "gravity",
                                        "visibility",
                                        "text",
                                        "state",
                                        "lp",
                                        "width",
                                        "max-height",
                                        "padding",
                                        "left",
                                        "render-transform",
                                        "translate",
                                        "rotate",
                                        "scale",
                                        "tooltip",
                                        "z",
                                        "connection",
                                        "name",
                                        "global",
                                        "font",
                                        "size",
                                        "bold",
                                        "rect",
                                        "autofocus",
                                        "@if",
                                        "#",
                                        ":",
                                        "\"",
                                        "-",
                                        "1e309",
                                        "nan",
                                        "[",
                                        "\t\t\t\t\t\t\t\t"};
    // Each value brings its own separator, a space or a colon, because randomText puts nothing
    // between word and value. The empty one leaves the word bare, and 99999999999 does not fit in
    // 32 bits.
    static const char* const values[] = {"",          " 1",           ": 2.5", " -7",   " back",
                                         " left top", " 1 2 3 4",     " 4 8",  " true", ": x",
                                         " disabled", " 99999999999", " px",   " 3px",  " \"q\""};
    // Both ends of a uniform_int_distribution are included, hence the size less one.
    std::uniform_int_distribution<size_t> word(0, std::size(words) - 1), value(0, std::size(values) - 1);
    std::uniform_int_distribution<int> depth(0, 6), lines(1, 60), byte(0, 255), junk(0, 30);
    std::string text;
    const int count = lines(rng);
    for (int i = 0; i < count; ++i) {
        // Each draw stands in its own statement, which fixes the order in which the generator is
        // consumed: depth, word, value, junk, then a byte if one is due. Depth is drawn without
        // regard to the previous line, so indentation may jump by several levels.
        text.append(static_cast<size_t>(depth(rng)), '\t');
        text += words[word(rng)];
        text += values[value(rng)];
        // About one line in 31 gets a stray byte, zero included, since std::string keeps its
        // length apart from its content. A newline drawn here only adds an empty line, so the
        // number of lines that hold a word stays at 60 or below.
        if (junk(rng) == 0) text += static_cast<char>(byte(rng));
        text += '\n';
    }
    return text;
}

TEST_F(RandomInput, InflationSurvivesRandomText) {
    // The fixed seed makes a failing round come back on the next run with the same standard
    // library; the distributions may map the same generator output differently in another one.
    std::mt19937 rng(20261214);
    qz::test::ExpectLogWarning anything("", false);
    for (int round = 0; round < 400; ++round) {
        const std::string text = randomText(rng);
        SCOPED_TRACE(text);
        auto host = std::make_unique<QZWidget>();
        // The result is not looked at: a text may be refused or accepted, and the checks that
        // follow must hold either way.
        qz::widgetsReader()->inflateData(host.get(), text);
        EXPECT_FALSE(host->getFlags() & qz::WidgetFlags::EventsSuspended);
        // One for the host and up to three widgets for each of at most 60 lines, 181 in all. A
        // higher line limit in randomText needs a higher bound here.
        EXPECT_LE(countTree(host.get()), 1 + 3 * 60);
    }
}

} // namespace
