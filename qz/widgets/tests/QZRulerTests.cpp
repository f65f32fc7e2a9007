// The ruler: its step choices and time labels (against Python over random views), tick kinds, the paint
// stream against the same primitives drawn by hand, views that would never end painting, and drag zoom
// and pan with their Changed events.
#include "PaintedControlsFixture.h"

#include "qz/core/ToolkitContext.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"
#include "qz/widgets/QZRuler.h"
#include "qz/widgets/RulerScale.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace qz::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A refused value comes back as length 0 and so as an empty string, which is how the table below
// writes "no label". The string is built from the returned length, and 64 bytes leave ample room
// for the longest label expected here, the 21 characters of 1e15 s.
std::string timeLabel(double value, double step) {
    char text[64];
    const size_t n = formatRulerTime(value, step, text, sizeof text);
    return std::string(text, n);
}

// The expected texts follow from one count of milliseconds that is then split: -61.25 s is 61250
// ms, which is 1 minute and 1250 ms, so -1:01.250. A minus sign needs a rounded value other than
// zero, so -0.0 and -0.4 at a step of 1 go without one.
TEST(RulerScale, TimeLabelsRoundMillisecondsFromTheWholeValue) {
    struct Case {
        double value;
        double step;
        const char* text;
    };
    // 1e15 s is 1e18 ms, which still fits in a signed 64-bit count (about 9.2e18), while 1e17 s
    // would be 1e20 ms. A step that is not finite refuses the label just as such a value does.
    const Case cases[] = {
        {4.007, 0.001, "0:04.007"}, // truncating 1000 H gave 0:04.006
        {8.03, 0.01, "0:08.030"},   // and 0:08.029
        {-2.0, 2.0, "-0:02.000"},
        {-0.0, 2.0, "0:00.000"},
        {-0.4, 1.0, "0:00.000"}, // rounds to no whole step: no sign
        {125.5, 0.5, "2:05.500"},
        {3599.999, 0.001, "59:59.999"},
        {-61.25, 0.25, "-1:01.250"},
        {1e15, 1.0, "16666666666666:40.000"},
        {1e17, 1.0, ""}, // its milliseconds pass a 64-bit count: no label
        {kInf, 1.0, ""},
        {kNaN, 1.0, ""},
        {1.0, kInf, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timeLabel(c.value, c.step), c.text) << c.value << " step " << c.step;
}

TEST(RulerScale, TimeLabelTextIsCutToTheBuffer) {
    // Five bytes hold four characters and the terminator that EXPECT_STREQ needs, so -1:01.250 is
    // cut to -1:0. The result counts the characters kept, not the length of the full label; a size
    // of 0 has no room even for the terminator and gives 0.
    char text[5];
    EXPECT_EQ(formatRulerTime(-61.25, 0.25, text, sizeof text), 4u);
    EXPECT_STREQ(text, "-1:0");
    EXPECT_EQ(formatRulerTime(1.0, 1.0, text, 0), 0u);
}

// Flooring matters for negative indices: -15 floors to a remainder of 5 and is medium, where the
// C++ remainder would be -5 and match nothing. The index is a double, so values beyond a 64-bit
// integer must work too: 2^70 ends in the digit 4 and is small.
TEST(RulerScale, TickKindsFollowTheIndexFlooredModuloTen) {
    struct Case {
        double index;
        RulerTickKind kind;
    };
    const Case cases[] = {
        {0, RulerTickKind::Large},
        {10, RulerTickKind::Large},
        {-10, RulerTickKind::Large},
        {5, RulerTickKind::Medium},
        {-5, RulerTickKind::Medium},
        {-15, RulerTickKind::Medium},
        {-3, RulerTickKind::Small},
        {7, RulerTickKind::Small},
        {-1, RulerTickKind::Small},
        {1e22, RulerTickKind::Large},
        {-1e22, RulerTickKind::Large},               // exact in a double
        {std::ldexp(1.0, 70), RulerTickKind::Small}, // 1180591620717411303424
    };
    for (const Case& c : cases)
        EXPECT_EQ(rulerKindOfIndex(c.index), c.kind) << c.index;
}

// The sequence is 10, then 100 and its doublings, with the end itself included: 1600 is reported
// for an end of 1600 but not for 1000. An end below 10 or one that is not a number reports
// nothing, and the limit caps the number of callbacks, so an infinite end with a limit of 3 stops
// at 200.
TEST(RulerScale, LogFrequenciesStartAtTenThenDouble) {
    struct Case {
        double endHz;
        int64_t limit;
        std::vector<double> hz;
        std::vector<RulerTickKind> kinds;
    };
    using K = RulerTickKind;
    const Case cases[] = {
        {1000.0, 100, {10, 100, 200, 400, 800}, {K::Small, K::Medium, K::Medium, K::Medium, K::Medium}},
        {1600.0,
         100,
         {10, 100, 200, 400, 800, 1600},
         {K::Small, K::Medium, K::Medium, K::Medium, K::Medium, K::Large}},
        {9.0, 100, {}, {}},
        {kNaN, 100, {}, {}},
        {kInf, 3, {10, 100, 200}, {K::Small, K::Medium, K::Medium}},
    };
    for (const Case& c : cases) {
        std::vector<double> hz;
        std::vector<RulerTickKind> kinds;
        forEachRulerLogFrequency(c.endHz, c.limit, [&](double f, RulerTickKind k) {
            hz.push_back(f);
            kinds.push_back(k);
        });
        EXPECT_EQ(hz, c.hz) << c.endHz;
        EXPECT_EQ(kinds, c.kinds) << c.endHz;
    }
    // An infinite end stops once doubling overflows.
    int64_t count = 0;
    // The limit of about a million is far above what can be reached, so only the overflow check
    // can end this loop in time. 100 can be doubled 1017 times before it passes the largest
    // double, which with 10 and 100 themselves makes 1019 callbacks.
    forEachRulerLogFrequency(kInf, 1 << 20, [&](double f, RulerTickKind) {
        EXPECT_TRUE(std::isfinite(f));
        ++count;
    });
    EXPECT_LT(count, 1100);
}

TEST(RulerScale, PixelTicksOfANegativeStartBeginOneStepBelow) {
    // 10 px per step wanted over 100 px of a 50-unit span: step 10.
    const RulerSteps s = rulerPixelSteps(-25.0, 25.0, 0.0, 100, 1.0);
    ASSERT_EQ(s.step, 10.0);
    EXPECT_EQ(s.first, -3.0);
    std::vector<double> values, positions;
    s.forEach([&](int64_t, double v, double p) {
        values.push_back(v);
        positions.push_back(p);
    });
    EXPECT_EQ(values, (std::vector<double>{-30, -20, -10, 0, 10, 20}));
    EXPECT_EQ(positions, (std::vector<double>{-10, 10, 30, 50, 70, 90}));
    // Index 0 is the value 0, so the large ticks stay tied to multiples of ten steps and do not
    // shift with the start of the view.
    EXPECT_EQ(rulerKindOfIndex(s.first + 3), RulerTickKind::Large);
    // A start on a multiple begins there.
    EXPECT_EQ(rulerPixelSteps(20.0, 70.0, 0.0, 100, 1.0).first, 2.0);
}

// The spacing of whole seconds, extent / (end - start), decides how far a second is divided; 450
// px over 10 s is 45 px and gives quarters. The ratio raises the spacing that is needed, so 90 px
// at a ratio of 2 gives no finer step than 45 px at a ratio of 1.
TEST(RulerScale, TimeTicksSubdivideByOnScreenSpacing) {
    struct Case {
        double start, end;
        int32_t extent;
        double ratio;
        double step;
    };
    const Case cases[] = {
        {-2.5, 7.5, 1000, 1.0, 0.2}, // 1 s is 100 px apart: fifths
        {0.0, 10.0, 450, 1.0, 0.25}, // 45 px: quarters
        {0.0, 10.0, 300, 1.0, 0.5},  // 30 px: halves
        {0.0, 10.0, 150, 1.0, 1.0},  // 15 px: whole
        {0.0, 10.0, 900, 2.0, 0.25}, // 90 px at twice the DPI: short of the 100 px fifths need
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(rulerTimeTickSteps(c.start, c.end, 0.0, c.extent, c.ratio).step, c.step) << c.extent;
}

// A double written by Python's float.hex: exact, unlike decimal text on some C libraries.
double hexDouble(const std::string& text) {
    // strtod reads hexadecimal floats, so 0x1.8p+1 gives exactly 3. No end pointer is taken, so
    // text that does not parse goes unreported here and reads as 0.
    return std::strtod(text.c_str(), nullptr);
}

// The table holds a view line with start, end, extent, ratio and label count, followed by that
// view's label lines with a value and a text. A view is complete only when the next view line or
// the end of the file arrives, so check runs at both places on the steps and expected labels
// gathered so far.
TEST(RulerScale, RandomViewsLabelAsPythonFormatsThem) {
    std::ifstream in(QZ_RULER_LABEL_CASES);
    ASSERT_TRUE(in) << "the case table was not generated";
    std::string line;
    int views = 0;
    std::vector<std::pair<double, std::string>> expected;
    RulerSteps steps;
    // Both lists are compared whole, so a missing, extra or reordered label fails as well as a
    // wrong text. The values are compared bit-close by plain equality, which works because the
    // table stores them in hexadecimal.
    const auto check = [&] {
        std::vector<std::pair<double, std::string>> got;
        steps.forEach(
            [&](int64_t, double value, double) { got.emplace_back(value, timeLabel(value, steps.step)); });
        EXPECT_EQ(got, expected) << "view " << views;
    };
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string tag;
        f >> tag;
        if (tag == "view") {
            if (views > 0) check();
            // The numbers are read as text first, because extracting a hexadecimal float straight
            // into a double is not dependable across standard libraries.
            std::string start, end, ratio;
            int32_t extent;
            size_t count;
            f >> start >> end >> extent >> ratio >> count;
            ASSERT_TRUE(f) << line;
            steps = rulerTimeLabelSteps(hexDouble(start), hexDouble(end), 0.0, extent, hexDouble(ratio));
            ASSERT_TRUE(steps.valid()) << line;
            expected.clear();
            // The count only sizes the buffer; the number of labels is checked by comparing the
            // lists.
            expected.reserve(count);
            ++views;
            continue;
        }
        std::string value, text;
        f >> value >> text;
        ASSERT_TRUE(f && tag == "label") << line;
        expected.emplace_back(hexDouble(value), text);
    }
    // The last view has no view line after it to trigger its check.
    if (views > 0) check();
    // An empty or badly shortened table would otherwise pass without comparing much.
    EXPECT_GE(views, 100);
}

// Aborts the process when the guarded scope runs longer than a second: a loop that never ends cannot
// report a failure any other way.
class Watchdog {
public:
    // The thread starts inside the initializer list and uses the other members at once. That works
    // because members are initialized in the order of their declaration, and the thread is
    // declared last.
    explicit Watchdog(std::string what) : what(std::move(what)), thread([this] { watch(); }) {}
    ~Watchdog() {
        {
            // The flag is set under the lock so that the change cannot fall between the watcher's
            // test of it and its going to sleep, which would lose the wake-up. The join then keeps
            // the mutex and the condition alive until the watcher has left them.
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        wake.notify_one();
        thread.join();
    }

private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex);
        // The form with a predicate ignores spurious wake-ups and returns at once if the scope
        // ended before this thread got here. It gives false only when the second has passed with
        // done still unset.
        if (wake.wait_for(lock, std::chrono::seconds(1), [this] { return done; })) return;
        std::fprintf(stderr, "still painting after 1 s: %s\n", what.c_str());
        std::abort();
    }
    std::string what;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    // Keep this member last: moved further up, the thread could touch the mutex, the condition or
    // the flag before they are constructed.
    std::thread thread;
};

class Rulers : public PaintedControlsFixture {
public:
    size_t commandCount(QZRuler* r, const PaintProps& props) {
        const std::string text = painted(r, props);
        // The printed stream has one command per line, so counting line ends counts commands.
        return size_t(std::count(text.begin(), text.end(), '\n'));
    }
};

// The alpha is the top byte, 0xC0, and not full, so that the tests can see tick colours scale the
// text's alpha instead of replacing it.
constexpr uint32_t kTextColor = 0xC0102030u;

PaintProps textProps() {
    PaintProps p;
    p.textColor = kTextColor;
    return p;
}

TEST_F(Rulers, TimeViewFromMinusTwoAndAHalfSeconds) {
    auto* r = place(new QZRuler, "ruler", {0, 0, 1000, 20});
    r->setRanges(-2.5, 7.5, -10.0, 10.0);
    const std::string got = painted(r, textProps());

    // Ticks every 0.2 s (20 px), from -2.6 s at -10 px; a large one every 2 s, medium at the odd seconds.
    const jx::RectT<int32_t> pad = r->getPaddingRect();
    expected.save();
    expected.intersectClipI(pad);
    // The view is 10 s on 1000 px, so 100 px per second. The loop begins at floor(-2.5 / 0.2) =
    // -13 and ends with i = 37 at 990 px; i = 38 would land at 1010 px, outside the strip.
    for (int i = -13; (i * 0.2 + 2.5) * 100.0 < 1000.0; ++i) {
        const int x = int(std::lround((i * 0.2 + 2.5) * 100.0));
        // The remainder is made non-negative by hand: i = -5, the tick at -1 s, gives 5 and so a
        // medium tick.
        const int m = ((i % 10) + 10) % 10;
        const int length = m == 0 ? 5 : m == 5 ? 3 : 2;
        // 0xC0 is 192, so a large tick gets an alpha of 134 (134.4 rounded) and the others get 96.
        const uint32_t alpha = m == 0 ? uint32_t(std::lround(0xC0 * 0.7)) : uint32_t(std::lround(0xC0 * 0.5));
        // A tick hangs from the bottom edge with one free row beneath it: a length of 5 covers the
        // rows from h - 6 to h - 2 of the padding rectangle.
        expected.fillRectI({x, pad.y + pad.h - length - 1, 1, length},
                           (kTextColor & 0xFFFFFFu) | (alpha << 24));
    }
    // Labels every 2 s, 8 px right of their place (the first, -4 s, lies left of the strip).
    Font* font =
        fontRegistry()->getFont(r->resolvedFont, FontRegistry::kCreate | FontRegistry::kFallBackToDefault |
                                                     FontRegistry::kDummyLastResort);
    const TextDrawParams params(font, kTextColor, TextDrawParams::kAlignLeft | TextDrawParams::kLineBoxTop);
    Font::release(font);
    // Labels are drawn after all the ticks, and the order counts because the two streams are
    // compared as text. The first index is floor(-2.5 / 2) = -2, which is -4 s at (-4 + 2.5) * 100
    // = -150 px.
    const std::pair<int, const char*> labels[] = {{-150, "-0:04.000"}, {50, "-0:02.000"}, {250, "0:00.000"},
                                                  {450, "0:02.000"},   {650, "0:04.000"}, {850, "0:06.000"}};
    for (const auto& [x, text] : labels)
        drawText(expected, params, float(x + 8), float(pad.y + 3), text);
    expected.restore();
    EXPECT_EQ(got, drawnByHand());
}

TEST_F(Rulers, TypesWithoutTicksPaintOnlyTheClip) {
    struct Case {
        RulerType type;
        bool log;
        double start, end;
    };
    const Case cases[] = {
        {RulerType::MidiNote, false, 0.0, 127.0},     {RulerType::MidiNote, true, 20.0, 20000.0},
        {RulerType::Frequency, false, 20.0, 20000.0}, {RulerType::Time, false, 5.0, 5.0}, // an empty view
        {RulerType::Custom, false, 0.0, 10.0}, // the base class draws no custom ticks
    };
    auto* r = place(new QZRuler, "ruler", {0, 0, 600, 20});
    // None of the cases changes the expected stream, so it is recorded once and printed again for
    // each of them.
    expected.save();
    expected.intersectClipI(r->getPaddingRect());
    expected.restore();
    for (const Case& c : cases) {
        r->setType(c.type);
        r->setLogScale(c.log);
        // The ranges are set last because switching the log scale converts the ranges already
        // stored; set earlier, they could reach the paint altered.
        r->setRanges(c.start, c.end, c.start, c.end);
        EXPECT_EQ(painted(r, textProps()), drawnByHand()) << int(c.type) << " log " << c.log;
    }
}

TEST_F(Rulers, LogFrequencyTicksSitAtTheirOctaves) {
    auto* r = place(new QZRuler, "ruler", {0, 0, 800, 20});
    r->setType(RulerType::Frequency);
    r->setLogScale(true);
    r->setRanges(55.0, 1760.0, 55.0, 1760.0); // five octaves, 160 px each
    const jx::RectT<int32_t> pad = r->getPaddingRect();
    expected.save();
    expected.intersectClipI(pad);
    // 10 Hz small, the hundreds medium, the thousands large.
    const std::tuple<double, int, double> ticks[] = {{10, 2, 0.5},  {100, 3, 0.5}, {200, 3, 0.5},
                                                     {400, 3, 0.5}, {800, 3, 0.5}, {1600, 5, 0.7}};
    for (const auto& [hz, length, alpha] : ticks) {
        // Each octave is 160 px, so the doublings from 100 Hz fall at 138, 298, 458, 618 and 778
        // px. 10 Hz lies at about -394 px and is still part of the stream, left to the clip.
        const int x = int(std::lround(std::log2(hz / 55.0) * 160.0));
        expected.fillRectI({x, pad.y + pad.h - length - 1, 1, length},
                           (kTextColor & 0xFFFFFFu) | (uint32_t(std::lround(0xC0 * alpha)) << 24));
    }
    expected.restore();
    EXPECT_EQ(painted(r, textProps()), drawnByHand());
}

TEST_F(Rulers, ExtremeViewsPaintBoundedStreams) {
    struct Case {
        RulerType type;
        bool log;
        double start, end;
    };
    // Doubles near 1e15 are 0.125 apart, so 1e15 + 1e-9 is 1e15 again and the first two views are
    // empty. The others reach spans that are infinite, not a number, huge or tiny, where stepping
    // by a fixed amount might not advance or might take far too long.
    const Case cases[] = {
        {RulerType::Time, false, 1e15, 1e15 + 1e-9},
        {RulerType::Pixels, false, 1e15, 1e15 + 1e-9},
        {RulerType::Time, false, 0.0, kInf},
        {RulerType::Pixels, false, -kInf, 0.0},
        {RulerType::Time, false, -1e300, 1e300},
        {RulerType::Time, false, 0.0, 1e-300},
        {RulerType::Pixels, false, 1e308, kInf},
        {RulerType::Time, false, 0.0, kNaN},
        {RulerType::Frequency, true, 20.0, kInf},
        {RulerType::Frequency, true, 20.0, 1e300},
        {RulerType::Frequency, true, 20000.0, 20000.000001}, // 10 Hz lies ~10^10 px to the left
    };
    auto* r = place(new QZRuler, "ruler", {0, 0, 400, 20});
    for (const Case& c : cases) {
        r->setType(c.type);
        r->setLogScale(c.log);
        r->setRanges(c.start, c.end, c.start, c.end);
        // The guard lives for one pass of the loop, so each view gets its own second, and its text
        // names the view before the process is aborted.
        Watchdog guard("view " + std::to_string(c.start) + ".." + std::to_string(c.end));
        // save, clip, at most n + 1 ticks and n + 1 labels, restore
        EXPECT_LE(commandCount(r, textProps()), size_t(3 + 2 * 401)) << c.start << ".." << c.end;
    }
}

TEST_F(Rulers, DragZoomsAndPansInsideTheFullRange) {
    struct Case {
        const char* name;
        double maxZoom;
        double viewStart, viewEnd;
        double dx, dy; // one drag movement, anchored at x = 100 of a 200-px ruler
        double wantStart, wantEnd;
        int changed;
    };
    // A pan moves the view by dx * span / width against the drag: -20 px on a 20-unit view over
    // 200 px adds 2, giving 22..42. Past the full range the whole view is pushed back, so 80..90
    // moved by 50 ends at 90..100 instead of shrinking. Changed is expected only when the view
    // really moves.
    const Case cases[] = {
        {"maxZoom 1: a vertical drag never zooms", 1.0, 0.0, 100.0, 0.0, 80.0, 0.0, 100.0, 0},
        {"maxZoom 1: a narrower view still pans", 1.0, 20.0, 40.0, -20.0, 50.0, 22.0, 42.0, 1},
        {"a pan past the end keeps the span", 10.0, 80.0, 90.0, -1000.0, 0.0, 90.0, 100.0, 1},
        {"a pan past the start keeps the span", 10.0, 10.0, 20.0, 1000.0, 0.0, 0.0, 10.0, 1},
        {"no movement, no event", 10.0, 10.0, 20.0, 0.0, 0.0, 10.0, 20.0, 0},
    };
    for (const Case& c : cases) {
        resetPanel();
        auto* r = place(new QZRuler, "ruler", {0, 0, 200, 20});
        r->setMaxZoom(c.maxZoom);
        r->setRanges(c.viewStart, c.viewEnd, 0.0, 100.0);
        // Events raised by placing and setting up the ruler are dropped, so only those of the drag
        // are counted.
        trace.clear();
        r->dragZoomPan(c.dx, c.dy, 100.0);
        EXPECT_DOUBLE_EQ(r->getViewStart(), c.wantStart) << c.name;
        EXPECT_DOUBLE_EQ(r->getViewEnd(), c.wantEnd) << c.name;
        int changed = 0;
        for (const std::string& e : trace)
            changed += e == "ruler:Changed";
        EXPECT_EQ(changed, c.changed) << c.name << ": " << take();
    }
}

TEST_F(Rulers, VerticalDragZoomsUpToMaxZoomAroundTheAnchor) {
    auto* r = place(new QZRuler, "ruler", {0, 0, 200, 20});
    r->setMaxZoom(4.0);
    // With panning off, the 30 px of horizontal movement below must leave no trace in the result.
    r->setNoPan(true);
    r->setRanges(0.0, 100.0, 0.0, 100.0);
    r->dragZoomPan(30.0, 10000.0, 100.0); // far past the largest zoom, panning off
    // The narrowest span is the full range over the largest zoom, 100 / 4 = 25. The anchor at 100
    // of 200 px holds the value 50, so the view starts at 50 - 12.5 = 37.5. The drag back stops at
    // the full range.
    EXPECT_DOUBLE_EQ(r->getViewEnd() - r->getViewStart(), 25.0);
    EXPECT_DOUBLE_EQ(r->getViewStart(), 37.5); // the middle stays under the anchor
    r->dragZoomPan(0.0, -10000.0, 100.0);
    EXPECT_DOUBLE_EQ(r->getViewStart(), 0.0);
    EXPECT_DOUBLE_EQ(r->getViewEnd(), 100.0);
}

TEST_F(Rulers, PointerDragsOnlyWhileCaptured) {
    auto* r = place(new QZRuler, "ruler", {0, 0, 200, 20});
    // A largest zoom of 1 rules out zooming, so any change in the view comes from panning.
    r->setMaxZoom(1.0);
    r->setRanges(20.0, 40.0, 0.0, 100.0);
    settle();
    run({move(100, 10), move(80, 10)}); // no capture: no pan
    EXPECT_DOUBLE_EQ(r->getViewStart(), 20.0);
    run({down(100, 10), move(80, 10), up(80, 10)});
    EXPECT_DOUBLE_EQ(r->getViewStart(), 22.0); // 20 px of 200 over a 20-unit view
    EXPECT_DOUBLE_EQ(r->getViewEnd(), 42.0);
}

TEST_F(Rulers, FullRangeClampsTheViewOnRequest) {
    struct Case {
        double viewStart, viewEnd;
        bool clamp;
        double wantStart, wantEnd;
    };
    // When clamping leaves no positive span, the end is set 1e-8 above the start, as for 30..20,
    // which becomes 30..30.00000001. Without the request, even a view wider than the full range is
    // kept as given.
    const Case cases[] = {
        {-5.0, 50.0, true, 0.0, 50.0},
        {20.0, 150.0, true, 20.0, 100.0},
        {120.0, 150.0, true, 100.0, 100.00000001}, // a view past the end keeps a sliver of span
        {30.0, 20.0, true, 30.0, 30.00000001},
        {-5.0, 150.0, false, -5.0, 150.0},
    };
    auto* r = place(new QZRuler, "ruler", {0, 0, 200, 20});
    for (const Case& c : cases) {
        const double end = r->setFullRangeClampView(c.viewStart, c.viewEnd, 0.0, 100.0, c.clamp);
        EXPECT_DOUBLE_EQ(r->getViewStart(), c.wantStart) << c.viewStart << ".." << c.viewEnd;
        EXPECT_DOUBLE_EQ(r->getViewEnd(), c.wantEnd) << c.viewStart << ".." << c.viewEnd;
        // The call returns the end it stored, after clamping, so a caller can carry on with the
        // corrected value.
        EXPECT_EQ(end, r->getViewEnd());
        EXPECT_EQ(r->getFullEnd(), 100.0);
    }
}

TEST_F(Rulers, LogScaleConvertsBothRanges) {
    auto* r = place(new QZRuler, "ruler", {0, 0, 200, 20});
    r->setType(RulerType::Frequency);
    r->setRanges(440.0, 880.0, 0.0, 1760.0);
    r->setLogScale(true);
    // On the log scale one unit is one octave and 440 Hz lies at 5.75, so 880 Hz is 6.75 and 1760
    // Hz is 7.75. The full start of 0 has no logarithm and is raised to 1e-8 first.
    EXPECT_DOUBLE_EQ(r->getViewStart(), 5.75);
    EXPECT_DOUBLE_EQ(r->getViewEnd(), 6.75);
    EXPECT_DOUBLE_EQ(r->getFullStart(), std::log2(0.00000001 / 440.0) + 5.75); // raised off zero
    EXPECT_DOUBLE_EQ(r->getFullEnd(), 7.75);
    r->setLogScale(false);
    EXPECT_DOUBLE_EQ(r->getViewStart(), 440.0);
    EXPECT_DOUBLE_EQ(r->getViewEnd(), 880.0);
}

// Pixel ticks on both axes, hanging from the bottom or right edge or from the top or left one: a 0..1000
// view on 400 pixels ticks every 100 units (40 pixels), a large tick at 0, a medium one at 500.
TEST_F(Rulers, TicksFollowTheAxisAndTheirEdge) {
    struct Case {
        const char* name;
        int32_t axis;
        bool atBottom;
    };
    const Case cases[] = {{"horizontal, bottom", 0, true},
                          {"horizontal, top", 0, false},
                          {"vertical, right", 1, true},
                          {"vertical, left", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* r = place(new QZRuler, "ruler",
                        c.axis == 0 ? jx::RectT<int32_t>{0, 0, 400, 20} : jx::RectT<int32_t>{0, 0, 20, 400});
        r->setType(RulerType::Pixels);
        r->setAxis(c.axis);
        r->setTicksAtBottom(c.atBottom);
        r->setRanges(0.0, 1000.0, 0.0, 1000.0);
        const jx::RectT<int32_t> pad = r->getPaddingRect();
        // The list is shared by the cases, so the previous case's ticks have to go before new ones
        // are recorded.
        expected.clear();
        expected.save();
        expected.intersectClipI(pad);
        // The tick for 1000 would lie at 400 px, just past the strip, so ten ticks remain.
        for (int i = 0; i < 10; ++i) {
            const int length = i == 0 ? 5 : i == 5 ? 3 : 2;
            const uint32_t alpha = uint32_t(std::lround(0xC0 * (i == 0 ? 0.7 : 0.5)));
            const uint32_t colour = (kTextColor & 0xFFFFFFu) | (alpha << 24);
            const int along = 40 * i;
            if (c.axis == 0) {
                // Ticks at the bottom or right keep one pixel free at the edge, while those at the
                // top or left start right on it.
                const int top = c.atBottom ? pad.y + pad.h - length - 1 : pad.y;
                expected.fillRectI({pad.x + along, top, 1, length}, colour);
            } else {
                const int left = c.atBottom ? pad.x + pad.w - length - 1 : pad.x;
                expected.fillRectI({left, pad.y + along, length, 1}, colour);
            }
        }
        expected.restore();
        EXPECT_EQ(painted(r, textProps()), drawnByHand());
        delete r;
    }
}

// A change of type repaints the ruler; setting the type it has does not.
TEST_F(Rulers, ATypeChangeRepaints) {
    auto* r = place(new QZRuler, "ruler", {0, 0, 100, 20});
    struct Case {
        RulerType type;
        bool repaints;
    };
    // The order matters, as one ruler goes through all the cases: the second repeats the type set
    // by the first, and the third changes it back.
    const Case cases[] = {{RulerType::Pixels, true}, {RulerType::Pixels, false}, {RulerType::Time, true}};
    for (const Case& c : cases) {
        // The second argument lists flags to clear; without this the mark left by an earlier step
        // would hide whether setType set it.
        r->changeFlags(0, WidgetFlags::NeedsPaint);
        r->setType(c.type);
        EXPECT_EQ((r->getFlags() & WidgetFlags::NeedsPaint) != 0, c.repaints) << int(c.type);
    }
    delete r;
}

} // namespace
} // namespace qz::testing
