// The memory file system through which a fuzzer serves its input as a file of the process-wide table,
// for readers that open files by path. Looked up by its mount name on every call, so that a test that
// empties the table in between gets a fresh one.
#pragma once

#include "qz/base/FileSystem.h"
#include "qz/base/MemoryFileSystem.h"

#include <cstdint>
#include <memory>

namespace qz::fuzzing {

inline MemoryFileSystem& fuzzMemoryFiles(uint32_t nameId) {
    for (const FileSystem::Mount& mount : fileSystem().getMounts())
        if (mount.nameId == nameId) return static_cast<MemoryFileSystem&>(*mount.fileSystem);
    auto owned = std::make_unique<MemoryFileSystem>();
    MemoryFileSystem& files = *owned;
    fileSystem().mount(std::move(owned), nameId);
    return files;
}

} // namespace qz::fuzzing
