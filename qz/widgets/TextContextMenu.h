// The context menus of the text widgets: the edit field's (cut, copy, paste, delete, select all) and the
// text area's (copy, select all). Each kind has one item source per UI context that every widget of that
// kind shares; the widget reports what its items may do when the menu opens. The menus library installs
// the menu window that shows them (qz::installTextContextMenus); without it no menu opens.
#pragma once

#include "jx/Geometry.h"

#include <cstdint>

namespace qz {

class QZWidget;

enum class TextMenuKind : uint8_t { EditField, TextArea };

// The owner's state the items' hidden and disabled flags are set from, read when the menu opens.
struct TextMenuState {
    bool readOnly = false;
    bool password = false;
    bool hasSelection = false; // a non-empty selection
    bool hasText = false;
};

struct TextContextMenuHooks {
    // Opens the kind's menu for the owner at `point` (the owner's coordinates); whether it opened.
    bool (*show)(QZWidget& owner, TextMenuKind kind, const TextMenuState& state,
                 jx::Vec2T<int32_t> point) = nullptr;
};
TextContextMenuHooks& textContextMenuHooks();

// The menu of a ContextMenu event at (x, y): it opens one pixel up and left of the point, so the pointer
// rests on its first row's edge rather than past it. Application thread only.
bool showTextContextMenu(QZWidget& owner, TextMenuKind kind, const TextMenuState& state, int32_t x,
                         int32_t y);

} // namespace qz
