// The text area's property list (every descriptor's key, type code, display name and description, after
// the widget's) and its resource keys: a table of ".qzr" snippets and the state each leaves, names outside
// the enumerations keeping the current value, and the registry row.
#include "qz/core/InflateContext.h"
#include "qz/core/WidgetClassRegistry.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/reflection/WidgetClasses.h"
#include "qz/reflection/tests/ReflectionFixture.h"
#include "qz/widgets/QZTextArea.h"
#include "qz/widgets/QZTextAreaScroll.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qz::QZTextArea;
using qz::QZWidget;

// The text areas are built-in classes: the toolkit start registers them.
using TextAreaKeys = qz::testing::HostedReflectionFixture;

// One expected descriptor. The type is the raw number that getTypeCode() answers, so renumbering
// the type codes breaks these rows even when keys and texts stay the same.
struct TextAreaDescriptorRow {
    const char* key;
    int32_t type;
    const char* display;
    const char* description;
};

// The list is the base's descriptors followed by the rows, each owned by `owner`.
template <size_t N>
void expectTextAreaDescriptors(const qz::PropertyList& list, const qz::PropertyList& baseList,
                               const char* owner, const TextAreaDescriptorRow (&rows)[N]) {
    const qz::PropertyTable& base = baseList.regular();
    const qz::PropertyTable& own = list.regular();
    // An assertion, because the second loop indexes up to the base count plus N and would run past
    // a shorter list. It leaves only this helper: the calling test goes on with its own checks.
    ASSERT_EQ(own.count(), base.count() + int32_t(N));
    // property(i) answers a pointer, so this compares identity. A derived list has to hold the
    // base's own descriptor objects at the same indices; equal copies would fail.
    for (int32_t i = 0; i < base.count(); ++i)
        EXPECT_EQ(own.property(i), base.property(i));
    for (size_t i = 0; i < N; ++i) {
        // A class's own rows start right after the inherited ones: with 10 base descriptors,
        // rows[2] is looked up at index 12. Inserting a property in the middle therefore shifts
        // every later row and has to be matched in the table.
        const qz::PropertyBase* p = own.property(base.count() + int32_t(i));
        SCOPED_TRACE(rows[i].key);
        EXPECT_EQ(p->getName().view(), rows[i].key);
        EXPECT_EQ(p->getTypeCode(), rows[i].type);
        EXPECT_EQ(p->displayName.view(), rows[i].display);
        EXPECT_EQ(p->description.view(), rows[i].description);
        // The owner is checked on the class's own rows only. It tells the wrapper's "wrap" from
        // the area's "wrap", which share key, type and texts but are separate descriptors.
        EXPECT_EQ(p->ownerClassName.view(), owner);
    }
    // This belongs to the list and is independent of the value kind in the registry record. The
    // wrapper's list passes here with ValueText although its record is registered with
    // WidgetValueKind::None.
    EXPECT_EQ(list.primaryValueKind, qz::PropertyList::ValueText);
}

// Checks the area's list against the literal rows, then that three routes lead to the same list
// object: the class's static getter, an instance, and the registry record. Code that compares list
// pointers depends on that identity.
TEST_F(TextAreaKeys, DescriptorsFollowTheWidgetsInOrder) {
    using Row = TextAreaDescriptorRow;
    // Order matters as much as content, since row i is compared with the i-th descriptor after the
    // widget's. The helper takes the row count from the array, so a new row needs no separate
    // number.
    const Row rows[] = {
        {"squeezable", 3, "Squeezable",
         "The text field can be squeezed below its preferred size.\nIf squeezable it may shrink to width 0."},
        {"multiline", 3, "Multi-Line", "Allow multiple lines. Also toggles wrapping."},
        {"wrap", 3, "Word Wrap", "Wrap text when multiline is enabled."},
        {"text-select", 3, "Text Selectable", "Allow text selection."},
        {"overflow-ellipsis", 3, "Overflow Ellipsis", "Show ellipsis when a line doesn't fit horizontally."},
        {"ellipsis-mode", 7, "Ellipsis Mode",
         "Which side to clip with \"...\" when overflow ellipsis is on.\nend: \"abcdef...\"  start: "
         "\"...uvwxyz\""},
        {"use-select-area", 3, "Use Text Select Area", "Use a text select area from the widget hierarchy."},
        {"line-height", 4, "Line Height", "Line height multiplier."},
        {"tab-spaces", 5, "Tab Spaces", "Number of spaces for tab characters.\n0 = font default tab width."},
        {"context-highlight", 3, "Context Highlight",
         "Highlight search terms set in the hierarchy. e.g. list views"},
        {"text-format", 7, "Text Format", "Select a formatting parser for inline styling codes."},
    };
    expectTextAreaDescriptors(QZTextArea::getClassProperties(), qz::QZWidgetProperties::getClassProperties(),
                              "QZTextArea", rows);
    QZTextArea area;
    EXPECT_EQ(area.getProperties(), &QZTextArea::getClassProperties());
    // find answers null for an unregistered name, so the test has to stop here before it reads the
    // record.
    const qz::WidgetClassEntry* entry = qz::widgetClassRegistry()->find("QZTextArea");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->properties, &QZTextArea::getClassProperties());
    EXPECT_EQ(entry->valueKind, qz::WidgetValueKind::Text);
}

// The wrapper's list starts from the scroll container's; its texts differ from the area's in four rows
// (one with "the the", two with empty descriptions).
TEST_F(TextAreaKeys, WrapperDescriptorsFollowTheScrollContainersInOrder) {
    using Row = TextAreaDescriptorRow;
    // These are the area's eleven keys in the same order, then "font-zoom", which belongs to the
    // wrapper alone. A key added to the area and passed on by the wrapper needs a row in both
    // tables.
    const Row rows[] = {
        {"squeezable", 3, "Squeezable",
         "The text field can be squeezed below its preferred size.\nIf squeezable it may shrink to width 0."},
        {"multiline", 3, "Multi-Line", "Allow multiple lines. Also toggles wrapping."},
        {"wrap", 3, "Word Wrap", "Wrap text when multiline is enabled."},
        {"text-select", 3, "Text Selectable", ""},
        {"overflow-ellipsis", 3, "Show Overflow Ellipsis",
         "Show an ellipsis when a line does not fit horizontally."},
        {"ellipsis-mode", 7, "Ellipsis Mode",
         "Which side to clip with \"...\" when overflow ellipsis is on.\nend: \"abcdef...\"  start: "
         "\"...uvwxyz\""},
        {"use-select-area", 3, "Use Text Select Area",
         "Use a text select area available in the the tree hierarchy."},
        {"line-height", 4, "Line Height", "Line height multiplier."},
        {"tab-spaces", 5, "Tab Spaces", "Number of spaces for tab characters.\n0 = font default tab width."},
        {"context-highlight", 3, "Context Highlight",
         "Highlight search terms set in the hierarchy. e.g. list views"},
        {"text-format", 7, "Text Format", "Select a formatting parser for inline styling codes."},
        {"font-zoom", 4, "Font Zoom", ""},
    };
    expectTextAreaDescriptors(qz::QZTextAreaScroll::getClassProperties(),
                              qz::QZScrollContainerBase::getClassProperties(), "QZTextAreaScroll", rows);
    qz::QZTextAreaScroll wrapper;
    EXPECT_EQ(wrapper.getProperties(), &qz::QZTextAreaScroll::getClassProperties());
    EXPECT_EQ(wrapper.getArea().getProperties(), &QZTextArea::getClassProperties());
    // The wrapper answers 0 while its inner area answers 1: it does not pass on the area's value
    // kind, even though its properties reach through to the area.
    EXPECT_EQ(wrapper.getValueKind(), 0);
    EXPECT_EQ(wrapper.getArea().getValueKind(), 1);
    // The wrapper's descriptors read and write the inner area.
    const qz::PropertyTable& own = qz::QZTextAreaScroll::getClassProperties().regular();
    // Flips each property through the wrapper's descriptor and looks at the result on the area
    // itself, so a descriptor that stored the value in the wrapper would be caught.
    for (const char* key : {"wrap", "squeezable", "multiline"}) {
        SCOPED_TRACE(key);
        // indexOfName answers -1 for a name the table lacks, so each key tried here has to be one
        // of the wrapper's rows above.
        const qz::PropertyBase* p = own.property(own.indexOfName(key));
        qz::PropertyAccess access;
        access.property = p;
        // The target is the wrapper, passed as its QZWidget base, and not the inner area. Finding
        // the area from there is the descriptor's job, which is what this loop tests.
        access.target = static_cast<QZWidget*>(&wrapper);
        access.kind = qz::PropertyTargetKind::Widget;
        qz::Value before;
        // The names are seen from the property's side: writeValue puts the widget's current state
        // into the Value, and readValue below takes a Value and applies it to the widget.
        p->writeValue(access, before, false);
        qz::Value flipped;
        // The new value is derived from the current one, so the check needs no knowledge of the
        // defaults and a call that changes nothing fails. For "wrap", which starts false, 1 is
        // applied and the area must then answer true.
        flipped.setBool(before.getBool() ? 0 : 1);
        ASSERT_TRUE(p->readValue(access, flipped));
        // The last branch takes every key that is neither "wrap" nor "squeezable". Another key in
        // the loop needs its own branch here, or it would be compared with isMultiline().
        const bool areaNow = std::string(key) == "wrap"         ? wrapper.getArea().isWrap()
                             : std::string(key) == "squeezable" ? wrapper.getArea().isSqueezable()
                                                                : wrapper.getArea().isMultiline();
        EXPECT_EQ(areaNow, !before.getBool());
    }
    const qz::WidgetClassEntry* entry = qz::widgetClassRegistry()->find("QZTextAreaScroll");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->properties, &qz::QZTextAreaScroll::getClassProperties());
    EXPECT_EQ(entry->valueKind, qz::WidgetValueKind::None);
}

// Each case inflates one short resource and hands the resulting area to its check. In a snippet
// the first line names the class, and each line indented by one tab is a key followed by its
// value.
TEST_F(TextAreaKeys, SnippetsLeaveTheExpectedState) {
    struct Case {
        const char* name;
        const char* text;
        std::function<void(QZTextArea*)> check;
    };
    const Case cases[] = {
        {"defaults", "QZTextArea\n",
         [](QZTextArea* a) {
             // These defaults are the baseline for the next case, which sets the opposite of each
             // of them, so a key that was ignored there would show up.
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
             // Start differs from End, the mode an area has when the key is not applied, as the
             // case with unknown names shows.
             EXPECT_EQ(a->getEllipsisMode(), qz::TextEllipsisMode::Start);
             EXPECT_FALSE(a->isUseSelectArea());
             // 1.5 is above the lower limit and arrives unchanged. The next case gives 0.01 and
             // gets 0.1, so a too small factor is raised to the limit and not refused.
             EXPECT_FLOAT_EQ(a->getLineHeightFactor(), 1.5f);
             EXPECT_EQ(a->getTabSpaces(), 4);
             EXPECT_FALSE(a->isContextHighlight());
             EXPECT_EQ(a->getTextFormat(), qz::TextFormatType::Bbcode);
             // The text key comes after the format: it is parsed with it.
             EXPECT_EQ(std::string(a->getText().view()), "[b]x[/b]");
             // getText() above keeps the source with its codes, while text() answers what is left
             // after parsing: "[b]x[/b]" becomes "x". With "text" placed before "text-format" this
             // snippet would no longer test that order.
             EXPECT_EQ(std::string(a->text()), "x");
         }},
        {"clamped line height", "QZTextArea\n\tline-height 0.01\n",
         [](QZTextArea* a) { EXPECT_FLOAT_EQ(a->getLineHeightFactor(), 0.1f); }},
        {"unknown names keep the current value",
         "QZTextArea\n\ttext-format markdown\n\tellipsis-mode middle\n",
         [](QZTextArea* a) {
             // The area is newly built, so the current value that must survive is the default:
             // None for the format and End for the ellipsis.
             EXPECT_EQ(a->getTextFormat(), qz::TextFormatType::None);
             EXPECT_EQ(a->getEllipsisMode(), qz::TextEllipsisMode::End);
         }},
        {"names match exactly", "QZTextArea\n\ttext-format ANSI\n",
         [](QZTextArea* a) { EXPECT_EQ(a->getTextFormat(), qz::TextFormatType::None); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a widget inflated from its own text, so no state carries over from one
        // case to the next.
        QZWidget* first = inflateFirst(c.text);
        ASSERT_NE(first, nullptr);
        // typedCast answers null when the widget is of another class, which separates a wrong
        // class from a wrong property value. A failed assertion ends the test, leaving the later
        // cases unrun.
        auto* area = qz::typedCast<QZTextArea>(first);
        ASSERT_NE(area, nullptr);
        c.check(area);
    }
}

// The wrapper applies the area's keys to its inner area, then "font-zoom", then the scroll container's.
TEST_F(TextAreaKeys, WrapperSnippetsSetTheInnerAreaZoomAndScrolling) {
    struct Case {
        const char* name;
        const char* text;
        std::function<void(qz::QZTextAreaScroll*)> check;
    };
    const Case cases[] = {
        {"defaults", "QZTextAreaScroll\n",
         [](qz::QZTextAreaScroll* s) {
             // The wrapper's area starts squeezable, which is why the next case sets "squeezable
             // false" to see a change.
             EXPECT_TRUE(s->getArea().isSqueezable());
             EXPECT_FALSE(s->getArea().isWrap());
             EXPECT_FLOAT_EQ(s->getFontZoom(), 1.0f);
             EXPECT_FALSE(s->getClipAlways());
         }},
        {"every key",
         "QZTextAreaScroll\n\tsqueezable false\n\tmultiline false\n\twrap true\n\ttext-select false\n"
         "\toverflow-ellipsis true\n\tellipsis-mode start\n\tuse-select-area false\n\tline-height 2\n"
         "\ttab-spaces 3\n\tcontext-highlight false\n\ttext-format ansi\n\tfont-zoom 2\n\tclip-always true\n"
         "\ttext \x1b[1mx\n",
         [](qz::QZTextAreaScroll* s) {
             const QZTextArea& a = s->getArea();
             EXPECT_FALSE(a.isSqueezable());
             EXPECT_FALSE(a.isMultiline());
             EXPECT_TRUE(a.isWrap());
             EXPECT_FALSE(a.isTextSelect());
             EXPECT_TRUE(a.isOverflowEllipsis());
             EXPECT_EQ(a.getEllipsisMode(), qz::TextEllipsisMode::Start);
             EXPECT_FALSE(a.isUseSelectArea());
             EXPECT_FLOAT_EQ(a.getLineHeightFactor(), 2.0f);
             EXPECT_EQ(a.getTabSpaces(), 3);
             EXPECT_FALSE(a.isContextHighlight());
             EXPECT_EQ(a.getTextFormat(), qz::TextFormatType::Ansi);
             // 2 is within the range and is kept; a later case asks for 20 and gets the upper
             // limit, 8.
             EXPECT_FLOAT_EQ(s->getFontZoom(), 2.0f);
             // "clip-always" is not among the wrapper's own rows: it belongs to the scroll
             // container, so this shows that inherited keys still work after the wrapper's.
             EXPECT_TRUE(s->getClipAlways());
             // The text goes to the area, parsed with the format read before it.
             EXPECT_EQ(std::string(a.text()), "x");
         }},
        {"zoom clamped", "QZTextAreaScroll\n\tfont-zoom 20\n",
         [](qz::QZTextAreaScroll* s) { EXPECT_FLOAT_EQ(s->getFontZoom(), 8.0f); }},
        {"unknown format keeps the area's", "QZTextAreaScroll\n\ttext-format Ansi\n",
         [](qz::QZTextAreaScroll* s) { EXPECT_EQ(s->getArea().getTextFormat(), qz::TextFormatType::None); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZWidget* first = inflateFirst(c.text);
        ASSERT_NE(first, nullptr);
        // The cast asks for the wrapper and not for QZTextArea: the resource's root is the
        // scrolling wrapper, and the area is reached through getArea().
        auto* wrapper = qz::typedCast<qz::QZTextAreaScroll>(first);
        ASSERT_NE(wrapper, nullptr);
        c.check(wrapper);
    }
}

} // namespace
