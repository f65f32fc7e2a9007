// The code editor: its decorators as built (order, columns, colours), the four property rows, its
// resource keys, the find and close commands, Ctrl+Space, completion keys and the anchor at the caret.
#include "TextEditorFixture.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/core/PaintProps.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/properties/PropertyBase.h"
#include "qz/properties/PropertyTable.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZTextArea.h"
#include "qz/widgets/SearchBox.h"
#include "qz/widgets/editor/CompletionMenuWindow.h"
#include "qz/widgets/editor/CompletionViewMenu.h"
#include "qz/widgets/editor/QZTextEditor.h"

namespace qz::testing {
namespace {

// Builds a real editor for each test, drives it through setters, key events, commands and inflated
// keys, then reads the result back from the editor, its engine and its popup. Many tests are
// tables whose rows run in order on one editor, so a row often starts from the state the row
// before it left. Where the window's scale is changed, it is put back to 1 before the test ends.
// Completion tests add a provider, give the editor focus and only then send keys, since the popup
// needs something to show.
class TextEditor : public TextEditorFixture {
protected:
    // Settles after setting the text, so a test can read sizes and columns straight away. The 400
    // by 300 field matters to the tests that compare positions or widths.
    QZTextEditor* editor(const char* text = "") {
        QZTextEditor* e = field<QZTextEditor>("editor", {0, 0, 400, 300});
        e->setText(jx::ImmutableString::fromView(text));
        settle();
        return e;
    }
    // Recomputes before reading, so the result does not depend on an earlier layout. There is one
    // entry per linked gutter decorator, in gutter order: {40, 20} is numbers then padding, and an
    // empty vector means that neither is linked.
    static std::vector<int32_t> columns(QZTextEditor* e) {
        e->getEngine().recomputeGutterWidths();
        return e->getEngine().getGutterColumnWidths();
    }
    // Parses the keys as tab-indented children of a QZTextEditor line and hands that node to
    // onInflate, as a resource would. Each key therefore needs its leading tab and its line end.
    // The ASSERT returns from this helper only; the calling test goes on.
    static void inflateKeys(QZTextEditor* e, const char* keys) {
        QZNode node;
        ASSERT_TRUE(node.readData((std::string("QZTextEditor\n") + keys).c_str()));
        InflateContext context;
        context.node = node.firstChild();
        e->onInflate(context);
    }
};

TEST_F(TextEditor, ANewEditorIsFullyDecorated) {
    QZTextEditor* e = editor();
    StyleEdit& engine = e->getEngine();
    EXPECT_TRUE(e->getLineHighlight());
    EXPECT_TRUE(e->getIndentGuides());
    EXPECT_TRUE(e->getLineNumbers());
    EXPECT_EQ(e->getCaretStyle(), CaretStyle::Line);
    EXPECT_TRUE(e->isMultiline());
    EXPECT_TRUE(e->isWheelZoom());
    EXPECT_TRUE(e->isOverflowFadeout());
    // Highlighters: the line first, the guides last; gutter: four digits, then 20 px of padding.
    EXPECT_EQ(engine.highlighters().first(), &e->getLineHighlighter());
    EXPECT_EQ(engine.highlighters().last(), &e->getIndentGuideHighlighter());
    EXPECT_EQ(engine.gutterDecorators().first(), &e->getLineNumberDecorator());
    EXPECT_EQ(engine.gutterDecorators().last(), &e->getGutterPadding());
    // The 40 px number column is there even though the document is empty.
    EXPECT_EQ(columns(e), (std::vector<int32_t>{40, 20}));
    EXPECT_EQ(e->getIndentGuideHighlighter().guideColor, 0xff808080u);
    EXPECT_EQ(e->getIndentGuideHighlighter().activeGuideColor, 0xff0000ffu);
    EXPECT_EQ(e->getIndentGuideHighlighter().focusOffset, -1);
    EXPECT_EQ(e->getIndentGuideHighlighter().activeLevel, -1);
    ASSERT_NE(e->getSearchBox(), nullptr);
    EXPECT_EQ(e->getSearchBox()->getParent(), e);
    // The search bar exists from the start but is closed: visibility 1 here, against 0 once the
    // find command has opened it.
    EXPECT_EQ(e->getSearchBox()->getVisibility(), 1u);
    // The anchor is a child of the scroll root, so its rectangle is in that widget's coordinates
    // and not the editor's. It lies over the text at the caret, which is why it must take neither
    // focus nor input.
    EXPECT_EQ(e->getAnchorWidget()->getParent(), &e->getScrollRoot());
    EXPECT_FALSE(e->getAnchorWidget()->getFlags() & WidgetFlags::Focusable);
    EXPECT_TRUE(e->getAnchorWidget()->getFlags() & WidgetFlags::IgnoreInput);
}

// The rows build on each other: each one applies a single setter and lists the whole state
// expected after it, so moving a row changes what the later ones must expect.
TEST_F(TextEditor, SettersLinkAndUnlinkTheirDecorators) {
    struct Case {
        const char* name;
        void (*apply)(QZTextEditor*);
        bool lineHighlight, guides, numbers;
        std::vector<int32_t> columns;
    };
    // Turning the numbers off empties the gutter, because the padding goes with them. Turning them
    // on twice must still give {40, 20}; a decorator linked a second time would show up as extra
    // columns.
    const Case cases[] = {
        {"numbers off", [](QZTextEditor* e) { e->setLineNumbers(false); }, true, true, false, {}},
        {"numbers on again", [](QZTextEditor* e) { e->setLineNumbers(true); }, true, true, true, {40, 20}},
        {"twice on", [](QZTextEditor* e) { e->setLineNumbers(true); }, true, true, true, {40, 20}},
        {"highlight off", [](QZTextEditor* e) { e->setLineHighlight(false); }, false, true, true, {40, 20}},
        {"guides off", [](QZTextEditor* e) { e->setIndentGuides(false); }, false, false, true, {40, 20}},
        {"highlight on", [](QZTextEditor* e) { e->setLineHighlight(true); }, true, false, true, {40, 20}},
    };
    QZTextEditor* e = editor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.apply(e);
        EXPECT_EQ(e->getLineHighlight(), c.lineHighlight);
        EXPECT_EQ(e->getIndentGuides(), c.guides);
        EXPECT_EQ(e->getLineNumbers(), c.numbers);
        EXPECT_EQ(columns(e), c.columns);
        // With the numbers off no gutter decorator is left, so there is no first one to compare.
        if (c.numbers) {
            EXPECT_EQ(e->getEngine().gutterDecorators().first(), &e->getLineNumberDecorator());
        }
    }
    // Both highlighters have been unlinked and linked again by now. The order they had in a new
    // editor must come back, whatever the order of the calls.
    e->setIndentGuides(true);
    EXPECT_EQ(e->getEngine().highlighters().first(), &e->getLineHighlighter());
    EXPECT_EQ(e->getEngine().highlighters().last(), &e->getIndentGuideHighlighter());
}

TEST_F(TextEditor, PropertyListEndsWithTheFourEditorRows) {
    struct Row {
        const char* key;
        const char* display;
        const char* description;
    };
    // The order counts: row i is compared with the property at base.count() + i.
    const Row rows[] = {
        {"line-highlight", "Line Highlight", "Set whether the current line is highlighted"},
        {"indent-guides", "Indent Guides", "Set whether indentation guides are shown"},
        {"caret-style", "Caret Style", "Set how the style of the caret"},
        {"line-numbers", "Line Numbers", "Set whether line numbers are shown"},
    };
    QZTextEditor* e = editor();
    const PropertyTable& table = e->getProperties()->regular();
    // The inherited rows are read from the base class instead of being counted here, so a property
    // added to the base does not break this test.
    const PropertyTable& base = QZEditFieldCustom::getClassProperties().regular();
    // Stops the test on a wrong count, since the loops below index the table up to base.count() +
    // 3.
    ASSERT_EQ(table.count(), base.count() + 4);
    // Compares pointers: the inherited rows must be the very same property objects, in the same
    // order, not equal copies.
    for (int32_t i = 0; i < base.count(); ++i)
        EXPECT_EQ(table.property(i), base.property(i));
    for (int32_t i = 0; i < 4; ++i) {
        const PropertyBase* p = table.property(base.count() + i);
        EXPECT_EQ(p->getName().view(), rows[i].key);
        EXPECT_EQ(p->displayName.view(), rows[i].display);
        EXPECT_EQ(p->description.view(), rows[i].description);
        EXPECT_EQ(p->ownerClassName.view(), "QZTextEditor");
    }
}

// One editor takes all the rows, so a key that a row leaves out must keep its earlier value. The
// row with line-numbers 0 and indent-guides false, for example, still expects the None caret set
// by the row before it.
TEST_F(TextEditor, ResourceKeys) {
    struct Case {
        const char* keys;
        CaretStyle caret;
        bool lineHighlight, guides, numbers;
    };
    // The rows cover several spellings: 0, false and no switch a flag off, 1 and yes switch it on,
    // and block-outline and blockoutline name the same caret style.
    const Case cases[] = {
        {"\tcaret-style block\n", CaretStyle::Block, true, true, true},
        {"\tcaret-style Block\n", CaretStyle::Block, true, true, true}, // not a name: unchanged
        {"\tcaret-style block-outline\n", CaretStyle::BlockOutline, true, true, true},
        {"\tcaret-style blockoutline\n", CaretStyle::BlockOutline, true, true, true},
        {"\tcaret-style none\n", CaretStyle::None, true, true, true},
        {"\tline-numbers 0\n\tindent-guides false\n", CaretStyle::None, true, false, false},
        {"\tline-highlight no\n\tcaret-style line\n", CaretStyle::Line, false, false, false},
        {"\tline-highlight 1\n\tindent-guides 1\n\tline-numbers yes\n", CaretStyle::Line, true, true, true},
        {"\tmultiline 1\n", CaretStyle::Line, true, true, true}, // nothing of the editor's: all kept
    };
    QZTextEditor* e = editor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        inflateKeys(e, c.keys);
        EXPECT_EQ(e->getCaretStyle(), c.caret);
        EXPECT_EQ(e->getLineHighlight(), c.lineHighlight);
        EXPECT_EQ(e->getIndentGuides(), c.guides);
        EXPECT_EQ(e->getLineNumbers(), c.numbers);
    }
}

TEST_F(TextEditor, CaretStyleRereadsTheCaretColourOnlyWhenItChanges) {
    QZTextEditor* e = editor();
    // Plants a marker colour in the engine. If the setter read the style again for an unchanged
    // value, the marker would be overwritten.
    e->getEngine().caretColor = 0x12345678u;
    e->setCaretStyle(CaretStyle::Line); // unchanged: nothing read
    EXPECT_EQ(e->getEngine().caretColor, 0x12345678u);
    e->setCaretStyle(CaretStyle::Block);
    EXPECT_EQ(e->getCaretStyle(), CaretStyle::Block);
    EXPECT_EQ(e->getEngine().caretColor, e->getCSSVarColor("--text-editor-caret", 0x12345678u));
}

TEST_F(TextEditor, CtrlAndSuperSpaceAreConsumedAndPlainSpaceIsTyped) {
    struct Case {
        uint32_t modifiers;
        bool consumed;
        const char* text;
    };
    // Shift held together with Ctrl must not stop the shortcut from being recognised.
    const Case cases[] = {{StyleEdit::Modifiers::Ctrl, true, "ab"},
                          {StyleEdit::Modifiers::Super, true, "ab"},
                          {StyleEdit::Modifiers::Ctrl | StyleEdit::Modifiers::Shift, true, "ab"}};
    QZTextEditor* e = editor("ab");
    for (const Case& c : cases) {
        // The key event carries the space character too, so the unchanged text shows that a
        // consumed key is not typed as well. It is consumed even though there is nothing to
        // complete.
        EXPECT_EQ(e->onKeyDown(StyleEdit::Keys::Space, c.modifiers, ' '), c.consumed) << c.modifiers;
        EXPECT_EQ(textOf(e), c.text);
        EXPECT_FALSE(e->getCompletionController().isActive()); // no provider, so nothing opens
    }
    // Offset 2 is the end of "ab", so the typed space is appended. Plain characters come in
    // through onChar, not onKeyDown.
    e->getEngine().placeCaretAtOffset(2, false, true);
    e->onChar(' ', 0);
    EXPECT_EQ(textOf(e), "ab ");
}

TEST_F(TextEditor, FindOpensTheBarAndCloseOnlyClosesAnOpenOne) {
    QZTextEditor* e = editor("one two one");
    // The result tells whether there was an open bar to close, so it is false before the first
    // find and again on the second close below.
    EXPECT_FALSE(runCommand(e, "close"));
    EXPECT_TRUE(runCommand(e, "find"));
    SearchBox* bar = e->getSearchBox();
    EXPECT_EQ(bar->getVisibility(), 0u);
    // The bar spans the full width of the editor's padding rectangle, gutter included.
    EXPECT_EQ(bar->getOuterRect().x, e->getPaddingRect().x);
    EXPECT_EQ(bar->getOuterRect().w, e->getPaddingRect().w);
    EXPECT_GT(bar->getOuterRect().h, 0);
    EXPECT_TRUE(runCommand(e, "close"));
    EXPECT_FALSE(runCommand(e, "close"));
}

TEST_F(TextEditor, AnchorSitsAtTheCaretAtEachDpi) {
    struct Case {
        float scale;
        // Pixel sizes that scale with the dpi: 6, 4 and 250 at scale 1 become 9, 6 and 375 at 1.5.
        int32_t raise, extra, maxWidth;
    };
    const Case cases[] = {{1.0f, 6, 4, 250}, {1.5f, 9, 6, 375}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        // Each scale gets a fresh panel and editor, so no geometry is left over from the previous
        // case.
        resetPanel();
        QZTextEditor* e = editor("abc\nde");
        root->setScaleFactor(c.scale, true);
        ASSERT_EQ(e->getScaleFactor(), c.scale);
        StyleEdit& engine = e->getEngine();
        // In "abc\nde" offset 4 is the start of the second line and offset 5 lies between d and e,
        // so neither the caret's x nor its y is trivially zero.
        engine.placeCaretAtOffset(5, false, true);
        // The anchor is placed from the caret's current position, so this has to come after the
        // caret is moved and before the rectangle is read.
        e->updateAnchorRect();
        const jx::RectT<int> caret = engine.getCaretRect();
        const jx::RectT<int32_t> r = e->getAnchorWidget()->getOuterRect();
        EXPECT_EQ(r.x, engine.paddingLeft + engine.getGutterWidth() + caret.x);
        EXPECT_EQ(r.y, engine.paddingTop + caret.y - c.raise);
        EXPECT_EQ(r.w, std::min(c.maxWidth, e->getContentWidth()));
        // The top is moved up by raise and the height grows by raise plus extra, so the anchor
        // ends extra pixels below the caret. At scale 1 it runs from 6 px above the caret to 4 px
        // below it.
        EXPECT_EQ(r.h, caret.h + c.extra + c.raise);
        EXPECT_GT(caret.y, 0);
        // The root outlives this round, so its scale is restored before the next editor is made.
        root->setScaleFactor(1.0f, true);
    }
}

// The padding column is 20 px at 96 dpi and scales with the window, wherever the editor was made; the
// engine's gutter follows without being asked.
TEST_F(TextEditor, GutterPaddingFollowsTheDpi) {
    struct Case {
        float scale;
        int32_t padding;
    };
    // The scale goes up, down and up again. Each width must come from the 20 px base, as 20 * 1.5
    // = 30, and not from the previous scaled value, or rounding and repeated scaling would add up.
    const Case cases[] = {{2.0f, 40}, {1.5f, 30}, {1.0f, 20}, {2.0f, 40}};
    QZTextEditor* e = editor("one\ntwo");
    StyleEdit& engine = e->getEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        root->setScaleFactor(c.scale, true);
        ASSERT_EQ(e->getScaleFactor(), c.scale);
        EXPECT_EQ(engine.getDpi(), uint16_t(std::lround(c.scale * 96.0f)));
        EXPECT_EQ(e->getGutterPadding().getWidth(&engine), c.padding);
        // Must be read before columns() is called below: that helper recomputes the gutter and
        // would hide a width the engine had not updated by itself.
        EXPECT_EQ(engine.getGutterWidth(), e->getLineNumberDecorator().getWidth(&engine) + c.padding);
        EXPECT_EQ(columns(e).back(), c.padding);
    }
    // An editor made while the window is already at 2x.
    root->setScaleFactor(2.0f, true);
    // This editor sees no change of scale before the first check, so it must pick up the 2x
    // padding when it is placed. The check after it shows that it follows later changes as well.
    QZTextEditor* late = place(new QZTextEditor, "late", {0, 0, 400, 300});
    EXPECT_EQ(columns(late).back(), 40);
    root->setScaleFactor(1.0f, true);
    EXPECT_EQ(columns(late).back(), 20);
}

// Answers every request at once with its items.
class EditorCompletionProvider final : public CompletionProvider {
public:
    explicit EditorCompletionProvider(CompletionList items) : items(std::move(items)) {}
    // Answers inside the call, so a test can look at the popup right after the key that opened it.
    // The whole list goes back whatever was typed; narrowing it to the typed text is not done
    // here.
    void provideCompletions(CompletionRequest& request) override { request.answer(items); }
    CompletionList items;
};

// The kind is taken as a raw number so that a test can pass one that has no icon of its own, such
// as 42.
CompletionItem editorItem(const char* label, const char* documentation = "", uint8_t kind = 0) {
    CompletionItem item;
    item.label = label;
    item.documentation = documentation;
    item.kind = CompletionItemKind(kind);
    return item;
}

TEST_F(TextEditor, CompletionKeysDriveThePopup) {
    QZTextEditor* e = editor("");
    e->addCompletionProvider(
        std::make_unique<EditorCompletionProvider>(
            CompletionList{editorItem("apple", "A fruit."), editorItem("apricot"), editorItem("avocado")}),
        0);
    QZWidget::setFocus(e, FocusReason::None, false);
    CompletionController& c = e->getCompletionController();
    CompletionViewMenu& view = e->getCompletionView();
    // Typing a letter is enough to open the popup; no shortcut is needed. All three labels start
    // with "a", so all three rows stay.
    run({type("a")});
    ASSERT_TRUE(c.isActive());
    ASSERT_TRUE(view.isOpen());
    EXPECT_EQ(view.getItems().childCount(view.getItems().rootIndex()), 3);
    // The first row has documentation: its window sits beside the menu.
    ASSERT_NE(view.getDocumentationWindow(), nullptr);
    EXPECT_EQ(view.getDocumentationWindow()->getVisibility(), 0u);
    EXPECT_EQ(view.getDocumentationWindow()->getText().view(), "A fruit.");
    // The key to send, then the row that must be selected and whether the documentation window
    // shows after it.
    struct Step {
        int32_t key;
        int32_t selected;
        bool docVisible;
    };
    // The three rows are 0 to 2 and the selection starts at 0. Down and Up wrap around, from 2 to
    // 0 and from 0 to 2, while PageDown stops at the last row and PageUp goes to the first. Only
    // row 0 has documentation, so the window shows just there.
    const Step steps[] = {{StyleEdit::Keys::Down, 1, false},     {StyleEdit::Keys::Down, 2, false},
                          {StyleEdit::Keys::PageDown, 2, false}, {StyleEdit::Keys::Down, 0, true},
                          {StyleEdit::Keys::Up, 2, false},       {StyleEdit::Keys::PageUp, 0, true}};
    for (const Step& s : steps) {
        EXPECT_TRUE(e->onKeyDown(s.key, 0, 0)) << s.key;
        EXPECT_EQ(c.getSelected(), s.selected);
        EXPECT_EQ(view.getSelectedRow(), s.selected);
        QZWidget* doc = view.getDocumentationWindow();
        // A missing window and a hidden one both count as not visible, since a row without
        // documentation may leave either.
        EXPECT_EQ(doc && doc->getVisibility() == 0u, s.docVisible) << s.key;
    }
    // The steps ended on row 0, so one Down selects "apricot". Enter must replace the typed "a",
    // not add to it, which would give "aapricot".
    EXPECT_TRUE(e->onKeyDown(StyleEdit::Keys::Down, 0, 0));
    EXPECT_TRUE(e->onKeyDown(StyleEdit::Keys::Enter, 0, 0));
    EXPECT_EQ(textOf(e), "apricot");
    EXPECT_FALSE(c.isActive());
    EXPECT_FALSE(view.isOpen());
    // Ctrl+Space opens an explicit run; Escape ends it without touching the text.
    EXPECT_TRUE(e->onKeyDown(StyleEdit::Keys::Space, StyleEdit::Modifiers::Ctrl, ' '));
    EXPECT_TRUE(c.isActive());
    EXPECT_TRUE(e->onKeyDown(StyleEdit::Keys::Escape, 0, 0));
    EXPECT_FALSE(c.isActive());
    EXPECT_FALSE(view.isOpen());
    EXPECT_EQ(textOf(e), "apricot");
}

TEST_F(TextEditor, ACommitCharacterAcceptsThenIsInserted) {
    QZTextEditor* e = editor("");
    CompletionItem color = editorItem("color");
    // These characters accept the selected item when typed while the popup is open.
    color.commitCharacters = ":";
    e->addCompletionProvider(std::make_unique<EditorCompletionProvider>(CompletionList{color}), 0);
    QZWidget::setFocus(e, FocusReason::None, false);
    // "co" opens the popup with "color" selected. The colon accepts it, replacing "co", and is
    // then inserted itself, which gives "color:".
    run({type("co:")});
    EXPECT_EQ(textOf(e), "color:");
    EXPECT_FALSE(e->getCompletionController().isActive());
}

TEST_F(TextEditor, CompletionRowsMarkOnlyADashAsSeparatorAndFallBackToTheTextIcon) {
    struct Case {
        const char* label;
        uint8_t kind;
        bool separator;
        const char* icon;
    };
    // Only a label that is exactly "-" is a separator; labels that merely begin with dashes, such
    // as "--text-editor-bg", are ordinary rows. Kind 42 has no icon and falls back to the text
    // one.
    const Case cases[] = {
        {"-", 0, true, "Completion.Text"},
        {"-webkit-box", 2, false, "Completion.Property"},
        {"--text-editor-bg", 3, false, "Completion.Value"},
        {"odd", 42, false, "Completion.Text"},
        {"const", 11, false, "Completion.Constant"},
    };
    CompletionModel model;
    CompletionList list;
    for (const Case& c : cases)
        list.push_back(editorItem(c.label, "", c.kind));
    model.merge(list);
    // An empty filter lets every item through, so the row count can be compared with the number of
    // cases.
    model.filter("");
    // The view is filled directly from a model here, without an editor.
    CompletionViewMenu view;
    view.setItems(model, 0);
    CompletionItemSource& items = view.getItems();
    ASSERT_EQ(items.childCount(items.rootIndex()), int32_t(std::size(cases)));
    for (int32_t row = 0; row < int32_t(std::size(cases)); ++row) {
        const ItemIndex index = items.child(row, items.rootIndex());
        const std::string label(items.value(index, 0).getString().view());
        // Finds the case by its label and not by its row number, so the test does not depend on
        // the order the model gives its items.
        const Case* c = nullptr;
        for (const Case& k : cases)
            if (label == k.label) c = &k;
        ASSERT_NE(c, nullptr) << label;
        EXPECT_EQ((items.itemFlags(index) & ItemFlags::kSeparator) != 0, c->separator) << label;
        EXPECT_EQ(items.itemIconId(index, 0), jx::hashId(c->icon)) << label;
    }
}

TEST_F(TextEditor, DocumentationGoesLeftOnlyWhenTheRightIsTooNarrowAndTheLeftHasRoom) {
    // The menu's rectangle, the parent's width and the scale go in; doc is the rectangle expected
    // back. Its top and height are the menu's own.
    struct Case {
        jx::RectT<int32_t> menu;
        int32_t parentWidth;
        float scale;
        jx::RectT<int32_t> doc;
    };
    // At scale 1 the window is 260 px wide with a 4 px gap. On the right it starts at 300 + 200 +
    // 4 = 504 and ends at 764, so a parent of 764 just fits and 763 sends it left, to 300 - 4 -
    // 260 = 36. A menu at x 264 leaves exactly enough room on the left, giving 0. A menu at x 100
    // does not, so the window stays on the right even though it runs past the parent. At 1.5 the
    // sizes are 390 and 6: 400 - 6 - 390 = 4.
    const Case cases[] = {
        {{300, 10, 200, 100}, 800, 1.0f, {504, 10, 260, 100}},
        {{300, 10, 200, 100}, 763, 1.0f, {36, 10, 260, 100}},
        {{300, 10, 200, 100}, 764, 1.0f, {504, 10, 260, 100}},
        {{100, 10, 200, 100}, 400, 1.0f, {304, 10, 260, 100}}, // no room on the left either
        {{264, 0, 50, 20}, 300, 1.0f, {0, 0, 260, 20}},
        {{400, 10, 200, 100}, 700, 1.5f, {4, 10, 390, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompletionViewMenu::documentationRect(c.menu, c.parentWidth, DpiRatio::fromScale(c.scale)),
                  c.doc)
            << c.menu.x << " " << c.parentWidth;
}

TEST_F(TextEditor, NoDocumentationNoWindow) {
    QZTextEditor* e = editor("");
    e->addCompletionProvider(
        std::make_unique<EditorCompletionProvider>(CompletionList{editorItem("alpha"), editorItem("beta")}),
        0);
    QZWidget::setFocus(e, FocusReason::None, false);
    EXPECT_TRUE(e->onKeyDown(StyleEdit::Keys::Space, StyleEdit::Modifiers::Super, ' '));
    ASSERT_TRUE(e->getCompletionView().isOpen());
    // The window is not merely hidden: none is made until a selected item has documentation, and
    // moving to the next row does not change that.
    EXPECT_EQ(e->getCompletionView().getDocumentationWindow(), nullptr);
    e->onKeyDown(StyleEdit::Keys::Down, 0, 0);
    EXPECT_EQ(e->getCompletionView().getDocumentationWindow(), nullptr);
}

TEST_F(TextEditor, TheGripResizesWithinLimitsAndTheWidthSurvivesReopening) {
    QZTextEditor* e = editor("");
    e->addCompletionProvider(
        std::make_unique<EditorCompletionProvider>(CompletionList{editorItem("alpha"), editorItem("beta")}),
        0);
    QZWidget::setFocus(e, FocusReason::None, false);
    CompletionViewMenu& view = e->getCompletionView();
    EXPECT_TRUE(e->onKeyDown(StyleEdit::Keys::Space, StyleEdit::Modifiers::Ctrl, ' '));
    settle();
    auto* window = typedCast<CompletionMenuWindow>(view.activeMenuWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->getParent(), nullptr);
    // The widest allowed width ends 4 px before the parent's right edge, but is not less than the
    // 120 px minimum. With the window at x 50 in a parent 800 px wide it would be 746.
    const int32_t widest = std::max(window->getParent()->rect.w - window->rect.x - 4, 120);
    struct Case {
        int32_t requested;
        int32_t width;
    };
    // Requests are clamped to the range from 120 to widest: 119 becomes 120 and 100000 becomes
    // widest.
    const Case cases[] = {{200, 200}, {50, 120}, {119, 120}, {100000, widest}, {150, 150}};
    for (const Case& c : cases) {
        window->resizeTo(c.requested);
        EXPECT_EQ(window->rect.w, c.width) << c.requested;
        // The width has to reach three places: the window's rectangle, the view, which outlives
        // the window, and the layout parameters checked next.
        EXPECT_EQ(view.getPopupWidth(), c.width) << c.requested;
        EXPECT_EQ(window->getLayoutParams()->prefWidth, c.width);
    }
    // A drag on the grip: press in the last five pixels, move, release.
    const int32_t y = window->rect.h / 2;
    // Sends an event straight to the window, with x in the window's own coordinates. Every event
    // uses the middle of the height, so only x decides whether the grip is hit.
    auto pointer = [&](uint32_t type, int32_t x) {
        WidgetEvent event(type);
        event.target = window;
        event.button = 1;
        event.x = x;
        event.y = y;
        return window->onEvent(event);
    };
    // Over the grip the window itself must be hit and not the row beneath, or the press below
    // would go to the list.
    EXPECT_EQ(window->hitTest({window->rect.w - 2, y}, false), HitCode::WidgetOnly);
    EXPECT_TRUE(pointer(EventType::MouseDown, window->rect.w - 2));
    EXPECT_TRUE(window->isResizing());
    EXPECT_EQ(window->getMouseCursor().kind, CompletionMenuWindow::kHorizontalResizeCursor);
    // Wider than the anchor (250), which the drop-down is never narrower than.
    const int32_t dragged = std::min(widest, 300);
    // A width of 250 or less would be raised to the anchor's on reopening, and the last check
    // could not tell that the dragged width was kept.
    ASSERT_GT(dragged, 250);
    EXPECT_TRUE(pointer(EventType::MouseMove, dragged));
    // The new width is the pointer's x itself; pressing 2 px inside the edge adds no offset.
    EXPECT_EQ(window->rect.w, dragged);
    EXPECT_TRUE(pointer(EventType::MouseUp, dragged));
    EXPECT_FALSE(window->isResizing());
    // The grip bar fades in a fifth a paint while the pointer is on it.
    pointer(EventType::MouseMove, window->rect.w - 1);
    DrawList list;
    // The fade starts from 0 here, and each paint adds 0.2, so the opacity depends on the number
    // of paints and not on time.
    for (float expected : {0.2f, 0.4f, 0.6f}) {
        window->paintChildrenOffset(&list, PaintProps{}, {0, 0, window->rect.w, window->rect.h}, nullptr);
        EXPECT_NEAR(window->getGripOpacity(), expected, 1e-6f);
    }
    list.clear();
    // Closed and opened again: the chosen width is kept.
    EXPECT_TRUE(e->onKeyDown(StyleEdit::Keys::Escape, 0, 0));
    settle();
    EXPECT_TRUE(e->onKeyDown(StyleEdit::Keys::Space, StyleEdit::Modifiers::Ctrl, ' '));
    settle();
    // Asks the view for its window again, as the earlier pointer belongs to the popup that was
    // closed.
    QZMenuWindow* again = view.activeMenuWindow();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->rect.w, dragged);
}

TEST_F(TextEditor, NearTheBottomTheMenuTakesTheRoomAbove) {
    struct Case {
        int line;   // of the caret
        bool above; // too little room below: the room above limits the menu
    };
    const Case cases[] = {{0, false}, {13, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        resetPanel();
        std::string text;
        for (int i = 0; i < 14; ++i)
            text += "alpha" + std::to_string(i) + "\n";
        // At the bottom of the window.
        QZTextEditor* e = field<QZTextEditor>("editor", {0, root->rect.h - 300, 400, 300}, root);
        e->setText(jx::ImmutableString::fromView(text));
        settle();
        e->addCompletionProvider(
            std::make_unique<EditorCompletionProvider>(CompletionList{editorItem("alphabet")}), 0);
        QZWidget::setFocus(e, FocusReason::None, false);
        StyleEdit& engine = e->getEngine();
        // Column 5 is just after "alpha", so the word before the caret matches "alphabet" and the
        // menu has a row to show.
        engine.placeCaret(engine.getBlock(c.line), 5, false, true);
        EXPECT_TRUE(e->onKeyDown(StyleEdit::Keys::Space, StyleEdit::Modifiers::Ctrl, ' '));
        QZMenuWindow* window = e->getCompletionView().activeMenuWindow();
        ASSERT_NE(window, nullptr);
        // Taken in the root's coordinates, because the room above and below is measured against
        // the root and not the editor.
        const jx::RectT<int32_t> anchor = e->getAnchorWidget()->getRectInAncestor(root, false);
        // The room under the anchor, less a 16 px margin. With less than 96 px there, the limit
        // comes from the room above: an anchor at y 500 offers 484, capped to 280, and one at y 80
        // offers 64, raised to 96.
        const int32_t below = root->rect.h - (anchor.y + anchor.h + 16);
        const int32_t maxHeight = window->getLayoutParams()->maxHeight;
        if (c.above) {
            // Checks that the case really is the one its row claims; otherwise the height would be
            // compared with the wrong formula.
            ASSERT_LT(below, 96);
            EXPECT_EQ(maxHeight, std::min(280, std::max(96, anchor.y - 16)));
        } else {
            ASSERT_GE(below, 96);
            EXPECT_EQ(maxHeight, std::min(280, below));
        }
        EXPECT_GE(maxHeight, 96);
        // The popup is closed before its editor is deleted. The test deletes this editor itself,
        // having placed it in the root and not in the fixture's default parent.
        e->onKeyDown(StyleEdit::Keys::Escape, 0, 0);
        delete e;
    }
}

TEST_F(TextEditor, CompletionRowWidgets) {
    struct Case {
        const char* icon;     // the row's icon id text; null for none
        const char* cssClass; // the kind class the icon carries; null: the icon is gone
        int32_t rowHeight;
        uint32_t highlight; // the row style's highlight colour; 0 = none
    };
    // The rows alternate on purpose: one with a height, a colour or an icon is followed by one
    // without it, so anything left over in the reused row shows up.
    const Case cases[] = {
        {"Completion.Keyword", "completion-keyword", 0, 0},
        {"Completion.Text", "completion-text", 24, 0xff20a0f0},
        {"Completion.Constant", "completion-constant", 0, 0},
        {nullptr, nullptr, 0, 0xff00ff00},
        {"Something.Else", nullptr, 18, 0},
    };
    CompletionItemSource items;
    items.style.labelFont = mono;
    // The row made in one round is passed back in the next, which must fill the same widget again
    // and return it.
    QZWidget* reused = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon ? c.icon : "none");
        // The record is handed over to the item source by appendItem and not deleted here; the
        // pointer is still read further down.
        auto* record = new StringItem(jx::ImmutableString::fromLiteral("label text"));
        record->secondText = jx::ImmutableString::fromLiteral("detail text");
        record->image = c.icon ? jx::hashId(c.icon) : 0;
        items.style.rowHeight = c.rowHeight;
        items.style.highlightColor = c.highlight;
        const ItemIndex index = items.appendItem(record);
        // Only column 0 has a widget; any attempt at column 1 gives null.
        EXPECT_EQ(items.createItemWidget(index, 1, nullptr, nullptr, nullptr), nullptr);
        QZWidget* row = items.createItemWidget(index, 0, reused, nullptr, nullptr);
        ASSERT_NE(row, nullptr);
        if (reused) {
            EXPECT_EQ(row, reused); // a row box is filled again
        }
        reused = row;
        auto* icon = typedCast<QZIcon>(row->findByID(jx::hashId("kindicon"), QZIcon::staticTypeID()));
        auto* label = typedCast<QZTextArea>(row->findByID(jx::hashId("label"), QZTextArea::staticTypeID()));
        auto* detail = typedCast<QZLabel>(row->findByID(jx::hashId("detail"), QZLabel::staticTypeID()));
        ASSERT_TRUE(icon && label && detail);
        EXPECT_EQ(textOf(label), "label text");
        EXPECT_EQ(textOf(detail), "detail text");
        EXPECT_FLOAT_EQ(detail->opacity, 0.45f);
        // The matched characters take the style's colour in both highlight styles; a reused row without
        // one gets the highlight's own colour back.
        const uint32_t matched = c.highlight ? c.highlight : HighlightSet::kDefaultTextColor;
        for (const HighlightStyle& style : label->getContextHighlight().styles)
            EXPECT_EQ(style.textColor, matched);
        // Only the text colour is replaced; the background must match that of a newly made
        // HighlightSet.
        EXPECT_EQ(label->getContextHighlight().styles[0].backgroundColor,
                  HighlightSet().styles[0].backgroundColor);
        // Visibility 0 is shown and 2 is gone. An icon id without a kind class, such as
        // "Something.Else", hides the icon just as a missing id does.
        EXPECT_EQ(icon->getVisibility(), c.cssClass ? 0u : 2u);
        EXPECT_EQ(CompletionItemSource::kindClassOf(record->image), c.cssClass ? jx::hashId(c.cssClass) : 0u);
        // A row height of 0 sets no fixed height, so there is nothing to compare. Otherwise both
        // the preferred and the minimum height take the value.
        if (c.rowHeight > 0) {
            const QZWidget* asWidget = row;
            ASSERT_NE(asWidget->getLayoutParams(), nullptr);
            EXPECT_EQ(asWidget->getLayoutParams()->prefHeight, c.rowHeight);
            EXPECT_EQ(asWidget->getLayoutParams()->minHeight, c.rowHeight);
        }
    }
    // The test owns the row, which was given no parent. Each round returned the same widget, so
    // one delete is enough.
    delete reused;
}

} // namespace
} // namespace qz::testing
