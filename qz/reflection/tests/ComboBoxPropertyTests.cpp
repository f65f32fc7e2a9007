// The combo box's resource keys and "value" range: drop-down widths as lengths (scaled, in px, cut to
// their integer part, saturated), search names matched exactly, "menu-fit-content" as a bool, the items
// and the range of "value" following the items.
#include "jx/Hash.h"
#include "qz/base/QZNode.h"
#include "qz/base/Value.h"
#include "qz/core/InflateContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/properties/PropertyAccess.h"
#include "qz/properties/PropertyTable.h"
#include "qz/reflection/tests/ReflectionFixture.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/menus/QZComboBox.h"
#include "qz/widgets/menus/QZEditableComboBox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace {

using qz::QZComboBox;
using qz::QZWidget;

// Most tests inflate a text and read the box's getters; the range and menu row tests go through
// the property list with a PropertyAccess that names the box as target. The width test works on
// the fixture's host itself, because it needs a scale set before the box is inflated.
class ComboBoxKeys : public qz::testing::HostedReflectionFixture {};

// A plain number is multiplied by the host's scale and a "px" number is not: at 1.5, "300" gives
// 450 and "300px" stays 300. The fraction is then cut, 12.5 to 12. Text that is no number gives
// -1, but negative numbers pass through, as -3 shows. The forty-digit numbers lie far outside
// int32_t and must end at its limits.
TEST_F(ComboBoxKeys, MenuMaxWidthIsALengthThatSaturates) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* text;
        float scale;
        int32_t width;
    };
    const Case cases[] = {
        {"300", 1.5f, 450},
        {"300px", 1.5f, 300},
        {"12.5", 1.0f, 12},
        {"abc", 1.0f, -1},
        {"+5", 1.0f, 5}, // the node reads "+5" as the number 5, whose text is "5"
        {"-3", 1.0f, -3},
        {"0", 1.0f, 0},
        {"1234567890123456789012345678901234567890", 1.0f, kMax},
        {"1234567890123456789012345678901234567890", 1.5f, kMax},
        {"-1234567890123456789012345678901234567890px", 1.0f, std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The order matters: a new host first, so that firstChild below is this row's box and not
        // an earlier one, then the scale, and only then the text whose width depends on it.
        resetHost();
        host->setScaleFactor(c.scale, true);
        ASSERT_TRUE(inflate(std::string("QZComboBox\n\tmenu-max-width ") + c.text + "\n"));
        auto* combo = qz::typedCast<QZComboBox>(host->firstChild());
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->getMenuMaxWidth(), c.width);
    }
}

TEST_F(ComboBoxKeys, SnippetsLeaveTheExpectedState) {
    struct Case {
        const char* name;
        const char* text;
        // A plain function pointer is enough, because the checks capture nothing: the loop does
        // the cast to QZComboBox once for all of them.
        void (*check)(QZComboBox*);
    };
    const Case cases[] = {
        {"search always", "QZComboBox\n\tsearch always\n",
         [](QZComboBox* c) { EXPECT_EQ(c->getSearchMode(), QZComboBox::SearchMode::Always); }},
        {"search Menu is no name: the mode stays", "QZComboBox\n\tsearch always\n",
         [](QZComboBox* c) {
             // A second text is applied to the box that already holds Always. Starting from a mode
             // set on purpose shows that the unknown name "Menu" leaves the mode alone and does
             // not reset it.
             qz::QZNode again;
             ASSERT_TRUE(again.readData("QZComboBox\n\tsearch Menu\n"));
             qz::InflateContext context;
             context.node = again.firstChild();
             c->onInflate(context);
             EXPECT_EQ(c->getSearchMode(), QZComboBox::SearchMode::Always);
         }},
        {"menu-fit-content yes", "QZComboBox\n\tmenu-fit-content yes\n",
         [](QZComboBox* c) { EXPECT_EQ(c->getMenuFitContent(), 1); }},
        {"menu-fit-content 0", "QZComboBox\n\tmenu-fit-content 0\n",
         [](QZComboBox* c) { EXPECT_EQ(c->getMenuFitContent(), 0); }},
        {"no menu-fit-content stays unset", "QZComboBox\n\tautoset-value false\n",
         [](QZComboBox* c) {
             // -1 means that the text said nothing, which has to stay distinct from the 0 of a
             // written "no" or "0".
             EXPECT_EQ(c->getMenuFitContent(), -1);
             EXPECT_FALSE(c->getAutosetValue());
         }},
        {"switches", "QZComboBox\n\tsend-end-change false\n\tupdate-text false\n",
         [](QZComboBox* c) {
             EXPECT_FALSE(c->getSendEndChange());
             EXPECT_FALSE(c->getUpdateText());
         }},
        {"the arrow node configures the arrow icon", "QZComboBox\n\tarrow\n\t\tid combo-arrow\n",
         [](QZComboBox* c) {
             // The id written under "arrow" is used to find the widget again by its hash, which
             // shows that the node's keys reached an existing part of the box; the cast then
             // confirms that this part is the icon.
             QZWidget* arrow = c->findByID(jx::hashId("combo-arrow"), nullptr);
             ASSERT_NE(arrow, nullptr);
             EXPECT_NE(qz::typedCast<qz::QZIcon>(arrow), nullptr);
         }},
        {"items, then the value among them",
         "QZComboBox\n\titems\n\t\titem\n\t\t\ttext A\n\t\titem\n\t\t\ttext B\n"
         "\tvalue 1\n",
         [](QZComboBox* c) {
             EXPECT_EQ(c->shownItemCount(), 2);
             // The value counts items from 0, so 1 selects the second item, and the shown text
             // follows it to "B". The row after this one goes the other way, from the text "B" to
             // the value 1.
             EXPECT_EQ(c->getValue(), 1);
             EXPECT_EQ(std::string(c->getText().view()), "B");
         }},
        {"set-value-from-text matches the text",
         "QZComboBox\n\titems\n\t\titem\n\t\t\ttext A\n\t\titem\n\t\t\ttext B\n"
         "\ttext B\n\tset-value-from-text true\n",
         [](QZComboBox* c) { EXPECT_EQ(c->getValue(), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* combo = qz::typedCast<QZComboBox>(inflateFirst(c.text));
        ASSERT_NE(combo, nullptr);
        c.check(combo);
    }
}

// The "value" property runs from 0 to the last item: -1 without items, 4 with five.
TEST_F(ComboBoxKeys, ValueRangeFollowsTheItems) {
    qz::PropertyList& list = QZComboBox::getClassProperties();
    const int32_t index = list.regular().indexOfName("value");
    ASSERT_GE(index, 0);
    // The table entry holds only an index to its range override; the range itself is looked up
    // with it.
    const qz::PropertyRangeOverride* range =
        qz::rangeOverrideAt(list.regular().entry(index).rangeOverrideIndex);
    ASSERT_NE(range, nullptr);
    ASSERT_NE(range->maximumCallback, nullptr);
    // The lower end is a fixed value, while the upper end has to be asked for through the
    // callback, since it depends on the box in the access.
    EXPECT_EQ(range->minimum.asInt(), 0);
    QZComboBox combo;
    qz::PropertyAccess access;
    access.target = static_cast<QZWidget*>(&combo);
    // The callback receives only this access, so the target and its kind must both be set before
    // the loop.
    access.kind = qz::PropertyTargetKind::Widget;
    for (int32_t items = 0; items <= 5; ++items) {
        // The first round adds nothing and each later one appends a single item to the same box,
        // so the count equals the loop variable. Without items the maximum is -1, below the
        // minimum of 0.
        if (items > 0) combo.appendItem(qz::QZID(items), jx::ImmutableString("item"));
        int32_t maximum = 0;
        range->maximumCallback(&maximum, access);
        EXPECT_EQ(maximum, items - 1);
    }
}

// The editable box reads the drop-down keys and its own switches and items; its list holds the switches,
// the drop-down's width settings and the items.
TEST_F(ComboBoxKeys, EditableComboBoxReadsItsKeys) {
    using qz::QZEditableComboBox;
    // The texts mix "300px", "no", "true" and "false", and the switches are given values on both
    // sides, so a reader that forced them all one way would fail.
    auto* box = qz::typedCast<QZEditableComboBox>(inflateFirst(
        "QZEditableComboBox\n\tmenu-max-width 300px\n\tmenu-fit-content no\n\tlimit-to-list true\n"
        "\tauto-dropdown false\n\tautoset-text true\n\tfilter-on-open true\n\tsend-end-change false\n"
        "\titems\n\t\titem\n\t\t\ttext A\n\t\titem\n\t\t\ttext B\n"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getMenuMaxWidth(), 300);
    EXPECT_EQ(box->getMenuFitContent(), 0);
    EXPECT_TRUE(box->getLimitToList());
    EXPECT_FALSE(box->getAutoDropdown());
    EXPECT_TRUE(box->getAutosetText());
    EXPECT_TRUE(box->getFilterOnOpen());
    EXPECT_FALSE(box->getSendEndChange());
    EXPECT_EQ(box->shownItemCount(), 2);

    qz::PropertyList& list = QZEditableComboBox::getClassProperties();
    // The list has to offer the inherited keys too: "multiline" and "placeholder" are looked up
    // beside the box's own switches, although the text above does not use them.
    for (const char* key :
         {"autoset-text", "auto-dropdown", "filter-on-open", "limit-to-list", "send-end-change",
          "menu-max-width", "menu-fit-content", "items", "multiline", "placeholder"})
        EXPECT_GE(list.regular().indexOfName(key), 0) << key;
}

// The drop-down's width settings of the editable box as property rows: the stored width as a plain int
// (-1, the global default, is its default), the fit switch stored as 0 or 1 and, while unset, answering
// the UI defaults' value.
TEST_F(ComboBoxKeys, EditableComboBoxMenuRowsReachTheDropdownSettings) {
    using qz::QZEditableComboBox;
    qz::PropertyList& list = QZEditableComboBox::getClassProperties();
    const int32_t widthIndex = list.regular().indexOfName("menu-max-width");
    const int32_t fitIndex = list.regular().indexOfName("menu-fit-content");
    ASSERT_GE(widthIndex, 0);
    ASSERT_GE(fitIndex, 0);
    const qz::PropertyBase* width = list.regular().property(widthIndex);
    const qz::PropertyBase* fit = list.regular().property(fitIndex);
    // The display name is the key with its dashes as spaces and each word capitalised.
    EXPECT_EQ(std::string(width->displayName.view()), "Menu Max Width");
    EXPECT_EQ(std::string(fit->displayName.view()), "Menu Fit Content");

    auto* box = qz::typedCast<QZEditableComboBox>(inflateFirst("QZEditableComboBox\n"));
    ASSERT_NE(box, nullptr);
    qz::PropertyAccess access;
    access.target = static_cast<QZWidget*>(box);
    access.kind = qz::PropertyTargetKind::Widget;

    // Has to run before the first write: the new box still stores -1, which the property counts as
    // its default. After 250 is stored the same question must answer false.
    EXPECT_TRUE(width->isDefault(access)) << "a new box uses the global default width";
    qz::Value value;
    value.setInt(250);
    // Mind the direction of the names: readValue takes the Value and stores it in the widget,
    // while getValue below copies the widget's setting out to the caller.
    ASSERT_TRUE(width->readValue(access, value));
    EXPECT_EQ(box->getMenuMaxWidth(), 250);
    int32_t read = 0;
    ASSERT_TRUE(width->getValue(access, &read, false, false));
    EXPECT_EQ(read, 250);
    EXPECT_FALSE(width->isDefault(access));

    struct Case {
        const char* name;
        // -1 is unset, 0 off and 1 on; only -1 lets the UI defaults decide.
        int8_t stored;   // the viewer's byte before reading
        bool defaultFit; // the UI defaults' fit setting
        bool answer;
    };
    // The two stored rows pair each setting with the opposite default, so an answer taken from the
    // defaults by mistake would be wrong in both.
    const Case cases[] = {
        {"unset answers the defaults: on", -1, true, true},
        {"unset answers the defaults: off", -1, false, false},
        {"stored off", 0, true, false},
        {"stored on", 1, false, true},
    };
    qz::UIDefaults& defaults = qz::currentDefaults();
    // The defaults are shared beyond this test, so the fit setting is kept here and put back after
    // the loop.
    const uint8_t savedFit = defaults.menuFitContent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.menuFitContent = c.defaultFit ? 1 : 0;
        box->setMenuFitContent(c.stored);
        // Starts as the opposite of the expected answer, so a getValue that reports success
        // without writing anything is caught.
        bool answer = !c.answer;
        ASSERT_TRUE(fit->getValue(access, &answer, false, false));
        EXPECT_EQ(answer, c.answer);
    }
    defaults.menuFitContent = savedFit;
    value.setBool(0);
    ASSERT_TRUE(fit->readValue(access, value));
    // Writing false stores 0 and not -1: the box then keeps its own choice and no longer follows
    // the defaults.
    EXPECT_EQ(box->getMenuFitContent(), 0);
    value.setBool(1);
    ASSERT_TRUE(fit->readValue(access, value));
    EXPECT_EQ(box->getMenuFitContent(), 1);
}

} // namespace
