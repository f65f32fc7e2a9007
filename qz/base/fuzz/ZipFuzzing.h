// The work one fuzzing input drives through the zip file system: the bytes mounted as an archive (its
// end record and central directory), every listed entry stat'ed, opened and read whole (the local header
// and the inflate), in pieces and with seeks, and the archive's own entry index walked by the reader.
// Shared by the libFuzzer target and the test that replays the seeds.
#pragma once

#include "qz/base/FilePath.h"
#include "qz/base/ZipFileSystem.h"
#include "qz/base/ZipReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace qz::fuzzing {

inline void readZipEntry(ZipFileSystem& zip, const FilePath& path) {
    std::unique_ptr<FileSystemFileI> file = zip.openRead(path.view());
    if (!file) return;
    const int64_t size = file->getSize();
    if (size < 0) __builtin_trap();
    std::vector<uint8_t> whole(size_t(size) + 1);
    if (file->read(whole.data(), 1, whole.size()) != uint64_t(size) || !file->isEof()) __builtin_trap();
    // The same bytes again, three at a time from the middle.
    if (!file->seek(size / 2, 0)) __builtin_trap();
    uint8_t piece[3];
    for (int64_t at = size / 2; at < size; at += 3) {
        const uint64_t got = file->read(piece, 1, sizeof piece);
        if (got == 0 || std::memcmp(piece, whole.data() + at, size_t(got)) != 0) __builtin_trap();
    }
}

inline void walkZipDirectory(ZipFileSystem& zip, const FilePath& directory, int depth) {
    if (depth > 64) return;
    uint64_t handle = 0;
    FilePath entry;
    for (bool ok = zip.findFirst(handle, directory, entry); ok; ok = zip.findNext(handle, directory, entry)) {
        const FileStat stat = zip.stat(entry.view());
        if (stat.kind == FileStat::kDirectory) {
            walkZipDirectory(zip, entry, depth + 1);
        } else {
            readZipEntry(zip, entry);
        }
    }
    zip.findClose(handle);
}

inline void runZipArchive(const uint8_t* data, size_t size) {
    // The archive lives in a malloc'ed buffer of exactly its size, handed over to the file system, so any
    // read past its end is caught.
    void* owned = std::malloc(size ? size : 1);
    if (size) std::memcpy(owned, data, size);
    ZipFileSystem zip;
    if (!zip.mount(FilePath("/z"), owned, owned, size)) return;
    walkZipDirectory(zip, FilePath("/z"), 0);

    ZipReader reader;
    if (!reader.init(static_cast<const uint8_t*>(owned), size)) return;
    for (uint32_t i = 0; i < reader.getNumFiles(); ++i) {
        ZipReader::EntryStat stat;
        if (!reader.fileStat(i, stat) || stat.uncompressedSize > (uint64_t(1) << 20)) continue;
        std::vector<uint8_t> bytes(size_t(stat.uncompressedSize) + 1);
        reader.extractToMem(i, bytes.data(), stat.uncompressedSize);
    }
    reader.end();
}

} // namespace qz::fuzzing
