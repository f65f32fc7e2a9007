// Posting and cancelling the sub-menu open and close messages as a menu's highlight moves.
#include "qz/widgets/SubMenuTimers.h"

#include "qz/core/MessageHandler.h"
#include "qz/core/UIDefaults.h"

namespace qz {

namespace {

// Turns a move of the menu's highlight into delayed messages, with subMenuDelays[0] for opening
// and subMenuDelays[1] for closing. A close already waiting keeps its time, while a waiting open
// is cancelled and, for a sub-menu row reached by the pointer, posted anew.
void postCloseUnlessPending(MessageHandler& menu, const UIDefaults& defaults) {
    if (!menu.getMessageByID(SubMenuMessages::Close))
        menu.postMessageDelayed(SubMenuMessages::Close, nullptr, defaults.subMenuDelays[1]);
}

} // namespace

void SubMenuTimers::onHighlightChanged(MessageHandler& menu, MenuHighlight highlight, bool forwardingKeys,
                                       const UIDefaults& defaults) {
    switch (highlight) {
    case MenuHighlight::None:
        return;
    case MenuHighlight::OpenSubMenuRow:
        menu.deleteMessage(SubMenuMessages::Close);
        return;
    case MenuHighlight::SubMenuRow:
        if (forwardingKeys) break;
        postCloseUnlessPending(menu, defaults);
        // Restarts the open delay, so a sweep over several sub-menu rows opens just the one the
        // highlight rests on.
        menu.deleteMessage(SubMenuMessages::Open);
        menu.postMessageDelayed(SubMenuMessages::Open, nullptr, defaults.subMenuDelays[0]);
        return;
    case MenuHighlight::PlainRow:
        break;
    }
    menu.deleteMessage(SubMenuMessages::Open);
    postCloseUnlessPending(menu, defaults);
}

} // namespace qz
