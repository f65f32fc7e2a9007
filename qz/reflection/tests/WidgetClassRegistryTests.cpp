// The widget class registry: lookups by exact name, first record wins, the once-only registration
// tables in their order, creators that answer null instead of throwing, and widgets answering their
// record's property list, class-name chain and CSS type name.
#include "qz/core/WidgetClassRegistry.h"

#include "jx/Hash.h"
#include "qz/core/QZBaseActivatingWidget.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/reflection/tests/ReflectionFixture.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZCSSRootWidget.h"
#include "qz/widgets/QZColorButton.h"
#include "qz/widgets/QZColorPicker.h"
#include "qz/widgets/QZEditField.h"
#include "qz/widgets/QZFlexBox.h"
#include "qz/widgets/QZGradientEditor.h"
#include "qz/widgets/QZGrid.h"
#include "qz/widgets/QZGridScrollContainer.h"
#include "qz/widgets/QZGridWidget.h"
#include "qz/widgets/QZHslColorPicker.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZRuler.h"
#include "qz/widgets/QZSVGWidget.h"
#include "qz/widgets/QZScrollContainer.h"
#include "qz/widgets/QZShape.h"
#include "qz/widgets/QZTextArea.h"
#include "qz/widgets/QZWindow.h"
#include "qz/widgets/TextureViewer.h"
#include "qz/widgets/docking/QZDockContainer.h"
#include "qz/widgets/docking/QZDockWindow.h"
#include "qz/widgets/editor/QZTextEditor.h"
#include "qz/widgets/listviews/QZListBox.h"
#include "qz/widgets/listviews/QZListRow.h"
#include "qz/widgets/listviews/QZListView.h"
#include "qz/widgets/menus/QZEasingSelect.h"
#include "qz/widgets/menus/QZGradientEditorPanel.h"
#include "qz/widgets/menus/QZMenuBar.h"
#include "qz/widgets/menus/QZMenuButton.h"
#include "testsupport/AllocationHooks.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qz::QZWidget;
using qz::WidgetClassEntry;
using qz::WidgetClassRegistry;

// Used by the tests that need the started toolkit but inflate no resources. The lookup test below
// uses a plain TEST under another suite name, because GoogleTest does not let TEST and TEST_F
// share one suite.
class WidgetClassRegistryTest : public qz::testing::ReflectionFixture {};

// A creator to fill the records of the lookup test, which never calls create(), so answering null
// has no effect there.
QZWidget* createNothing() {
    return nullptr;
}

// Runs on a registry of its own, so that the two records under one name do not end up in the
// process-wide one that the other tests read.
TEST(WidgetClassRegistry, LooksUpTheWholeNameExactlyAndKeepsTheFirstRecord) {
    WidgetClassRegistry registry;
    registry.add("Dial", &createNothing, QZWidget::staticTypeID(), qz::WidgetValueKind::Continuous, nullptr,
                 0);
    // The second "Dial" differs from the first only in its value kind, which is how the lookups
    // below tell which of the two was found.
    registry.add("Dial", &createNothing, QZWidget::staticTypeID(), qz::WidgetValueKind::Text, nullptr, 0);
    registry.add("DialX", &createNothing, QZWidget::staticTypeID(), qz::WidgetValueKind::Toggle, nullptr, 0);
    // Both "Dial" records are stored along with "DialX". A duplicate name is neither refused nor
    // replaced; it is simply not reached by find.
    ASSERT_EQ(registry.records().size(), 3u);

    struct Case {
        const char* name;
        bool found;
        // For the names that must not be found this is a filler: the loop moves on before
        // comparing it.
        uint32_t valueKind;
    };
    const Case cases[] = {
        {"Dial", true, qz::WidgetValueKind::Continuous}, // the first of two records under one name
        {"DialX", true, qz::WidgetValueKind::Toggle},
        {"dial", false, 0},
        {"Dial ", false, 0},
        {"Dia", false, 0},
        {"", false, 0},
    };
    // "Dia" is a prefix of a registered name and "Dial" a prefix of another, so a lookup that
    // compared only the shorter length would fail here. The other misses differ by letter case, by
    // a trailing space, or are empty.
    for (const Case& c : cases) {
        const WidgetClassEntry* entry = registry.find(c.name);
        ASSERT_EQ(entry != nullptr, c.found) << c.name;
        // Reached with null only for the names expected to be missing, since the assertion above
        // has already ended the test for any other mismatch.
        if (!entry) continue;
        EXPECT_EQ(entry->getName(), c.name);
        EXPECT_EQ(entry->valueKind, c.valueKind) << c.name;
        EXPECT_EQ(entry->reserved, 0u);
    }
}

// One row of a registration table: the name resources use and the kind of value the class exchanges.
struct RegisteredClassRow {
    const char* name;
    uint32_t valueKind;
};

// The records from `first` on, as rows.
std::vector<std::pair<std::string, uint32_t>> recordRows(const WidgetClassRegistry& registry, size_t first,
                                                         size_t count) {
    std::vector<std::pair<std::string, uint32_t>> rows;
    // Stops at the end of the records as well as after count rows. With 75 records, first 70 and
    // count 8 it answers 5 rows, so a short registry shows up as unequal vectors and not as a read
    // past the end.
    for (size_t i = first; i < first + count && i < registry.records().size(); ++i)
        rows.emplace_back(std::string(registry.records()[i].getName()), registry.records()[i].valueKind);
    return rows;
}

// Turns the literal table into the same pair type as recordRows, so that the two vectors can be
// compared in one step. Copying the names into std::string makes that a comparison of text, not of
// pointers.
std::vector<std::pair<std::string, uint32_t>> expectedRows(const std::vector<RegisteredClassRow>& rows) {
    std::vector<std::pair<std::string, uint32_t>> out;
    for (const RegisteredClassRow& r : rows)
        out.emplace_back(r.name, r.valueKind);
    return out;
}

// Compares both registration tables with the process-wide registry, in content and in order, and
// calls each registration function again to see that it adds nothing. The registry outlives a
// single test, so the counts are taken relative to what is already there.
TEST_F(WidgetClassRegistryTest, ToolkitStartRegistersTheBuiltInClassesOnce) {
    const WidgetClassRegistry* registry = qz::widgetClassRegistry();
    ASSERT_NE(registry->find("QZWidget"), nullptr);
    EXPECT_EQ(registry->find("qzwidget"), nullptr);
    EXPECT_EQ(registry->find("QZWidget "), nullptr);

    // The 71 built-in rows, in their order, are the first records of the process: the text classes and
    // the dock classes among them, so that resources can name them before any application registers more.
    constexpr uint32_t None = qz::WidgetValueKind::None, Text = qz::WidgetValueKind::Text,
                       Continuous = qz::WidgetValueKind::Continuous, Toggle = qz::WidgetValueKind::Toggle,
                       Integer = qz::WidgetValueKind::Integer;
    // The position of a row is part of the check. A new built-in class goes in at the place where
    // it is registered, and the count below has to be raised with it.
    const std::vector<RegisteredClassRow> builtIn = {
        {"QZWidget", None},
        {"QZGridWidget", None},
        {"QZWindowPanel", None},
        {"QZWindow", None},
        {"QZButton", Toggle},
        {"QZSpinBox", Integer},
        {"QZLabeledControl", Text},
        {"QZEditField", Text},
        {"QZBoxLayout", None},
        {"QZScrollContainer", None},
        {"QZTabContainer", Integer},
        {"QZScrollBar", Continuous},
        {"QZSlider", Continuous},
        {"QZStack", None},
        {"QZComboBox", Integer},
        {"QZEditableComboBox", Text},
        {"QZLinkButton", Toggle},
        {"QZCheckBox", Toggle},
        {"QZRadioButton", Toggle},
        {"QZSwitch", Toggle},
        {"QZCheckmark", Toggle},
        {"QZLabel", Text},
        {"QZTextArea", Text},
        {"QZTextAreaScroll", None},
        {"QZTextSelectArea", None},
        {"QZColorSwatch", None},
        {"QZIcon", None},
        {"QZSeparator", None},
        {"QZProgressSpinner", Toggle},
        {"QZBox", None},
        {"QZMover", None},
        {"QZDockContainer", None},
        {"QZDockWindow", None},
        {"QZDockContainerWindow", None},
        {"QZExpanderHeader", Toggle},
        {"QZExpander", Toggle},
        {"QZToggleContainer", Toggle},
        {"QZImageWidget", None},
        {"QZSVGWidget", None},
        {"QZShape", None},
        {"QZMenuButton", None},
        {"QZMenuBar", None},
        {"QZListRow", None},
        {"QZListBoxLayout", None},
        {"QZListBox", None},
        {"QZListView", None},
        {"QZListViewVirtual", Integer},
        {"QZTreeView", Integer},
        {"QZNumberEditInt", Integer},
        {"QZNumberEditFloat", Continuous},
        {"QZNumberEditSlider", Continuous},
        {"QZNumberEditRangeInt", None},
        {"QZNumberEditRangeFloat", None},
        {"QZNumberEditDropdown", Continuous},
        {"QZColorSaturationValueSelector", None},
        {"QZColorHueSlider", Continuous},
        {"QZColorOpacitySlider", Continuous},
        {"QZColorPicker", None},
        {"QZColorButton", None},
        {"QZHexColorEditField", None},
        {"QZGradientEditor", None},
        {"QZGradientSwatch", None},
        {"QZGradientEditorPanel", None},
        {"QZHslColorWheel", None},
        {"QZHslColorPicker", None},
        {"QZEasingSelect", Integer},
        {"QZFlexBox", None},
        {"QZGrid", None},
        {"QZCSSRootWidget", None},
        {"QZLogWidget", None},
        {"TextureScrollContainer", None},
    };
    // Guards the literal table itself: a row dropped here by accident is reported as a wrong
    // count, before the longer comparison of the vectors.
    ASSERT_EQ(builtIn.size(), 71u);
    // Reading from index 0 demands that nothing is registered ahead of the toolkit's classes.
    // Records added later, such as those of test classes, do not disturb it because only the first
    // 71 are read.
    EXPECT_EQ(recordRows(*registry, 0, builtIn.size()), expectedRows(builtIn));
    const size_t before = registry->records().size();
    // The toolkit start has already registered these classes, so this call has to leave the count
    // alone. As add accepts duplicates, a missing guard would append all the rows a second time.
    qz::registerBuiltinWidgetClasses();
    EXPECT_EQ(registry->records().size(), before);

    // The extended rows, in their order, once; an earlier test of the process may have registered them.
    const std::vector<RegisteredClassRow> extended = {
        {"QZFileBrowser", Text},
        {"QZFileBrowserPathEdit", Text},
        {"QZFileBrowserButtonParentDir", Integer},
        {"QZGridScrollContainer", None},
        {"QZRenderScaleContainer", None},
        {"QZRuler", None},
        {"QZTextEditor", Text},
        {"QZWindowSetSelectDropdown", Integer},
    };
    // Must be read before the call below. The next test registers the extended classes too, so
    // whether they are present depends on which tests ran earlier in this process.
    const bool registeredEarlier = registry->find("QZFileBrowser") != nullptr;
    qz::registerExtendedWidgetClasses();
    const size_t withExtended = registry->records().size();
    // With 75 records before, the count becomes 83 when the eight extended rows are new, and stays
    // 75 when an earlier test brought them in.
    EXPECT_EQ(withExtended, registeredEarlier ? before : before + extended.size());
    // find answers a pointer into the records' own array, so subtracting its start gives the
    // index. The index is worked out and not assumed to be 71, because other records may stand
    // between the built-in and the extended rows.
    const size_t first = size_t(registry->find("QZFileBrowser") - registry->records().data());
    EXPECT_EQ(recordRows(*registry, first, extended.size()), expectedRows(extended));
    // The earlier call may have been the one that registered the rows, so only this repeat is
    // certain to test the second call.
    qz::registerExtendedWidgetClasses();
    EXPECT_EQ(registry->records().size(), withExtended);
}

TEST_F(WidgetClassRegistryTest, EachRegisteredToolkitClassBuildsAWidgetThatAnswersItsRecord) {
    // Some rows below, such as QZRuler and QZTextEditor, belong to the extended table. Registering
    // it here lets the test run alone or in any order, and a repeated call adds nothing.
    qz::registerExtendedWidgetClasses();
    // One row per class: its record, its class-name chain from TypedObject down, its CSS type name and
    // the children its constructor builds in (none for most).
    struct Case {
        const char* name;
        qz::TypeID typeId;
        // The names joined by single spaces, base first and the class itself last. A new class in
        // the middle of a hierarchy changes the chain of every class derived from it.
        const char* chain;
        // May differ from the class name when a class is styled as one of its bases: QZGridWidget
        // answers "QZWidget", QZDockWindow "QZWindow" and QZHexColorEditField "QZEditFieldCustom".
        const char* cssType;
        // Compared by address. A class without a list of its own shares one from a base: QZMenuBar
        // answers the very list of QZBoxLayout, and QZIcon that of the widget.
        qz::PropertyList* properties;
        // Left out in rows whose constructor adds no children, which then expect 0.
        int32_t builtInChildren = 0;
    };
    qz::PropertyList* widgetList = &qz::QZWidgetProperties::getClassProperties();
    qz::PropertyList* scrollList = &qz::QZScrollContainerBase::getClassProperties();
    // Only classes with a row here are built and compared, so a newly registered class needs one
    // to be covered. A derived class that gains its own property list or CSS type name needs its
    // row changed too.
    const Case cases[] = {
        {"QZWidget", QZWidget::staticTypeID(), "TypedObject QZWidget", "QZWidget", widgetList},
        {"QZGridWidget", qz::QZGridWidget::staticTypeID(), "TypedObject QZWidget QZGridWidget", "QZWidget",
         widgetList},
        {"QZWindowPanel", qz::QZWindowPanel::staticTypeID(),
         "TypedObject QZWidget QZResourceWidget QZBaseActivatingWidget QZWindowPanel", "QZWindowPanel",
         widgetList},
        {"QZWindow", qz::QZWindow::staticTypeID(),
         "TypedObject QZWidget QZResourceWidget QZBaseActivatingWidget QZBaseWindow QZWindow", "QZWindow",
         widgetList, 2},
        // Docking: the container holds its root split layout, the windows their title bar and content, the
        // container window its root split layout besides; dock windows style as windows.
        {"QZDockContainer", qz::QZDockContainer::staticTypeID(), "TypedObject QZWidget QZDockContainer",
         "QZDockContainer", widgetList, 1},
        {"QZDockWindow", qz::QZDockWindow::staticTypeID(),
         "TypedObject QZWidget QZResourceWidget QZBaseActivatingWidget QZBaseWindow QZWindow QZDockWindow",
         "QZWindow", widgetList, 2},
        {"QZDockContainerWindow", qz::QZDockContainerWindow::staticTypeID(),
         "TypedObject QZWidget QZResourceWidget QZBaseActivatingWidget QZBaseWindow QZWindow QZDockWindow "
         "QZDockContainerWindow",
         "QZWindow", widgetList, 3},
        // The text classes.
        {"QZEditField", qz::QZEditField::staticTypeID(), "TypedObject QZWidget QZEditFieldCustom QZEditField",
         "QZEditField", &qz::QZEditFieldCustom::getClassProperties(), 3},
        {"QZTextArea", qz::QZTextArea::staticTypeID(), "TypedObject QZWidget QZTextArea", "QZTextArea",
         &qz::QZTextArea::getClassProperties()},
        {"QZBoxLayout", qz::QZBoxLayout::staticTypeID(),
         "TypedObject QZWidget QZWidgetArrayBased QZBoxLayout", "QZBoxLayout",
         &qz::QZBoxLayout::getClassProperties()},
        {"QZIcon", qz::QZIcon::staticTypeID(), "TypedObject QZWidget QZIcon", "QZIcon", widgetList},
        {"QZLabel", qz::QZLabel::staticTypeID(), "TypedObject QZWidget QZLabel", "QZLabel",
         &qz::QZLabel::getClassProperties()},
        {"QZSVGWidget", qz::QZSVGWidget::staticTypeID(), "TypedObject QZWidget QZSVGWidget", "QZSVGWidget",
         &qz::QZSVGWidget::getClassProperties()},
        {"QZShape", qz::QZShape::staticTypeID(), "TypedObject QZWidget QZShape", "QZShape",
         &qz::QZShape::getClassProperties()},
        {"QZRenderScaleContainer", qz::QZRenderScaleContainer::staticTypeID(),
         "TypedObject QZWidget QZRenderScaleContainer", "QZWidget",
         &qz::QZRenderScaleContainer::getClassProperties()},
        {"QZScrollContainer", qz::QZScrollContainer::staticTypeID(),
         "TypedObject QZWidget QZScrollContainerBase QZScrollContainer", "QZScrollContainer", scrollList, 5},
        {"TextureScrollContainer", qz::TextureScrollContainer::staticTypeID(),
         "TypedObject QZWidget QZScrollContainerBase QZScrollContainer TextureScrollContainer",
         "TextureScrollContainer", scrollList, 5},
        {"QZGridScrollContainer", qz::QZGridScrollContainer::staticTypeID(),
         "TypedObject QZWidget QZScrollContainerBase QZScrollContainer QZGridScrollContainer",
         "QZGridScrollContainer", scrollList, 5},
        {"QZMenuButton", qz::QZMenuButton::staticTypeID(), "TypedObject QZWidget QZButton QZMenuButton",
         "QZMenuButton", &qz::QZMenuButton::getClassProperties(), 1},
        {"QZMenuBar", qz::QZMenuBar::staticTypeID(),
         "TypedObject QZWidget QZWidgetArrayBased QZBoxLayout QZMenuBar", "QZMenuBar",
         &qz::QZBoxLayout::getClassProperties()},
        {"QZListRow", qz::QZListRow::staticTypeID(), "TypedObject QZWidget QZListRow", "QZListRow",
         &qz::QZListRow::getClassProperties()},
        {"QZListBoxLayout", qz::QZListBoxLayout::staticTypeID(),
         "TypedObject QZWidget QZWidgetArrayBased QZBoxLayout QZListBoxLayout", "QZListBoxLayout",
         &qz::QZBoxLayout::getClassProperties()},
        {"QZListBox", qz::QZListBox::staticTypeID(),
         "TypedObject QZWidget QZScrollContainerBase QZScrollContainer QZListBoxBase QZListBox", "QZListBox",
         &qz::QZListBox::getClassProperties(), 5},
        {"QZListView", qz::QZListView::staticTypeID(),
         "TypedObject QZWidget QZScrollContainerBase QZScrollContainer QZListBoxBase QZListBox QZListView",
         "QZListView", &qz::QZListView::getClassProperties(), 5},
        {"QZEasingSelect", qz::QZEasingSelect::staticTypeID(),
         "TypedObject QZWidget QZWidgetArrayBased QZBoxLayout QZEasingSelect", "QZEasingSelect",
         &qz::QZEasingSelect::getClassProperties(), 2},
        {"QZFlexBox", qz::QZFlexBox::staticTypeID(), "TypedObject QZWidget QZFlexBox", "QZFlexBox",
         &qz::QZFlexBox::getClassProperties()},
        {"QZGrid", qz::QZGrid::staticTypeID(), "TypedObject QZWidget QZGrid", "QZGrid",
         &qz::QZGrid::getClassProperties()},
        {"QZRuler", qz::QZRuler::staticTypeID(), "TypedObject QZWidget QZRuler", "QZRuler", widgetList},
        // The picker's inner controls style as plain widgets, the hex field as an edit field.
        {"QZColorSwatch", qz::QZColorSwatch::staticTypeID(), "TypedObject QZWidget QZColorSwatch",
         "QZColorSwatch", &qz::QZColorSwatch::getClassProperties()},
        {"QZColorSaturationValueSelector", qz::QZColorSaturationValueSelector::staticTypeID(),
         "TypedObject QZWidget QZColorSaturationValueSelector", "QZWidget", widgetList},
        {"QZColorHueSlider", qz::QZColorHueSlider::staticTypeID(), "TypedObject QZWidget QZColorHueSlider",
         "QZWidget", widgetList},
        {"QZColorOpacitySlider", qz::QZColorOpacitySlider::staticTypeID(),
         "TypedObject QZWidget QZColorOpacitySlider", "QZWidget", widgetList},
        {"QZColorPicker", qz::QZColorPicker::staticTypeID(), "TypedObject QZWidget QZColorPicker",
         "QZColorPicker", &qz::QZColorPicker::getClassProperties(), 1},
        {"QZColorButton", qz::QZColorButton::staticTypeID(), "TypedObject QZWidget QZButton QZColorButton",
         "QZColorButton", &qz::QZColorButton::getClassProperties(), 1},
        {"QZHexColorEditField", qz::QZHexColorEditField::staticTypeID(),
         "TypedObject QZWidget QZEditFieldCustom QZHexColorEditField", "QZEditFieldCustom",
         &qz::QZHexColorEditField::getClassProperties(), 3},
        // The gradient and HSL editors; the two panels are box layouts built from their parts.
        {"QZGradientEditor", qz::QZGradientEditor::staticTypeID(), "TypedObject QZWidget QZGradientEditor",
         "QZGradientEditor", widgetList},
        {"QZGradientSwatch", qz::QZGradientSwatch::staticTypeID(), "TypedObject QZWidget QZGradientSwatch",
         "QZGradientSwatch", widgetList},
        {"QZGradientEditorPanel", qz::QZGradientEditorPanel::staticTypeID(),
         "TypedObject QZWidget QZWidgetArrayBased QZBoxLayout QZGradientEditorPanel", "QZGradientEditorPanel",
         &qz::QZBoxLayout::getClassProperties(), 5},
        {"QZHslColorWheel", qz::QZHslColorWheel::staticTypeID(), "TypedObject QZWidget QZHslColorWheel",
         "QZHslColorWheel", widgetList},
        {"QZHslColorPicker", qz::QZHslColorPicker::staticTypeID(),
         "TypedObject QZWidget QZWidgetArrayBased QZBoxLayout QZHslColorPicker", "QZHslColorPicker",
         &qz::QZBoxLayout::getClassProperties(), 2},
        {"QZCSSRootWidget", qz::QZCSSRootWidget::staticTypeID(), "TypedObject QZWidget QZCSSRootWidget",
         "QZCSSRootWidget", widgetList},
        // The edit field's bars and inner layout, and the find bar.
        {"QZTextEditor", qz::QZTextEditor::staticTypeID(),
         "TypedObject QZWidget QZEditFieldCustom QZEditField QZTextEditor", "QZTextEditor",
         &qz::QZTextEditor::getClassProperties(), 4},
    };
    for (const Case& c : cases) {
        const WidgetClassEntry* entry = qz::widgetClassRegistry()->find(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        // The record's type is compared here and the built widget's type below. Together they
        // catch a record whose creator builds a different class from the one it describes.
        EXPECT_EQ(entry->typeId, c.typeId) << c.name;
        EXPECT_EQ(entry->properties, c.properties) << c.name;
        // create() hands over a plain pointer that nothing else owns, so it is wrapped at once and
        // the widget is deleted at the end of each pass, also when an assertion leaves the test.
        std::unique_ptr<QZWidget> widget(entry->create());
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(widget->getTypeID(), c.typeId) << c.name;
        // Zero-filled, so that unused slots read as null and can end the loop below. The longest
        // chain in the table, that of QZDockContainerWindow, has 8 names, which leaves room in the
        // 16 slots.
        const char* names[16] = {};
        // Fills the array from the base down and answers the widget's own name. There is no count,
        // so the loop finds the end of the chain by looking for that name.
        const char* own = widget->getClassNameChain(names);
        std::string chain;
        for (const char* name : names) {
            if (!name) break;
            // The separator is added only once there is text before it. For QZLabel the string
            // grows from "TypedObject" to "TypedObject QZWidget" to "TypedObject QZWidget
            // QZLabel".
            chain += (chain.empty() ? "" : " ") + std::string(name);
            // Compared as text, since two equal literals need not share an address. The check
            // comes after the append so that the last name is part of the chain.
            if (std::string_view(name) == own) break;
        }
        EXPECT_EQ(chain, c.chain) << c.name;
        // The class ID is the hash of the CSS type name and not of the class name, so a
        // QZDockWindow carries the ID of "QZWindow" and matches by that type.
        EXPECT_EQ(widget->getClassID(), jx::hashId(c.cssType)) << c.name;
        // getClassNameString() follows the CSS type as well. The class's real name comes from
        // getClassName(), which the dock test below uses and which answers "QZDockWindow" for a
        // dock window.
        EXPECT_EQ(widget->getClassNameString(), c.cssType) << c.name;
        EXPECT_EQ(widget->getProperties(), entry->properties) << c.name;
        // A creator does not attach its widget anywhere; giving it a parent is left to the caller.
        EXPECT_EQ(widget->getParent(), nullptr);
        // Counts the children present right after construction, before any resource has added one.
        // A part added to or removed from a constructor changes this number, also for derived
        // classes: the scroll container's 5 recur in the list box and the list view.
        EXPECT_EQ(widget->getChildCount(), c.builtInChildren) << c.name;
    }
}

using RegistryInflation = qz::testing::HostedReflectionFixture;

// A resource that names a dock class builds it, and its children go where the class keeps its content.
TEST_F(RegistryInflation, ResourcesNamingTheDockClassesBuildThem) {
    // Three widgets at the outer level, two of them with one child each, given by the deeper tabs.
    // The ids let the test find each widget wherever its parent put it.
    ASSERT_TRUE(inflate("QZDockContainer\n"
                        "\tid container\n"
                        "\tQZDockWindow\n"
                        "\t\tid docked\n"
                        "QZDockWindow\n"
                        "\tid floating\n"
                        "QZDockContainerWindow\n"
                        "\tid holder\n"
                        "\tQZLabel\n"
                        "\t\tid inside\n"));
    std::vector<std::string> built;
    // Walks the host's direct children only. "docked" and "inside" must not appear in this list,
    // and the three others must come in the order of the resource.
    for (QZWidget* w = host->firstChild(); w; w = w->nextInList())
        built.push_back(w->getClassName());
    EXPECT_EQ(built, (std::vector<std::string>{"QZDockContainer", "QZDockWindow", "QZDockContainerWindow"}));

    // The search is by the hash of the id and reaches below the direct children: "docked" and
    // "inside" are found from the host although they sit deeper.
    auto* container = qz::typedCast<qz::QZDockContainer>(host->findByID(jx::hashId("container"), nullptr));
    ASSERT_NE(container, nullptr);
    QZWidget* docked = host->findByID(jx::hashId("docked"), nullptr);
    ASSERT_NE(docked, nullptr);
    // The type is checked on the widget pointer without a cast, as only its class and its parent
    // matter here.
    EXPECT_TRUE(docked->isOfTypeID(qz::QZDockWindow::staticTypeID()));
    // The resource nests the window in the container, but the parent is the container's main
    // layout: the container passes added children on to it. Code that expects the container itself
    // from getParent() would be wrong.
    EXPECT_EQ(docked->getParent(), &container->mainLayout);
    EXPECT_NE(qz::typedCast<qz::QZDockWindow>(host->findByID(jx::hashId("floating"), nullptr)), nullptr);

    auto* holder = qz::typedCast<qz::QZDockContainerWindow>(host->findByID(jx::hashId("holder"), nullptr));
    ASSERT_NE(holder, nullptr);
    QZWidget* inside = host->findByID(jx::hashId("inside"), nullptr);
    ASSERT_NE(inside, nullptr);
    // The same redirection for a window that is also a dock container: the label goes into the
    // root layout and neither directly under the window nor among its other built-in parts.
    EXPECT_EQ(inside->getParent(), &holder->rootLayout);
}

// Covers two ways for a creator to fail: a constructor that throws, and memory that cannot be had.
// Both must end in null and a logged warning, which is why callers of create() have to check its
// result.
TEST_F(WidgetClassRegistryTest, CreatorsAnswerNullWhenConstructionOrAllocationFails) {
    const WidgetClassEntry* throwing = qz::widgetClassRegistry()->find("TestThrowing");
    ASSERT_NE(throwing, nullptr);
    {
        // The braces end this expectation before the second one begins, so each of the two
        // failures has to log a warning of its own.
        qz::test::ExpectLogWarning expect("could not be built");
        EXPECT_EQ(throwing->create(), nullptr);
    }

    // QZWidget builds without trouble in the test above, so a null here comes from the failed
    // allocation and not from the class.
    const WidgetClassEntry* plain = qz::widgetClassRegistry()->find("QZWidget");
    ASSERT_NE(plain, nullptr);
    qz::test::ExpectLogWarning expect("could not be built");
    // Declared last, after the lookup and the expectation have done any allocating of their own.
    // Locals are destroyed in reverse order, so allocation works again before the expectation is
    // closed.
    qz::test::ScopedAllocationFailure failure(0);
    EXPECT_EQ(plain->create(), nullptr);
}

TEST_F(WidgetClassRegistryTest, LookupsAllocateNothing) {
    const WidgetClassRegistry* registry = qz::widgetClassRegistry();
    // Fetched before the counter starts, so that whatever it takes to reach the widget's list
    // stays out of the count.
    const qz::PropertyTable& table = registry->find("QZWidget")->properties->regular();
    // Everything from here to the final check is counted, the test's own expressions included. The
    // names are passed as literals, because a std::string built here could allocate and spoil the
    // result.
    qz::test::ScopedAllocationCounter counter;
    EXPECT_NE(registry->find("QZGridWidget"), nullptr);
    // A miss is tried as well as a hit, since a lookup could allocate on one path and not on the
    // other.
    EXPECT_EQ(registry->find("QZNothing"), nullptr);
    // Also fixes "rect" as the last of the widget's regular properties: in a table of 20 it would
    // have index 19. A property added after it makes this line fail although lookups still work.
    EXPECT_EQ(table.indexOfName("rect"), table.count() - 1);
    // A missing name answers -1 and not the count, so callers have to test the index before they
    // pass it to property().
    EXPECT_EQ(table.indexOfName("nothing"), -1);
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
