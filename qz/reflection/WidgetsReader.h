// qz::WidgetsReader: turns ".qzr" resource node trees into widgets. Each node whose name is a registered
// class name becomes a widget of that class, reads its keys in onInflate and gets its child nodes as
// children. Application thread only.
#pragma once

#include "qz/core/InflateContext.h"

#include <cstdint>
#include <string_view>

namespace qz {

class QZBaseWindow;
class QZNode;
class QZWidget;

// Told about every widget the reader creates, after the widget's child nodes were created.
class WidgetsReaderListener {
public:
    virtual ~WidgetsReaderListener() = default;
    virtual void onWidgetCreated(QZWidget* widget, int32_t reserved, QZNode* node) = 0;
};

class WidgetsReader {
public:
    // Node trees come from files and saved layouts: deeper nesting than this creates nothing.
    static constexpr int32_t kMaxDepth = 256;

    WidgetsReader();
    virtual ~WidgetsReader() = default;

    // A new widget of the class the node names, inflated under `parent` (into its content root) with its
    // child nodes; null for a name that is not registered (nothing logged), a creator that fails, or a
    // node nested deeper than kMaxDepth (logged once per inflation).
    virtual QZWidget* createWidget(QZWidget* parent, QZNode* node, WidgetsReaderListener** listener);
    // The "WindowInfo" keys of a window's node: title, size and position (centred and kept inside its
    // parent by default), the platform window's minimum and maximum size; then the window's focus is
    // restored. Runs after the window's child nodes exist.
    virtual void applyWindowInfo(QZBaseWindow* window, QZNode* node);

    // Creates the node's children under the widget; answers the first widget created or null. Widget
    // classes reach it through qz::inflateChildNodes, which a reader's construction installs.
    QZWidget* inflateChildren(QZWidget* widget, QZNode* node, WidgetsReaderListener** listener);
    // Parses the text and creates its top-level nodes under the widget; false, creating nothing, when the
    // text does not parse (the parser has logged why).
    bool inflateData(QZWidget* widget, std::string_view text);

private:
    int32_t depth_ = 0;
    bool refusalLogged_ = false;
};

// The process's reader: the toolkit context's, a built-in one unless a derived reader was installed there.
WidgetsReader* widgetsReader();

} // namespace qz
