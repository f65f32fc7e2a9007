// The work one fuzzing input drives through the language strings: the bytes served as a language file
// from a memory file system and loaded into the process-wide table (with the node reader's "@include"
// and "@file" reaching the same file system), every key looked up again, and "@key" values translated
// through the table. A key whose text the table does not give back traps. Shared by the libFuzzer target
// and the test that replays the seeds.
#pragma once

#include "qz/base/Language.h"
#include "qz/base/QZNode.h"
#include "qz/base/fuzz/FuzzMemoryFiles.h"

#include "jx/Hash.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

namespace qz::fuzzing {

inline constexpr const char* kFuzzLanguagePath = "/fuzz_language/lng_fuzz.qzr";

inline void runLanguageFile(const uint8_t* data, size_t size) {
    // The file's bytes in a buffer of exactly their size, so that any read past the end is caught.
    const std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    MemoryFileSystem& files = fuzzMemoryFiles(jx::hashId("fuzz_language"));
    files.addFile(kFuzzLanguagePath, bytes.get(), size);

    Language& table = translations();
    QZNode root;
    const bool read = root.readFile(kFuzzLanguagePath);
    if (table.load(kFuzzLanguagePath) != read) __builtin_trap();
    if (read) {
        // The last entry of a key holds its text; "@key" reads that text back.
        std::unordered_map<uint32_t, jx::ImmutableString> last;
        for (QZNode* child = root.firstChild(); child; child = child->nextSibling()) {
            last[jx::hashId(child->name())] = child->value().getString();
            QZNode probe;
            const std::string line = "probe @" + std::string(child->name()) + "\n";
            if (probe.readData(line)) probe.getValueString("probe", jx::ImmutableString());
        }
        for (const auto& [key, text] : last)
            if (!(table.getString(key) == text)) __builtin_trap();
    }
    table.clear();
    // The bytes die with this call: the file must not outlive them.
    files.addFile(kFuzzLanguagePath, "", 0);
}

} // namespace qz::fuzzing
