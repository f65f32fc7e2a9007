// The edit field's, the text select area's and the log view's property lists (every descriptor's key, type
// code, display name, description and flag word after the widget's, the "layout" inflate target) and their
// resource keys: a table of ".qzr" snippets and the state each leaves, the "layout" child node configuring
// the inner layout without adding widgets.
#include "jx/Hash.h"
#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/core/WidgetClassRegistry.h"
#include "qz/properties/InflateTarget.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/reflection/WidgetClasses.h"
#include "qz/reflection/tests/ReflectionFixture.h"
#include "qz/widgets/QZEditField.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/TextSelectArea.h"
#include "qz/widgets/listviews/QZLogWidget.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qz::QZEditField;
using qz::QZWidget;

// The edit field, the select area and the log view are built-in classes: the toolkit start registers them.
using EditFieldKeys = qz::testing::HostedReflectionFixture;

// One expected descriptor, shared by the edit field and the log view tests. A row's position
// matters as much as its text, since both tests compare row i with the descriptor i places after
// the inherited ones.
struct EditFieldDescriptorRow {
    const char* key;
    int32_t type;
    const char* display;
    const char* description;
    // Compared only in the edit field test, and only for bit 0x10: the descriptor's hint flags are
    // masked with 0x10 first, so other bits may be set without failing. The log view test never
    // reads this column.
    uint32_t flags;
};

TEST_F(EditFieldKeys, DescriptorsFollowTheWidgetsInOrder) {
    // These rows must stand in the order in which the class adds its properties. A property
    // inserted in the middle of the class's table needs its row at the same place here, or each
    // later row is compared with its neighbour.
    const EditFieldDescriptorRow rows[] = {
        {"multiline", 3, "Multi-Line", "Allow multiple lines. Also toggles wrapping.", 0},
        {"hide-scrollbar", 3, "Hide Scrollbar", "Always hide the scrollbar.", 0},
        {"wheel-zoom", 3, "Mouse Wheel Zoom", "Zoom font size with the mouse wheel.", 0},
        {"no-menu", 3, "No Context Menu", "Disable the right-click context menu.", 0},
        {"styling", 3, "Styling", "Enable text styling support.", 0},
        {"readonly", 3, "Read Only",
         "Read only mode. Editing is disabled and caret is hidden, but text can still be selected and "
         "copied.",
         0},
        {"wrap", 3, "Text Wrap", "Wrap text when multiline is enabled.", 0},
        {"whitespace", 7, "Whitespace", "Whitespace character display mode.", 0},
        {"adapt-to-content", 3, "Adapt to Content Size", "Preferred size adapts to the content size.", 0},
        {"tight-wrap", 3, "Tight Wrap",
         "Preferred width tracks actual wrapped content width instead of stretching to the available width.",
         0},
        {"focus-select-all", 3, "Focus Select All", "Select all text when focused.", 0},
        {"overflow-fadeout", 3, "Paint Fadeout", "Paint a fadeout when text overflows.", 0},
        {"virtual-width", 5, "Virtual Width",
         "Virtual width used for text layout when adapt-to-content and wrapping are enabled.", 0x10},
        {"placeholder", 2, "Placeholder Text", "Placeholder text shown when empty.", 0},
        {"type", 7, "Edit Type", "Content type hint for virtual keyboards.", 0},
        {"line-spacing", 4, "Line Spacing", "Additional line spacing as a fraction of line height.", 0},
        {"use-select-area", 3, "Use Text Select Area", "Use a text select area from the widget hierarchy.",
         0},
    };
    const qz::PropertyList& baseList = qz::QZWidgetProperties::getClassProperties();
    const qz::PropertyList& list = qz::QZEditFieldCustom::getClassProperties();
    const qz::PropertyTable& base = baseList.regular();
    const qz::PropertyTable& own = list.regular();
    // Fatal on purpose: the loops below index the table by these counts, so a shorter table would
    // be read past its end. With the 17 rows above, the field must have exactly 17 descriptors
    // more than the widget.
    ASSERT_EQ(own.count(), base.count() + int32_t(std::size(rows)));
    // Pointers are compared, not contents: the field's list must hold the widget's own descriptor
    // objects, at the same indices, rather than equal copies.
    for (int32_t i = 0; i < base.count(); ++i)
        EXPECT_EQ(own.property(i), base.property(i));
    for (size_t i = 0; i < std::size(rows); ++i) {
        // Own descriptors start right after the inherited ones, so row 0 (multiline) sits at index
        // base.count() and row 16 (use-select-area) at base.count() + 16.
        const qz::PropertyBase* p = own.property(base.count() + int32_t(i));
        SCOPED_TRACE(rows[i].key);
        EXPECT_EQ(p->getName().view(), rows[i].key);
        EXPECT_EQ(p->getTypeCode(), rows[i].type);
        EXPECT_EQ(p->displayName.view(), rows[i].display);
        EXPECT_EQ(p->description.view(), rows[i].description);
        // Of the rows, virtual-width alone expects this bit. The others expect 0, so the bit
        // turning up on another property fails here too.
        EXPECT_EQ(p->hintFlags & 0x10u, rows[i].flags);
        // The owner is the custom base class whose getClassProperties() built the list, not
        // QZEditField itself.
        EXPECT_EQ(p->ownerClassName.view(), "QZEditFieldCustom");
    }
    EXPECT_EQ(list.primaryValueKind, qz::PropertyList::ValueText);
    // The list keeps the widget's inflate targets and adds one at the end. Stopping on a wrong
    // size also keeps back() from being called on an empty container.
    ASSERT_EQ(list.inflateTargets().size(), baseList.inflateTargets().size() + 1);
    EXPECT_EQ(list.inflateTargets().back()->getName(), "layout");
    QZEditField field;
    // An instance must hand out the very list that the static call returns, so the addresses are
    // compared. A second list with equal entries would fail.
    EXPECT_EQ(field.getProperties(), &list);
    EXPECT_EQ(field.getValueKind(), 1);

    // The select area's single descriptor has an empty description.
    const qz::PropertyTable& area = qz::QZTextSelectArea::getClassProperties().regular();
    // The select area extends the widget's table, not the edit field's, so its one descriptor is
    // at index base.count(). The fatal check guards that read.
    ASSERT_EQ(area.count(), base.count() + 1);
    const qz::PropertyBase* active = area.property(base.count());
    EXPECT_EQ(active->getName().view(), "area-active");
    EXPECT_EQ(active->getTypeCode(), 3);
    EXPECT_EQ(active->displayName.view(), "Area Active");
    EXPECT_EQ(active->description.view(), "");
    EXPECT_EQ(active->ownerClassName.view(), "QZTextSelectArea");
    EXPECT_EQ(qz::QZTextSelectArea::getClassProperties().primaryValueKind, 0);
}

// Each case inflates one snippet at its own host scale and passes the resulting field to its
// check. The virtual-width cases show why the scale is part of a case: at 1.5 a plain 120 becomes
// 120 * 1.5 = 180, while 120px stays 120. A value starting with a letter leaves the width a new
// field has.
TEST_F(EditFieldKeys, SnippetsLeaveTheExpectedState) {
    struct Case {
        const char* name;
        float scale;
        const char* text;
        std::function<void(QZEditField*)> check;
    };
    const Case cases[] = {
        {"every flag", 1.0f,
         "QZEditField\n\twheel-zoom true\n\tmultiline true\n\thide-scrollbar true\n\tstyling true\n"
         "\treadonly true\n\twrap true\n\tno-menu true\n\tadapt-to-content true\n\ttight-wrap true\n"
         "\tfocus-select-all true\n\toverflow-fadeout true\n\tline-spacing 0.5\n\tuse-select-area true\n",
         [](QZEditField* f) {
             EXPECT_TRUE(f->isWheelZoom());
             EXPECT_TRUE(f->isMultiline());
             EXPECT_TRUE(f->isHideScrollbar());
             EXPECT_TRUE(f->isReadOnly());
             EXPECT_TRUE(f->isWrap());
             EXPECT_TRUE(f->isNoMenu());
             EXPECT_TRUE(f->isAdaptToContent());
             EXPECT_TRUE(f->isTightWrap());
             EXPECT_TRUE(f->getFocusSelectAll());
             EXPECT_TRUE(f->isOverflowFadeout());
             // Line spacing is kept by the text engine, not by the field, so it is read back from
             // there, as is the whitespace mode in the cases below.
             EXPECT_FLOAT_EQ(f->getEngine().getLineSpacing(), 0.5f);
             EXPECT_TRUE(f->isUseSelectArea());
         }},
        {"whitespace all", 1.0f, "QZEditField\n\twhitespace all\n",
         [](QZEditField* f) {
             EXPECT_EQ(f->getEngine().getWhitespaceMode(), qz::WhiteSpaceVisibility::All);
         }},
        {"whitespace in another case", 1.0f, "QZEditField\n\twhitespace ALL\n",
         [](QZEditField* f) {
             // The names are matched by exact case: ALL does not select All, and the mode ends as
             // None.
             EXPECT_EQ(f->getEngine().getWhitespaceMode(), qz::WhiteSpaceVisibility::None);
         }},
        {"type", 1.0f, "QZEditField\n\ttype email\n",
         [](QZEditField* f) { EXPECT_EQ(f->getEditType(), qz::EditType::Email); }},
        {"virtual width in device pixels", 1.5f, "QZEditField\n\tvirtual-width 120px\n",
         [](QZEditField* f) { EXPECT_EQ(f->getVirtualWidth(), 120); }},
        {"virtual width scaled at 144 dpi", 1.5f, "QZEditField\n\tvirtual-width 120\n",
         [](QZEditField* f) { EXPECT_EQ(f->getVirtualWidth(), 180); }},
        {"virtual width starting with a letter", 1.0f, "QZEditField\n\tvirtual-width x120\n",
         [](QZEditField* f) { EXPECT_EQ(f->getVirtualWidth(), QZEditField().getVirtualWidth()); }},
        {"placeholder", 1.0f, "QZEditField\n\tplaceholder Find\n",
         [](QZEditField* f) { EXPECT_EQ(f->getPlaceholder().view(), "Find"); }},
        {"layout node: its keys only, no widgets", 1.0f,
         "QZEditField\n\tlayout\n\t\tspacing 5px\n\t\tQZLabel\n\t\t\ttext x\n\t\tQZWidget\n",
         [](QZEditField* f) {
             // A newly built field gives the baseline, because the inner layout may hold children
             // of its own. Comparing with a fixed number would tie the test to that inner
             // structure.
             QZEditField fresh;
             EXPECT_EQ(f->getInnerLayout().getExplicitSpacing(), 5);
             // An equal count shows that the QZLabel and QZWidget nodes under "layout" created
             // nothing, although the spacing key beside them was applied.
             EXPECT_EQ(f->getInnerLayout().getChildCount(), fresh.getInnerLayout().getChildCount());
         }},
        {"the field's own child nodes go into the inner layout", 1.0f,
         "QZEditField\n\tQZBoxLayout\n\t\tQZLabel\n\t\t\tid count\n\t\t\ttext None\n",
         [](QZEditField* f) {
             QZEditField fresh;
             // One more, not two: the label belongs to the box layout, so only the box is a direct
             // child of the inner layout.
             EXPECT_EQ(f->getInnerLayout().getChildCount(), fresh.getInnerLayout().getChildCount() + 1);
             QZWidget* count = f->findByID(jx::hashId("count"), qz::QZLabel::staticTypeID());
             ASSERT_NE(count, nullptr);
             // Two steps up from the label: its parent is the QZBoxLayout from the snippet, and
             // that box's parent is the inner layout.
             EXPECT_EQ(count->getParent()->getParent(), &f->getInnerLayout());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The field is taken below as the host's first child, so nothing from the previous case
        // may remain in the host.
        resetHost();
        // The scale has to be set before the snippet is read, since the expected pixel values
        // depend on it.
        host->setScaleFactor(c.scale, true);
        ASSERT_TRUE(inflate(c.text));
        auto* field = qz::typedCast<QZEditField>(host->firstChild());
        // The checks use the pointer without testing it. This assertion ends the whole test,
        // whereas one that fails inside a check returns from that lambda alone and the loop goes
        // on.
        ASSERT_NE(field, nullptr);
        c.check(field);
    }
}

// An empty placeholder cannot clear one set earlier; "area-active" off reaches the select area.
TEST_F(EditFieldKeys, EmptyValuesKeepTheSettingAndTheSelectAreaReadsItsKey) {
    ASSERT_TRUE(inflate("QZEditField\n\tplaceholder Find\n"));
    auto* field = qz::typedCast<QZEditField>(host->firstChild());
    ASSERT_NE(field, nullptr);
    // The second snippet is applied by hand to the existing field, because inflating it the usual
    // way would build a new widget with no earlier placeholder to keep. The root node owns the
    // parsed tree that the context points into, so it must outlive the onInflate call.
    qz::QZNode root;
    ASSERT_TRUE(root.readData("QZEditField\n\tplaceholder: \"\"\n"));
    qz::InflateContext context;
    context.node = root.firstChild();
    field->onInflate(context);
    EXPECT_EQ(field->getPlaceholder().view(), "Find");

    QZWidget* area = inflateFirst("QZTextSelectArea\n\tarea-active false\n");
    ASSERT_NE(qz::typedCast<qz::QZTextSelectArea>(area), nullptr);
    EXPECT_FALSE(qz::typedCast<qz::QZTextSelectArea>(area)->isAreaActive());
}

// The log view's three settings after the virtual list view's, and its keys.
TEST_F(EditFieldKeys, LogWidgetListAndKeys) {
    // The rows follow the virtual list view's table, so here the base count comes from that class
    // and not from the plain widget.
    const EditFieldDescriptorRow rows[] = {
        {"word-wrap", 3, "Word Wrap", "Wrap long lines in the log widget.", 0},
        {"colorize", 3, "Colorize", "Interpret ANSI color codes in log messages.", 0},
        {"wheel-zoom", 3, "Mouse Wheel Zoom", "Zoom font size with the mouse wheel.", 0},
    };
    const qz::PropertyTable& base = qz::QZListViewVirtual::getClassProperties().regular();
    const qz::PropertyList& list = qz::QZLogWidget::getClassProperties();
    ASSERT_EQ(list.regular().count(), base.count() + int32_t(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const qz::PropertyBase* p = list.regular().property(base.count() + int32_t(i));
        SCOPED_TRACE(rows[i].key);
        EXPECT_EQ(p->getName().view(), rows[i].key);
        EXPECT_EQ(p->getTypeCode(), rows[i].type);
        EXPECT_EQ(p->displayName.view(), rows[i].display);
        EXPECT_EQ(p->description.view(), rows[i].description);
        EXPECT_EQ(p->ownerClassName.view(), "QZLogWidget");
    }
    EXPECT_EQ(list.primaryValueKind, 0);
    // The registry entry must point at the same list object that the class returns, and its value
    // kind must agree with the list's missing primary value.
    const qz::WidgetClassEntry* entry = qz::widgetClassRegistry()->find("QZLogWidget");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->properties, &list);
    EXPECT_EQ(entry->valueKind, qz::WidgetValueKind::None);

    auto* view = qz::typedCast<qz::QZLogWidget>(
        inflateFirst("QZLogWidget\n\tword-wrap true\n\tcolorize true\n\twheel-zoom true\n"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->getWordWrap());
    EXPECT_TRUE(view->getColorize());
    // The setting is checked in two places because the view's item source keeps a colorize state
    // of its own, which has to follow the key.
    EXPECT_TRUE(view->getItemSource().getColorize());
    EXPECT_TRUE(view->getWheelZoom());
    // This is the half that proves the keys are read: all three settings are on by default, so the
    // "true" snippet above would pass even if its keys were ignored.
    auto* plain = qz::typedCast<qz::QZLogWidget>(
        inflateFirst("QZLogWidget\n\tword-wrap false\n\tcolorize false\n\twheel-zoom false\n"));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->getWordWrap());
    EXPECT_FALSE(plain->getColorize());
    EXPECT_FALSE(plain->getItemSource().getColorize());
    EXPECT_FALSE(plain->getWheelZoom());
    // Unset keys keep the defaults, all on.
    auto* bare = qz::typedCast<qz::QZLogWidget>(inflateFirst("QZLogWidget\n"));
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->getWordWrap());
    EXPECT_TRUE(bare->getColorize());
    EXPECT_TRUE(bare->getWheelZoom());
}

} // namespace
