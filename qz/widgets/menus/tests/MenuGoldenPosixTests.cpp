// A menu (check, radio, shortcut, separator, disabled and sub-menu rows, one highlighted), a combo box with
// its drop-down open under it and a menu bar, in the default style sheet, painted through the CPU
// reference renderer at 96 and 144 DPI and compared with the committed golden PNGs byte for byte. Only
// scripts/regenerate-reference-goldens.sh rewrites the goldens (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"
#include "qz/widgets/menus/QZComboBox.h"
#include "qz/widgets/menus/QZMenuBar.h"
#include "qz/widgets/menus/QZMenuButton.h"
#include "qz/widgets/menus/QZMenuWindow.h"

namespace qz::testing {
namespace {

constexpr uint16_t kMenuGoldenWidth = 420;
constexpr uint16_t kMenuGoldenHeight = 240;

using MenuGolden = StyledTreeFixture;

TEST_F(MenuGolden, MenuComboBoxAndMenuBar) {
    struct Case {
        float scale;
        const char* file;
    };
    const Case cases[] = {{1.0f, "menus-96dpi.png"}, {1.5f, "menus-144dpi.png"}};
    addSheet(defaultStyleSheetText());
    addSheet(".golden { background-color: var(--window-bg); color: var(--text); }");
    // The menu rows by the classes their row widgets carry, without transitions, so one frame shows the
    // end state; the check, radio and arrow marks as plain boxes (the test font has no icon glyphs).
    addSheet(".menu-list QZVirtualListRow { padding: 4px 24px 4px 8px; transition: none; }"
             ".menu-list QZVirtualListRow:selected { background-color: var(--menu-selected-bg);"
             " color: var(--menu-selected-text); }"
             ".menu-list QZVirtualListRow:disabled { opacity: 0.4; }"
             ".menu-list QZVirtualListRow.separator { padding: 4px 8px; background-color: var(--separator); }"
             ".menu-checkmark, .menu-radio, .menu-arrow { pref-width: 8px; pref-height: 8px;"
             " min-width: 8px; min-height: 8px; background-color: var(--text); }"
             ".menu-radio { border-radius: 4px; }"
             ".unchecked { opacity: 0; }");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const float s = c.scale;
        auto at = [s](int x, int y, int w, int h) {
            return jx::RectT<int32_t>{int(x * s), int(y * s), int(w * s), int(h * s)};
        };
        const uint16_t width = uint16_t(kMenuGoldenWidth * s), height = uint16_t(kMenuGoldenHeight * s);
        QZWidget* r = makeRoot({0, 0, width, height});
        r->setCssClass(jx::ImmutableString("golden"));
        r->changeFlags2(WidgetFlags2::ParentBackground, 0);

        auto* bar = new QZMenuBar;
        r->insertChildRelative(bar, ChildRelation::Before, nullptr, 0);
        bar->setRect(at(0, 0, 420, 24));
        for (const char* title : {"File", "Edit", "View"}) {
            auto* button = new QZMenuButton;
            bar->insertChildRelative(button, ChildRelation::Before, nullptr, 0);
            button->setText(jx::ImmutableString(title));
        }

        MenuItemSource items;
        auto* save = new MenuItem(jx::ImmutableString("Save"), QZID(1), 0u);
        save->shortcut = jx::ImmutableString("Ctrl+S");
        items.appendItem(save);
        items.appendItem(new MenuItem(jx::ImmutableString("Wrap lines"), QZID(2), ItemFlags::kCheckKind1 | ItemFlags::kChecked));
        items.appendItem(new MenuItem(jx::ImmutableString("Narrow"), QZID(3), ItemFlags::kCheckKind2 | ItemFlags::kChecked));
        items.appendItem(new MenuItem(jx::ImmutableString("Wide"), QZID(4), ItemFlags::kCheckKind2));
        items.appendItem(new MenuItem(jx::ImmutableString("-"), 0u));
        items.appendItem(new MenuItem(jx::ImmutableString("Disabled"), QZID(5), ItemFlags::kDisabled));
        const ItemIndex recent = items.appendItem(new MenuItem(jx::ImmutableString("Recent"), QZID(6), 0u));
        items.appendChild(recent, new MenuItem(jx::ImmutableString("One"), QZID(61), 0u), false);
        auto* menu = new QZMenuWindow(nullptr, QZID(0), 0);
        r->insertChildRelative(menu, ChildRelation::Before, nullptr, 0);
        menu->setRect(at(8, 30, 220, 200));
        menu->setSource(&items, ItemIndex());

        auto* combo = new QZComboBox;
        r->insertChildRelative(combo, ChildRelation::Before, nullptr, 0);
        combo->setRect(at(250, 30, 150, 24));
        for (const char* text : {"Apple", "Banana", "Cherry"})
            combo->appendItem(QZID(0), jx::ImmutableString(text));
        combo->setValue(1);
        auto* dropDown = new QZMenuWindowDropDown(combo, QZID(0), 0);
        dropDown->addCssClass(jx::hashId("combobox-menu"));
        r->insertChildRelative(dropDown, ChildRelation::Before, nullptr, 0);
        dropDown->setRect(at(250, 56, 150, 80));
        dropDown->setSource(&combo->getOwnItems(), ItemIndex());

        // Shown as their show animation ends, without running it.
        menu->setOpacity(1.0f);
        dropDown->setOpacity(1.0f);
        r->setScaleFactor(s, true);
        for (int i = 0; i < 4; ++i) settleTree();
        menu->selectRow(0, false);
        dropDown->setKeepSelection(true);
        dropDown->selectRow(1, false);
        for (int i = 0; i < 8; ++i) settleTree();
        ASSERT_EQ(menu->rowCount(), 7);
        ASSERT_EQ(dropDown->getValue(), 1);

        const std::vector<uint8_t> pixels = referenceFrame(width, height);
        root.reset(); // the tree goes before the sources it shows
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(matchesGolden(pixels, width, height, QZ_MENUS_GOLDENS, c.file));
    }
}

} // namespace
} // namespace qz::testing

