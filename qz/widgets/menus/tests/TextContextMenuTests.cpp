// The context menus of edit fields and text areas, opened by a right click through the toolkit's input
// router: the items each shows, hides and disables for the widget's state, the one source every widget of
// a kind shares, the opening point, and choices that come back as the widgets' commands.
#include "qz/widgets/menus/QZMenuWindow.h"
#include "qz/widgets/menus/TextContextMenus.h"

#include "qz/base/Language.h"
#include "qz/base/QZNode.h"
#include "qz/models/MenuItemSource.h"
#include "qz/widgets/QZTextArea.h"
#include "qz/widgets/tests/EditFieldFixture.h"

#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Position and size: the widget covers x 40 to 239 and y 30 to 89 of the root, so a click at (60,
// 40) lands 20 right and 10 down inside it.
constexpr jx::RectT<int32_t> kTextMenuOwnerRect{40, 30, 200, 60};

class TextContextMenuTest : public EditFieldFixture {
protected:
    void SetUp() override {
        EditFieldFixture::SetUp();
        // The menus must be installed before a test sends its first right click, or no menu would
        // answer it.
        installTextContextMenus();
        QZNode english;
        // In each line the first word is the key and the rest is the shown text. The expected
        // strings of describe() are built from these texts, so a change here changes them too.
        ASSERT_TRUE(
            english.readData("cut Cut\ncopy Copy\npaste Paste\ndelete Delete\nselectall Select all\n"));
        translations().addEntries(english);
    }
    void TearDown() override {
        // The entries are dropped again so that the English texts do not carry over into tests
        // that run later.
        translations().clear();
        EditFieldFixture::TearDown();
    }

    // A right press and release at a point of the root, queued as the platform would and drained by a frame.
    void rightClick(int32_t x, int32_t y) {
        Viewport* viewport = root->getViewport();
        // The clock jumps two seconds first, which keeps repeated clicks on the same point well
        // apart in time.
        backend.now += 2.0;
        // The move goes in ahead of the press so that the pointer is already over the widget when
        // button 3, the right one, goes down.
        toolkit->addMouseMove(viewport, {x, y}, 0);
        toolkit->addMouseButton(viewport, {x, y}, 3, true, 0);
        toolkit->addMouseButton(viewport, {x, y}, 3, false, 0);
        toolkit->frameTick();
        settle();
    }
    // The open menu window whose target is the owner, or null.
    QZMenuWindow* openMenuOf(const QZWidget* owner) const {
        for (QZWidget* child = root->lastChild(); child; child = child->prevInList()) {
            auto* menu = typedCast<QZMenuWindow>(child);
            // A closed menu can stay among the root's children for a while, so one that is dying
            // counts as closed. Comparing the target keeps a menu opened for another widget from
            // being taken for this one.
            if (menu && menu->getTarget() == owner && !menu->isDyingInTree()) return menu;
        }
        return nullptr;
    }
    // The menu's items as shown: hidden ones left out, disabled ones marked "(off)".
    static std::string describe(const QZMenuWindow* menu) {
        auto* source = typedCast<MenuItemSource>(const_cast<QZMenuWindow*>(menu)->getSource());
        if (!source) return "no source";
        std::string out;
        for (ItemIndex item = source->firstChild(source->rootIndex()); item.isValid();
             item = source->nextSibling(item)) {
            const uint32_t flags = source->itemFlags(item);
            // Hidden items are skipped before the divider is added, so they leave no doubled " | "
            // behind. Disabled items stay in the text, which lets one string check both states; a
            // separator shows as "-".
            if (flags & ItemFlags::kHidden) continue;
            if (!out.empty()) out += " | ";
            out += std::string(source->recordOf(item)->text.view());
            if (flags & ItemFlags::kDisabled) out += "(off)";
        }
        return out;
    }
    // Moves the highlight down over `downs` selectable rows (separators, hidden and disabled rows are
    // skipped) and chooses it with Enter.
    void choose(int32_t downs) {
        // With 0 downs, Enter takes the row already highlighted. When no row is highlighted, the
        // first Down goes to the first enabled row, so the same target then needs a different
        // count.
        for (int32_t i = 0; i < downs; ++i)
            run({press(KeyCode::Down)});
        run({key(KeyCode::Enter, true), key(KeyCode::Enter, false)});
        settle();
    }
    void closeMenus() {
        // Closes every menu under the root, whichever widget it belongs to, so that the next
        // openMenuOf() can only find a menu opened after this call.
        for (QZWidget* child = root->lastChild(); child; child = child->prevInList())
            if (auto* menu = typedCast<QZMenuWindow>(child)) QZBaseWindow::close(menu);
        settle();
    }
    QZTextArea* textArea(const char* text) {
        QZTextArea* a = place(new QZTextArea, "area", kTextMenuOwnerRect);
        a->setFont(mono);
        a->setText(jx::ImmutableString::fromView(text));
        settle();
        return a;
    }
    static std::string textOf(QZEditField* f) { return std::string(f->getText().view()); }
};

TEST_F(TextContextMenuTest, EditFieldItemsFollowTheFieldsState) {
    // The values are separate bits, so a row can combine them, as in ReadOnly | SelectAll.
    enum Setup : uint32_t { None = 0, ReadOnly = 1, Password = 2, SelectAll = 4, NoMenu = 8 };
    struct Case {
        const char* name;
        const char* text;
        uint32_t setup;
        const char* items; // null: no menu opens
    };
    // Read-only hides cut, paste and delete, while a password field hides cut and copy. Together
    // they hide all four, which leaves only the separator and "Select all". A missing selection or
    // an empty text merely disables items, so those stay in the list marked "(off)".
    const Case cases[] = {
        {"no selection: cut, copy and delete are disabled", "hello", None,
         "Cut(off) | Copy(off) | Paste | Delete(off) | - | Select all"},
        {"with a selection everything is offered", "hello", SelectAll,
         "Cut | Copy | Paste | Delete | - | Select all"},
        {"an empty field cannot select all; paste stays", "", None,
         "Cut(off) | Copy(off) | Paste | Delete(off) | - | Select all(off)"},
        {"select-all on an empty field leaves nothing to cut or copy", "", SelectAll,
         "Cut(off) | Copy(off) | Paste | Delete(off) | - | Select all(off)"},
        {"read-only shows only copy and select all", "hello", ReadOnly | SelectAll, "Copy | - | Select all"},
        {"read-only without a selection", "hello", ReadOnly, "Copy(off) | - | Select all"},
        {"a password field hides cut and copy", "hello", Password | SelectAll,
         "Paste | Delete | - | Select all"},
        {"read-only password keeps select all only", "hello", Password | ReadOnly, "- | Select all"},
        {"no-menu opens nothing", "hello", NoMenu, nullptr},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh field, because flags such as read-only are only ever switched on
        // below and would otherwise leak into the next row.
        resetPanel();
        QZEditField* f = field("field", kTextMenuOwnerRect);
        f->setText(jx::ImmutableString(c.text));
        if (c.setup & Password) f->setEditType(EditType::Password);
        if (c.setup & ReadOnly) f->setReadOnly(true);
        if (c.setup & NoMenu) f->setNoMenu(true);
        // The selection comes last, once text and flags are set, so that no later setup step can
        // undo it.
        if (c.setup & SelectAll) run({command(f, "selectall")});
        settle();
        rightClick(60, 40);
        QZMenuWindow* menu = openMenuOf(f);
        if (!c.items) {
            EXPECT_EQ(menu, nullptr) << c.name;
            // No menu opened, so there is nothing to describe or close.
            continue;
        }
        ASSERT_NE(menu, nullptr) << c.name;
        EXPECT_EQ(describe(menu), c.items) << c.name;
        EXPECT_EQ(menu->id, jx::hashId("popupmenu")) << c.name;
        closeMenus();
    }
}

TEST_F(TextContextMenuTest, TextAreaItemsFollowTheAreasSelectionAndText) {
    struct Case {
        const char* name;
        const char* text;
        int32_t selFrom, selTo; // -1: none
        bool textSelect;
        const char* items; // null: no menu opens
    };
    // A range such as 2 to 2 is a caret position with no text in it, so copy stays disabled just
    // as with no selection. The last row does have a real selection, which shows that switching
    // text selection off is enough to suppress the menu.
    const Case cases[] = {
        {"no selection: copy is disabled", "ab cd", -1, -1, true, "Copy(off) | - | Select all"},
        {"a selection enables copy", "ab cd", 0, 2, true, "Copy | - | Select all"},
        {"an empty selection is no selection", "ab cd", 2, 2, true, "Copy(off) | - | Select all"},
        {"without text both items are disabled", "", -1, -1, true, "Copy(off) | - | Select all(off)"},
        {"text-select off opens no menu", "ab cd", 0, 2, false, nullptr},
    };
    for (const Case& c : cases) {
        resetPanel();
        QZTextArea* a = textArea(c.text);
        // -1 marks a row without a selection, and setSelection() is then not called at all.
        if (c.selFrom >= 0) a->setSelection(c.selFrom, c.selTo);
        a->setTextSelect(c.textSelect);
        settle();
        rightClick(60, 40);
        QZMenuWindow* menu = openMenuOf(a);
        if (!c.items) {
            EXPECT_EQ(menu, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(menu, nullptr) << c.name;
        EXPECT_EQ(describe(menu), c.items) << c.name;
        EXPECT_EQ(menu->id, jx::hashId("popupmenu")) << c.name;
        closeMenus();
    }
}

TEST_F(TextContextMenuTest, EveryWidgetOfAKindSharesOneSourceFilledOnce) {
    QZEditField* first = field("first", {10, 10, 150, 30});
    QZEditField* second = field("second", {10, 60, 150, 30});
    QZTextArea* area = place(new QZTextArea, "area", {10, 110, 150, 60});
    area->setFont(mono);
    area->setText(jx::ImmutableString("text"));
    settle();
    struct Open {
        QZWidget* owner;
        int32_t x, y;
    };
    // The first field comes back after the second, and the area is opened twice in a row, so both
    // sharing between widgets and reopening are covered. The order fixes the indices below: 0 to 2
    // are edit fields, 3 and 4 the text area.
    const Open opens[] = {
        {first, 20, 20}, {second, 20, 70}, {first, 20, 20}, {area, 20, 120}, {area, 20, 120}};
    std::vector<ItemSource*> sources;
    for (const Open& o : opens) {
        rightClick(o.x, o.y);
        QZMenuWindow* menu = openMenuOf(o.owner);
        ASSERT_NE(menu, nullptr);
        sources.push_back(menu->getSource());
        // The separator counts as a row: five commands plus one make 6 for a field, two plus one
        // make 3 for an area. Filling the shared source again on a second opening would give 12 or
        // 6.
        EXPECT_EQ(menu->rowCount(), o.owner == area ? 3 : 6) << "reopening adds no items";
        closeMenus();
    }
    EXPECT_EQ(sources[0], sources[1]);
    EXPECT_EQ(sources[0], sources[2]);
    EXPECT_EQ(sources[3], sources[4]);
    EXPECT_NE(sources[0], sources[3]) << "edit fields and text areas keep separate sources";
    // The menus use the very object the lookup returns for this ui and kind, not a copy with equal
    // items.
    EXPECT_EQ(sources[0], &textContextMenuSource(*ui, TextMenuKind::EditField));
    EXPECT_EQ(sources[3], &textContextMenuSource(*ui, TextMenuKind::TextArea));
}

TEST_F(TextContextMenuTest, TheMenuOpensOnePixelUpAndLeftOfTheClick) {
    // The points are one well inside the widget, one a single pixel in from its top left corner,
    // and one near its bottom right corner.
    const jx::Vec2T<int32_t> points[] = {{60, 40}, {41, 31}, {230, 85}};
    for (const jx::Vec2T<int32_t>& p : points) {
        for (bool isArea : {false, true}) {
            resetPanel();
            QZWidget* owner = isArea ? static_cast<QZWidget*>(textArea("ab cd"))
                                     : static_cast<QZWidget*>(field("field", kTextMenuOwnerRect));
            rightClick(p.x, p.y);
            QZMenuWindow* menu = openMenuOf(owner);
            ASSERT_NE(menu, nullptr);
            // The rectangle is copied before the menu is closed, since the menu may not outlive
            // closeMenus().
            const jx::RectT<int32_t> opened = menu->getRect();
            closeMenus();
            // The peer: a menu over the same items shown at the click point itself.
            auto* peer = new QZMenuWindow(owner, jx::hashId("peer"), 0);
            PopupShowRequest request;
            request.source =
                &textContextMenuSource(*ui, isArea ? TextMenuKind::TextArea : TextMenuKind::EditField);
            request.anchor = owner;
            // The request takes coordinates relative to the anchor, so the widget's origin is
            // subtracted: the root point (60, 40) becomes (20, 10).
            request.x = p.x - kTextMenuOwnerRect.x;
            request.y = p.y - kTextMenuOwnerRect.y;
            ASSERT_TRUE(peer->popup(request));
            settle();
            const jx::RectT<int32_t> atPoint = peer->getRect();
            closeMenus();
            // Both menus show the same items, so whatever the popup placement itself adds applies
            // to both, and only the one pixel shift of the context menu remains as the difference.
            EXPECT_EQ(opened.x, atPoint.x - 1) << (isArea ? "area " : "field ") << p.x << "," << p.y;
            EXPECT_EQ(opened.y, atPoint.y - 1) << (isArea ? "area " : "field ") << p.x << "," << p.y;
        }
    }
}

TEST_F(TextContextMenuTest, EditFieldChoicesRunAsCommands) {
    struct Case {
        const char* name;
        const char* text;
        bool selectAll;
        bool readOnly;
        int64_t underPointer; // the row highlighted on opening: the first shown row when enabled, else none
        int32_t downs;        // Down presses from there to the chosen row
        const char* clipboardBefore;
        const char* textAfter;
        const char* clipboardAfter;
        bool allSelectedAfter;
    };
    // The highlighted row is counted in the source, hidden items included: in the read-only row
    // cut is hidden at 0, so copy is row 1. In the "select all" row cut and copy are disabled,
    // nothing is highlighted, and two Downs go to paste and then, past the disabled delete and the
    // separator, to select all.
    const Case cases[] = {
        {"cut", "hello", true, false, 0, 0, "", "", "hello", false},
        {"copy", "hello", true, false, 0, 1, "", "hello", "hello", true},
        {"paste over the selection", "hello", true, false, 0, 2, "xy", "xy", "xy", false},
        {"delete", "hello", true, false, 0, 3, "", "", "", false},
        {"select all", "hello", false, false, -1, 2, "", "hello", "", true},
        {"paste is the first enabled row without a selection", "ab", false, false, -1, 1, "z", "abz", "z",
         false},
        {"read-only: copy is the first shown row", "hello", true, true, 1, 0, "", "hello", "hello", true},
    };
    for (const Case& c : cases) {
        resetPanel();
        // The clipboard belongs to the fixture and is set for each row, so text copied by the row
        // before cannot decide a paste.
        clipboard = c.clipboardBefore;
        QZEditField* f = field("field", kTextMenuOwnerRect);
        f->setText(jx::ImmutableString(c.text));
        f->setReadOnly(c.readOnly);
        // End puts the caret behind the text, so pasting "z" into "ab" without a selection gives
        // "abz".
        run({focus(f), key(KeyCode::End, true), key(KeyCode::End, false)});
        if (c.selectAll) run({command(f, "selectall")});
        settle();
        rightClick(60, 40);
        ASSERT_NE(openMenuOf(f), nullptr) << c.name;
        EXPECT_EQ(openMenuOf(f)->getValue(), c.underPointer) << c.name;
        choose(c.downs);
        EXPECT_EQ(openMenuOf(f), nullptr) << c.name << ": the choice closes the menu";
        EXPECT_EQ(textOf(f), c.textAfter) << c.name;
        EXPECT_EQ(clipboard, c.clipboardAfter) << c.name;
        // The text must also be non-empty to count as selected, so the cut and delete rows, which
        // leave nothing behind, expect false whatever the engine says about an empty text.
        EXPECT_EQ(f->getEngine().isAllSelected() && !f->getEngine().isEmpty(), c.allSelectedAfter) << c.name;
    }
}

TEST_F(TextContextMenuTest, TextAreaChoicesRunAsCommands) {
    struct Case {
        const char* name;
        int32_t selFrom, selTo;
        int64_t underPointer;
        int32_t downs;
        const char* clipboardAfter;
        int32_t fromAfter, toAfter;
    };
    // The text "ab cd" has five characters, so select all ends as 0 to 5. With a selection copy is
    // highlighted and one Down passes the separator; without one copy is disabled, nothing is
    // highlighted, and one Down also reaches select all.
    const Case cases[] = {
        {"copy the selection", 0, 2, 0, 0, "ab", 0, 2},
        {"select all with a selection", 0, 2, 0, 1, "", 0, 5},
        {"select all is the first enabled row without a selection", -1, -1, -1, 1, "", 0, 5},
    };
    for (const Case& c : cases) {
        resetPanel();
        clipboard.clear();
        QZTextArea* a = textArea("ab cd");
        if (c.selFrom >= 0) a->setSelection(c.selFrom, c.selTo);
        settle();
        rightClick(60, 40);
        ASSERT_NE(openMenuOf(a), nullptr) << c.name;
        EXPECT_EQ(openMenuOf(a)->getValue(), c.underPointer) << c.name;
        choose(c.downs);
        EXPECT_EQ(openMenuOf(a), nullptr) << c.name;
        EXPECT_EQ(clipboard, c.clipboardAfter) << c.name;
        // Both start at -1, a value no row expects, so a getSelection() that wrote nothing would
        // fail the checks.
        int32_t from = -1, to = -1;
        a->getSelection(from, to);
        EXPECT_EQ(from, c.fromAfter) << c.name;
        EXPECT_EQ(to, c.toAfter) << c.name;
    }
}

} // namespace
} // namespace qz::testing
