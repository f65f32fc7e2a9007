// qz::InflateContext: what a widget's onInflate receives while a resource node tree becomes widgets;
// qz::InflatingFlagScope, which keeps a widget's events to itself while its child nodes are inflated;
// and qz::readIdValue, the reader of "id"-like keys that every widget's onInflate shares.
#pragma once

#include "qz/base/QZID.h"

#include <cstdint>
#include <string_view>

namespace qz {

class Logger;
class QZNode;
class QZWidget;
class WidgetsReader;
class WidgetsReaderListener;

struct InflateContext {
    // The reader in use; class readers pass it on to nested inflation.
    WidgetsReader* reader = nullptr;
    // The widget that receives the new widget: the content root of the widget the node was found under.
    QZWidget* parent = nullptr;
    // The node of the widget being inflated.
    QZNode* node = nullptr;
    // The class record's value kind (WidgetValueKind).
    uint32_t valueKind = 0;
    // Where warnings go.
    Logger* logger = nullptr;
    // True: attach through the parent's addChildRelative (which forwards to its content root); false:
    // through its insertChildRelative.
    bool addThroughParent = true;
    // Optional creation observer, passed down unchanged.
    WidgetsReaderListener** listener = nullptr;
};

// Sets the widget's inflating flag (WidgetFlags::EventsSuspended) while it lives and puts the saved bit
// back, so nested inflation of the same widget keeps it set.
class InflatingFlagScope {
public:
    explicit InflatingFlagScope(QZWidget* widget);
    ~InflatingFlagScope();
    InflatingFlagScope(const InflatingFlagScope&) = delete;
    InflatingFlagScope& operator=(const InflatingFlagScope&) = delete;

private:
    QZWidget* widget_;
    bool wasSet_;
};

// An identifier key: a text value gives its QZID (0 for the empty text), any other value its integer.
// A node without a value is a bare word written where a value was meant: with a logger that warns, it
// logs a warning that says how to write it and answers the default. No node answers the default.
QZID readIdValue(QZID defaultValue, QZNode* node, Logger* logger);

// Creates the widgets of `node`'s child nodes inside `widget` through the context's reader
// (WidgetsReader::inflateChildren): classes that fill a built-in sub-widget from a named child node use
// it. The reader library installs the function when a reader is made; null (nothing created) without it.
using InflateChildrenFunction = QZWidget* (*)(WidgetsReader* reader, QZWidget* widget, QZNode* node,
                                              WidgetsReaderListener** listener);
void setInflateChildrenFunction(InflateChildrenFunction function);
QZWidget* inflateChildNodes(const InflateContext& context, QZWidget* widget, QZNode* node,
                            WidgetsReaderListener** listener);

// Parses ".qzr" text and creates its top-level nodes inside `widget` through the process's reader
// (WidgetsReader::inflateData), installed like the function above; false when the text does not parse,
// and false (nothing created) without it. Windows loading their text and edit fields inflating the
// widgets embedded in their text use it.
using InflateTextFunction = bool (*)(QZWidget* widget, std::string_view text);
void setInflateTextFunction(InflateTextFunction function);
bool inflateResourceText(QZWidget* widget, std::string_view text);

// Calls visit(word) for each word of a flag-word text, in order; runs of blanks separate words.
template <typename Visit>
void forEachFlagWord(std::string_view text, Visit&& visit) {
    while (!text.empty()) {
        const size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) return;
        text.remove_prefix(start);
        const std::string_view word = text.substr(0, text.find(' '));
        text.remove_prefix(word.size());
        visit(word);
    }
}

} // namespace qz
