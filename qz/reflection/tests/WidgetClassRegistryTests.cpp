// The widget class registry: lookups by exact name, first record wins, the once-only registration
// tables in their order, creators that answer null instead of throwing, and widgets answering their
// record's property list, class-name chain and CSS type name.
#include "qz/core/WidgetClassRegistry.h"

#include "jx/Hash.h"
#include "qz/platform/QZBaseActivatingWidget.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/reflection/tests/ReflectionFixture.h"
#include "qz/widgets/editor/QZTextEditor.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZCSSRootWidget.h"
#include "qz/widgets/QZColorButton.h"
#include "qz/widgets/QZColorPicker.h"
#include "qz/widgets/QZGradientEditor.h"
#include "qz/widgets/QZHslColorPicker.h"
#include "qz/widgets/menus/QZGradientEditorPanel.h"
#include "qz/widgets/menus/QZEasingSelect.h"
#include "qz/widgets/QZFlexBox.h"
#include "qz/widgets/QZGrid.h"
#include "qz/widgets/QZGridScrollContainer.h"
#include "qz/widgets/QZGridWidget.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZRuler.h"
#include "qz/widgets/QZSVGWidget.h"
#include "qz/widgets/QZScrollContainer.h"
#include "qz/widgets/listviews/QZListBox.h"
#include "qz/widgets/listviews/QZListView.h"
#include "qz/widgets/listviews/QZListRow.h"
#include "qz/widgets/menus/QZMenuBar.h"
#include "qz/widgets/menus/QZMenuButton.h"
#include "qz/widgets/QZShape.h"
#include "qz/widgets/QZWindow.h"
#include "qz/widgets/TextureViewer.h"
#include "tools/testsupport/AllocationHooks.h"
#include "tools/testsupport/LogWatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qz::QZWidget;
using qz::WidgetClassEntry;
using qz::WidgetClassRegistry;

class WidgetClassRegistryTest : public qz::testing::ReflectionFixture {};

QZWidget* createNothing() {
    return nullptr;
}

TEST(WidgetClassRegistry, LooksUpTheWholeNameExactlyAndKeepsTheFirstRecord) {
    WidgetClassRegistry registry;
    registry.add("Dial", &createNothing, QZWidget::staticTypeID(), qz::WidgetValueKind::Continuous, nullptr, 0);
    registry.add("Dial", &createNothing, QZWidget::staticTypeID(), qz::WidgetValueKind::Text, nullptr, 0);
    registry.add("DialX", &createNothing, QZWidget::staticTypeID(), qz::WidgetValueKind::Toggle, nullptr, 0);
    ASSERT_EQ(registry.records().size(), 3u);

    struct Case {
        const char* name;
        bool found;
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
    for (const Case& c : cases) {
        const WidgetClassEntry* entry = registry.find(c.name);
        ASSERT_EQ(entry != nullptr, c.found) << c.name;
        if (!entry) continue;
        EXPECT_EQ(entry->getName(), c.name);
        EXPECT_EQ(entry->valueKind, c.valueKind) << c.name;
        EXPECT_EQ(entry->reserved, 0u);
    }
}

TEST_F(WidgetClassRegistryTest, ToolkitStartRegistersTheBuiltInClassesOnce) {
    const WidgetClassRegistry* registry = qz::widgetClassRegistry();
    ASSERT_NE(registry->find("QZWidget"), nullptr);
    EXPECT_EQ(registry->find("qzwidget"), nullptr);
    EXPECT_EQ(registry->find("QZWidget "), nullptr);

    // The built-in rows, in their order, are the first records of the process.
    const std::vector<std::string> expected = {
        "QZWidget",         "QZGridWidget",      "QZWindowPanel",    "QZWindow",         "QZButton",
        "QZSpinBox",        "QZLabeledControl",  "QZBoxLayout",      "QZScrollContainer", "QZTabContainer",
        "QZScrollBar",      "QZSlider",          "QZStack",          "QZComboBox",       "QZEditableComboBox", "QZLinkButton",
        "QZCheckBox",       "QZRadioButton",     "QZSwitch",         "QZCheckmark",      "QZLabel",
        "QZColorSwatch",    "QZIcon",            "QZSeparator",      "QZProgressSpinner", "QZBox",
        "QZMover",          "QZExpanderHeader",  "QZExpander",       "QZToggleContainer", "QZImageWidget",
        "QZSVGWidget",      "QZShape",           "QZMenuButton",     "QZMenuBar",        "QZListRow",        "QZListBoxLayout",  "QZListBox",        "QZListView",
        "QZListViewVirtual", "QZTreeView", "QZNumberEditInt", "QZNumberEditFloat", "QZNumberEditSlider",
        "QZNumberEditRangeInt", "QZNumberEditRangeFloat", "QZNumberEditDropdown",
        "QZColorSaturationValueSelector", "QZColorHueSlider", "QZColorOpacitySlider", "QZColorPicker",
        "QZColorButton",    "QZHexColorEditField", "QZGradientEditor", "QZGradientSwatch", "QZGradientEditorPanel",
        "QZHslColorWheel",  "QZHslColorPicker",  "QZEasingSelect",
        "QZFlexBox",        "QZGrid",            "QZCSSRootWidget",  "TextureScrollContainer"};
    ASSERT_GE(registry->records().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(registry->records()[i].getName(), expected[i]);

    const size_t before = registry->records().size();
    qz::registerBuiltinWidgetClasses();
    EXPECT_EQ(registry->records().size(), before);

    qz::registerExtendedWidgetClasses();
    const size_t withExtended = registry->records().size();
    for (const char* name : {"QZGridScrollContainer", "QZRenderScaleContainer", "QZRuler", "QZTextAreaScroll", "QZLogWidget"})
        EXPECT_NE(registry->find(name), nullptr) << name;
    qz::registerExtendedWidgetClasses();
    EXPECT_EQ(registry->records().size(), withExtended);
}

TEST_F(WidgetClassRegistryTest, EachRegisteredToolkitClassBuildsAWidgetThatAnswersItsRecord) {
    qz::registerExtendedWidgetClasses();
    // One row per class: its record, its class-name chain from TypedObject down, its CSS type name and
    // the children its constructor builds in (none for most).
    struct Case {
        const char* name;
        qz::TypeID typeId;
        const char* chain;
        const char* cssType;
        qz::PropertyList* properties;
        int32_t builtInChildren = 0;
    };
    qz::PropertyList* widgetList = &qz::QZWidgetProperties::getClassProperties();
    qz::PropertyList* scrollList = &qz::QZScrollContainerBase::getClassProperties();
    const Case cases[] = {
        {"QZWidget", QZWidget::staticTypeID(), "TypedObject QZWidget", "QZWidget", widgetList},
        {"QZGridWidget", qz::QZGridWidget::staticTypeID(), "TypedObject QZWidget QZGridWidget", "QZWidget",
         widgetList},
        {"QZWindowPanel", qz::QZWindowPanel::staticTypeID(),
         "TypedObject QZWidget QZResourceWidget QZBaseActivatingWidget QZWindowPanel", "QZWindowPanel", widgetList},
        {"QZWindow", qz::QZWindow::staticTypeID(),
         "TypedObject QZWidget QZResourceWidget QZBaseActivatingWidget QZBaseWindow QZWindow", "QZWindow",
         widgetList, 2},
        {"QZBoxLayout", qz::QZBoxLayout::staticTypeID(), "TypedObject QZWidget QZWidgetArrayBased QZBoxLayout", "QZBoxLayout",
         &qz::QZBoxLayout::getClassProperties()},
        {"QZIcon", qz::QZIcon::staticTypeID(), "TypedObject QZWidget QZIcon", "QZIcon", widgetList},
        {"QZLabel", qz::QZLabel::staticTypeID(), "TypedObject QZWidget QZLabel", "QZLabel",
         &qz::QZLabel::getClassProperties()},
        {"QZSVGWidget", qz::QZSVGWidget::staticTypeID(), "TypedObject QZWidget QZSVGWidget", "QZSVGWidget",
         &qz::QZSVGWidget::getClassProperties()},
        {"QZShape", qz::QZShape::staticTypeID(), "TypedObject QZWidget QZShape", "QZShape",
         &qz::QZShape::getClassProperties()},
        {"QZRenderScaleContainer", qz::QZRenderScaleContainer::staticTypeID(),
         "TypedObject QZWidget QZRenderScaleContainer", "QZWidget", &qz::QZRenderScaleContainer::getClassProperties()},
        {"QZScrollContainer", qz::QZScrollContainer::staticTypeID(),
         "TypedObject QZWidget QZScrollContainerBase QZScrollContainer", "QZScrollContainer", scrollList, 5},
        {"TextureScrollContainer", qz::TextureScrollContainer::staticTypeID(),
         "TypedObject QZWidget QZScrollContainerBase QZScrollContainer TextureScrollContainer",
         "TextureScrollContainer", scrollList, 5},
        {"QZGridScrollContainer", qz::QZGridScrollContainer::staticTypeID(),
         "TypedObject QZWidget QZScrollContainerBase QZScrollContainer QZGridScrollContainer", "QZGridScrollContainer",
         scrollList, 5},
        {"QZMenuButton", qz::QZMenuButton::staticTypeID(), "TypedObject QZWidget QZButton QZMenuButton",
         "QZMenuButton", &qz::QZMenuButton::getClassProperties(), 1},
        {"QZMenuBar", qz::QZMenuBar::staticTypeID(), "TypedObject QZWidget QZWidgetArrayBased QZBoxLayout QZMenuBar",
         "QZMenuBar", &qz::QZBoxLayout::getClassProperties()},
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
        {"QZEasingSelect", qz::QZEasingSelect::staticTypeID(), "TypedObject QZWidget QZWidgetArrayBased QZBoxLayout QZEasingSelect",
         "QZEasingSelect", &qz::QZEasingSelect::getClassProperties(), 2},
        {"QZFlexBox", qz::QZFlexBox::staticTypeID(), "TypedObject QZWidget QZFlexBox", "QZFlexBox",
         &qz::QZFlexBox::getClassProperties()},
        {"QZGrid", qz::QZGrid::staticTypeID(), "TypedObject QZWidget QZGrid", "QZGrid",
         &qz::QZGrid::getClassProperties()},
        {"QZRuler", qz::QZRuler::staticTypeID(), "TypedObject QZWidget QZRuler", "QZRuler", widgetList},
        // The picker's inner controls style as plain widgets, the hex field as an edit field.
        {"QZColorSwatch", qz::QZColorSwatch::staticTypeID(), "TypedObject QZWidget QZColorSwatch", "QZColorSwatch",
         &qz::QZColorSwatch::getClassProperties()},
        {"QZColorSaturationValueSelector", qz::QZColorSaturationValueSelector::staticTypeID(),
         "TypedObject QZWidget QZColorSaturationValueSelector", "QZWidget", widgetList},
        {"QZColorHueSlider", qz::QZColorHueSlider::staticTypeID(), "TypedObject QZWidget QZColorHueSlider", "QZWidget",
         widgetList},
        {"QZColorOpacitySlider", qz::QZColorOpacitySlider::staticTypeID(), "TypedObject QZWidget QZColorOpacitySlider",
         "QZWidget", widgetList},
        {"QZColorPicker", qz::QZColorPicker::staticTypeID(), "TypedObject QZWidget QZColorPicker", "QZColorPicker",
         &qz::QZColorPicker::getClassProperties(), 1},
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
        EXPECT_EQ(entry->typeId, c.typeId) << c.name;
        EXPECT_EQ(entry->properties, c.properties) << c.name;
        std::unique_ptr<QZWidget> widget(entry->create());
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(widget->getTypeID(), c.typeId) << c.name;
        const char* names[16] = {};
        const char* own = widget->getClassNameChain(names);
        std::string chain;
        for (const char* name : names) {
            if (!name) break;
            chain += (chain.empty() ? "" : " ") + std::string(name);
            if (std::string_view(name) == own) break;
        }
        EXPECT_EQ(chain, c.chain) << c.name;
        EXPECT_EQ(widget->getClassID(), jx::hashId(c.cssType)) << c.name;
        EXPECT_EQ(widget->getClassNameString(), c.cssType) << c.name;
        EXPECT_EQ(widget->getProperties(), entry->properties) << c.name;
        EXPECT_EQ(widget->getParent(), nullptr);
        EXPECT_EQ(widget->getChildCount(), c.builtInChildren) << c.name;
    }
}

TEST_F(WidgetClassRegistryTest, CreatorsAnswerNullWhenConstructionOrAllocationFails) {
    const WidgetClassEntry* throwing = qz::widgetClassRegistry()->find("TestThrowing");
    ASSERT_NE(throwing, nullptr);
    {
        qz::test::ExpectLogWarning expect("could not be built");
        EXPECT_EQ(throwing->create(), nullptr);
    }

    const WidgetClassEntry* plain = qz::widgetClassRegistry()->find("QZWidget");
    ASSERT_NE(plain, nullptr);
    qz::test::ExpectLogWarning expect("could not be built");
    qz::test::ScopedAllocationFailure failure(0);
    EXPECT_EQ(plain->create(), nullptr);
}

TEST_F(WidgetClassRegistryTest, LookupsAllocateNothing) {
    const WidgetClassRegistry* registry = qz::widgetClassRegistry();
    const qz::PropertyTable& table = registry->find("QZWidget")->properties->regular();
    qz::test::ScopedAllocationCounter counter;
    EXPECT_NE(registry->find("QZGridWidget"), nullptr);
    EXPECT_EQ(registry->find("QZNothing"), nullptr);
    EXPECT_EQ(table.indexOfName("rect"), table.count() - 1);
    EXPECT_EQ(table.indexOfName("nothing"), -1);
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
