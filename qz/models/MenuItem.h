// qz::MenuItem: one item of a menu (text, id, icon, shortcut, check state, sub-items and the action it
// runs). Menus hold their items in a qz::MenuItemSource.
#pragma once

#include "jx/Function.h"
#include "jx/ImmutableString.h"
#include "qz/base/QZID.h"
#include "qz/base/Value.h"
#include "qz/models/ArraySourceItem.h"

#include <cstdint>

namespace qz {

class ItemSource;

// The fields ahead of the tree links, in record order.
struct MenuItemData {
    jx::ImmutableString text; // "-" alone makes the item a separator
    QZID id = 0;
    QZID image = 0;                // icon in the check column when the item has no check kind
    ItemSource* submenu = nullptr; // an external source whose root's children form the sub-menu; not owned
    jx::ImmutableString shortcut;  // shown as is while shortcutKey is 0
    jx::ImmutableString widget;    // resource text of a widget shown in place of the label
    uint64_t shortcutKey =
        0;              // key code in the low 32 bits, modifiers (1 ctrl, 2 shift, 4 alt, 8 super) in 32-39
    uint32_t flags = 0; // item flags (ItemFlags)
};

struct MenuItem : MenuItemData, ArraySourceItem<MenuItem> {
    static constexpr uint32_t kSeparatorFlag = 0x2;

    MenuItem() = default;
    MenuItem(const jx::ImmutableString& itemText, QZID itemId, uint32_t itemFlags) {
        text = itemText;
        id = itemId;
        flags = itemFlags;
        markSeparator();
    }
    MenuItem(const jx::ImmutableString& itemText, uint32_t itemFlags) : MenuItem(itemText, 0, itemFlags) {}
    MenuItem(const jx::ImmutableString& itemText, QZID itemId, uint64_t key, uint32_t itemFlags)
        : MenuItem(itemText, itemId, itemFlags) {
        shortcutKey = key;
    }
    // A copy has no image, widget text, children or parent of its own; the action is cloned.
    MenuItem(const MenuItem& other) : MenuItemData(), ArraySourceItem<MenuItem>(), action(other.action) {
        copyShared(other);
    }
    // Keeps this item's image, widget text, children and parent.
    MenuItem& operator=(const MenuItem& other) {
        if (this == &other) return *this;
        copyShared(other);
        action = other.action;
        return *this;
    }

    Value value;                 // the source's item user value
    jx::Function<void()> action; // run when the item is activated; empty for none

private:
    void markSeparator() {
        if (text.view() == "-") flags |= kSeparatorFlag;
    }
    void copyShared(const MenuItem& other) {
        text = other.text;
        id = other.id;
        submenu = other.submenu;
        shortcut = other.shortcut;
        shortcutKey = other.shortcutKey;
        flags = other.flags;
        value.copyFrom(other.value);
    }
};

} // namespace qz
