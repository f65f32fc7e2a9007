// The work one fuzzing input drives through the ".qzr" code: reading (with conditionals, "@include" and
// "@file"), the getters that follow references and translate keys, and writing. Shared by the libFuzzer
// target and the test that replays the seed corpus, so both run the same code.
#pragma once

#include "qz/base/QZNode.h"

#include "jx/ImmutableString.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qz::fuzzing {

inline void readNodes(QZNode& node) {
    for (QZNode* child = node.firstChild(); child; child = child->nextSibling()) {
        child->getValueInt("", 0);
        child->getValueString(".", jx::ImmutableString());
        readNodes(*child);
    }
}

inline void runQzrText(const uint8_t* data, size_t size) {
    QZNode root;
    root.readData(std::string_view(reinterpret_cast<const char*>(data), size));
    jx::ImmutableString written;
    const bool writable = root.writeToString(written);
    QZNode copy;
    copy.cloneChildren(&root, nullptr, true);
    readNodes(root);
    if (!writable) return;
    // What the writer gives must read again, and its reading must be writable again.
    QZNode back;
    back.readData(written.view());
    jx::ImmutableString again;
    back.writeToString(again);
}

} // namespace qz::fuzzing
