// qz::SubMenuTimers: the delayed messages through which a menu opens the sub-menu of a row the highlight
// rests on and closes the open one once the highlight has left its row. The menu window receives the
// messages; this part only decides which to post and which to cancel as the highlight moves.
#pragma once

#include "jx/Hash.h"
#include "qz/base/QZID.h"

namespace qz {

class MessageHandler;
struct UIDefaults;

namespace SubMenuMessages {
inline constexpr QZID Open = jx::hashId("OpenSubMenu");
inline constexpr QZID Close = jx::hashId("CloseSubMenu");
} // namespace SubMenuMessages

// What the highlight moved onto.
enum class MenuHighlight {
    None,           // no valid row
    PlainRow,       // a row without a sub-menu
    SubMenuRow,     // a row with a sub-menu that is not the open one
    OpenSubMenuRow, // the row whose sub-menu is open (and alive)
};

// Application thread only.
struct SubMenuTimers {
    // Coming back to the open sub-menu's row cancels its pending close. A sub-menu row moved onto by the
    // pointer opens after the open delay and closes the open sub-menu after the close delay (unless a close
    // is already pending, so a sweep over rows cannot postpone it). A plain row, and a sub-menu row reached
    // by keys forwarded into the list, cancel a pending open and close the open sub-menu after the close
    // delay: keys open sub-menus only by Right or Enter, never by timer. Delays from `defaults`.
    static void onHighlightChanged(MessageHandler& menu, MenuHighlight highlight, bool forwardingKeys,
                                   const UIDefaults& defaults);
};

} // namespace qz
