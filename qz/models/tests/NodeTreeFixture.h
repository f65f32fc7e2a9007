// A parsed resource tree under the node-tree source, for the item-model and item-widget tests.
#pragma once

#include "qz/base/QZNode.h"
#include "qz/models/ItemSourceNodeTree.h"

#include <gtest/gtest.h>

#include <string>

namespace qz::testing {

// Line 7 holds "size"; "panel" has three children.
inline const char* const kNodeTreeText = "first 1\n"
                                         "panel\n"
                                         "\tred: \"#ff0000\"\n"
                                         "\tgreen: \"#00ff00\"\n"
                                         "\thalf: 3.5\n"
                                         "last\n"
                                         "size: \"12\"\n";

struct NodeTreeFixture {
    QZNode root;
    ItemSourceNodeTree source;
    NodeTreeFixture() {
        EXPECT_TRUE(root.readData(kNodeTreeText));
        source.root = &root;
    }
    ItemIndex top(int32_t row) { return source.child(row, source.rootIndex()); }
    ItemIndex inPanel(int32_t row) { return source.child(row, top(1)); }
    std::string cell(const ItemIndex& index, int32_t column) {
        return std::string(ItemSource::itemText(index, column).view());
    }
};

} // namespace qz::testing
