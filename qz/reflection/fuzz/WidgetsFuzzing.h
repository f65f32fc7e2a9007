// The work one fuzzing input drives through the widget factories: the bytes read as ".qzr" text and
// inflated under a fresh host with every registered class, then the built tree measured and deleted.
// Shared by the libFuzzer target and the test that replays the seed corpus, so both run the same code.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/reflection/WidgetClasses.h"
#include "qz/reflection/WidgetsReader.h"
#include "qz/reflection/tests/FixtureWidgetClasses.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace qz::fuzzing {

// Adds the extended classes and the test fixture classes to the built-in ones the toolkit start
// registered, so an input may name any of them.
inline void registerEveryWidgetClass() {
    registerExtendedWidgetClasses();
    testing::registerFixtureClasses();
}

// What one inflation left behind.
struct InflatedTree {
    int32_t widgets = 0;        // under the host, the host not counted
    int32_t depth = 0;          // widget levels under the host
    bool linked = true;         // every child names its parent
    bool hostInflating = false; // the host's inflating flag outlived the inflation
};

inline void measureWidgetTree(const QZWidget* widget, int32_t level, InflatedTree& tree) {
    for (const QZWidget* child = widget->firstChild(); child; child = child->nextInList()) {
        if (child->getParent() != widget) tree.linked = false;
        ++tree.widgets;
        tree.depth = std::max(tree.depth, level + 1);
        measureWidgetTree(child, level + 1, tree);
    }
}

// `data` may be any bytes. The host and everything inflated into it are deleted before this returns.
inline InflatedTree inflateWidgetsText(const uint8_t* data, size_t size) {
    auto host = std::make_unique<QZWidget>();
    widgetsReader()->inflateData(host.get(), std::string_view(reinterpret_cast<const char*>(data), size));
    InflatedTree tree;
    tree.hostInflating = (host->getFlags() & WidgetFlags::EventsSuspended) != 0;
    measureWidgetTree(host.get(), 0, tree);
    return tree;
}

} // namespace qz::fuzzing
