// Helpers of the file-system tests: where the Python-made fixtures are, what Python reported about them,
// reading files whole, and scratch folders on the host.
#pragma once

#include "qz/base/FilePath.h"
#include "qz/base/FileSystemI.h"
#include "qz/base/PlatformFileSystem.h"

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qz::test {

// The fixture folder as the file systems see it: under wine the Linux tree is drive Z:.
inline FilePath fixturePath(std::string_view relative = {}) {
#if defined(_WIN32)
    FilePath path(std::string("Z:") + QZ_VFS_FIXTURE_DIR);
#else
    FilePath path(QZ_VFS_FIXTURE_DIR);
#endif
    if (!relative.empty()) path.append(relative);
    return path;
}

// One tab-separated record of expected.txt.
using Record = std::vector<std::string>;

inline std::vector<Record> expectedRecords(std::string_view kind) {
    std::vector<Record> records;
    PlatformFileSystem host("./");
    auto file = host.openRead(fixturePath("expected.txt").view());
    if (!file) return records;
    std::string text(static_cast<size_t>(file->getSize()), '\0');
    file->read(text.data(), 1, text.size());
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        Record fields;
        size_t start = 0;
        while (true) {
            const size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        if (!fields.empty() && fields[0] == kind) records.push_back(fields);
    }
    return records;
}

// The entries a listing of the directory gives, in order; a finished listing closes its handle.
inline std::vector<std::string> listing(FileSystemFileSystemI& fs, const char* directory) {
    std::vector<std::string> names;
    uint64_t handle = 0;
    FilePath entry;
    const FilePath dir(directory);
    for (bool ok = fs.findFirst(handle, dir, entry); ok; ok = fs.findNext(handle, dir, entry))
        names.emplace_back(entry.view());
    EXPECT_EQ(handle, 0u) << "a finished listing closes its handle";
    return names;
}

inline std::string readAll(FileSystemFileI& file) {
    std::string bytes(static_cast<size_t>(file.getSize()), '\0');
    const uint64_t got = file.read(bytes.data(), 1, bytes.size());
    bytes.resize(static_cast<size_t>(got));
    return bytes;
}

// The bytes of a host file, empty when it does not open.
inline std::string readHostFile(const FilePath& path) {
    PlatformFileSystem host("./");
    auto file = host.openRead(path.view());
    return file ? readAll(*file) : std::string();
}

inline std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline FilePath childOf(FilePath base, std::string_view child) {
    base.append(child);
    return base;
}

// A fresh folder in the temporary directory, removed with everything in it at the end of the test.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* name) {
        PlatformFileSystem host("./");
        path_ = host.getSpecialFolder(3);
        path_.append(std::string("qz_vfs_") + name + "_" +
                     std::to_string(std::random_device()() & 0xFFFFFFF));
        removeTree(path_);
        host.createDirectory(path_.view());
    }
    ~ScratchFolder() { removeTree(path_); }
    const FilePath& path() const { return path_; }
    FilePath operator/(std::string_view child) const {
        FilePath p = path_;
        p.append(child);
        return p;
    }

    static void removeTree(const FilePath& path) {
        PlatformFileSystem host("./");
        const FileStat stat = host.stat(path.view());
        // A link goes as itself: following it would empty what it leads to, or never end.
        if (stat.kind == FileStat::kFile || stat.isLink()) {
            host.deleteFile(path.view());
            return;
        }
        if (stat.kind != FileStat::kDirectory) return;
        std::vector<FilePath> children;
        uint64_t handle = 0;
        FilePath entry;
        for (bool ok = host.findFirst(handle, path, entry); ok; ok = host.findNext(handle, path, entry))
            children.push_back(entry);
        for (const FilePath& child : children)
            removeTree(child);
        host.removeDirectory(path.view());
    }

private:
    FilePath path_;
};

inline bool writeHostFile(const FilePath& path, std::string_view bytes) {
    PlatformFileSystem host("./");
    auto file = host.openWrite(path.view());
    if (!file) return false;
    return file->write(bytes.data(), 1, bytes.size()) == bytes.size();
}

} // namespace qz::test
