// The menu window behind the text widgets' context menus (qz/widgets/TextContextMenu.h) and the shared
// item sources it shows, kept by the UI context.
#pragma once

#include "qz/widgets/TextContextMenu.h"

namespace qz {

class MenuItemSource;
class UIContext;

// The context's shared source of the kind, made and filled with its items on first use.
MenuItemSource& textContextMenuSource(UIContext& context, TextMenuKind kind);

// Lets edit fields and text areas open their context menus from now on.
void installTextContextMenus();

} // namespace qz
