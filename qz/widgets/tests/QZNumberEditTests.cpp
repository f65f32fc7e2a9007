// The number field: the drag maths, step keys and display texts against a Python transcription and
// Python's % operator, refused formats, setters, commits, and scripted switches between the display and
// editing states with the Changed events they send.
#include "EditFieldFixture.h"

#include "qz/widgets/NumberEditFormat.h"
#include "qz/widgets/QZNumberEdit.h"
#include "testsupport/AllocationHooks.h"
#include "testsupport/LogWatch.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace qz::testing {
namespace {

// Fixture for the number field tests. A test places fields in the panel, drives them with steps
// (small callables that a script runs in order) and compares the text trace those steps leave with
// an expected string. The helpers return steps instead of acting at once, so a case table can be
// built before any of its input has happened.
class NumberEdits : public EditFieldFixture {
public:
    void SetUp() override {
        EditFieldFixture::SetUp();
        // The tests compare whole trace strings, so the panel is told to record Changed alone;
        // focus and mouse events would otherwise have to be spelled out in the expected text.
        panel->recorded = {EventType::Changed};
    }
    template <typename T>
    T* numberField(const char* name, jx::RectT<int32_t> r = {10, 10, 200, 24}) {
        T* f = place(new T, name, r);
        f->setFont(mono);
        settle();
        return f;
    }
    // Types over the whole text; the field's own Changed events while typing stay out of the trace.
    Step typeText(QZEditFieldCustom* f, std::string_view text) {
        // The capture copies the string_view, not its characters, and the step runs later. The
        // text passed in must therefore outlive the script; the callers here pass string literals.
        return [=, this] {
            const size_t before = trace.size();
            // With everything selected, the first typed character replaces the old text and the
            // rest are added after it.
            f->getEngine().selectAll();
            for (char c : text)
                f->onChar(int32_t(uint8_t(c)), 0);
            // Cuts the trace back to its length before typing, so earlier entries stay and a
            // commit that follows is still logged.
            trace.resize(before);
        };
    }
    Step enter() { return press(KeyCode::Enter); }
    Step tabFocus(QZWidget* w) {
        // The focus reason matters: focus gained by Tab puts a draggable field straight into
        // editing, while the plain focus step leaves it in the display state until Enter.
        return [=] { QZWidget::setFocus(w, FocusReason::Tab, false); };
    }
    // Logs the state and text as one trace entry, such as "editing[1]" or "display[4]", so a
    // script can check them in order with the Changed events.
    Step state(QZEditFieldCustom* f) {
        return
            [=, this] { log(std::string(f->isReadOnly() ? "display" : "editing") + "[" + textOf(f) + "]"); };
    }
};

bool numberEditHasClass(const QZWidget* w, const char* name) {
    // A widget's style key holds its classes as hashed ids, so the name is hashed before
    // comparing.
    for (uint32_t id : w->styleKey.classes)
        if (id == jx::hashId(name)) return true;
    return false;
}

// Turns pairs of hex digits into bytes: "2564" gives "%d". The case file is split at white space,
// so texts that may hold spaces are written in hex, and an empty text, which would vanish between
// two separators, is written as "-".
std::string numberCaseUnhex(const std::string& hex) {
    std::string out;
    if (hex == "-") return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// strtod also reads "inf" and "nan" and returns infinity on overflow, where std::stod would throw.
double numberCaseDouble(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

// A lone "-" means the bound is absent. The whole text is compared, so a negative number such as
// "-5" is still read as a number.
std::optional<double> numberCaseOptional(const std::string& text) {
    if (text == "-") return std::nullopt;
    return numberCaseDouble(text);
}

// The conversion to int drops the fraction and is undefined outside int's range, so whole-number
// lines must hold values that fit.
template <typename T>
std::optional<T> numberCaseAs(std::optional<double> v) {
    if (!v) return std::nullopt;
    return T(*v);
}

// The drag change bends through pow, which C libraries round differently in the last bits: it may differ
// from Python's by a few ulps of the values in play. An int field's change is a whole number, so for it
// the allowance is below one and the change must match exactly.
constexpr double kDragScaleUlps = 4;

// Takes the largest magnitude among the range ends and the value, and allows four times the gap to
// the next double there. At 100 that gap is about 1.4e-14, so the allowance is about 5.7e-14.
double numberDragAllowance(double lo, double hi, double value) {
    const double scale = std::max({std::fabs(lo), std::fabs(hi), std::fabs(value)});
    return kDragScaleUlps * (std::nextafter(scale, HUGE_VAL) - scale);
}

// One drag line against a field of type T: the effective range, the step and the drag change.
template <typename T, typename Edit>
void checkDragLine(Edit* f, std::istringstream& in, const std::string& line) {
    // The numbers are read as text first because a "-" in a bound's place would make a numeric
    // read fail and stop the rest of the line from being read.
    std::string cmin, cmax, rmin, rmax, value, power, speed, lo, hi, step, delta;
    int dpi = 96, modifiers = 0, pixels = 0;
    in >> cmin >> cmax >> rmin >> rmax >> value >> power >> speed >> dpi >> modifiers >> pixels >> lo >> hi >>
        step >> delta;
    // One field serves all lines of its type, so the settings are replaced on each line. The clamp
    // goes first: bounds left from the line before must not limit this line's value.
    f->setClamp({numberCaseAs<T>(numberCaseOptional(cmin)), numberCaseAs<T>(numberCaseOptional(cmax))});
    if (rmin != "-")
        f->setDragRange(jx::RangeT<T>{T(numberCaseDouble(rmin)), T(numberCaseDouble(rmax))});
    else
        f->setDragRange(std::nullopt);
    f->setNumberValue(T(numberCaseDouble(value)), false, false);
    f->setPower(numberCaseDouble(power));
    f->setSpeed(float(numberCaseDouble(speed)));
    // A scale of 1 is 96 dpi, so 144 dpi gives 1.5. It has to be set before the drag change is
    // computed, since the expected change belongs to the line's dpi.
    f->scale = float(dpi) / 96.0f;
    const jx::RangeT<T> range = f->getEffectiveDragRange();
    EXPECT_EQ(double(range.min), numberCaseDouble(lo)) << line;
    EXPECT_EQ(double(range.max), numberCaseDouble(hi)) << line;
    EXPECT_EQ(double(f->getStep()), numberCaseDouble(step)) << line;
    EXPECT_NEAR(f->computeDragDelta(pixels, uint32_t(modifiers)), numberCaseDouble(delta),
                numberDragAllowance(double(range.min), double(range.max), f->getValueDouble()))
        << line;
}

TEST_F(NumberEdits, DragMathsStepsAndTextsAgreeWithPython) {
    std::ifstream file(QZ_NUMBER_EDIT_CASES);
    ASSERT_TRUE(file) << "missing " << QZ_NUMBER_EDIT_CASES;
    auto* whole = numberField<QZNumberEditInt>("i");
    auto* real = numberField<QZNumberEditFloat>("f");
    int drags = 0, texts = 0;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string kind;
        int isInt = 0;
        in >> kind >> isInt;
        // Two kinds of line share the file. A "drag" line is handed on with the stream already
        // past its kind and type flag; anything else is read below as a display text case.
        if (kind == "drag") {
            if (isInt)
                checkDragLine<int>(whole, in, line);
            else
                checkDragLine<double>(real, in, line);
            ++drags;
            continue;
        }
        std::string value, format, expected;
        int digits = -1;
        in >> digits >> value >> format >> expected;
        QZEditFieldCustom* f = isInt ? static_cast<QZEditFieldCustom*>(whole) : real;
        // Clears what earlier lines left behind, including clamps from drag lines, so a text case
        // does not depend on its place in the file.
        whole->setFormatString({});
        real->setFormatString({});
        real->setDigits(digits);
        whole->setClamp({});
        real->setClamp({});
        if (format != "-") {
            if (isInt)
                whole->setFormatString(jx::ImmutableString::fromView(numberCaseUnhex(format)));
            else
                real->setFormatString(jx::ImmutableString::fromView(numberCaseUnhex(format)));
        }
        if (isInt)
            whole->setNumberValue(int(numberCaseDouble(value)), false, false);
        else
            real->setNumberValue(numberCaseDouble(value), false, false);
        EXPECT_EQ(textOf(f), numberCaseUnhex(expected)) << line;
        ++texts;
    }
    // The loop simply ends when the file does, so a shortened or empty case file would pass
    // without these counts.
    EXPECT_EQ(drags, 1524);
    EXPECT_EQ(texts, 400);
}

// The drag maths, the clamp and the formatting into the 32-byte buffer (the engine's text is the edit
// field's business).
TEST_F(NumberEdits, DragStepAllocatesNothing) {
    // Over 0..50 a move of 3 pixels is worth 0.5, so 50 rounds take the value from 1 to 26 and
    // never reach the upper end.
    auto* f = numberField<QZNumberEditFloat>("f");
    f->setClamp({0.0, 50.0});
    double v = 1.0;
    char text[32];
    size_t length = 0;
    uint64_t allocations = 0;
    for (int i = 0; i < 50; ++i) {
        // Setting the value also rebuilds the field's text, so it stays outside the measured part.
        f->setNumberValue(v, true, false);
        allocations += test::allocationsDuring([&] {
            v = std::min(f->getNumber() + f->computeDragDelta(3, 0), f->getEffectiveDragRange().max);
            length = formatNumberText(text, "%.2f dB", v);
        });
    }
    EXPECT_EQ(std::string(text, length), "26.00 dB"); // half a unit a step over 0..50
    EXPECT_EQ(allocations, 0u);
}

// A format with anything but one conversion of the field's type stays out, with one warning each.
TEST_F(NumberEdits, RefusedFormatsKeepTheCurrentFormat) {
    const char* intRefused[] = {"%f",    "%s",  "%n",  "%c",   "%p",  "%e",   "%g",   "%a",  "%E",  "%G",
                                "%F",    "%A",  "%ld", "%lld", "%hd", "%hhd", "%zd",  "%jd", "%*d", "%.*d",
                                "%d %d", "abc", "%",   "%5",   "%%",  "%q",   "%1$d", "%'d"};
    const char* doubleRefused[] = {"%d",  "%i",  "%u",   "%x",   "%X",    "%o", "%s", "%n", "%c", "%p", "%lf",
                                   "%Lf", "%*f", "%.*f", "%f%f", "%f %s", "",   "x",  "%%", "%.", "%-"};
    auto* whole = numberField<QZNumberEditInt>("i");
    auto* real = numberField<QZNumberEditFloat>("f");
    // The angle brackets make the kept format visible in the text: falling back to the default
    // format would show a bare 7 or 2.25.
    whole->setFormatString("<%d>");
    real->setFormatString("<%.1f>");
    whole->setNumberValue(7, false, false);
    real->setNumberValue(2.25, false, false);
    for (const char* format : intRefused) {
        test::ExpectLogWarning warning("refused");
        whole->setFormatString(format);
        EXPECT_EQ(whole->getFormatString().view(), "<%d>") << format;
        EXPECT_EQ(textOf(whole), "<7>") << format;
    }
    for (const char* format : doubleRefused) {
        if (!*format) continue; // the empty text restores the default format
        test::ExpectLogWarning warning("refused");
        real->setFormatString(format);
        EXPECT_EQ(real->getFormatString().view(), "<%.1f>") << format;
        // 2.25 is exact in binary and lies halfway between 2.2 and 2.3; rounding to the even digit
        // gives 2.2.
        EXPECT_EQ(textOf(real), "<2.2>") << format;
    }
    real->setFormatString({});
    EXPECT_EQ(textOf(real), "2.25");
    // Accepted: flags, width, precision and any number of "%%".
    for (const char* format : {"%+08.3e", "%%%-6.2f%%", "% #G", "%a"}) {
        // "%%%-6.2f%%" is a literal percent sign, one conversion and another literal percent sign,
        // so it still counts as a single conversion.
        real->setFormatString(format);
        EXPECT_EQ(real->getFormatString().view(), format);
    }
}

TEST_F(NumberEdits, NewFieldsShowZeroInTheDisplayState) {
    auto* whole = numberField<QZNumberEditInt>("i");
    auto* real = numberField<QZNumberEditFloat>("f", {10, 40, 200, 24});
    for (QZEditFieldCustom* f :
         {static_cast<QZEditFieldCustom*>(whole), static_cast<QZEditFieldCustom*>(real)}) {
        EXPECT_EQ(textOf(f), "0");
        EXPECT_TRUE(f->isReadOnly());
        EXPECT_TRUE(numberEditHasClass(f, "draggable"));
        EXPECT_EQ(f->getMouseCursor().kind, 0);
        EXPECT_TRUE(f->getFocusSelectAll());
    }
    EXPECT_EQ(whole->getValueKind(), 4);
    EXPECT_EQ(real->getValueKind(), 2);
    // The bare template reports kind 0, where QZNumberEditInt reports 4. Its names differ as well:
    // the instance answers "QZNumberEdit", while the static name is the template's spelling with
    // ValueT left in.
    EXPECT_EQ(QZNumberEditT<int>().getValueKind(), 0);
    EXPECT_EQ(whole->getClassNameString().view(), "QZNumberEditInt");
    EXPECT_EQ(QZNumberEditT<double>().getClassNameString().view(), "QZNumberEdit");
    EXPECT_EQ(QZNumberEditT<double>::staticClassName(), std::string("QZNumberEditT<ValueT>"));
    // Without dragging there is no display state to return to: the field becomes editable at once,
    // loses the style class and gets another cursor.
    whole->setDraggable(false);
    EXPECT_FALSE(whole->isReadOnly());
    EXPECT_FALSE(numberEditHasClass(whole, "draggable"));
    EXPECT_EQ(whole->getMouseCursor().kind, 10);
}

TEST_F(NumberEdits, SettersClampAndTheEmptyState) {
    auto* f = numberField<QZNumberEditFloat>("f");
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* trace;
        const char* text;
    };
    // The cases run in order on one field, each starting from what the one before left, so they
    // cannot be reordered or removed singly. A null text means the text is not compared.
    const Case cases[] = {
        {"digits 2",
         [&] {
             f->setDigits(2);
             f->setValueDouble(1.5);
         },
         "f:Changed", "1.50"},
        {"digits 101 is 100", [&] { f->setDigits(101); }, "", nullptr},
        {"digits -5 is -1", [&] { f->setDigits(-5); }, "", "1.5"},
        {"format with a unit", [&] { f->setFormatString("%.1f dB"); }, "", "1.5 dB"},
        {"cut at 31 characters",
         [&] {
             // 1.0 with 30 decimals needs 32 characters. The 32-byte buffer keeps one for the
             // terminator, so the last zero is lost and 29 decimals remain.
             f->setFormatString("%.30f");
             f->setValueDouble(1.0);
         },
         "f:Changed", "1.00000000000000000000000000000"},
        {"clamp min above max wins",
         [&] {
             f->setFormatString({});
             // The current value 1 is below the new minimum, so setting the clamp moves it to 5
             // and sends Changed by itself.
             f->setClamp({5.0, 3.0});
         },
         "f:Changed", "5"},
        {"every value becomes 5",
         [&] {
             // Both values are clamped to 5, which the field already holds, so no Changed is sent.
             f->setValueDouble(-100);
             f->setValueDouble(100);
         },
         "", "5"},
        {"empty value outside the clamp",
         [&] {
             // The clamp allows nothing but 5, yet 10 gets through as the empty value: the field
             // shows no text instead of being pulled back to 5.
             f->setEmptyValue(10.0);
             f->setValueDouble(10);
         },
         "f:Changed", ""},
        {"the same value again leaves the empty state", [&] { f->setValueDouble(10); }, "", ""},
        {"NaN is refused", [&] { f->setValueDouble(std::nan("")); }, "", ""},
        {"empty value removed",
         [&] {
             // The clamp has to go first, or the 0 set below would be turned into 5.
             f->setClamp({});
             f->setEmptyValue(std::nullopt);
             f->setValueDouble(0);
         },
         "f:Changed", "0"},
        {"empty value 0 shows empty", [&] { f->setEmptyValue(0.0); }, "f:Changed", ""},
        {"setting 0 again sends nothing", [&] { f->setValueDouble(0); }, "", ""},
        {"a new empty value follows", [&] { f->setEmptyValue(-1.0); }, "", "0"},
        {"speed floor", [&] { f->setSpeed(0); }, "", "0"},
    };
    for (const Case& c : cases) {
        trace.clear();
        c.change();
        EXPECT_EQ(take(), c.trace) << c.what;
        if (c.text) {
            EXPECT_EQ(textOf(f), c.text) << c.what;
        }
    }
    EXPECT_EQ(f->getDigits(), -1);
    EXPECT_EQ(f->getSpeed(), 0.0001f);
    f->setDigits(101);
    EXPECT_EQ(f->getDigits(), 100);
    // The effective drag range without a drag range.
    struct RangeCase {
        std::optional<double> min, max;
        double lo, hi;
    };
    // With no bounds the range is 0..100. A lone minimum reaches 100 above itself. A lone maximum
    // of -20 gives -120..-20, while 500 leaves room for the usual 0..100. Crossed bounds collapse
    // onto the minimum.
    const RangeCase ranges[] = {
        {{}, {}, 0, 100}, {10.0, {}, 10, 110}, {{}, -20.0, -120, -20}, {{}, 500.0, 0, 100}, {5.0, 3.0, 5, 5}};
    f->setEmptyValue(std::nullopt);
    for (const RangeCase& r : ranges) {
        f->setClamp({r.min, r.max});
        EXPECT_EQ(f->getEffectiveDragRange(), (jx::RangeD{r.lo, r.hi}));
    }
}

// The int field's arithmetic near its limits saturates instead of overflowing.
TEST_F(NumberEdits, IntLimitsSaturate) {
    auto* f = numberField<QZNumberEditInt>("i");
    const int top = std::numeric_limits<int>::max(), bottom = std::numeric_limits<int>::min();
    // Minimum plus 100 would pass the largest int, so the range ends there. The new minimum also
    // lifts the value from 0 to top - 10, which leaves exactly 10 for the huge drag below.
    f->setClamp({top - 10, {}});
    EXPECT_EQ(f->getEffectiveDragRange(), (jx::Range{top - 10, top}));
    EXPECT_EQ(f->getNumber(), top - 10);
    EXPECT_EQ(f->computeDragDelta(100000, 0), 10.0);
    f->setClamp({{}, bottom + 10});
    EXPECT_EQ(f->getEffectiveDragRange(), (jx::Range{bottom, bottom + 10}));
    // The width of this range, 2^32 - 1, does not fit an int, so the step has to be worked out
    // without overflowing.
    f->setClamp({bottom, top});
    EXPECT_EQ(f->getStep(), 1);
    f->setValueDouble(1e300);
    EXPECT_EQ(f->getNumber(), top);
    f->setValueDouble(-HUGE_VAL);
    EXPECT_EQ(f->getNumber(), bottom);
    // The fraction is cut toward zero; rounding down would give -4.
    f->setValueDouble(-3.9);
    EXPECT_EQ(f->getNumber(), -3);
    f->setValue(int64_t(1) << 40);
    EXPECT_EQ(f->getNumber(), top);
}

TEST_F(NumberEdits, CommitsTypedExpressions) {
    struct Case {
        bool isInt;
        bool draggable;
        const char* typed;
        const char* text;
        double value;
    };
    // A result that is not finite or does not parse leaves the value at 5. What shows then depends
    // on the field: a draggable one returns to the display state with "5", the other stays in
    // editing and keeps the typed text. Int results lose their fraction and saturate, so
    // 3000000000 becomes 2147483647.
    const Case cases[] = {
        {false, true, "2*(3+4)", "14", 14},
        {true, true, "3.7", "3", 3},
        {true, true, "3000000000", "2147483647", 2147483647},
        {true, true, "-1e99", "-2147483648", -2147483648.0},
        {false, true, "abc", "5", 5},
        {false, false, "abc", "abc", 5},
        {false, true, "0/0", "5", 5},
        {false, true, "1/0", "5", 5},
        {false, false, "1e999", "1e999", 5},
        {false, true, "sqrt(-1)", "5", 5},
        {false, true, "sqrt(16) + 2^-1", "4.5", 4.5},
        {true, false, " 7 ", "7", 7},
    };
    for (const Case& c : cases) {
        resetPanel();
        QZEditFieldCustom* f = nullptr;
        if (c.isInt)
            f = numberField<QZNumberEditInt>("n");
        else
            f = numberField<QZNumberEditFloat>("n");
        f->setValueDouble(5);
        if (c.isInt)
            static_cast<QZNumberEditInt*>(f)->setDraggable(c.draggable);
        else
            static_cast<QZNumberEditFloat*>(f)->setDraggable(c.draggable);
        run({focus(f)});
        // A field that is not draggable is already editable, and Enter there would commit instead
        // of starting an edit.
        if (f->isReadOnly()) run({enter()});
        ASSERT_FALSE(f->isReadOnly()) << c.typed;
        run({typeText(f, c.typed), enter()});
        EXPECT_EQ(textOf(f), c.text) << c.typed;
        EXPECT_EQ(f->getValueDouble(), c.value) << c.typed;
        EXPECT_EQ(f->isReadOnly(), c.draggable) << c.typed;
    }
}

TEST_F(NumberEdits, DisplayAndEditingStates) {
    auto* f = numberField<QZNumberEditFloat>("f");
    f->setValueDouble(1);
    struct Case {
        const char* what;
        std::vector<Step> steps;
        const char* trace;
    };
    // The field carries over from case to case: 1, then 4 after "2+2", then 6. The drag covers two
    // moves of 3 pixels, each worth 1 over 0..100, and ends at 8. "Changed+" marks a change with
    // more to follow; the release sends the plain one.
    const Case cases[] = {
        {"a click without travel edits", {click(50, 20), state(f)}, "editing[1]"},
        {"close drops the typed text", {typeText(f, "99"), command(f, "close"), state(f)}, "display[1]"},
        {"Enter edits, Enter commits",
         {focus(f), enter(), state(f), typeText(f, "2+2"), enter(), state(f)},
         "editing[1] f:Changed display[4]"},
        {"Tab focus edits", {focus(nullptr), tabFocus(f), state(f)}, "editing[4]"},
        {"focus loss commits", {typeText(f, "6"), focus(nullptr), state(f)}, "f:Changed display[6]"},
        {"a press with travel drags and stays in the display state",
         {down(50, 20), move(53, 20), move(56, 20), up(56, 20), state(f)},
         "f:Changed+ f:Changed+ f:Changed display[8]"},
        {"a click after a drag does not edit", {state(f)}, "display[8]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runScript(c.steps), c.trace) << c.what;
}

TEST_F(NumberEdits, StepKeysSendOneFinalChanged) {
    auto* whole = numberField<QZNumberEditInt>("i");
    auto* real = numberField<QZNumberEditFloat>("f", {10, 40, 200, 24});
    real->setDragRange(jx::RangeD{0, 1});
    // Key repeats while Right is held send "Changed+", and letting go sends the final Changed.
    // Over 0..1 a step is 0.01, so two presses give 0.02.
    EXPECT_EQ(runScript({focus(real), key(KeyCode::Right, true), key(KeyCode::Right, true),
                         key(KeyCode::Right, false)}),
              "f:Changed+ f:Changed+ f:Changed");
    EXPECT_DOUBLE_EQ(real->getNumber(), 0.02);
    real->setDragRange(jx::RangeD{0, 1000});
    EXPECT_EQ(runScript({key(KeyCode::Left, true), key(KeyCode::Left, false)}), "f:Changed+ f:Changed");
    // The result lies below the drag range's 0: that range sets the size of a step but does not
    // bound the value, as a clamp would.
    EXPECT_DOUBLE_EQ(real->getNumber(), -0.98); // step 1 from 0.02
    whole->setDragRange(jx::Range{0, 40});
    EXPECT_EQ(runScript({focus(whole), press(KeyCode::Right)}), "") << "a range under 50 steps by 0";
    whole->setDragRange(jx::Range{0, 1000});
    // Right is still held when the focus leaves, and losing the focus finishes the run of steps
    // just as releasing the key does.
    EXPECT_EQ(runScript({key(KeyCode::Right, true), key(KeyCode::Right, true), focus(nullptr)}),
              "i:Changed+ i:Changed+ i:Changed");
    EXPECT_EQ(whole->getNumber(), 2);
}

TEST_F(NumberEdits, DraggingSnapsAndFinishesOnCaptureLoss) {
    auto* f = numberField<QZNumberEditFloat>("f");
    EXPECT_EQ(runScript({down(50, 20), move(51, 20)}), "f:Changed+");
    EXPECT_DOUBLE_EQ(f->getNumber(), 0.3); // one pixel is a third, snapped to tenths
    // 30 more pixels at a third each add 10. The capture is then taken away with no mouse release,
    // and the drag still sends its final Changed.
    EXPECT_EQ(runScript({move(81, 20), [] { QZWidget::setCapturedWidget(nullptr, 0, false); }}),
              "f:Changed+ f:Changed");
    EXPECT_DOUBLE_EQ(f->getNumber(), 10.3);
    // Shift makes a pixel ten times coarser and snaps to whole numbers.
    EXPECT_EQ(runScript({down(50, 20), move(51, 20, KeyModifier::Shift), up(51, 20)}),
              "f:Changed+ f:Changed");
    // One pixel is now 3.33, so 10.3 becomes 13.63 and snaps to 14. The release comes without
    // Shift but at the same place, and leaves the value alone.
    EXPECT_DOUBLE_EQ(f->getNumber(), 14.0);
    // Power 2 over 0..1 from 0.25: the position moves from 0.5 and the value is its square.
    f->setDragRange(jx::RangeD{0, 1});
    f->setPower(2);
    f->setValueDouble(0.25);
    // 30 pixels are a tenth of the range, so the position goes from 0.5 to 0.6 and the value from
    // 0.25 to 0.36.
    runScript({down(50, 20), move(80, 20), up(80, 20)});
    EXPECT_DOUBLE_EQ(f->getNumber(), 0.6 * 0.6);
}

} // namespace
} // namespace qz::testing
