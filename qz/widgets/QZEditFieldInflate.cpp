// The edit field's resource keys, read by QZEditField in this order before the QZWidget keys; the "layout"
// child node configures the inner layout last.
#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/ResourceKeys.h"
#include "qz/widgets/InflateInnerWidget.h"
#include "qz/widgets/QZEditField.h"

namespace qz {

void QZEditField::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    StyleEdit& e = getEngine();
    const uint32_t flags = e.getFlags();
    setWheelZoom(readBoolKey(node, "wheel-zoom", isWheelZoom(), logger));
    setMultiline(readBoolKey(node, "multiline", isMultiline(), logger));
    setHideScrollbar(readBoolKey(node, "hide-scrollbar", isHideScrollbar(), logger));
    setStyling(readBoolKey(node, "styling", flags & StyleEdit::Flags::Styling, logger));
    setReadOnly(readBoolKey(node, "readonly", isReadOnly(), logger));
    setWrap(readBoolKey(node, "wrap", isWrap(), logger));
    setNoMenu(readBoolKey(node, "no-menu", isNoMenu(), logger));
    e.setWhitespaceMode(
        readEnumValue<WhiteSpaceVisibility>(node, "whitespace", e.getWhitespaceMode(), logger));
    setAdaptToContent(readBoolKey(node, "adapt-to-content", isAdaptToContent(), logger));
    setTightWrap(readBoolKey(node, "tight-wrap", isTightWrap(), logger));
    setFocusSelectAll(readBoolKey(node, "focus-select-all", getFocusSelectAll(), logger));
    setOverflowFadeout(readBoolKey(node, "overflow-fadeout", isOverflowFadeout(), logger));
    e.setLineSpacing(readFloatKey(node, "line-spacing", e.getLineSpacing(), logger));
    setUseSelectArea(readBoolKey(node, "use-select-area", isUseSelectArea(), logger));
    const EditType type = readEnumValue<EditType>(node, "type", getEditType(), logger);
    if (type != getEditType()) setEditType(type);
    int32_t width = getVirtualWidth();
    if (readLengthKey(node, "virtual-width", getDpiRatio(), width, width, logger)) setVirtualWidth(width);
    if (node) {
        const jx::ImmutableString placeholderText = node->getValueStringOrEmpty("placeholder", logger);
        if (!placeholderText.view().empty()) setPlaceholder(placeholderText);
    }
    // Only the inner layout's own keys: widgets inside the field come from the field's own child nodes,
    // which reach the inner layout through the content root.
    if (QZNode* layoutNode = node ? node->getNode("layout") : nullptr)
        inflateInnerWidget(getInnerLayout(), layoutNode, context);
    QZEditFieldCustom::onInflate(context);
}

} // namespace qz
