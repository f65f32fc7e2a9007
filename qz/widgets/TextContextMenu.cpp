/*
 * Opens a text widget's context menu through a hook held in one function-local static instance;
 * while no hook is set, opening returns false.
 */
#include "qz/widgets/TextContextMenu.h"

namespace qz {

TextContextMenuHooks& textContextMenuHooks() {
    static TextContextMenuHooks hooks;
    return hooks;
}

bool showTextContextMenu(QZWidget& owner, TextMenuKind kind, const TextMenuState& state, int32_t x,
                         int32_t y) {
    const TextContextMenuHooks& hooks = textContextMenuHooks();
    return hooks.show && hooks.show(owner, kind, state, {x - 1, y - 1});
}

} // namespace qz
