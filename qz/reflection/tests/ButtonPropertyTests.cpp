// The button family's and the labels' resource keys: a table of ".qzr" snippets and the state each leaves,
// the "layout" and "textfield" child nodes, the toggle-mode switch on a button that is on, and which list
// each class answers.
#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyAccess.h"
#include "qz/properties/PropertyBase.h"
#include "qz/properties/PropertyTable.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/reflection/tests/ReflectionFixture.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZCheckBox.h"
#include "qz/widgets/QZExpander.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZLabeledControl.h"
#include "qz/widgets/QZLinkButton.h"
#include "qz/widgets/QZProgressSpinner.h"
#include "qz/widgets/QZTabButton.h"
#include "qz/widgets/QZToggleButton.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using qz::QZButton;
using qz::QZLabel;
using qz::QZLabeledControl;
using qz::QZWidget;

// The tests reach a widget's keys in three ways: text inflated through the fixture's inflateFirst,
// onInflate called directly on a button that already has a state, and the setters in the class's
// property table. The last test compares only which property list a class answers, by address.
class ButtonKeys : public qz::testing::HostedReflectionFixture {};

// Each row pairs a text with a check that runs on the first widget inflated from it. The tabs
// carry the structure: a key one tab deep belongs to the widget, and one two tabs deep belongs to
// the "textfield" or "layout" node above it.
TEST_F(ButtonKeys, SnippetsLeaveTheExpectedState) {
    struct Case {
        const char* name;
        const char* text;
        // A std::function, because the checks capture the cast helpers below by reference; the
        // helpers therefore have to stay in scope as long as the table is used.
        std::function<void(QZWidget* first)> check;
    };
    // static_cast checks nothing at run time, so a row may use this helper only for a class
    // derived from QZButton, and the next one only for a label. A wrong class name in the text
    // would be undefined behaviour, not a failed expectation.
    const auto button = [](QZWidget* w) { return static_cast<QZButton*>(w); };
    const auto label = [](QZWidget* w) { return static_cast<QZLabel*>(w); };
    const Case cases[] = {
        {"button flags",
         "QZButton\n\tauto-repeat true\n\ttoggle-on-down yes\n\tconsume-move 1\n\tclick-on-only TRUE\n"
         "\toverflow-tooltip true\n\tsqueezable true\n\ttext-direction down\n",
         [&](QZWidget* w) {
             // The row spells its switches "true", "yes", "1" and "TRUE", so this loop also covers
             // the accepted ways to write a true value. The bit is printed to tell which flag
             // failed.
             for (uint16_t bit : {QZButton::kAutoRepeat, QZButton::kToggleOnDown, QZButton::kConsumeMove,
                                  QZButton::kClickOnOnly, QZButton::kOverflowTooltip})
                 EXPECT_TRUE(button(w)->hasButtonFlag(bit)) << bit;
             // Compared with a new button's label and not with a fixed value, so the check holds
             // whatever the label's default is: the key sets the button's flag and must leave the
             // inner label alone.
             EXPECT_EQ(button(w)->getLabel().getOverflowTooltip(), QZButton().getLabel().getOverflowTooltip())
                 << "the button's own flag, not the label's";
             EXPECT_TRUE(button(w)->getSqueezable());
             // Directions are stored as numbers: "down" gives 2 here, and "up" gives 1 in the
             // label row further on.
             EXPECT_EQ(button(w)->getTextDirection(), 2);
         }},
        {"toggle mode and toggle text", "QZButton\n\ttoggle-mode true\n\ttoggle-text true\n",
         [&](QZWidget* w) {
             EXPECT_TRUE(button(w)->isToggling());
             EXPECT_TRUE(button(w)->hasButtonFlag(QZButton::kToggleText));
         }},
        {"textfield node configures the inner label",
         "QZButton\n\ttextfield\n\t\tellipsis-mode start\n\t\thit-only-text true\n",
         [&](QZWidget* w) {
             // The nested "ellipsis-mode start" arrives at the inner label as 1, the same number a
             // QZLabel stores for its own key.
             EXPECT_EQ(button(w)->getLabel().getEllipsisMode(), 1);
             EXPECT_TRUE(button(w)->getLabel().getHitOnlyText());
         }},
        {"layout node under a button only applies the layout's keys",
         "QZButton\n\tlayout\n\t\tspacing 3px\n\t\tQZWidget\n",
         [&](QZWidget* w) {
             // A new button gives the baseline for the child count. The nested QZWidget must not
             // be created, so both counts are equal, while "spacing 3px" is still applied as 3.
             QZButton fresh;
             EXPECT_EQ(button(w)->getLayout().getExplicitSpacing(), 3);
             EXPECT_EQ(button(w)->getLayout().getChildCount(), fresh.getLayout().getChildCount());
         }},
        {"an expander header reads the button keys", "QZExpanderHeader\n\tauto-repeat true\n",
         [&](QZWidget* w) {
             EXPECT_TRUE(button(w)->hasButtonFlag(QZButton::kAutoRepeat));
             // Same address, so the header shares the button's list and has no copy or extension
             // of it.
             EXPECT_EQ(w->getProperties(), &QZButton::getClassProperties());
         }},
        {"link keys, then the button's",
         "QZLinkButton\n\turi example.org/page\n\tvisited true\n\tauto-repeat true\n",
         [&](QZWidget* w) {
             auto* link = static_cast<qz::QZLinkButton*>(w);
             EXPECT_EQ(link->getUri(), "example.org/page");
             EXPECT_TRUE(link->getVisited());
             // Marking the link visited has to clear the Link state bit as well; a setter that
             // only stored the flag would fail here.
             EXPECT_FALSE(link->state & qz::StateBits::Link);
             // The button's key comes last in the text and must still be read after the link's own
             // keys.
             EXPECT_TRUE(link->hasButtonFlag(QZButton::kAutoRepeat));
         }},
        {"label vertical fit matches names exactly", "QZLabel\n\ttext-vert-fit Full\n",
         [&](QZWidget* w) { EXPECT_EQ(label(w)->getTextVertFit(), 0); }},
        {"label keys",
         "QZLabel\n\ttext-vert-fit descent-ascent\n\ttext-direction up\n\tellipsis-mode start\n"
         "\ttext-align-to-parent true\n\tsqueezable true\n\thit-only-text true\n\tstart-at-newline true\n"
         "\toverflow-tooltip true\n",
         [&](QZWidget* w) {
             // "descent-ascent" is stored as 1. The row above writes "Full" with a capital and
             // ends at 0, so letter case counts in these names.
             EXPECT_EQ(label(w)->getTextVertFit(), 1);
             EXPECT_EQ(label(w)->getTextDirection(), 1);
             EXPECT_EQ(label(w)->getEllipsisMode(), 1);
             EXPECT_TRUE(label(w)->getTextAlignToParent());
             EXPECT_TRUE(label(w)->getSqueezable());
             EXPECT_TRUE(label(w)->getHitOnlyText());
             EXPECT_TRUE(label(w)->getStartAtNewline());
             EXPECT_TRUE(label(w)->getOverflowTooltip());
         }},
        {"labelled control keys go to its inner widgets",
         "QZCheckBox\n\tsqueezable true\n\treverse-order true\n\toverflow-tooltip true\n",
         [&](QZWidget* w) {
             // The check box is handled through its base QZLabeledControl, whose keys are split
             // here: "squeezable" and "overflow-tooltip" go to the label, "reverse-order" goes to
             // the layout. A plain button differs, as it keeps "overflow-tooltip" in a flag of its
             // own.
             auto* control = static_cast<QZLabeledControl*>(w);
             EXPECT_TRUE(control->getLabel().getSqueezable());
             EXPECT_TRUE(control->getLayout().getReverseOrder());
             EXPECT_TRUE(control->getLabel().getOverflowTooltip());
         }},
        {"layout node of a labelled control creates its widgets in the inner layout",
         "QZLabeledControl\n\tlayout\n\t\tcross-axis-align end\n\t\tQZWidget\n\t\tQZWidget\n"
         "\ttextfield\n\t\tsqueezable true\n",
         [&](QZWidget* w) {
             QZLabeledControl fresh;
             auto* control = static_cast<QZLabeledControl*>(w);
             // Two more than a new control has, one for each nested QZWidget. Counting from a new
             // control keeps the check independent of what the constructor puts into the layout.
             // Under a plain button the same kind of node adds nothing.
             EXPECT_EQ(control->getLayout().getChildCount(), fresh.getLayout().getChildCount() + 2);
             // "end" is stored as 2.
             EXPECT_EQ(control->getLayout().getCrossAxisAlign(), 2);
             EXPECT_TRUE(control->getLabel().getSqueezable());
         }},
        {"spinner speed is stored as written", "QZProgressSpinner\n\tspeed 25\n",
         [&](QZWidget* w) { EXPECT_FLOAT_EQ(static_cast<qz::QZProgressSpinner*>(w)->getSpeed(), 25.0f); }},
        {"check mark", "QZCheckmark\n\tclick-on-only yes\n",
         [&](QZWidget* w) { EXPECT_TRUE(static_cast<qz::QZCheckmark*>(w)->getClickOnOnly()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZWidget* first = inflateFirst(c.text);
        // The checks use the pointer without testing it, so a text that inflates to nothing ends
        // the whole test here, with the row's name in the trace.
        ASSERT_NE(first, nullptr);
        c.check(first);
    }
}

// Switching to toggle mode while the push button is on clears its pressed bit.
TEST_F(ButtonKeys, ToggleModeOnAPressedButtonClearsThePressedBit) {
    // Built directly and not inflated, because the button must already be on when the key is read;
    // a button inflated from the text would start off.
    QZButton button;
    button.setValue(1);
    // Precondition of the last check: if setValue(1) did not set the bit, finding it clear at the
    // end would prove nothing.
    ASSERT_TRUE(button.state & qz::StateBits::Pressed);
    qz::QZNode root;
    ASSERT_TRUE(root.readData("QZButton\n\ttoggle-mode true\n"));
    qz::InflateContext context;
    // readData hangs the text's top-level nodes under root, so the first child is the "QZButton"
    // node with the key below it. The context only points at that node, and root must therefore
    // live until onInflate is done.
    context.node = root.firstChild();
    button.onInflate(context);
    EXPECT_TRUE(button.isToggling());
    EXPECT_FALSE(button.state & qz::StateBits::Pressed);
}

// Each of the table's bool setters, flipping its value, reaches the state the keys describe, on the widget or
// on its inner parts.
TEST_F(ButtonKeys, TableSettersReachTheirState) {
    struct Case {
        // Not unique in the table: "squeezable" and "overflow-tooltip" appear for both the button
        // and the check box, since the same key ends in a different place in each.
        const char* key;
        // Returns a new widget that the caller owns; the loop hands it to a unique_ptr at once.
        std::function<QZWidget*()> make;
        std::function<bool(QZWidget*)> isSet;
    };
    const auto button = [](QZWidget* w) { return static_cast<QZButton*>(w); };
    const auto control = [](QZWidget* w) { return static_cast<QZLabeledControl*>(w); };
    // For "visited" the state counts as set only when the link is visited and its Link bit is
    // clear, so flipping the property to true has to change both.
    const auto link = [](QZWidget* w) { return static_cast<qz::QZLinkButton*>(w); };
    const Case cases[] = {
        {"squeezable", [] { return new QZButton; }, [&](QZWidget* w) { return button(w)->getSqueezable(); }},
        {"toggle-mode", [] { return new QZButton; }, [&](QZWidget* w) { return button(w)->isToggling(); }},
        {"toggle-text", [] { return new QZButton; },
         [&](QZWidget* w) { return button(w)->hasButtonFlag(QZButton::kToggleText); }},
        {"overflow-tooltip", [] { return new QZButton; },
         [&](QZWidget* w) { return button(w)->hasButtonFlag(QZButton::kOverflowTooltip); }},
        {"start-at-newline", [] { return new QZLabel; },
         [](QZWidget* w) { return static_cast<QZLabel*>(w)->getStartAtNewline(); }},
        {"squeezable", [] { return new qz::QZCheckBox; },
         [&](QZWidget* w) { return control(w)->getLabel().getSqueezable(); }},
        {"reverse-order", [] { return new qz::QZCheckBox; },
         [&](QZWidget* w) { return control(w)->getLayout().getReverseOrder(); }},
        {"overflow-tooltip", [] { return new qz::QZCheckBox; },
         [&](QZWidget* w) { return control(w)->getLabel().getOverflowTooltip(); }},
        {"visited", [] { return new qz::QZLinkButton; },
         [&](QZWidget* w) { return link(w)->getVisited() && !(w->state & qz::StateBits::Link); }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QZWidget> widget(c.make());
        SCOPED_TRACE(c.key);
        // The table comes from the widget's own getProperties, so the key is looked up in the list
        // its actual class answers. That is why the check box rows find the labelled control's
        // setters.
        const qz::PropertyTable& table = widget->getProperties()->regular();
        const int32_t index = table.indexOfName(c.key);
        // A key missing from the table gives a negative index, which must not reach property()
        // below.
        ASSERT_GE(index, 0);
        // Taken from the widget's present state and not fixed to true, so the setter has a change
        // to make whether the default is on or off: a switch that starts on is turned off.
        const bool flipped = !c.isSet(widget.get());
        qz::PropertyAccess access;
        access.property = table.property(index);
        access.target = widget.get();
        // The value is passed by address, so a row added here must name a property that takes a
        // bool.
        access.property->setValue(access, &flipped);
        EXPECT_EQ(c.isSet(widget.get()), flipped);
    }
}

// Which list each class answers.
TEST_F(ButtonKeys, ClassesAnswerTheirLists) {
    struct Case {
        const char* name;
        std::unique_ptr<QZWidget> widget;
        // Compared by address: a list with equal rows but its own storage would not match.
        qz::PropertyList* list;
    };
    Case cases[] = {
        {"toggle button", std::make_unique<qz::QZToggleButton>(),
         &qz::QZWidgetProperties::getClassProperties()},
        {"check mark", std::make_unique<qz::QZCheckmark>(), &qz::QZToggleButton::getClassProperties()},
        {"plain button", std::make_unique<QZButton>(), &QZButton::getClassProperties()},
        {"radio button", std::make_unique<qz::QZRadioButton>(), &QZLabeledControl::getClassProperties()},
        {"link button", std::make_unique<qz::QZLinkButton>(), &qz::QZLinkButton::getClassProperties()},
        {"label", std::make_unique<QZLabel>(), &QZLabel::getClassProperties()},
        {"tab button", std::make_unique<qz::QZTabButton>(), &QZButton::getClassProperties()},
    };
    // Several classes answer a list that is not named after them: the radio button the labelled
    // control's, the tab button the plain button's, and the toggle button the general widget list,
    // while the check mark answers QZToggleButton's.
    for (const Case& c : cases)
        EXPECT_EQ(c.widget->getProperties(), c.list) << c.name;
}

} // namespace
