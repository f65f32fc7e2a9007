// The menus' picture for paint tests: a menu bar, a menu with a row of every column kind (check mark,
// radio mark, icon, shortcut text, shortcut chips, separator, disabled, sub-menu arrow; the first row
// highlighted) and a combo box with its drop-down open under it, laid out in a root of the test's styled
// tree at a scale factor.
#pragma once

#include "jx/Hash.h"
#include "qz/core/QZWidget.h"
#include "qz/widgets/ShortcutText.h"
#include "qz/widgets/menus/QZComboBox.h"
#include "qz/widgets/menus/QZMenuBar.h"
#include "qz/widgets/menus/QZMenuButton.h"
#include "qz/widgets/menus/QZMenuWindow.h"

#include <gtest/gtest.h>

#include <functional>

namespace qz::testing {

inline constexpr uint16_t kMenuPictureWidth = 460;
inline constexpr uint16_t kMenuPictureHeight = 260;
// The icon of the "Export" row: a CSS class the tests' own sheets may draw.
inline constexpr QZID kMenuPictureIcon = jx::hashId("menu-picture-icon");

// The menu's rows, top to bottom.
enum MenuPictureRow : int32_t {
    kRowSave,   // shortcut text "Ctrl+S"; highlighted
    kRowFind,   // shortcut chips Ctrl, Shift, key
    kRowWrap,   // check mark, checked
    kRowNarrow, // radio mark, checked
    kRowWide,   // radio mark, unchecked
    kRowExport, // icon
    kRowSeparator,
    kRowDisabled,
    kRowRecent, // sub-menu arrow
    kMenuPictureRows
};

struct MenuPicture {
    MenuItemSource items;
    QZMenuBar* bar = nullptr;
    QZMenuWindow* menu = nullptr;
    QZComboBox* combo = nullptr;
    QZMenuWindowDropDown* dropDown = nullptr;

    // Builds the picture into `root` (sized for the scale); `settle` runs one frame's style and layout.
    void build(QZWidget* root, float scale, const std::function<void()>& settle) {
        auto at = [scale](int x, int y, int w, int h) {
            return jx::RectT<int32_t>{int(x * scale), int(y * scale), int(w * scale), int(h * scale)};
        };
        bar = new QZMenuBar;
        root->insertChildRelative(bar, ChildRelation::Before, nullptr, 0);
        bar->setRect(at(0, 0, 460, 24));
        for (const char* title : {"File", "Edit", "View"}) {
            auto* button = new QZMenuButton;
            bar->insertChildRelative(button, ChildRelation::Before, nullptr, 0);
            button->setText(jx::ImmutableString(title));
        }

        auto* save = new MenuItem(jx::ImmutableString("Save"), QZID(1), 0u);
        save->shortcut = jx::ImmutableString("Ctrl+S");
        items.appendItem(save);
        auto* find = new MenuItem(jx::ImmutableString("Find"), QZID(2), 0u);
        find->shortcutKey = packShortcut(69, 1 | 2);
        items.appendItem(find);
        items.appendItem(new MenuItem(jx::ImmutableString("Wrap lines"), QZID(3),
                                      ItemFlags::kCheckKind1 | ItemFlags::kChecked));
        items.appendItem(new MenuItem(jx::ImmutableString("Narrow"), QZID(4),
                                      ItemFlags::kCheckKind2 | ItemFlags::kChecked));
        items.appendItem(new MenuItem(jx::ImmutableString("Wide"), QZID(5), ItemFlags::kCheckKind2));
        auto* exportItem = new MenuItem(jx::ImmutableString("Export"), QZID(6), 0u);
        exportItem->image = kMenuPictureIcon;
        items.appendItem(exportItem);
        items.appendItem(new MenuItem(jx::ImmutableString("-"), 0u));
        items.appendItem(new MenuItem(jx::ImmutableString("Disabled"), QZID(7), ItemFlags::kDisabled));
        const ItemIndex recent = items.appendItem(new MenuItem(jx::ImmutableString("Recent"), QZID(8), 0u));
        items.appendChild(recent, new MenuItem(jx::ImmutableString("One"), QZID(81), 0u), false);
        menu = new QZMenuWindow(nullptr, QZID(0), 0);
        root->insertChildRelative(menu, ChildRelation::Before, nullptr, 0);
        menu->setRect(at(8, 30, 290, 224));
        menu->setSource(&items, ItemIndex());

        combo = new QZComboBox;
        root->insertChildRelative(combo, ChildRelation::Before, nullptr, 0);
        combo->setRect(at(304, 30, 150, 24));
        for (const char* text : {"Apple", "Banana", "Cherry"})
            combo->appendItem(QZID(0), jx::ImmutableString(text));
        combo->setValue(1);
        dropDown = new QZMenuWindowDropDown(combo, QZID(0), 0);
        dropDown->addCssClass(jx::hashId("combobox-menu"));
        root->insertChildRelative(dropDown, ChildRelation::Before, nullptr, 0);
        dropDown->setRect(at(304, 56, 150, 80));
        dropDown->setSource(&combo->getOwnItems(), ItemIndex());

        // Shown as their show animations end, without running them.
        menu->setOpacity(1.0f);
        dropDown->setOpacity(1.0f);
        root->setScaleFactor(scale, true);
        for (int i = 0; i < 4; ++i)
            settle();
        menu->selectRow(kRowSave, false);
        dropDown->setKeepSelection(true);
        dropDown->selectRow(1, false);
        for (int i = 0; i < 8; ++i)
            settle();
        ASSERT_EQ(menu->rowCount(), kMenuPictureRows);
        ASSERT_EQ(dropDown->getValue(), 1);
    }
};

} // namespace qz::testing
