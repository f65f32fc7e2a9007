// The time display: its texts against Python's str.format on random times in all nine formats, the
// worked examples, text rebuilds only when a shown field changes, and the inputs it refuses.
#include "qz/audio/widgets/QZTimeDisplay.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace qz::testing {
namespace {

// Checks the time display by comparing what the widget shows with expected strings and with the
// display's own static formatter. The formatted() helper splits and formats a time without a
// widget, while display() places a real one, so the tests can tell a wrong text from a missed
// update. The tests then watch the address of the text's storage to see when it is rebuilt, hold
// old texts across updates and deletion, and feed in values, names and formats that must change
// nothing.
class TimeDisplays : public ControlsFixture {
protected:
    // Each call places another widget under the same name and rect, so the loops delete theirs
    // before the next round.
    QZTimeDisplay* display(int32_t format) {
        auto* d = place(new QZTimeDisplay, "time", {10, 10, 120, 20});
        d->setTimeFormat(format);
        return d;
    }
    static std::string shownText(const QZTimeDisplay* d) { return std::string(d->getText().view()); }
    // The formatter returns the length, and the string is built from that count rather than from a
    // terminator in the buffer.
    static std::string formatted(double t, int32_t format) {
        char buffer[64];
        const size_t n = QZTimeDisplay::formatTime(QZTimeDisplay::splitTime(t), format, buffer);
        return std::string(buffer, n);
    }
};

TEST_F(TimeDisplays, AgainstPythonFormat) {
    std::ifstream in(QZ_TIME_DISPLAY_CASES);
    ASSERT_TRUE(in) << "the case table was not generated";
    int checked = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string hex, expected;
        int32_t format = -1;
        words >> hex >> format >> expected;
        // The time is read as a word and converted by strtod, which also accepts hexadecimal
        // floats, a form that carries a double without rounding.
        const double t = std::strtod(hex.c_str(), nullptr);
        SCOPED_TRACE(line);
        EXPECT_EQ(formatted(t, format), expected);
        QZTimeDisplay* d = display(format);
        d->setTime(t);
        EXPECT_EQ(shownText(d), expected);
        delete d;
        ++checked;
    }
    // An empty or cut-off table would otherwise pass without checking anything; this asks for more
    // than 3600 lines.
    EXPECT_GT(checked, 9 * 400);
}

TEST_F(TimeDisplays, WorkedExamples) {
    struct Case {
        double t;
        int32_t format;
        const char* text;
    };
    // 3725.5 s is 1 h 2 min 5.5 s. A format without hours lets the minutes run on: 62 × 60 = 3720
    // leaves 05.500. Fractions are cut, not rounded, so 0.9999 gives 00.999, and negative zero
    // shows no sign. Two digits are a minimum width, as 363600 / 3600 = 101 hours shows. Format
    // numbers outside the known ones give an empty text.
    const Case cases[] = {
        {3725.5, QZTimeDisplay::HMS, "01:02:05"},
        {3725.5, QZTimeDisplay::MSms, "62:05.500"},
        {3725.5, QZTimeDisplay::M, "62"},
        {3725.5, QZTimeDisplay::S, "3725"},
        {3725.5, QZTimeDisplay::Sms, "3725.500"},
        {3725.5, QZTimeDisplay::ms, "3725500"},
        {3725.5, QZTimeDisplay::HM, "01:02"},
        {-1.25, QZTimeDisplay::MSms, "-00:01.250"},
        {-0.0, QZTimeDisplay::MSms, "00:00.000"},
        {0.9999, QZTimeDisplay::Sms, "00.999"},
        {363600.0, QZTimeDisplay::HMS, "101:00:00"},
        {1.0, 9, ""},
        {1.0, -1, ""},
        // Clamped into the 64-bit millisecond range.
        {1e300, QZTimeDisplay::ms, "9223372036854774000"},
        {-1e300, QZTimeDisplay::ms, "-9223372036854774000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.t) + " " + std::to_string(c.format));
        QZTimeDisplay* d = display(c.format);
        d->setTime(c.t);
        EXPECT_EQ(shownText(d), c.text);
        delete d;
    }
    // No format or time is set here, so these checks pin down the state a new display starts in.
    auto* fresh = place(new QZTimeDisplay, "fresh", {0, 0, 100, 20});
    EXPECT_EQ(shownText(fresh), "00:00.000");
    EXPECT_EQ(fresh->getTimeFormat(), QZTimeDisplay::MSms);
    EXPECT_EQ(fresh->getValueKind(), 2);
    // The integer setter takes whole seconds: −75 is one minute and fifteen seconds below zero.
    fresh->setValue(-75);
    EXPECT_EQ(shownText(fresh), "-01:15.000");
    // The integer getter drops the fraction, so 2.75 reads back as 2.
    fresh->setValueDouble(2.75);
    EXPECT_EQ(fresh->getValue(), 2);
}

// Fed every 0.1 ms across hour, minute and sign boundaries, the text is always the current time's and is
// rebuilt exactly when it changes: an unchanged text keeps its very storage.
TEST_F(TimeDisplays, RebuildsOnlyWhenAShownFieldChanges) {
    // The loop relies on ms being the highest format number.
    for (int32_t format = 0; format <= QZTimeDisplay::ms; ++format) {
        SCOPED_TRACE(format);
        QZTimeDisplay* d = display(format);
        // Each run covers one second in 10000 steps: −0.5 to 0.5 crosses the sign, and 3599.5 to
        // 3600.5 crosses a second, minute and hour together.
        for (double start : {-0.5, 3599.5}) {
            int changes = 0, expectedChanges = 0;
            std::string before = shownText(d);
            for (int i = 0; i <= 10000; ++i) {
                // The time is computed from the index instead of being summed up, so rounding
                // errors do not pile up over the run.
                const double t = start + i * 0.0001;
                // The address is only compared later, not read through, because setTime may
                // replace the text behind it. A changed text has to appear at a different address
                // for the two counts to agree.
                const char* storage = d->getText().view().data();
                d->setTime(t);
                const std::string now = shownText(d);
                ASSERT_EQ(now, formatted(t, format)) << t;
                if (now != before) ++expectedChanges;
                if (d->getText().view().data() != storage) ++changes;
                before = now;
            }
            EXPECT_EQ(changes, expectedChanges) << start;
        }
        delete d;
    }
    // Across a field the format hides: the text stays, and a format change shows the new field.
    QZTimeDisplay* d = display(QZTimeDisplay::HMS);
    // 10.1 and 10.25 both show as 00:00:10 in this format. The later switch to MSms must still
    // show .250, so the hidden milliseconds have to be stored even when no text is rebuilt.
    d->setTime(10.1);
    const char* storage = d->getText().view().data();
    d->setTime(10.25);
    EXPECT_EQ(d->getText().view().data(), storage);
    d->setTimeFormat(QZTimeDisplay::MSms);
    EXPECT_EQ(shownText(d), "00:10.250");
}

// The text is rebuilt in storage the display keeps; texts a caller still holds are never written over,
// and outlive the display (ASan watches both).
TEST_F(TimeDisplays, HeldTextsStayIntact) {
    QZTimeDisplay* d = display(QZTimeDisplay::HMSms);
    d->setTime(1.0);
    // Holding this copy and the next one keeps two old texts in use while the fifty updates below
    // run.
    const jx::ImmutableString first = d->getText();
    d->setTime(2.0);
    const jx::ImmutableString second = d->getText();
    for (int i = 1; i <= 50; ++i)
        d->setTime(2.0 + i * 0.0625); // exact in binary
    EXPECT_EQ(first.view(), "00:00:01.000");
    EXPECT_EQ(second.view(), "00:00:02.000");
    EXPECT_EQ(shownText(d), "00:00:05.125");
    // The last update was 2 + 50 × 0.0625 = 5.125 s; this copy is read again after the display is
    // gone.
    const jx::ImmutableString last = d->getText();
    delete d;
    EXPECT_EQ(last.view(), "00:00:05.125");
}

TEST_F(TimeDisplays, RefusedInputs) {
    QZTimeDisplay* d = display(QZTimeDisplay::HMSms);
    d->setTime(12.5);
    d->setText("hello");
    EXPECT_EQ(shownText(d), "00:00:12.500") << "texts from outside are ignored";
    // Non-finite times are dropped by both setters and the earlier 12.5 stays, unlike huge finite
    // times, which are clamped.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        d->setTime(bad);
        d->setValueDouble(bad);
        EXPECT_EQ(d->getTime(), 12.5);
        EXPECT_EQ(shownText(d), "00:00:12.500");
    }

    struct Case {
        const char* data;
        int32_t format;
    };
    // Each display starts as HMSms, so a refused entry shows by that format staying, while the two
    // accepted names lead to different ones.
    const Case cases[] = {
        {"time-format hms\n", QZTimeDisplay::HMSms}, // names are case-sensitive
        {"time-format Bogus\n", QZTimeDisplay::HMSms}, {"text x\n", QZTimeDisplay::HMSms},
        {"time-format HMS\n", QZTimeDisplay::HMS},     {"time-format ms\n", QZTimeDisplay::ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        QZTimeDisplay* inflated = display(QZTimeDisplay::HMSms);
        QZNode node;
        ASSERT_TRUE(node.readData(c.data));
        InflateContext context;
        context.node = &node;
        inflated->onInflate(context);
        EXPECT_EQ(inflated->getTimeFormat(), c.format);
        delete inflated;
    }
    // Names and numbers must map back onto each other for the whole range, and a number past the
    // end has no name.
    for (int32_t i = 0; i <= QZTimeDisplay::ms; ++i)
        EXPECT_EQ(QZTimeDisplay::formatFromName(QZTimeDisplay::formatName(i)), i);
    EXPECT_EQ(QZTimeDisplay::formatName(9), nullptr);
}

} // namespace
} // namespace qz::testing
