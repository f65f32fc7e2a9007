// qz::FileSystem's recursive delete and copy. Both stop at links: a link is deleted as itself and never
// copied through, so a link to a folder elsewhere or to an ancestor cannot empty that folder or copy
// forever.
#include "qz/base/FileSystem.h"

#include "qz/base/FileSystemIterator.h"

#include <utility>
#include <vector>

namespace qz {

namespace file_system_recursive_detail {

struct Entry {
    FilePath path;
    FileStat stat;
};

// The folder's entries with the stat the listing gives. Taken whole before any is changed, so that the
// listing never sees its own deletions and no folder handle stays open while descending.
std::vector<Entry> entriesOf(const FileSystem& files, std::string_view folder) {
    std::vector<Entry> entries;
    for (MountedDirectoryIterator it(FilePath(folder), files); it.isValid(); it.next()) {
        const std::string_view name = it.entryName().getFileName();
        if (name.empty() || name == "." || name == "..") continue;
        entries.push_back({it.entryName(), it.stat()});
    }
    return entries;
}

bool removeEntry(const FileSystem& files, std::string_view path, const FileStat& stat) {
    if (!stat.isDirectory() || stat.isLink()) return files.deleteFile(path);
    bool all = true;
    for (const Entry& entry : entriesOf(files, path)) {
        // A listed entry without an answer may have gone meanwhile; ask again to tell absence from failure.
        const FileStat known = entry.stat.occupied() ? entry.stat : files.statOrError(entry.path.view());
        if (known.kind == FileStat::kNotFound && !known.isLink()) continue;
        if (!known.occupied() || !removeEntry(files, entry.path.view(), known)) all = false;
    }
    return all && files.removeDirectory(path);
}

bool copyEntry(const FileSystem& files, std::string_view from, std::string_view to, bool overwrite,
               const FileStat& stat) {
    if (!stat.exists()) return false;
    if (!stat.isDirectory()) return files.copyFile(from, to, overwrite);
    if (stat.isLink()) return false;
    if (!files.createDirectory(to)) return false;
    bool all = true;
    for (const Entry& entry : entriesOf(files, from)) {
        FilePath target(to);
        target.append(entry.path.getFileName());
        const FileStat known = entry.stat.occupied() ? entry.stat : files.stat(entry.path.view());
        if (!copyEntry(files, entry.path.view(), target.view(), overwrite, known)) all = false;
    }
    return all;
}

} // namespace file_system_recursive_detail

bool FileSystem::removeRecursive(std::string_view path) const {
    const FileStat stat = statOrError(path);
    if (stat.kind == FileStat::kNotFound && !stat.isLink()) return true;
    if (!stat.occupied()) return false;
    return file_system_recursive_detail::removeEntry(*this, path, stat);
}

bool FileSystem::copyRecursive(std::string_view from, std::string_view to, bool overwrite) const {
    return file_system_recursive_detail::copyEntry(*this, from, to, overwrite, stat(from));
}

} // namespace qz
