/*
 * Builds and opens the context menus of edit fields and text areas. Each UI context holds one item
 * source per menu kind, made and filled on first request, so later openings reuse the same items.
 * The hook set by installTextContextMenus leads to showMenu, which fetches the source, rewrites
 * its hidden and disabled flags from the caller's text state and hands it to the menu window.
 * Items are found by hashed command id, so the id constants and the command lists in fill must
 * spell the same words.
 */
#include "qz/widgets/menus/TextContextMenus.h"

#include "qz/base/Language.h"
#include "qz/core/UIContext.h"
#include "qz/models/MenuItemSource.h"
#include "qz/widgets/menus/QZMenuWindow.h"

#include <string_view>

namespace qz {

namespace {

constexpr QZID kCut = jx::hashId("cut");
constexpr QZID kCopy = jx::hashId("copy");
constexpr QZID kPaste = jx::hashId("paste");
constexpr QZID kDelete = jx::hashId("delete");
constexpr QZID kSelectAll = jx::hashId("selectall");

// Serves as the deleter of the context's owning slot, from a file where MenuItemSource is a
// complete type and its destructor can run.
void destroySource(MenuItemSource* source) {
    delete source;
}

// Appends a command item whose text is the language table's text for its id; "-" appends a separator.
void appendCommand(MenuItemSource& source, std::string_view command) {
    if (command == "-") {
        // Made without an id, so setItemState has no command to look it up by.
        source.appendItem(new MenuItem(jx::ImmutableString("-"), 0u));
        return;
    }
    // One hash is both the item's id and the key of its translated text.
    const QZID id = jx::hashId(command);
    source.appendItem(new MenuItem(translations().getString(id), id, 0u));
}

void fill(MenuItemSource& source, TextMenuKind kind) {
    static constexpr std::string_view kEditField[] = {"cut", "copy", "paste", "delete", "-", "selectall"};
    static constexpr std::string_view kTextArea[] = {"copy", "-", "selectall"};
    if (kind == TextMenuKind::EditField)
        for (std::string_view command : kEditField)
            appendCommand(source, command);
    else
        for (std::string_view command : kTextArea)
            appendCommand(source, command);
}

// Writes both flags on every call, true or false, because the shared source still carries those of
// the previous opening. An id with no item is skipped.
void setItemState(MenuItemSource& source, QZID id, bool hidden, bool disabled) {
    const ItemIndex item = source.findChildById(id);
    if (!item.isValid()) return;
    source.setItemFlags(item, ItemFlags::kHidden, hidden);
    source.setItemFlags(item, ItemFlags::kDisabled, disabled);
}

void applyState(MenuItemSource& source, TextMenuKind kind, const TextMenuState& state) {
    const bool noSelection = !state.hasSelection;
    if (kind == TextMenuKind::EditField) {
        // A read-only field with a selection hides cut, paste and delete and leaves copy enabled;
        // a writable password field hides only cut and copy.
        setItemState(source, kCut, state.readOnly || state.password, noSelection);
        setItemState(source, kCopy, state.password, noSelection);
        setItemState(source, kPaste, state.readOnly, false);
        setItemState(source, kDelete, state.readOnly, noSelection);
    } else {
        // The text area's list holds no editing commands, so readOnly and password play no part
        // here.
        setItemState(source, kCopy, false, noSelection);
    }
    setItemState(source, kSelectAll, false, !state.hasText);
}

bool showMenu(QZWidget& owner, TextMenuKind kind, const TextMenuState& state, jx::Vec2T<int32_t> point) {
    UIContext* context = currentUIContext();
    if (!context) return false;
    MenuItemSource& source = textContextMenuSource(*context, kind);
    applyState(source, kind, state);
    return QZMenuWindow::popupContextMenu(&owner, jx::hashId("popupmenu"), &source, point);
}

} // namespace

MenuItemSource& textContextMenuSource(UIContext& context, TextMenuKind kind) {
    UIContext::OwnedMenuSource& slot =
        kind == TextMenuKind::EditField ? context.editFieldMenu : context.textAreaMenu;
    if (!slot) slot = UIContext::OwnedMenuSource(new MenuItemSource, &destroySource);
    // The emptiness check keeps a second request from appending the commands again.
    if (slot->childCount(slot->rootIndex()) == 0) fill(*slot, kind);
    return *slot;
}

void installTextContextMenus() {
    textContextMenuHooks().show = &showMenu;
}

} // namespace qz
