// The work one fuzzing input drives through the window-set readers: the bytes as a saved layout file
// loaded by a window manager (every "window_layout" of its list read and validated), each set read written
// back and read again, and the same bytes as the sets' short text form built into a set, printed, built
// again and, when valid, taken through the file form too. A set that does not read back as it was written
// traps. Shared by the libFuzzer target and the test that replays the seeds.
#pragma once

#include "qz/base/QZNode.h"
#include "qz/base/fuzz/FuzzMemoryFiles.h"
#include "qz/widgets/windowsets/WindowManager.h"
#include "qz/widgets/windowsets/WindowSet.h"
#include "qz/widgets/windowsets/tests/WindowSetText.h"

#include "jx/Hash.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace qz::fuzzing {

inline constexpr const char* kFuzzLayoutPath = "/fuzz_windowsets/layouts.qzr";
// The kinds of window the seeds name; their factories make nothing, as no set is applied.
inline constexpr const char* kFuzzWindowKinds[] = {"Log", "Inspector", "Plugin.Scope", "Browser", "Mixer"};

inline void registerFuzzWindowKinds(WindowRegistry& registry) {
    for (const char* kind : kFuzzWindowKinds)
        registry.add(kind, WindowRegistry::Factory(), 0, 0);
}

// The set's node form as text; empty when it could not be written.
inline std::string layoutText(WindowSet& set, WindowRegistry& registry) {
    QZNode holder;
    QZNode* node = WindowSet::writeNode(set, registry);
    if (!node) return {};
    holder.appendChild(node);
    jx::ImmutableString text;
    if (!holder.writeToString(text)) return {};
    return std::string(text.view());
}

// A set that read and validated is written, read back and written again to the same text.
inline void roundTripLayout(WindowSet& set, WindowRegistry& registry) {
    const std::string written = layoutText(set, registry);
    if (written.empty()) return;
    QZNode holder;
    if (!holder.readData(written)) __builtin_trap();
    QZNode* node = holder.getNode("window_layout");
    WindowSet back;
    if (!node || !WindowSet::readNode(back, *node, registry)) __builtin_trap();
    if (layoutText(back, registry) != written) __builtin_trap();
    back.normalize();
    back.cleanup(back.rootRef());
}

inline void loadLayoutFile(const uint8_t* data, size_t size, WindowRegistry& kinds) {
    // The file's bytes in a buffer of exactly their size, so that any read past the end is caught.
    const std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    MemoryFileSystem& files = fuzzMemoryFiles(jx::hashId("fuzz_windowsets"));
    files.addFile(kFuzzLayoutPath, bytes.get(), size);
    {
        WindowManager manager;
        registerFuzzWindowKinds(manager.registry);
        if (manager.loadLayoutsFile(kFuzzLayoutPath, false)) {
            for (int32_t i = 0; i < manager.setCount(); ++i)
                roundTripLayout(*manager.setAt(i), manager.registry);
        }
    }
    files.addFile(kFuzzLayoutPath, "", 0);

    // Every "window_layout" of the text read on its own, as the active arrangement would be.
    QZNode root;
    if (!root.readData(std::string_view(reinterpret_cast<const char*>(data), size))) return;
    for (QZNode* child = root.firstChild(); child; child = child->nextSibling()) {
        if (child->name() != "window_layout") continue;
        WindowSet set;
        if (WindowSet::readNode(set, *child, kinds)) roundTripLayout(set, kinds);
    }
}

inline void buildSetTextForm(const uint8_t* data, size_t size, WindowRegistry& kinds) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    WindowSet set;
    if (!testing::buildSetText(set, text)) return;
    const std::string printed = testing::printSet(set);
    WindowSet again;
    if (!testing::buildSetText(again, printed) || testing::printSet(again) != printed) __builtin_trap();
    if (set.validate(nullptr)) roundTripLayout(set, kinds);
}

inline void runWindowSetText(const uint8_t* data, size_t size, WindowRegistry& kinds) {
    loadLayoutFile(data, size, kinds);
    buildSetTextForm(data, size, kinds);
}

} // namespace qz::fuzzing
