// Inflation of resource node trees: class lookup, creation, the widget's own reading, the child nodes
// under the inflating flag, and the depth guard against runaway nesting.
#include "qz/reflection/WidgetsReader.h"

#include "qz/base/Logger.h"
#include "qz/base/QZNode.h"
#include "qz/core/QZBaseWindow.h"
#include "qz/core/QZWidget.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/WidgetClassRegistry.h"

namespace qz {

namespace {

// Counts one nesting level for the life of a createWidget call.
class DepthScope {
public:
    explicit DepthScope(int32_t& depth) : depth_(depth) { ++depth_; }
    ~DepthScope() { --depth_; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;

private:
    int32_t& depth_;
};

// Children go into the content root where a widget has one; a widget without one takes them
// itself.
QZWidget* contentRootOf(QZWidget* widget) {
    if (!widget) return nullptr;
    QZWidget* root = widget->getContentRoot(nullptr);
    return root ? root : widget;
}

void notify(WidgetsReaderListener** listener, QZWidget* widget, QZNode* node) {
    if (listener && *listener) (*listener)->onWidgetCreated(widget, 0, node);
}

} // namespace

namespace {
QZWidget* inflateChildrenThrough(WidgetsReader* reader, QZWidget* widget, QZNode* node,
                                 WidgetsReaderListener** listener) {
    return reader->inflateChildren(widget, node, listener);
}
bool inflateDataThrough(QZWidget* widget, std::string_view text) {
    return widgetsReader()->inflateData(widget, text);
}
} // namespace

// The forwarders hold no reader: one is passed its reader, the other asks widgetsReader() on each
// call, so a derived reader is served by the same pair.
WidgetsReader::WidgetsReader() {
    setInflateChildrenFunction(&inflateChildrenThrough);
    setInflateTextFunction(&inflateDataThrough);
}

QZWidget* WidgetsReader::createWidget(QZWidget* parent, QZNode* node, WidgetsReaderListener** listener) {
    if (!node) return nullptr;
    const WidgetClassEntry* entry = widgetClassRegistry()->find(node->name());
    if (!entry || !entry->create) return nullptr;

    Logger* logger = currentLogger();
    // The outermost node sees depth_ 0 and the 256th level sees 255, so both are created; level
    // 257 sees 256 and is refused with everything below it.
    if (depth_ >= kMaxDepth) {
        if (!refusalLogged_) {
            refusalLogged_ = true;
            node->logAtToken(logger, LogLevel::Error,
                             jx::ImmutableString::format(
                                 "Widgets nested deeper than %d levels are not created", kMaxDepth));
        }
        return nullptr;
    }
    DepthScope depth(depth_);
    // Only an outermost call brings depth_ to 1, so each top-level node can log one refusal.
    if (depth_ == 1) refusalLogged_ = false;

    InflateContext context;
    context.reader = this;
    context.parent = contentRootOf(parent);
    context.node = node;
    context.valueKind = entry->valueKind;
    context.logger = logger;
    context.addThroughParent = true;
    context.listener = listener;

    QZWidget* widget = entry->create();
    if (!widget) return nullptr;
    // Nothing here adds the widget to its parent; onInflate gets the parent through the context.
    widget->onInflate(context);
    widget->syncThreadFontAndScale();
    {
        InflatingFlagScope inflating(widget);
        for (QZNode* child = node->firstChild(); child; child = child->nextSibling())
            createWidget(widget, child, listener);
    }
    // Runs once the child nodes have been handled and the inflating scope has closed.
    widget->onInflateFinished(context);
    notify(listener, widget, node);
    // Descendants have already made their own requests, so the outer widget's comes last.
    if (node->getValueInt("autofocus", 0, logger) != 0) QZWidget::setFocus(widget, FocusReason::None, false);
    return widget;
}

QZWidget* WidgetsReader::inflateChildren(QZWidget* widget, QZNode* node, WidgetsReaderListener** listener) {
    if (!widget || !node) return nullptr;
    contentRootOf(widget)->syncThreadFontAndScale();
    // The listener hears of this widget before its child nodes are created, unlike in
    // createWidget.
    notify(listener, widget, node);
    InflatingFlagScope inflating(widget);
    QZWidget* first = nullptr;
    for (QZNode* child = node->firstChild(); child; child = child->nextSibling()) {
        QZWidget* created = createWidget(widget, child, listener);
        // Keeps the first child that was really created: an unregistered name before it answers
        // null and is passed over.
        if (!first) first = created;
    }
    if (auto* window = typedCast<QZBaseWindow>(widget)) applyWindowInfo(window, node);
    return first;
}

bool WidgetsReader::inflateData(QZWidget* widget, std::string_view text) {
    if (!widget) return false;
    QZNode root;
    if (!root.readData(text)) return false;
    contentRootOf(widget)->syncThreadFontAndScale();
    // Also covers applyWindowInfo below, since the scope ends at the return.
    InflatingFlagScope inflating(widget);
    for (QZNode* child = root.firstChild(); child; child = child->nextSibling())
        createWidget(widget, child, nullptr);
    if (auto* window = typedCast<QZBaseWindow>(widget)) applyWindowInfo(window, &root);
    return true;
}

WidgetsReader* widgetsReader() {
    // Constructed on the first call even when the context already holds another reader, so the
    // inflation functions are installed either way.
    static WidgetsReader builtIn;
    ToolkitContext* toolkit = toolkitContext();
    // Fills the context only while it is empty, so a reader installed earlier stays.
    if (!toolkit->widgetsReader) toolkit->widgetsReader = &builtIn;
    return toolkit->widgetsReader;
}

} // namespace qz
