// The text area's property list (every descriptor's key, type code, display name and description, after
// the widget's) and its resource keys: a table of ".qzr" snippets and the state each leaves, names outside
// the enumerations keeping the current value, and the registry row.
#include "qz/core/InflateContext.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/core/WidgetClassRegistry.h"
#include "qz/reflection/WidgetClasses.h"
#include "qz/reflection/tests/ReflectionFixture.h"
#include "qz/widgets/QZTextArea.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qz::QZTextArea;
using qz::QZWidget;

class TextAreaKeys : public qz::testing::HostedReflectionFixture {};

TEST_F(TextAreaKeys, DescriptorsFollowTheWidgetsInOrder) {
    struct Row {
        const char* key;
        int32_t type;
        const char* display;
        const char* description;
    };
    const Row rows[] = {
        {"squeezable", 3, "Squeezable",
         "The text field can be squeezed below its preferred size.\nIf squeezable it may shrink to width 0."},
        {"multiline", 3, "Multi-Line", "Allow multiple lines. Also toggles wrapping."},
        {"wrap", 3, "Word Wrap", "Wrap text when multiline is enabled."},
        {"text-select", 3, "Text Selectable", "Allow text selection."},
        {"overflow-ellipsis", 3, "Overflow Ellipsis", "Show ellipsis when a line doesn't fit horizontally."},
        {"ellipsis-mode", 7, "Ellipsis Mode",
         "Which side to clip with \"...\" when overflow ellipsis is on.\nend: \"abcdef...\"  start: \"...uvwxyz\""},
        {"use-select-area", 3, "Use Text Select Area", "Use a text select area from the widget hierarchy."},
        {"line-height", 4, "Line Height", "Line height multiplier."},
        {"tab-spaces", 5, "Tab Spaces", "Number of spaces for tab characters.\n0 = font default tab width."},
        {"context-highlight", 3, "Context Highlight", "Highlight search terms set in the hierarchy. e.g. list views"},
        {"text-format", 7, "Text Format", "Select a formatting parser for inline styling codes."},
    };
    const qz::PropertyTable& base = qz::QZWidgetProperties::getClassProperties().regular();
    const qz::PropertyTable& own = QZTextArea::getClassProperties().regular();
    ASSERT_EQ(own.count(), base.count() + int32_t(std::size(rows)));
    for (int32_t i = 0; i < base.count(); ++i) EXPECT_EQ(own.property(i), base.property(i));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const qz::PropertyBase* p = own.property(base.count() + int32_t(i));
        SCOPED_TRACE(rows[i].key);
        EXPECT_EQ(p->getName().view(), rows[i].key);
        EXPECT_EQ(p->getTypeCode(), rows[i].type);
        EXPECT_EQ(p->displayName.view(), rows[i].display);
        EXPECT_EQ(p->description.view(), rows[i].description);
        EXPECT_EQ(p->ownerClassName.view(), "QZTextArea");
    }
    QZTextArea area;
    EXPECT_EQ(area.getProperties(), &QZTextArea::getClassProperties());
    qz::registerExtendedWidgetClasses();
    const qz::WidgetClassEntry* entry = qz::widgetClassRegistry()->find("QZTextArea");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->properties, &QZTextArea::getClassProperties());
    EXPECT_EQ(entry->valueKind, qz::WidgetValueKind::Text);
}

TEST_F(TextAreaKeys, SnippetsLeaveTheExpectedState) {
    struct Case {
        const char* name;
        const char* text;
        std::function<void(QZTextArea*)> check;
    };
    const Case cases[] = {
        {"defaults", "QZTextArea\n",
         [](QZTextArea* a) {
             EXPECT_TRUE(a->isMultiline());
             EXPECT_FALSE(a->isWrap());
             EXPECT_TRUE(a->isTextSelect());
             EXPECT_TRUE(a->isContextHighlight());
             EXPECT_EQ(a->getTextFormat(), qz::TextFormatType::None);
         }},
        {"every key",
         "QZTextArea\n\tsqueezable true\n\tmultiline false\n\twrap true\n\ttext-select false\n"
         "\toverflow-ellipsis true\n\tellipsis-mode start\n\tuse-select-area false\n\tline-height 1.5\n"
         "\ttab-spaces 4\n\tcontext-highlight false\n\ttext-format bbcode\n\ttext [b]x[/b]\n",
         [](QZTextArea* a) {
             EXPECT_TRUE(a->isSqueezable());
             EXPECT_FALSE(a->isMultiline());
             EXPECT_TRUE(a->isWrap());
             EXPECT_FALSE(a->isTextSelect());
             EXPECT_TRUE(a->isOverflowEllipsis());
             EXPECT_EQ(a->getEllipsisMode(), qz::TextEllipsisMode::Start);
             EXPECT_FALSE(a->isUseSelectArea());
             EXPECT_FLOAT_EQ(a->getLineHeightFactor(), 1.5f);
             EXPECT_EQ(a->getTabSpaces(), 4);
             EXPECT_FALSE(a->isContextHighlight());
             EXPECT_EQ(a->getTextFormat(), qz::TextFormatType::Bbcode);
             // The text key comes after the format: it is parsed with it.
             EXPECT_EQ(std::string(a->getText().view()), "[b]x[/b]");
             EXPECT_EQ(std::string(a->text()), "x");
         }},
        {"clamped line height", "QZTextArea\n\tline-height 0.01\n",
         [](QZTextArea* a) { EXPECT_FLOAT_EQ(a->getLineHeightFactor(), 0.1f); }},
        {"unknown names keep the current value", "QZTextArea\n\ttext-format markdown\n\tellipsis-mode middle\n",
         [](QZTextArea* a) {
             EXPECT_EQ(a->getTextFormat(), qz::TextFormatType::None);
             EXPECT_EQ(a->getEllipsisMode(), qz::TextEllipsisMode::End);
         }},
        {"names match exactly", "QZTextArea\n\ttext-format ANSI\n",
         [](QZTextArea* a) { EXPECT_EQ(a->getTextFormat(), qz::TextFormatType::None); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZWidget* first = inflateFirst(c.text);
        ASSERT_NE(first, nullptr);
        auto* area = qz::typedCast<QZTextArea>(first);
        ASSERT_NE(area, nullptr);
        c.check(area);
    }
}

} // namespace
