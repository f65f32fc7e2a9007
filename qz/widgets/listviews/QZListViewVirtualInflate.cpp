// The virtual list view built from a resource node: its string items and its settings.
#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/models/StringItemReader.h"
#include "qz/properties/ResourceKeys.h"
#include "qz/widgets/listviews/QZListViewVirtual.h"

namespace qz {

void QZListViewVirtual::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    // The items fill the default source; whoever builds the view decides whether to show it.
    readStringItems(&context, node, &defaultSource);
    setLayoutFromBottom(readBoolKey(node, "layout-from-bottom", getLayoutFromBottom(), logger));
    setStickToBottom(readBoolKey(node, "stick-to-bottom", getStickToBottom(), logger));
    setStickToTop(readBoolKey(node, "stick-to-top", getStickToTop(), logger));
    setCacheExtent(readIntKey(node, "cache-extent", getCacheExtent(), logger));
    setSelectMode(readEnumValue(node, "select-mode", getSelectMode(), logger));
    setConsumeArrows(readBoolKey(node, "consume-arrows", getConsumeArrows(), logger));
    setKeyCycle(readBoolKey(node, "key-cycle", getKeyCycle(), logger));
    setGamepadCycle(readBoolKey(node, "gamepad-cycle", getGamepadCycle(), logger));
    setSelectOnHover(readBoolKey(node, "select-on-hover", getSelectOnHover(), logger));
    setSelectOnPageNav(readBoolKey(node, "select-on-pagenav", getSelectOnPageNav(), logger));
    setClickMode(readEnumValue(node, "click-mode", getClickMode(), logger));
    QZListBoxBase::onInflate(context);
}

} // namespace qz
