// The registration tables. Each is one table in the documented row order; a class's row joins the table
// together with its class's property table.
#include "qz/reflection/WidgetClasses.h"

#include "qz/core/InflateContext.h"
#include "qz/core/QZBaseActivatingWidget.h"
#include "qz/core/WidgetClassRegistry.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/reflection/WidgetsReader.h"
#include "qz/widgets/QZBox.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZCSSRootWidget.h"
#include "qz/widgets/QZCheckBox.h"
#include "qz/widgets/QZColorButton.h"
#include "qz/widgets/QZColorPicker.h"
#include "qz/widgets/QZColorSwatch.h"
#include "qz/widgets/QZEditField.h"
#include "qz/widgets/QZExpander.h"
#include "qz/widgets/QZFlexBox.h"
#include "qz/widgets/QZGradientEditor.h"
#include "qz/widgets/QZGrid.h"
#include "qz/widgets/QZGridScrollContainer.h"
#include "qz/widgets/QZGridWidget.h"
#include "qz/widgets/QZHexColorEditField.h"
#include "qz/widgets/QZHslColorPicker.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/QZImageWidget.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZLabeledControl.h"
#include "qz/widgets/QZLinkButton.h"
#include "qz/widgets/QZMover.h"
#include "qz/widgets/QZNumberEdit.h"
#include "qz/widgets/QZNumberEditDropdown.h"
#include "qz/widgets/QZNumberEditRange.h"
#include "qz/widgets/QZNumberEditSlider.h"
#include "qz/widgets/QZProgressSpinner.h"
#include "qz/widgets/QZRuler.h"
#include "qz/widgets/QZSVGWidget.h"
#include "qz/widgets/QZScrollBar.h"
#include "qz/widgets/QZScrollContainer.h"
#include "qz/widgets/QZSeparator.h"
#include "qz/widgets/QZShape.h"
#include "qz/widgets/QZSlider.h"
#include "qz/widgets/QZSpinBox.h"
#include "qz/widgets/QZStack.h"
#include "qz/widgets/QZSwitch.h"
#include "qz/widgets/QZTabContainer.h"
#include "qz/widgets/QZTextArea.h"
#include "qz/widgets/QZTextAreaScroll.h"
#include "qz/widgets/QZToggleButton.h"
#include "qz/widgets/QZToggleContainer.h"
#include "qz/widgets/QZTooltip.h"
#include "qz/widgets/QZWindow.h"
#include "qz/widgets/TextSelectArea.h"
#include "qz/widgets/TextureViewer.h"
#include "qz/widgets/docking/QZDockContainer.h"
#include "qz/widgets/docking/QZDockWindow.h"
#include "qz/widgets/editor/QZTextEditor.h"
#include "qz/widgets/filebrowser/QZFileBrowser.h"
#include "qz/widgets/filebrowser/QZFileBrowserPathWidgets.h"
#include "qz/widgets/listviews/QZListBox.h"
#include "qz/widgets/listviews/QZListRow.h"
#include "qz/widgets/listviews/QZListView.h"
#include "qz/widgets/listviews/QZListViewVirtual.h"
#include "qz/widgets/listviews/QZLogWidget.h"
#include "qz/widgets/listviews/QZTreeView.h"
#include "qz/widgets/listviews/RenderStatsWindow.h"
#include "qz/widgets/menus/QZComboBox.h"
#include "qz/widgets/menus/QZEasingSelect.h"
#include "qz/widgets/menus/QZEditableComboBox.h"
#include "qz/widgets/menus/QZGradientEditorPanel.h"
#include "qz/widgets/menus/QZMenuBar.h"
#include "qz/widgets/menus/QZMenuButton.h"
#include "qz/widgets/menus/TextContextMenus.h"
#include "qz/widgets/windowsets/QZWindowSetSelectDropdown.h"

#include <span>

namespace qz {

namespace {

// Fills the widget class registry from two static tables, which lets the toolkit's classes be
// created by name. A row joins a class name to a creator, a type id, a value kind and a function
// answering a property list; registerRows hands these to the registry row by row.
// WidgetsReader::createWidget later finds the entry by node name, runs its creator and copies its
// value kind into the inflate context. The built-in registration needs a toolkit context and first
// makes the reader and installs the hooks, while the extended one only adds rows. A table's first
// row marks the whole table as registered.
struct ClassRow {
    // The name a resource node must carry to become this class, since the reader looks entries up
    // by node name. It views a string literal in every row, so it stays valid for the whole
    // process.
    std::string_view name;
    // A plain function pointer, so a creator carries no state: constructor arguments have to be
    // template arguments of createWidgetOf, and other settings need a function such as
    // createActivatingPanel. It can answer null, and the reader then drops the node together with
    // its child nodes.
    WidgetClassEntry::CreateFunction create;
    // Belongs to the created class even where the row borrows another class's property list.
    TypeID typeId;
    // Chosen per row and independent of the property list: QZLabeledControl and QZCheckBox share
    // one property function, yet the first is Text and the second Toggle. The reader copies it
    // into the context before the widget's onInflate runs.
    uint32_t valueKind;
    // A function rather than a list, so taking its address builds nothing; the call happens in
    // registerRows. Several rows may name the same function, as QZBoxLayout, QZMenuBar and
    // QZListBoxLayout do, so it can be called many times in one pass and has to answer a list that
    // outlives the call.
    PropertyList& (*properties)();
};

// Takes the creator and the type id from the same T, so the two can't disagree; the name is a
// separate argument and has to be kept in step by hand. Args become constructor arguments:
// row<QZBoxLayout, 0> stores a creator that runs new QZBoxLayout(0), while row<QZBox> passes none.
template <typename T, auto... Args>
constexpr ClassRow row(std::string_view name, uint32_t valueKind, PropertyList& (*properties)()) {
    return {name, &createWidgetOf<T, Args...>, T::staticTypeID(), valueKind, properties};
}

// Registration asks each class for its property list, so every list exists from then on.
void registerRows(std::span<const ClassRow> rows) {
    WidgetClassRegistry* registry = widgetClassRegistry();
    // The first row stands for the whole table: once its name is found no row is added, which
    // keeps a second call from adding the classes again. A row placed in front becomes the name
    // tested here. The empty test has to come first, because front() on an empty span is
    // undefined.
    if (rows.empty() || registry->find(rows.front().name)) return;
    // Rows go in by table order. r.properties() is evaluated as an argument, so a class's property
    // list is fetched before its entry is added.
    for (const ClassRow& r : rows)
        registry->add(r.name, r.create, r.typeId, r.valueKind, &r.properties(), 0);
}

// A window panel made by name takes part in activation.
QZWidget* createActivatingPanel() {
    // A failed build has been logged by createWidgetOf, so its null is simply passed on.
    QZWidget* panel = createWidgetOf<QZWindowPanel>();
    // The downcast is valid because the object was just made as a QZWindowPanel. The setting is
    // made by this creator, so a panel that code constructs directly does not get it from here.
    if (panel) static_cast<QZWindowPanel*>(panel)->setAcceptsActivation(true);
    return panel;
}

} // namespace

// The toolkit context must exist first, since widgetsReader() reads its reader pointer. The
// installs run on every call; the early return sits in registerRows and covers the table alone.
// They come before the rows, so the reader and the hooks are in place by the time this table makes
// a class available by name.
void registerBuiltinWidgetClasses() {
    // Making the reader installs the inflation functions widget classes call (edit fields inflate the
    // widgets embedded in their text) before any resource has been read.
    widgetsReader();
    // The render statistics window is built from resource text, so it comes with the reader.
    installRenderStatsWindow();
    // Tab containers built from here on get a menu button as their overflow button.
    installTabOverflowMenu();
    // Edit fields and text areas open their context menus in menu windows.
    installTextContextMenus();
    // Widgets with a tooltip text open it in the toolkit's tooltip window.
    QZTooltip::install();
    // The local static is filled on the first call and reused afterwards. QZWindowPanel is spelled
    // out because row would store createWidgetOf<QZWindowPanel>, and panels made by name would
    // then miss setAcceptsActivation. A row may borrow its property function: QZCheckBox takes
    // that of QZLabeledControl, QZMenuBar that of QZBoxLayout. New rows belong after the first
    // one, which registerRows tests.
    static const ClassRow rows[] = {
        row<QZWidget>("QZWidget", WidgetValueKind::None, &QZWidgetProperties::getClassProperties),
        row<QZGridWidget>("QZGridWidget", WidgetValueKind::None, &QZWidgetProperties::getClassProperties),
        {"QZWindowPanel", &createActivatingPanel, QZWindowPanel::staticTypeID(), WidgetValueKind::None,
         &QZWidgetProperties::getClassProperties},
        row<QZWindow>("QZWindow", WidgetValueKind::None, &QZWidgetProperties::getClassProperties),
        row<QZButton>("QZButton", WidgetValueKind::Toggle, &QZButton::getClassProperties),
        row<QZSpinBox>("QZSpinBox", WidgetValueKind::Integer, &QZSpinBox::getClassProperties),
        row<QZLabeledControl>("QZLabeledControl", WidgetValueKind::Text,
                              &QZLabeledControl::getClassProperties),
        row<QZEditField>("QZEditField", WidgetValueKind::Text, &QZEditFieldCustom::getClassProperties),
        row<QZBoxLayout, 0>("QZBoxLayout", WidgetValueKind::None, &QZBoxLayout::getClassProperties),
        row<QZScrollContainer>("QZScrollContainer", WidgetValueKind::None,
                               &QZScrollContainerBase::getClassProperties),
        row<QZTabContainer>("QZTabContainer", WidgetValueKind::Integer, &QZTabContainer::getClassProperties),
        row<QZScrollBar>("QZScrollBar", WidgetValueKind::Continuous, &QZScrollBar::getClassProperties),
        row<QZSlider>("QZSlider", WidgetValueKind::Continuous, &QZSlider::getClassProperties),
        row<QZStack>("QZStack", WidgetValueKind::None, &QZWidgetProperties::getClassProperties),
        row<QZComboBox>("QZComboBox", WidgetValueKind::Integer, &QZComboBox::getClassProperties),
        row<QZEditableComboBox>("QZEditableComboBox", WidgetValueKind::Text,
                                &QZEditableComboBox::getClassProperties),
        row<QZLinkButton>("QZLinkButton", WidgetValueKind::Toggle, &QZLinkButton::getClassProperties),
        row<QZCheckBox>("QZCheckBox", WidgetValueKind::Toggle, &QZLabeledControl::getClassProperties),
        row<QZRadioButton>("QZRadioButton", WidgetValueKind::Toggle, &QZLabeledControl::getClassProperties),
        row<QZSwitch>("QZSwitch", WidgetValueKind::Toggle, &QZWidgetProperties::getClassProperties),
        row<QZCheckmark>("QZCheckmark", WidgetValueKind::Toggle, &QZToggleButton::getClassProperties),
        row<QZLabel>("QZLabel", WidgetValueKind::Text, &QZLabel::getClassProperties),
        row<QZTextArea>("QZTextArea", WidgetValueKind::Text, &QZTextArea::getClassProperties),
        row<QZTextAreaScroll>("QZTextAreaScroll", WidgetValueKind::None,
                              &QZTextAreaScroll::getClassProperties),
        row<QZTextSelectArea>("QZTextSelectArea", WidgetValueKind::None,
                              &QZTextSelectArea::getClassProperties),
        row<QZColorSwatch>("QZColorSwatch", WidgetValueKind::None, &QZColorSwatch::getClassProperties),
        row<QZIcon>("QZIcon", WidgetValueKind::None, &QZWidgetProperties::getClassProperties),
        row<QZSeparator>("QZSeparator", WidgetValueKind::None, &QZWidgetProperties::getClassProperties),
        row<QZProgressSpinner>("QZProgressSpinner", WidgetValueKind::Toggle,
                               &QZProgressSpinner::getClassProperties),
        row<QZBox>("QZBox", WidgetValueKind::None, &QZWidgetProperties::getClassProperties),
        row<QZMover>("QZMover", WidgetValueKind::None, &QZWidgetProperties::getClassProperties),
        row<QZDockContainer>("QZDockContainer", WidgetValueKind::None,
                             &QZWidgetProperties::getClassProperties),
        row<QZDockWindow>("QZDockWindow", WidgetValueKind::None, &QZWidgetProperties::getClassProperties),
        row<QZDockContainerWindow>("QZDockContainerWindow", WidgetValueKind::None,
                                   &QZWidgetProperties::getClassProperties),
        row<QZExpanderHeader>("QZExpanderHeader", WidgetValueKind::Toggle, &QZButton::getClassProperties),
        row<QZExpander>("QZExpander", WidgetValueKind::Toggle, &QZExpander::getClassProperties),
        row<QZToggleContainer>("QZToggleContainer", WidgetValueKind::Toggle,
                               &QZToggleContainer::getClassProperties),
        row<QZImageWidget>("QZImageWidget", WidgetValueKind::None, &QZImageWidget::getClassProperties),
        row<QZSVGWidget>("QZSVGWidget", WidgetValueKind::None, &QZSVGWidget::getClassProperties),
        row<QZShape>("QZShape", WidgetValueKind::None, &QZShape::getClassProperties),
        row<QZMenuButton>("QZMenuButton", WidgetValueKind::None, &QZMenuButton::getClassProperties),
        row<QZMenuBar>("QZMenuBar", WidgetValueKind::None, &QZBoxLayout::getClassProperties),
        row<QZListRow>("QZListRow", WidgetValueKind::None, &QZListRow::getClassProperties),
        row<QZListBoxLayout>("QZListBoxLayout", WidgetValueKind::None, &QZBoxLayout::getClassProperties),
        row<QZListBox>("QZListBox", WidgetValueKind::None, &QZListBox::getClassProperties),
        row<QZListView>("QZListView", WidgetValueKind::None, &QZListView::getClassProperties),
        row<QZListViewVirtual>("QZListViewVirtual", WidgetValueKind::Integer,
                               &QZListViewVirtual::getClassProperties),
        row<QZTreeView>("QZTreeView", WidgetValueKind::Integer, &QZTreeView::getClassProperties),
        row<QZNumberEditInt>("QZNumberEditInt", WidgetValueKind::Integer,
                             &QZNumberEditT<int>::getClassProperties),
        row<QZNumberEditFloat>("QZNumberEditFloat", WidgetValueKind::Continuous,
                               &QZNumberEditT<double>::getClassProperties),
        row<QZNumberEditSlider>("QZNumberEditSlider", WidgetValueKind::Continuous,
                                &QZNumberEditSlider::getClassProperties),
        row<QZNumberEditRangeInt>("QZNumberEditRangeInt", WidgetValueKind::None,
                                  &QZNumberEditRangeT<int>::getClassProperties),
        row<QZNumberEditRangeFloat>("QZNumberEditRangeFloat", WidgetValueKind::None,
                                    &QZNumberEditRangeT<double>::getClassProperties),
        row<QZNumberEditDropdown>("QZNumberEditDropdown", WidgetValueKind::Continuous,
                                  &QZNumberEditDropdown::getClassProperties),
        row<QZColorSaturationValueSelector>("QZColorSaturationValueSelector", WidgetValueKind::None,
                                            &QZWidgetProperties::getClassProperties),
        row<QZColorHueSlider>("QZColorHueSlider", WidgetValueKind::Continuous,
                              &QZWidgetProperties::getClassProperties),
        row<QZColorOpacitySlider>("QZColorOpacitySlider", WidgetValueKind::Continuous,
                                  &QZWidgetProperties::getClassProperties),
        row<QZColorPicker>("QZColorPicker", WidgetValueKind::None, &QZColorPicker::getClassProperties),
        row<QZColorButton>("QZColorButton", WidgetValueKind::None, &QZColorButton::getClassProperties),
        row<QZHexColorEditField>("QZHexColorEditField", WidgetValueKind::None,
                                 &QZHexColorEditField::getClassProperties),
        row<QZGradientEditor>("QZGradientEditor", WidgetValueKind::None,
                              &QZWidgetProperties::getClassProperties),
        row<QZGradientSwatch>("QZGradientSwatch", WidgetValueKind::None,
                              &QZWidgetProperties::getClassProperties),
        row<QZGradientEditorPanel>("QZGradientEditorPanel", WidgetValueKind::None,
                                   &QZBoxLayout::getClassProperties),
        row<QZHslColorWheel>("QZHslColorWheel", WidgetValueKind::None,
                             &QZWidgetProperties::getClassProperties),
        row<QZHslColorPicker>("QZHslColorPicker", WidgetValueKind::None, &QZBoxLayout::getClassProperties),
        row<QZEasingSelect>("QZEasingSelect", WidgetValueKind::Integer, &QZEasingSelect::getClassProperties),
        row<QZFlexBox>("QZFlexBox", WidgetValueKind::None, &QZFlexBox::getClassProperties),
        row<QZGrid>("QZGrid", WidgetValueKind::None, &QZGrid::getClassProperties),
        row<QZCSSRootWidget>("QZCSSRootWidget", WidgetValueKind::None,
                             &QZWidgetProperties::getClassProperties),
        row<QZLogWidget>("QZLogWidget", WidgetValueKind::None, &QZLogWidget::getClassProperties),
        row<TextureScrollContainer>("TextureScrollContainer", WidgetValueKind::None,
                                    &QZScrollContainerBase::getClassProperties),
    };
    // The array converts to a span that carries its length, so a new row needs no count to be
    // updated. On a repeated call "QZWidget" is found and nothing is added.
    registerRows(rows);
}

// Adds rows only: no reader is made and no hook installed here; registerBuiltinWidgetClasses does
// that. Each table is guarded by its own first row, and neither contains the other's, so
// registering one does not block the other.
void registerExtendedWidgetClasses() {
    // Some rows share a property function with a built-in class, as QZFileBrowserPathEdit does
    // with QZEditField. The value kind can still differ: QZFileBrowserButtonParentDir uses the
    // function of QZButton but is Integer, where QZButton is Toggle.
    static const ClassRow rows[] = {
        row<QZFileBrowser>("QZFileBrowser", WidgetValueKind::Text, &QZFileBrowser::getClassProperties),
        row<QZFileBrowserPathEdit>("QZFileBrowserPathEdit", WidgetValueKind::Text,
                                   &QZEditFieldCustom::getClassProperties),
        row<QZFileBrowserButtonParentDir>("QZFileBrowserButtonParentDir", WidgetValueKind::Integer,
                                          &QZButton::getClassProperties),
        row<QZGridScrollContainer>("QZGridScrollContainer", WidgetValueKind::None,
                                   &QZScrollContainerBase::getClassProperties),
        row<QZRenderScaleContainer>("QZRenderScaleContainer", WidgetValueKind::None,
                                    &QZRenderScaleContainer::getClassProperties),
        row<QZRuler>("QZRuler", WidgetValueKind::None, &QZWidgetProperties::getClassProperties),
        row<QZTextEditor>("QZTextEditor", WidgetValueKind::Text, &QZTextEditor::getClassProperties),
        row<QZWindowSetSelectDropdown>("QZWindowSetSelectDropdown", WidgetValueKind::Integer,
                                       &QZComboBox::getClassProperties),
    };
    // Here "QZFileBrowser" is the name tested, so moving that row changes what marks this table as
    // registered.
    registerRows(rows);
}

} // namespace qz
