// The embedded default style sheet: it parses cleanly inside the parser's subset, names only toolkit
// widget types, declares the whole palette, refers only to declared properties and embedded files, and
// gives the look the widgets count on.
#include "StyleTreeSupport.h"

#include "qz/base/FileSystem.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSProperties.h"
#include "qz/css/DefaultStyleSheet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qz::css {
namespace {

using testing::hashOf;
using testing::Node;
using testing::resolve;
using testing::Tree;

// Checks the embedded default sheet at two levels. The first tests read its text as tokens and its
// parsed store, and hold both against the fixed widget and palette lists below, so a name missing
// on either side fails. The DefaultLook tests then load the same text as the theme sheet, build
// small widget trees, resolve them and read the computed styles. The lists here are the reference:
// a new widget type or palette name has to go into the list, the sheet and the expected counts
// together.
constexpr std::string_view kWidgetTypes[] = {"QZBackdrop",
                                             "QZBox",
                                             "QZBoxLayout",
                                             "QZButton",
                                             "QZCheckBox",
                                             "QZCheckmark",
                                             "QZColumnButton",
                                             "QZComboBox",
                                             "QZDockContainer",
                                             "QZDockSlotButton",
                                             "QZDockSubLayout",
                                             "QZEditField",
                                             "QZEditFieldCustom",
                                             "QZEditableComboBox",
                                             "QZEditableComboBoxButton",
                                             "QZExpander",
                                             "QZExpanderHeader",
                                             "QZIcon",
                                             "QZLabel",
                                             "QZLabeledControl",
                                             "QZListBox",
                                             "QZListHeader",
                                             "QZListRow",
                                             "QZListView",
                                             "QZListViewVirtual",
                                             "QZLogWidget",
                                             "QZMenuBar",
                                             "QZMenuButton",
                                             "QZMenuWindow",
                                             "QZMessageDialog",
                                             "QZMover",
                                             "QZNumberEdit",
                                             "QZNumberEditDropdown",
                                             "QZNumberEditFloat",
                                             "QZNumberEditInt",
                                             "QZNumberEditSpinner",
                                             "QZPopupWindow",
                                             "QZProgressSpinner",
                                             "QZRadioButton",
                                             "QZResizer",
                                             "QZScintilla",
                                             "QZScrollBar",
                                             "QZScrollBarThumb",
                                             "QZScrollContainer",
                                             "QZSelectorOption",
                                             "QZSeparator",
                                             "QZSimpleLayoutItemWidget",
                                             "QZSlider",
                                             "QZSliderRange",
                                             "QZSliderThumb",
                                             "QZSpinBox",
                                             "QZSwitch",
                                             "QZTabButtonLayout",
                                             "QZTabContainer",
                                             "QZTextArea",
                                             "QZTextEditor",
                                             "QZToggleButton",
                                             "QZToggleContainer",
                                             "QZTooltip",
                                             "QZTreeView",
                                             "QZVirtualListRow",
                                             "QZWaveFormPlot",
                                             "QZWindow"};

// Compared with the :root block in both directions, so order does not matter here but spelling
// does. The count is also written out twice in the palette test.
constexpr std::string_view kPalette[] = {"--app-bg",
                                         "--window-bg",
                                         "--window-title-bg",
                                         "--window-title-text",
                                         "--window-title-text-inactive",
                                         "--container-bg",
                                         "--text",
                                         "--text-header",
                                         "--accent",
                                         "--edit-bg",
                                         "--edit-text",
                                         "--text-editor-bg",
                                         "--text-editor-text",
                                         "--text-editor-caret",
                                         "--text-editor-line-highlight-background",
                                         "--text-editor-indent-guide-foreground",
                                         "--text-editor-line-number-foreground",
                                         "--text-editor-line-number-active-foreground",
                                         "--text-editor-tag-whitespace",
                                         "--edit-caret",
                                         "--edit-selection-bg",
                                         "--text-editor-selection-background",
                                         "--text-editor-selection-foreground",
                                         "--text-editor-word-highlight-background",
                                         "--text-editor-find-highlight-background",
                                         "--text-editor-find-highlight-background-active",
                                         "--text-editor-find-highlight-foreground",
                                         "--text-editor-gutter-background",
                                         "--text-editor-tag-comment",
                                         "--text-editor-tag-string",
                                         "--text-editor-tag-number",
                                         "--text-editor-tag-preprocessor",
                                         "--text-editor-tag-user-constant",
                                         "--text-editor-tag-variable",
                                         "--text-editor-tag-keyword",
                                         "--text-editor-tag-keyword2",
                                         "--text-editor-tag-class",
                                         "--text-editor-tag-function-argument",
                                         "--text-editor-node-highlight",
                                         "--terminal-bg",
                                         "--terminal-fg",
                                         "--terminal-ansi-black",
                                         "--terminal-ansi-red",
                                         "--terminal-ansi-green",
                                         "--terminal-ansi-yellow",
                                         "--terminal-ansi-blue",
                                         "--terminal-ansi-magenta",
                                         "--terminal-ansi-cyan",
                                         "--terminal-ansi-white",
                                         "--edit-border",
                                         "--btn-text",
                                         "--btn-text-hover",
                                         "--btn-text-pressed",
                                         "--btn-border",
                                         "--btn-border-hover",
                                         "--btn-border-pressed",
                                         "--btn-bg",
                                         "--btn-bg-hover",
                                         "--btn-bg-pressed",
                                         "--category-btn-text",
                                         "--category-btn-text-hover",
                                         "--category-btn-text-pressed",
                                         "--glyph-btn-text",
                                         "--glyph-btn-text-hover",
                                         "--glyph-btn-text-pressed",
                                         "--btn-flat-text",
                                         "--btn-flat-text-hover",
                                         "--btn-flat-text-pressed",
                                         "--focus-border",
                                         "--window-border",
                                         "--gap-rule-hover",
                                         "--gap-rule-active",
                                         "--listview-spacing",
                                         "--listview-header-spacing",
                                         "--scrollbar-track",
                                         "--scrollbar-thumb",
                                         "--scrollbar-thumb-hover",
                                         "--scrollbar-thumb-pressed",
                                         "--checkbox-bg",
                                         "--checkbox-inner",
                                         "--slider-track",
                                         "--slider-range",
                                         "--section-header-bg",
                                         "--section-header-text",
                                         "--section-container-bg",
                                         "--disabled-opacity",
                                         "--listrow-hover",
                                         "--drop-target-bg",
                                         "--listrow-selected",
                                         "--listrow-selected-text",
                                         "--listrow-selected-unfocused",
                                         "--listrow-separator",
                                         "--focus-border-color",
                                         "--menubar-bg",
                                         "--menubar-item-hover",
                                         "--menubar-item-pressed",
                                         "--menu-window-bg",
                                         "--menu-window-border",
                                         "--menu-text",
                                         "--menu-selected-bg",
                                         "--menu-selected-text",
                                         "--menu-hovered-bg",
                                         "--menu-hovered-text",
                                         "--switch-track-off",
                                         "--switch-track-on",
                                         "--switch-thumb",
                                         "--tooltip-bg",
                                         "--tooltip-border",
                                         "--tooltip-text",
                                         "--dimmer-bg",
                                         "--overlay-window-bg",
                                         "--overlay-window-text",
                                         "--separator",
                                         "--badge-bg",
                                         "--dock-btn-bg",
                                         "--dock-btn-bg-pressed",
                                         "--dock-btn-fg",
                                         "--dock-preview-bg",
                                         "--dock-preview-border",
                                         "--dock-gap",
                                         "--resizer-color",
                                         "--btn-flat-bg-hover",
                                         "--btn-flat-bg-pressed",
                                         "--status-bar-bg",
                                         "--status-bar-text",
                                         "--status-bar-editor-bg",
                                         "--status-bar-editor-text",
                                         "--shadow-bulk",
                                         "--shadow-edge",
                                         "--shadow-small"};

// File names are appended directly, hence the slash at the end.
constexpr std::string_view kDefaultSheetFolder = "/resources/default_css/";

// Finds the sheet among the embedded files by path and returns a view of its bytes without copying
// them. The length comes from the file record, so no terminating zero is needed. If no path
// matches, the view is empty; the first test asserts against that, since an empty sheet would let
// many of the other checks pass without testing anything.
std::string_view sheetText() {
    for (const EmbeddedFile& f : defaultStyleSheetFiles())
        if (std::string_view(f.path) == kDefaultStyleSheetPath)
            return {reinterpret_cast<const char*>(f.data), f.size};
    return {};
}

// Every token of the text with the text of the token after it.
template <class F>
void forEachTokenPair(std::string_view text, F&& f) {
    // The parser is used here as a bare tokenizer. It is given a store of its own, so nothing
    // reaches the store a test is checking.
    StyleStore scratch;
    CSSParser parser(text, &scratch);
    CSSToken a, b;
    // The first token is read ahead, and the loop then keeps one token of lookahead. Three tokens
    // x, y, z give the calls (x, y), (y, z) and (z, end), so the last real token is still visited,
    // with TokEnd as its partner. A text without tokens gives no call.
    parser.nextToken(a);
    while (a.kind != TokEnd) {
        parser.nextToken(b);
        f(a, b);
        a = b;
    }
}

// The :root block of the text: the declarations between "{" after ":root" and its "}".
std::string_view rootBlock(std::string_view text) {
    // The match needs ":root" at the start of a line and exactly one space before the brace. If
    // the sheet spells it differently, the result is empty and the palette count fails.
    const size_t at = text.find("\n:root {");
    if (at == std::string_view::npos) return {};
    // The block ends at the first closing brace, even one inside a comment, so :root must not
    // contain any before its own. The returned view still begins with the ":root {" tokens, which
    // callers have to filter out.
    const size_t end = text.find('}', at);
    return text.substr(at, end - at);
}

TEST(DefaultStyleSheet, ParsesWithoutMessagesInsideTheSubset) {
    const std::string_view text = sheetText();
    ASSERT_FALSE(text.empty());
    StyleStore store;
    // The return value and the message list are checked separately, and each message is reported
    // with its offset, so one run shows the full set of problems.
    EXPECT_TRUE(parseStyleSheet(text, store));
    for (const StyleError& e : store.errors())
        ADD_FAILURE() << e.offset << ": " << e.message.view();
    EXPECT_TRUE(store.keyframeSets().empty());
    for (const StyleRule& r : store.rules())
        EXPECT_EQ(r.mediaCondition, 0) << r.sourceOrder;
    // Works on the stored declarations, after shorthands have been split into longhands. That
    // catches an animation longhand whichever way it was written.
    for (const StyleDeclaration& d : store.declarations()) {
        EXPECT_EQ(d.important, 0) << propertyName(d.propertyId);
        EXPECT_NE(d.value.kind, ValueCalc) << propertyName(d.propertyId);
        // The check is a range over property ids, so it depends on how the ids are ordered: if
        // they are renumbered, the upper bound has to move with them.
        EXPECT_FALSE(d.propertyId >= PropAnimationName && d.propertyId <= 116) << propertyName(d.propertyId);
    }
    // Goes over the source text as well, because a stored value need not show how it was written.
    // At-rules, calc(), "!" and names starting with "animation" are refused wherever they appear
    // as tokens. The following token is not needed here.
    forEachTokenPair(text, [](const CSSToken& t, const CSSToken&) {
        EXPECT_NE(t.kind, TokAtKeyword) << t.view();
        EXPECT_FALSE(t.kind == TokFunction && equalsIgnoreCase(t.view(), "calc")) << t.view();
        EXPECT_FALSE(t.kind == TokBang) << "an important flag";
        EXPECT_FALSE(t.kind == TokIdent && t.view().starts_with("animation")) << t.view();
    });
    // Non-ASCII bytes only inside comments: the tokens themselves are plain ASCII.
    forEachTokenPair(text, [](const CSSToken& t, const CSSToken&) {
        // Bytes from 0x80 up are negative as signed char: 0xC3, the first byte of a UTF-8 é, is
        // -61. The cast is needed because plain char is unsigned on some platforms, where the
        // comparison would always hold.
        for (char c : t.view())
            EXPECT_GE(static_cast<signed char>(c), 0) << t.view();
    });
}

TEST(DefaultStyleSheet, TypeSelectorsNameToolkitWidgets) {
    // Selectors keep the hash of a type name and not its text, so both sets hold hashes, and an
    // unknown type can be reported just by its hash in hex.
    std::set<uint32_t> known, used;
    for (std::string_view t : kWidgetTypes)
        known.insert(hashOf(t));
    // A set drops duplicates, so this count fails if a name is listed twice or if two names share
    // a hash. In the second case a wrong selector could pass for a known type.
    ASSERT_EQ(known.size(), 63u);
    StyleStore store;
    parseStyleSheet(sheetText(), store);
    for (const SelectorWord& w : store.selectorWords()) {
        // Selector words of other kinds, such as classes, also carry a value; without this filter
        // their hashes would be looked up as widget types.
        if (w.kind() != SelectorWord::KindType) continue;
        EXPECT_TRUE(known.count(w.value)) << std::hex << w.value;
        // Collected for the opposite check below: a type in the list that no selector names is an
        // error too.
        used.insert(w.value);
    }
    // Every widget family has rules.
    for (std::string_view t : kWidgetTypes)
        EXPECT_TRUE(used.count(hashOf(t))) << t;
}

TEST(DefaultStyleSheet, PaletteIsCompleteAndEveryVarIsDeclared) {
    const std::string_view text = sheetText();
    StyleStore store;
    parseStyleSheet(text, store);
    // A reference into the store, so the store has to outlive it.
    const CustomPropertyTable& table = store.customProperties();
    std::set<std::string_view> palette(std::begin(kPalette), std::end(kPalette));
    // A name listed twice would shrink the set and fail here, before the comparisons that rely on
    // 130 distinct names.
    ASSERT_EQ(palette.size(), 130u);
    for (std::string_view name : kPalette)
        EXPECT_NE(table.find(hashOf(name)), nullptr) << name;

    // The :root block declares exactly the palette, each name once.
    std::multiset<std::string_view> declared;
    // A custom property name counts as declared when a colon follows it. In "--a: var(--b)" this
    // takes --a and leaves --b, which is followed by the closing parenthesis. The multiset keeps
    // repeated names, so a second declaration of the same name shows up in the counts below.
    forEachTokenPair(rootBlock(text), [&](const CSSToken& t, const CSSToken& next) {
        if (t.kind == TokIdent && t.view().starts_with("--") && next.kind == TokColon)
            declared.insert(t.view());
    });
    // Together with the loop below this proves equality: 130 declarations, each in the palette and
    // each occurring once, leave no palette name out.
    EXPECT_EQ(declared.size(), 130u);
    for (std::string_view name : declared)
        EXPECT_TRUE(palette.count(name) && declared.count(name) == 1) << name;

    int references = 0;
    // Checks uses across the whole sheet, not just in :root. The token right after "var" has to be
    // the name, and it has to be in the palette, so a misspelt name fails here even if the var()
    // has a fallback.
    forEachTokenPair(text, [&](const CSSToken& t, const CSSToken& next) {
        if (t.kind != TokFunction || !equalsIgnoreCase(t.view(), "var")) return;
        ++references;
        EXPECT_TRUE(next.kind == TokIdent && palette.count(next.view())) << next.view();
    });
    // Guards against a loop that matched nothing, for example if function tokens changed their
    // kind; without it the check above would pass with no reference seen.
    EXPECT_GT(references, 100);

    // A sample of palette values, read through a style context and not from the text, so
    // references between variables are resolved. The red channel is the lowest byte: #f83931 is
    // written 0xff3139f8.
    struct Telling {
        std::string_view name;
        uint32_t color; // 0xAABBGGRR
    } telling[] = {{"--app-bg", 0xff1a1817},  {"--window-bg", 0xff2f2828},   {"--container-bg", 0xff36302f},
                   {"--text", 0xff838383},    {"--text-header", 0xffffffff}, {"--accent", 0xff3139f8},
                   {"--edit-bg", 0xff1f1f1f}, {"--focus-border", 0xff3139f8}};
    StyleContext context;
    testing::addSheet(context, text, Origin::Theme);
    for (const Telling& c : telling)
        EXPECT_EQ(varColor(&context, hashOf(c.name), 0), c.color) << c.name;
    EXPECT_FLOAT_EQ(varFloat(&context, hashOf("--disabled-opacity"), 0), 0.45f);
    // "--separator" is the text colour at 20 % over transparent.
    const uint32_t separator = varColor(&context, hashOf("--separator"), 0);
    // 20 % of 255 is 51, or 0x33; the tolerance of 1 leaves room for rounding the alpha.
    EXPECT_NEAR(double(separator >> 24), 0.2 * 255, 1.0);
    // The mix with transparent must lower just the alpha. If the colour channels were mixed with
    // transparent's black as well, 0x83 would drop to about 0x1a.
    EXPECT_EQ(separator & 0xFFFFFF, 0x838383u);
}

// A url names a file embedded with the sheet, or an icon of the archive that the product mounts over the
// sheet's folder.
TEST(DefaultStyleSheet, UrlsNameEmbeddedFilesWhichTheFileSystemServes) {
    // The strings are owned because the icon paths are put together at run time. std::less<> lets
    // count() take a string_view without building a string for each lookup.
    std::set<std::string, std::less<>> served;
    for (const EmbeddedFile& f : defaultStyleSheetFiles())
        served.insert(f.path);
    const std::filesystem::path icons(QZ_SVG_ICON_DIR);
    // Asserted first because directory_iterator throws if the folder does not exist.
    ASSERT_TRUE(std::filesystem::is_directory(icons)) << icons;
    // Each icon is entered under the sheet's folder, as if already mounted there. Subfolders are
    // not searched.
    for (const auto& entry : std::filesystem::directory_iterator(icons))
        served.insert(std::string(kDefaultSheetFolder) + entry.path().filename().string());
    int urls = 0;
    // A url reaches the tokenizer in two shapes. Unquoted, it is one TokUrl token whose text is
    // the target; quoted, it is a function token named "url" and the target is the token after it.
    // The target is compared as written, so the sheet has to spell out the full path from
    // /resources.
    forEachTokenPair(sheetText(), [&](const CSSToken& t, const CSSToken& next) {
        std::string_view target;
        if (t.kind == TokUrl)
            target = t.view();
        else if (t.kind == TokFunction && equalsIgnoreCase(t.view(), "url"))
            target = next.view();
        else
            return;
        ++urls;
        EXPECT_TRUE(served.count(target)) << target;
    });
    // Like the count of var() uses, this keeps the test from passing when no url was recognised.
    EXPECT_GE(urls, 12);

    // The second half opens the files through a real file system, under the same paths the lookup
    // above accepted. The order matters: adding the files fails until the default mounts exist.
    FileSystem files;
    EXPECT_FALSE(addDefaultStyleSheetFiles(files)); // no memory file system before the default mounts
    ASSERT_TRUE(files.createDefaultMounts());
    ASSERT_TRUE(addDefaultStyleSheetFiles(files));
    for (const EmbeddedFile& f : defaultStyleSheetFiles()) {
        auto file = files.openRead(f.path);
        ASSERT_TRUE(file) << f.path;
        // Compares the length and not the content; a file cut short or served from another place
        // with a different size is noticed.
        EXPECT_EQ(file->getSize(), int64_t(f.size)) << f.path;
    }
}

// The look the widgets count on, on a headless tree under the default sheet alone.
class DefaultLook : public ::testing::Test {
protected:
    // Runs before each test on a new fixture object, so an extra sheet added by one test does not
    // affect the others.
    void SetUp() override { testing::addSheet(context, sheetText(), Origin::Theme); }
    StyleContext context;
    // Tests add widgets top down, with nullptr as the parent of the topmost one, then call resolve
    // on that one before reading base().
    Tree tree;
};

TEST_F(DefaultLook, RootStyleTakesTheDisabledOpacityAndFocusRingColour) {
    RootStyle root;
    // Starts from a green that differs from the sheet's colour, so the check below can pass only
    // if applyCustomProperties really replaced it.
    root.focusRingColor = 0xff00ff00;
    root.applyCustomProperties(context.customProperties());
    EXPECT_FLOAT_EQ(root.disabledOpacity, 0.45f);
    EXPECT_EQ(root.focusRingColor, 0xff3139f8u); // #f83931
}

// "all: unset" drops the box but keeps the text values (colour, font) the widget had: each unstyled widget
// is compared with a styled twin of its type.
TEST_F(DefaultLook, UnstyledSubtreesLoseTheirBoxButKeepTextValues) {
    // Both buttons hang under the same parent and differ just in the "unstyled" class, so any
    // difference in their styles comes from that class. The inner field carries no class of its
    // own, which tests that the effect reaches descendants.
    Node* app = tree.add(nullptr, "QZBox", {"app-background"});
    Node* button = tree.add(app, "QZButton");
    Node* field = tree.add(button, "QZEditField");
    Node* unstyled = tree.add(app, "QZButton", {"unstyled"});
    Node* inner = tree.add(unstyled, "QZEditField");
    resolve(context, app);

    const std::pair<Node*, Node*> twins[] = {{button, unstyled}, {field, inner}};
    for (const auto& [styledNode, unstyledNode] : twins) {
        const ComputedStyle& s = *styledNode->base();
        const ComputedStyle& u = *unstyledNode->base();
        // The plain twin must have a background, border and padding to lose; otherwise the zeros
        // expected below would prove nothing.
        ASSERT_NE(s.backgroundColor, 0u); // the rules do style the plain widget
        ASSERT_GT(s.borderWidth[0], 0.0f);
        ASSERT_GT(s.padding[0], 0.0f);
        EXPECT_EQ(u.backgroundColor, 0u);
        for (int side = 0; side < 4; ++side) {
            EXPECT_EQ(u.borderWidth[side], 0.0f);
            EXPECT_EQ(u.padding[side], 0.0f);
            EXPECT_EQ(u.radius[side], 0.0f);
        }
        // -1 stands for a width that no rule has set, as 0 would be a real size.
        EXPECT_EQ(u.prefWidth, -1.0f);
        EXPECT_EQ(u.minWidth, -1.0f);
        // Text values are compared with the twin and not with constants, so a change of theme
        // colours or fonts does not break them.
        EXPECT_EQ(u.textColor, s.textColor);
        EXPECT_EQ(u.colorOverridesPaint, s.colorOverridesPaint);
        EXPECT_EQ(u.fontWord, s.fontWord);
        EXPECT_EQ(u.fontFamily, s.fontFamily);
    }
    // The colour of --text, checked on the parent, so that the equal text colours above are not
    // just two untouched defaults.
    EXPECT_EQ(app->base()->textColor, 0xff838383u);
}

TEST_F(DefaultLook, TreesHaveNoScrollFadeUnlessALaterRuleEnablesIt) {
    Node* box = tree.add(nullptr, "QZBox");
    Node* treeView = tree.add(box, "QZTreeView");
    Node* list = tree.add(box, "QZListView");
    resolve(context, box);
    EXPECT_EQ(treeView->base()->scrollFadeSize, 0.0f);
    // The list is the control: it keeps the built-in default, so the zero on the tree view comes
    // from a rule for that widget and not from a missing default.
    EXPECT_EQ(list->base()->scrollFadeSize, ComputedStyle::defaults().scrollFadeSize);

    testing::addSheet(context, "QZTreeView { scroll-fade-size: 10px; }", Origin::App);
    // Computed styles are not refreshed by adding a sheet, so the tree is resolved again. The App
    // rule then has to win over the theme's 0.
    resolve(context, box);
    EXPECT_EQ(treeView->base()->scrollFadeSize, 10.0f);
}

TEST_F(DefaultLook, UniversalRuleSetsOnlyTheFontSize) {
    Node* box = tree.add(nullptr, "QZSimpleLayoutItemWidget");
    // The label sits inside a command palette, where a larger font is expected than on the plain
    // outer box.
    Node* palette = tree.add(box, "QZBox", {"command-palette"});
    Node* label = tree.add(palette, "QZLabel");
    resolve(context, box);
    ComputedStyle expected = ComputedStyle::defaults();
    expected.fontWord = setFontSize(expected.fontWord, 12.0f);
    EXPECT_EQ(box->base()->textColor, expected.textColor);
    EXPECT_EQ(box->base()->fontFamily, 0xFFFF);
    EXPECT_EQ(fontSizeOf(box->base()->fontWord), 12.0f);
    // A universal rule matches the label itself, so a size merely inherited from the palette would
    // lose to its 12. The 14 needs a rule that matches the label directly.
    EXPECT_EQ(fontSizeOf(label->base()->fontWord), 14.0f);
}

// The docking widgets: splits on the window background with 1 px seams, 26 px target buttons with a
// border, the translucent preview, the placeholder and the tab close glyph.
TEST_F(DefaultLook, DockWidgetsTakeTheirLook) {
    Node* window = tree.add(nullptr, "QZWindow");
    Node* split = tree.add(window, "QZDockSubLayout");
    Node* container = tree.add(window, "QZDockContainer");
    Node* slot = tree.add(window, "QZDockSlotButton", {}, "dock_button_left");
    Node* preview = tree.add(window, "QZDockSlotButton", {"preview"});
    // QZWidget is not among the styled widget types above, so this placeholder has to get its
    // background through the class alone.
    Node* hole = tree.add(split, "QZWidget", {"dock-empty"});
    Node* close = tree.add(window, "QZButton", {"dock-tab-close"});
    resolve(context, window);
    // The docking parts are compared with the window's own colour, so they keep blending in if the
    // palette changes. The assertion after it rules out that they match merely because nothing set
    // a background.
    const uint32_t windowBackground = window->base()->backgroundColor;
    ASSERT_NE(windowBackground, 0u);
    for (Node* n : {split, container, hole})
        EXPECT_EQ(n->base()->backgroundColor, windowBackground);
    for (Node* n : {split, container}) {
        // The gap between children lets the window background show through as the seam.
        EXPECT_EQ(n->base()->rowGap, 1.0f);
        EXPECT_EQ(n->base()->columnGap, 1.0f);
    }
    EXPECT_EQ(slot->base()->prefWidth, 26.0f);
    EXPECT_EQ(slot->base()->prefHeight, 26.0f);
    // A widget's own size comes from width and height; the preferred pair alone would not size it.
    EXPECT_EQ(slot->base()->width, 26.0f);
    EXPECT_EQ(slot->base()->height, 26.0f);
    EXPECT_EQ(slot->base()->borderWidth[0], 1.0f);
    EXPECT_EQ(slot->base()->backgroundColor, 0xff423b3au);    // #3a3b42
    // The last pair of the hex colour is the alpha: 0x33 is 51 of 255, about 20 %, and moves to
    // the top byte in the stored order.
    EXPECT_EQ(preview->base()->backgroundColor, 0x333139f8u); // #f8393133
    EXPECT_EQ(close->base()->prefWidth, 14.0f);
}

// The completion popup's kind icons and documentation panel, and the find bar's drawer and count badge.
TEST_F(DefaultLook, CompletionPopupAndFindBarTakeTheirLook) {
    Node* window = tree.add(nullptr, "QZWindow");
    Node* row = tree.add(window, "QZBoxLayout");
    // Each entry is used twice: as the class "completion-" plus the name, and as the icon file
    // "completion_" plus the name. A new kind therefore needs a rule and an svg with matching
    // names.
    const char* kinds[] = {"keyword", "type", "property",  "value", "enummember", "snippet",
                           "color",   "file", "reference", "field", "constant",   "text"};
    std::vector<Node*> icons;
    for (const char* kind : kinds)
        icons.push_back(tree.add(row, "QZIcon", {"completion-icon", std::string("completion-") + kind}));
    // Has the shared class but no kind, to separate what the shared rule gives (the size) from
    // what the kind rule gives (the image).
    Node* bare = tree.add(row, "QZIcon", {"completion-icon"});
    Node* doc = tree.add(window, "QZTextArea", {"completion-doc-window"});
    // This plain text area and the stray badge below are controls: they show that the panel and
    // find bar rules do not leak to the same widget types elsewhere.
    Node* plainArea = tree.add(window, "QZTextArea");
    Node* bar = tree.add(window, "QZBoxLayout", {"search-window"});
    Node* badge = tree.add(bar, "QZLabel", {"badge"});
    Node* strayBadge = tree.add(window, "QZLabel", {"badge"});
    resolve(context, window);

    for (size_t i = 0; i < icons.size(); ++i) {
        // Adds the kind to each failure message, since the checks in the loop are otherwise
        // identical for the twelve icons.
        SCOPED_TRACE(kinds[i]);
        const ComputedStyle& s = *icons[i]->base();
        // With minimum, preferred and maximum equal, a layout has no room to stretch or shrink the
        // icon.
        for (float size : {s.minWidth, s.prefWidth, s.maxWidth, s.minHeight, s.prefHeight, s.maxHeight})
            EXPECT_EQ(size, 16.0f);
        EXPECT_EQ(s.margin[2], 6.0f);
        EXPECT_EQ(s.margin[0], 0.0f);
        // The style stores the hash of the url and not its text, so the expected path must match
        // the sheet character by character, for example
        // /resources/default_css/completion_type.svg.
        EXPECT_EQ(s.backgroundImage,
                  hashOf(std::string(kDefaultSheetFolder) + "completion_" + kinds[i] + ".svg"));
        // Stretched: 100 % of the box on both axes.
        EXPECT_EQ(s.backgroundSize[0], 100.0f);
        EXPECT_EQ(s.backgroundSize[1], 100.0f);
        EXPECT_EQ(s.backgroundSizePercent[0], 1);
        EXPECT_EQ(s.backgroundSizePercent[1], 1);
    }
    EXPECT_EQ(bare->base()->backgroundImage, 0u) << "no kind class, no icon";
    EXPECT_EQ(bare->base()->prefWidth, 16.0f);

    const ComputedStyle& d = *doc->base();
    // The panel's colours are compared with the palette variables, so this checks which variable
    // is used and not a particular shade.
    EXPECT_EQ(d.backgroundColor, varColor(&context, hashOf("--window-bg"), 0));
    for (int side = 0; side < 4; ++side) {
        EXPECT_EQ(d.borderWidth[side], 1.0f);
        EXPECT_EQ(d.borderColor[side], varColor(&context, hashOf("--menu-window-border"), 0));
        EXPECT_EQ(d.radius[side], 4.0f);
        EXPECT_EQ(d.padding[side], 8.0f);
    }
    EXPECT_NE(plainArea->base()->padding[0], 8.0f) << "only the panel's text area";

    const ComputedStyle& b = *bar->base();
    const float radii[4] = {0, 0, 6, 6};
    // The bottom padding is one pixel larger than the rest, so the sides cannot be checked against
    // a single value.
    const float padding[4] = {5, 5, 5, 6}; // left, top, right, bottom
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b.radius[i], radii[i]) << "corner " << i;
        EXPECT_EQ(b.padding[i], padding[i]) << "side " << i;
    }
    EXPECT_EQ(b.rowGap, 5.0f);
    EXPECT_EQ(b.columnGap, 5.0f);
    // In the same side order as above: 4 px left and right, nothing at top and bottom.
    const float badgePadding[4] = {4, 0, 4, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(badge->base()->padding[i], badgePadding[i]) << "side " << i;
        EXPECT_EQ(strayBadge->base()->padding[i], 0.0f) << "a badge outside the find bar, side " << i;
    }
}

} // namespace
} // namespace qz::css
