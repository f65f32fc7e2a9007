// The number fields' resource keys: snippets inflated through the reader and the state they leave.
#include "qz/reflection/tests/ReflectionFixture.h"
#include "qz/widgets/QZNumberEditDropdown.h"
#include "qz/widgets/QZNumberEditRange.h"
#include "qz/widgets/QZNumberEditSlider.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qz::QZWidget;

// Number fields are inflated from resource text, and their getters are compared with what the keys
// should leave behind, including values that get corrected on the way in. A table covers the
// plain, range, dropdown and slider fields, and a separate test covers a refused format, which
// also has to log a warning.
class NumberEditKeys : public qz::testing::HostedReflectionFixture {};

TEST_F(NumberEditKeys, SnippetsLeaveTheExpectedState) {
    struct Case {
        const char* name;
        const char* text;
        std::function<void(QZWidget*)> check;
    };
    // Each check casts without testing the type, so the top node of a text and the class in its
    // check must be changed together.
    const Case cases[] = {
        {"float field keys",
         "QZNumberEditFloat\n\tdigits 2\n\tspeed 0\n\tpower 2\n\tdraggable false\n"
         "\tclamp\n\t\tmin 1\n\t\tmax 10\n\tdrag-range\n\t\tmin 2\n\t\tmax 4\n",
         [](QZWidget* w) {
             auto* f = static_cast<qz::QZNumberEditFloat*>(w);
             EXPECT_EQ(f->getDigits(), 2);
             // A speed of 0 is raised to a small positive minimum and not stored as given.
             EXPECT_EQ(f->getSpeed(), 0.0001f);
             EXPECT_EQ(f->getPower(), 2.0);
             EXPECT_FALSE(f->isDraggable());
             // Turning dragging off leaves the field editable.
             EXPECT_FALSE(f->isReadOnly());
             EXPECT_EQ(f->getClamp(), (qz::NumberEditClampT<double>{1.0, 10.0}));
             // The text gives no number. The field starts at 0, which lies below the clamp of 1 to
             // 10, so it is raised to 1 and printed with two digits as "1.00".
             EXPECT_EQ(f->getNumber(), 1.0);
             EXPECT_EQ(f->getText().view(), "1.00");
             // The drag range is kept apart from the clamp: 2 to 4 here, inside the allowed 1 to
             // 10.
             EXPECT_EQ(f->getDragRange(), (jx::RangeD{2, 4}));
         }},
        {"drag range defaults to the effective range", "QZNumberEditInt\n\tdrag-range\n\t\tmax 40\n",
         [](QZWidget* w) {
             // Only the maximum is given, so the missing minimum is filled in from the field's
             // effective range, which gives 0.
             EXPECT_EQ(static_cast<qz::QZNumberEditInt*>(w)->getDragRange(), (jx::Range{0, 40}));
         }},
        {"int format and empty value",
         "QZNumberEditInt\n\tformat-str <%d>\n\tempty-value 0\n\tplaceholder none\n",
         [](QZWidget* w) {
             auto* f = static_cast<qz::QZNumberEditInt*>(w);
             EXPECT_EQ(f->getFormatString().view(), "<%d>");
             EXPECT_EQ(f->getEmptyValue(), std::optional<int>(0));
             // The number is 0 and equals the empty value, so the field shows no text where the
             // format would have printed "<0>". The placeholder is kept separately and does not
             // appear in getText().
             EXPECT_TRUE(f->isShowingEmpty());
             EXPECT_EQ(f->getText().view(), "");
             EXPECT_EQ(f->getPlaceholder().view(), "none");
         }},
        {"range keys", "QZNumberEditRangeFloat\n\tformat-str %.1f\n\trange\n\t\tmin 30\n\t\tmax 20\n",
         [](QZWidget* w) {
             auto* r = static_cast<qz::QZNumberEditRangeFloat*>(w);
             // The ends are given the wrong way round. The maximum of 20 holds and the minimum of
             // 30 is pulled down to it, leaving an empty range at 20.
             EXPECT_EQ(r->getRange(), (jx::RangeD{20, 20}));
             // The format is set on the range widget but must also reach its inner fields, hence
             // "20.0".
             EXPECT_EQ(r->getUpperEdit().getText().view(), "20.0");
             EXPECT_EQ(r->getFormatString().view(), "%.1f");
         }},
        {"dropdown power", "QZNumberEditDropdown\n\tpower 3\n",
         [](QZWidget* w) {
             auto* d = static_cast<qz::QZNumberEditDropdown*>(w);
             EXPECT_EQ(d->getPower(), 3.0);
             EXPECT_FALSE(d->isDraggable());
         }},
        {"slider keys and inner nodes",
         "QZNumberEditSlider\n\tedit-placement overlay\n\tclamp\n\t\tmin 0\n\t\tmax 10\n\tpower 2\n\tdigits "
         "2\n"
         "\twheel false\n\tplaceholder hint\n\tfocus-select-all false\n\tslider\n\t\trange\n\t\t\tmin -1\n"
         "\t\t\tmax 1\n\teditfield\n\t\tspeed 4\n",
         [](QZWidget* w) {
             auto* s = static_cast<qz::QZNumberEditSlider*>(w);
             EXPECT_EQ(s->getEditPlacement(), qz::QZNumberEditSlider::EditPlacement::Overlay);
             EXPECT_EQ(s->getClamp(), (qz::NumberEditClampT<double>{0.0, 10.0}));
             EXPECT_EQ(s->getPower(), 2.0);
             // The slider applies the power itself, so its inner edit field keeps the neutral 1.
             EXPECT_EQ(s->getEdit().getPower(), 1.0) << "the power is the slider's";
             EXPECT_EQ(s->getDigits(), 2);
             EXPECT_FALSE(s->getWheel());
             EXPECT_FALSE(s->getFocusSelectAll());
             EXPECT_EQ(s->getPlaceholder().view(), "hint");
             // The inner "slider" node reaches the slider widget directly, so its minimum is -1
             // although the outer clamp starts at 0.
             EXPECT_EQ(s->getSlider().getMinimum(), -1.0);
             EXPECT_EQ(s->getEdit().getSpeed(), 4.0f);
         }},
        {"placement names match exactly", "QZNumberEditSlider\n\tedit-placement Overlay\n\tplaceholder\n",
         [](QZWidget* w) {
             auto* s = static_cast<qz::QZNumberEditSlider*>(w);
             // "Overlay" with a capital is not a known name, so the placement remains at After.
             EXPECT_EQ(s->getEditPlacement(), qz::QZNumberEditSlider::EditPlacement::After);
             // A key without a value gives an empty placeholder.
             EXPECT_EQ(s->getPlaceholder().view(), "");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZWidget* w = inflateFirst(c.text);
        ASSERT_NE(w, nullptr);
        c.check(w);
    }
}

// Formats that would hand printf the wrong argument are refused with a warning, from resources too.
TEST_F(NumberEditKeys, RefusedFormatFromAResource) {
    // The watch must exist before the text is inflated, since the warning is logged while the key
    // is being read.
    qz::test::ExpectLogWarning warning("refused");
    QZWidget* w = inflateFirst("QZNumberEditFloat\n\tformat-str %s\n");
    ASSERT_NE(w, nullptr);
    // The refused format is not stored, and the number is still printed in the field's ordinary
    // way, as the next line shows.
    EXPECT_EQ(static_cast<qz::QZNumberEditFloat*>(w)->getFormatString().view(), "");
    EXPECT_EQ(w->getText().view(), "0");
}

} // namespace
