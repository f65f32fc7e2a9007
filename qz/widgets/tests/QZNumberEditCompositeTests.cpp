// The composites of the number field: the range pair pushing its sides along, the drop-down slider popup
// and the slider with a number field in its three placements.
#include "EditFieldFixture.h"

#include "qz/widgets/QZNumberEditDropdown.h"
#include "qz/widgets/QZNumberEditRange.h"
#include "qz/widgets/QZNumberEditSlider.h"

#include <string>

namespace qz::testing {
namespace {

// Runs the composites through scripts of steps and compares the recorded events as text. The
// helpers build steps that type into a field or log two fields' texts, so that values can be
// checked in the same string as the events.
class NumberComposites : public EditFieldFixture {
public:
    void SetUp() override {
        EditFieldFixture::SetUp();
        // Recording is narrowed to Changed, so the expected traces need not list focus, key or
        // pointer events.
        panel->recorded = {EventType::Changed};
    }
    template <typename T>
    T* composite(const char* name, jx::RectT<int32_t> r) {
        // The new widget is settled before it is returned, so positions taken from it afterwards
        // are those of a finished layout.
        T* w = place(new T, name, r);
        w->setFont(mono);
        settle();
        return w;
    }
    Step typeInto(QZEditFieldCustom* f, std::string_view text) {
        // The step runs later, inside the script, and keeps just a view of the text, so the
        // characters must live until then. The callers pass string literals.
        return [=, this] {
            // The trace is cut back to this length after typing, so events sent by the keystrokes
            // do not show up in a test's expectation.
            const size_t before = trace.size();
            f->getEngine().selectAll();
            // The old text is selected beforehand, so the first character replaces it. The cast to
            // uint8_t keeps bytes above 0x7F from turning into negative codes.
            for (char c : text)
                f->onChar(int32_t(uint8_t(c)), 0);
            trace.resize(before);
        };
    }
    Step texts(QZWidget* a, QZWidget* b) {
        // The texts are read when the step runs, not when the script is put together, so they show
        // the effect of the steps before it.
        return [=, this] { log(textOf(a) + "|" + textOf(b)); };
    }
    // The centre of a widget in root coordinates.
    static jx::Vec2T<int32_t> centreOf(const QZWidget& w) {
        const jx::RectT<int32_t> r = w.getRootRect();
        return {r.x + r.w / 2, r.y + r.h / 2};
    }
};

TEST_F(NumberComposites, RangePushesTheOtherSideAlong) {
    auto* range = composite<QZNumberEditRangeInt>("r", {10, 10, 300, 24});
    // With names of their own, the two fields would appear in the trace if one of their events got
    // past the range widget.
    name(&range->getLowerEdit(), "lo");
    name(&range->getUpperEdit(), "hi");
    EXPECT_EQ(textOf(&range->getLowerEdit()), "0");
    EXPECT_EQ(textOf(&range->getUpperEdit()), "100");
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* trace;
        const char* shown;
    };
    QZNumberEditT<int>& lo = range->getLowerEdit();
    QZNumberEditT<int>& hi = range->getUpperEdit();
    // The cases run in order on one widget, and each starts from the values the previous one left.
    // "20|30", for example, relies on the lower side having been pushed to 20 just before.
    const Case cases[] = {
        // The fields' own events stop at the range widget, which announces the change itself.
        {"lower above upper pushes upper", [&] { lo.setNumberValue(150, true, false); }, "r:Changed",
         "150|150"},
        {"upper below lower pushes lower", [&] { hi.setNumberValue(20, false, false); }, "r:Changed",
         "20|20"},
        {"a change that keeps the order is re-announced", [&] { hi.setNumberValue(30, false, false); },
         "r:Changed", "20|30"},
        {"reversed setRange sets both to max",
         [&] {
             // The lower bound 30 lies above the upper bound 20, so both sides take the upper one,
             // 20.
             range->setRange({30, 20});
         },
         "r:Changed", "20|20"},
        {"the same range again sends nothing",
         [&] {
             range->setRange({20, 20});
         },
         "", "20|20"},
        {"an ordinary range",
         [&] {
             range->setRange({-5, 7});
         },
         "r:Changed", "-5|7"},
        {"the format applies to both", [&] { range->setFormatString("%d%%"); }, "", "-5%|7%"},
    };
    for (const Case& c : cases) {
        trace.clear();
        c.change();
        EXPECT_EQ(take(), c.trace) << c.what;
        EXPECT_EQ(textOf(&lo) + "|" + textOf(&hi), c.shown) << c.what;
    }
    // The percent signs exist in the texts alone. The range is still the plain numbers -5 and 7.
    EXPECT_EQ(range->getRange(), (jx::Range{-5, 7}));
    EXPECT_EQ(range->getFormatString().view(), "%d%%");
    EXPECT_EQ(range->getClassNameString().view(), "QZBoxLayout");
    // Dragging the lower field past the upper one pushes it along in one gesture.
    const jx::Vec2T<int32_t> at = centreOf(lo);
    // The upper field stands at 7 when the drag begins, so a lower value of 20 has to take it
    // along.
    EXPECT_EQ(runScript({down(at.x, at.y), move(at.x + 60, at.y), up(at.x + 60, at.y), texts(&lo, &hi)}),
              "r:Changed r:Changed 20%|20%"); // 60 px is a fifth of 0..100, from the bottom of the range
}

TEST_F(NumberComposites, DropdownOpensClosesAndFollowsTheSlider) {
    auto* edit = composite<QZNumberEditDropdown>("d", {10, 10, 200, 24});
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_FALSE(edit->isDraggable());
    EXPECT_EQ(textOf(edit), "0");
    EXPECT_EQ(edit->getOpenPopup(), nullptr);
    EXPECT_FALSE(edit->getButton().getFlags() & WidgetFlags::Focusable);
    // Enter opens the popup and commits the typed text; Enter again closes it.
    run({focus(edit), typeInto(edit, "40"), press(KeyCode::Enter)});
    QZSliderPopup* popup = edit->getOpenPopup();
    ASSERT_NE(popup, nullptr);
    // Opening again while the popup is up returns the same object.
    EXPECT_EQ(edit->openPopup(), popup) << "one popup per field";
    EXPECT_EQ(edit->getNumber(), 40.0);
    // Without a clamp on the field the slider runs from 0 to 100.
    EXPECT_EQ(popup->getSlider().getMinimum(), 0.0);
    EXPECT_EQ(popup->getSlider().getMaximum(), 100.0);
    EXPECT_EQ(popup->getClassNameString().view(), "QZPopupWindow");
    // The slider gets its name as soon as it exists, so a Changed event of its own would be seen
    // in the traces below.
    name(&popup->getSlider(), "slider");
    // Typing moves the slider; the slider's own report does not come back into the field.
    EXPECT_EQ(runScript({typeInto(edit, "75"), [&] { edit->commitText(false); }}), "d:Changed");
    EXPECT_EQ(popup->getSlider().getValueDouble(), 75.0);
    EXPECT_EQ(runScript({[&] { popup->getSlider().setValueDouble(25); }}), "")
        << "the field takes the slider's report";
    EXPECT_EQ(edit->getNumber(), 25.0);
    EXPECT_EQ(textOf(edit), "25");
    // A popup is not gone at once after the closing key. The wait lets it finish before the
    // pointer is checked.
    run({press(KeyCode::Enter), wait(1.0)});
    EXPECT_EQ(edit->getOpenPopup(), nullptr);
    // A clamp gives the slider its range.
    edit->setClamp({0.0, 10.0});
    run({press(KeyCode::Enter)});
    ASSERT_NE(edit->getOpenPopup(), nullptr);
    // The popup is fetched again because the earlier one has been closed and its pointer must not
    // be used any more.
    EXPECT_EQ(edit->getOpenPopup()->getSlider().getMaximum(), 10.0);
    // The shortcut named "close" is a second way to shut the popup, sent to the field and not to
    // the popup.
    run({[&] {
             WidgetEvent close(EventType::Shortcut);
             close.id = jx::hashId("close");
             dispatchEvent(edit, close);
         },
         wait(1.0)});
    EXPECT_EQ(edit->getOpenPopup(), nullptr);
    // A vertical field gives a vertical slider.
    edit->setAxis(1);
    QZSliderPopup* vertical = edit->openPopup();
    EXPECT_EQ(vertical->getSlider().getAxis(), 1);
    EXPECT_EQ(vertical->getAxis(), 1);
    // A vertical popup does not take over the field's width.
    EXPECT_EQ(vertical->getPlacement().matchWidth, 0);
    // The popup is closed and waited for here, so none is left open when the fixture is torn down.
    QZBaseWindow::close(vertical);
    run({wait(1.0)});
}

// Pressing the button and dragging without letting go moves the thumb, and the field follows.
TEST_F(NumberComposites, DropdownButtonPressDragsTheThumb) {
    auto* edit = composite<QZNumberEditDropdown>("d", {10, 10, 200, 24});
    LayoutParams lp; // no style sheet here: the button gets its size from layout parameters
    // Equal minimum, preferred and maximum sizes pin the button to 20 x 20.
    lp.minWidth = lp.prefWidth = lp.maxWidth = 20;
    lp.minHeight = lp.prefHeight = lp.maxHeight = 20;
    edit->getButton().setLayoutParams(lp);
    // The parameters take effect with the next layout, so the button is invalidated and the window
    // settled before its centre is computed.
    edit->getButton().invalidate(3, true);
    settle();
    const jx::Vec2T<int32_t> at = centreOf(edit->getButton());
    // This makes sure the point really hits the button. Otherwise a failure further down would not
    // tell whether the press or the popup went wrong.
    ASSERT_EQ(root->findChildAt(at, true, nullptr), &edit->getButton());
    run({down(at.x, at.y)});
    QZSliderPopup* popup = edit->getOpenPopup();
    ASSERT_NE(popup, nullptr);
    // The press opens the popup and hands the capture on to the slider's thumb, so the moves that
    // follow reach the thumb without a release in between.
    EXPECT_EQ(QZWidget::getCapturedWidget(), &popup->getSlider().getThumb());
    // The value is read after the press, so a difference later on comes from the moves.
    const double before = edit->getNumber();
    run({move(at.x + 40, at.y + 5), move(at.x + 80, at.y + 5)});
    EXPECT_NE(edit->getNumber(), before);
    EXPECT_EQ(edit->getNumber(), popup->getSlider().getValueDouble());
    // The button is released first, so the drag is over before the popup that holds the captured
    // thumb is closed.
    run({up(at.x + 80, at.y + 5)});
    QZBaseWindow::close(popup);
    run({wait(1.0)});
}

TEST_F(NumberComposites, SliderAndFieldShowOneValue) {
    auto* w = composite<QZNumberEditSlider>("w", {10, 10, 300, 24});
    name(&w->getSlider(), "slider");
    name(&w->getEdit(), "edit");
    EXPECT_EQ(w->getEditPlacement(), QZNumberEditSlider::EditPlacement::After);
    EXPECT_EQ(w->getLayout().getChildAt(0), &w->getSlider());
    EXPECT_EQ(w->getLayout().getChildAt(1), &w->getEdit());
    ASSERT_NE(w->getEdit().getLayoutParams(), nullptr);
    EXPECT_EQ(w->getEdit().getLayoutParams()->prefWidth, 60);
    // The placement sets a preferred width of 60 and leaves the minimum unset.
    EXPECT_EQ(w->getEdit().getLayoutParams()->minWidth, kUnsetSize);
    EXPECT_FALSE(w->getEdit().isReadOnly());
    EXPECT_EQ(w->getValueKind(), 2);
    w->setSliderRange(jx::RangeD{0, 100});
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* trace;
        double slider;
        const char* text;
    };
    const Case cases[] = {
        // The echo of the side being updated passes on; the source's event is re-announced by the widget.
        {"the slider moves the edit", [&] { w->getSlider().setValueInternal(30, true); },
         "edit:Changed w:Changed+", 30, "30"},
        {"a committed text moves the slider",
         [&] {
             // Selecting everything makes the typed characters replace the old text.
             w->getEdit().getEngine().selectAll();
             for (char c : std::string("12.5"))
                 w->getEdit().onChar(c, 0);
             // Events caused by the typing are dropped here, so the expected trace covers the
             // commit alone.
             trace.clear();
             w->getEdit().commitText(false);
         },
         "slider:Changed w:Changed", 12.5, "12.5"},
        {"clamp moves the value and announces it once",
         [&] {
             // The value is 12.5 at this point, so a clamp of 0 to 10 brings it down to 10.
             w->setClamp({0.0, 10.0});
         },
         "w:Changed", 10, "10"},
        {"a slider range changes no value",
         [&] {
             // The value 10 lies outside the new slider range, but the range limits dragging and
             // not the value, so the field keeps showing 10.
             w->setSliderRange(jx::RangeD{-1, 1});
         },
         "", 1, "10"},
        {"the same clamp again",
         [&] {
             w->setClamp({0.0, 10.0});
         },
         "", 1, "10"},
    };
    for (const Case& c : cases) {
        trace.clear();
        c.change();
        EXPECT_EQ(take(), c.trace) << c.what;
        // In this table a slider value of 1 means that the slider is not compared. It marks the
        // cases where the value 10 lies outside the slider's range.
        if (c.slider != 1) {
            EXPECT_EQ(w->getSlider().getValueDouble(), c.slider) << c.what;
        }
        EXPECT_EQ(textOf(&w->getEdit()), c.text) << c.what;
    }
    // The range in effect is the overlap of -1 to 1 with the clamp 0 to 10, which is 0 to 1.
    EXPECT_EQ(w->getSlider().getMinimum(), 0.0) << "the drag range limited by the clamp";
    EXPECT_EQ(w->getSlider().getMaximum(), 1.0);
    EXPECT_EQ(w->getValueDouble(), 10.0);
    // The wheel over the widget moves the slider; without "wheel" it does not.
    w->setClamp({});
    w->setSliderRange(jx::RangeD{0, 100});
    // Starting in the middle leaves room on both sides, so a wheel step shows whichever way it
    // goes.
    w->setValueDouble(50);
    WidgetEvent wheel(EventType::Wheel);
    wheel.deltaY = 1.0f;
    dispatchEvent(w, wheel);
    EXPECT_NE(w->getValueDouble(), 50.0);
    const double moved = w->getValueDouble();
    // The same event is sent a second time, so the wheel setting is the one thing that differs.
    w->setWheel(false);
    dispatchEvent(w, wheel);
    EXPECT_EQ(w->getValueDouble(), moved);
}

TEST_F(NumberComposites, SliderPlacements) {
    auto* w = composite<QZNumberEditSlider>("w", {10, 10, 300, 24});
    using P = QZNumberEditSlider::EditPlacement;
    w->setEditPlacement(P::Before);
    EXPECT_EQ(w->getLayout().getChildAt(0), &w->getEdit());
    EXPECT_EQ(w->getLayout().getChildAt(1), &w->getSlider());
    w->setEditPlacement(P::Overlay);
    // In the overlay placement the field leaves the inner layout and becomes a direct child of the
    // widget, after the layout and thus on top of it.
    EXPECT_EQ(w->getLayout().getChildCount(), 1);
    EXPECT_EQ(w->getEdit().getParent(), w);
    EXPECT_EQ(w->getChildAt(1), &w->getEdit()) << "drawn over the slider";
    // The covering field is read-only, ignores input and cannot take the focus, so it does not get
    // in the way of dragging the slider beneath it.
    EXPECT_TRUE(w->getEdit().isReadOnly());
    EXPECT_TRUE(w->getEdit().getFlags() & WidgetFlags::IgnoreInput);
    EXPECT_FALSE(w->getEdit().getFlags() & WidgetFlags::Focusable);
    w->setAxis(1);
    EXPECT_EQ(w->getSlider().getGravity(), 12u);
    EXPECT_EQ(w->getAxis(), 1);
    w->setAxis(0);
    EXPECT_EQ(w->getSlider().getGravity(), 3u);
    // Leaving the overlay must undo all that it set: the field goes back into the layout, accepts
    // input again and can be edited.
    w->setEditPlacement(P::After);
    EXPECT_EQ(w->getLayout().getChildAt(1), &w->getEdit());
    EXPECT_FALSE(w->getEdit().isReadOnly());
    EXPECT_FALSE(w->getEdit().getFlags() & WidgetFlags::IgnoreInput);
}

// In the overlay placement Ctrl+press toggles the text mode; Enter and focus loss commit and leave it.
TEST_F(NumberComposites, OverlayTextMode) {
    auto* w = composite<QZNumberEditSlider>("w", {10, 10, 300, 24});
    name(&w->getEdit(), "edit");
    w->setEditPlacement(QZNumberEditSlider::EditPlacement::Overlay);
    w->setSliderRange(jx::RangeD{0, 100});
    // The new placement is laid out before the centre is taken, since the presses below all aim at
    // that point.
    settle();
    const jx::Vec2T<int32_t> at = centreOf(*w);
    // The mode is read from the field: read-only means the slider has control, editable means text
    // can be typed.
    auto mode = [&] { return std::string(w->getEdit().isReadOnly() ? "slider" : "text"); };
    run({down(at.x, at.y, KeyModifier::Ctrl), up(at.x, at.y)});
    EXPECT_EQ(mode(), "text");
    EXPECT_EQ(QZWidget::getFocusedWidget(), &w->getEdit());
    run({typeInto(&w->getEdit(), "7"), press(KeyCode::Enter)});
    EXPECT_EQ(mode(), "slider");
    EXPECT_EQ(w->getSlider().getValueDouble(), 7.0);
    run({down(at.x, at.y, KeyModifier::Ctrl), up(at.x, at.y)});
    EXPECT_EQ(mode(), "text");
    // The second Ctrl+press leaves the text mode and commits on the way, so the typed 9 becomes
    // the value without Enter.
    run({typeInto(&w->getEdit(), "9"), down(at.x, at.y, KeyModifier::Ctrl), up(at.x, at.y)});
    EXPECT_EQ(mode(), "slider");
    EXPECT_EQ(w->getValueDouble(), 9.0);
    // Here the focus is simply taken away, which has to commit the 3 and end the text mode too.
    run({down(at.x, at.y, KeyModifier::Ctrl), up(at.x, at.y), typeInto(&w->getEdit(), "3"), focus(nullptr)});
    EXPECT_EQ(mode(), "slider");
    EXPECT_EQ(w->getValueDouble(), 3.0);
    // Back in slider mode, the field must let input through again, or the slider could no longer
    // be dragged.
    EXPECT_TRUE(w->getEdit().getFlags() & WidgetFlags::IgnoreInput);
}

} // namespace
} // namespace qz::testing
