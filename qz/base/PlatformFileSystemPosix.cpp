// The POSIX twin of qz::PlatformFileSystem, so the native tests can use host files. It differs from the
// Windows side where the platforms do: no drives (listing "/" lists the root directory and no drive type
// is set), names starting with '.' count as hidden and device files as system files, the creation time
// is the status-change time, and the special folders come from the environment.
#include "qz/base/PlatformFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace qz {

namespace platform_file_system_posix {

// What a find handle points at.
struct FindRecord {
    DIR* directory = nullptr;
};

FindRecord* recordOf(uint64_t handle) {
    return reinterpret_cast<FindRecord*>(static_cast<uintptr_t>(handle));
}

uint8_t kindForErrno(int error) {
    return (error == ENOENT || error == ENOTDIR) ? FileStat::kNotFound : FileStat::kError;
}

FilePath folderFromEnvironment(const char* variable, const char* below) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] == '\0') return FilePath();
    FilePath path(value);
    if (below != nullptr) path.append(below);
    return path;
}

// The kind, sizes, times and flags of a stat answer for the entry called `name`.
void fillStat(const struct stat& info, std::string_view name, FileStat& result) {
    result.kind = FileStat::kNeither;
    if (S_ISREG(info.st_mode))
        result.kind = FileStat::kFile;
    else if (S_ISDIR(info.st_mode))
        result.kind = FileStat::kDirectory;
    else if (!S_ISLNK(info.st_mode))
        result.flags |= FileStat::kSpecial;
    result.size = static_cast<int64_t>(info.st_size);
    result.modifiedTime = static_cast<int64_t>(info.st_mtime);
    result.createdTime = static_cast<int64_t>(info.st_ctime);
    if (name.size() > 1 && name[0] == '.' && name != "..") result.flags |= FileStat::kHidden;
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) result.flags |= FileStat::kSystem;
}

// Fills `result` for the entry `name` from its lstat answer: a link is marked and described by what it
// leads to, found by `follow` (kNeither when it leads nowhere).
template <typename Follow>
void fillLinkStat(const struct stat& own, std::string_view name, FileStat& result, Follow follow) {
    if (!S_ISLNK(own.st_mode)) {
        fillStat(own, name, result);
        return;
    }
    struct stat target;
    if (follow(target)) {
        fillStat(target, name, result);
    } else {
        fillStat(own, name, result);
        result.kind = FileStat::kNeither;
    }
    result.flags |= FileStat::kLink;
}

// Answers the next name other than "." and ".." as dir/name.
bool readNext(FindRecord* record, const FilePath& directory, FilePath& out) {
    while (dirent* entry = readdir(record->directory)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        out = directory;
        out.append(name);
        return true;
    }
    return false;
}

} // namespace platform_file_system_posix

std::unique_ptr<FileSystemFileI> PlatformFileSystem::openWithMode(std::string_view path, const char* mode) {
    if (path.empty()) return nullptr;
    const std::string text(path);
    FILE* stream = std::fopen(text.c_str(), mode);
    if (stream == nullptr) return nullptr;
    // Windows refuses to open a directory as a file; here it would open and fail on the first read.
    struct stat info;
    if (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(stream);
        return nullptr;
    }
    return std::make_unique<WinFile>(stream);
}

bool PlatformFileSystem::deleteFile(std::string_view path) {
    if (path.empty()) return false;
    return ::unlink(std::string(path).c_str()) == 0;
}

bool PlatformFileSystem::removeDirectory(std::string_view path) {
    if (path.empty()) return false;
    return ::rmdir(std::string(path).c_str()) == 0;
}

bool PlatformFileSystem::createDirectory(std::string_view path) {
    if (path.empty()) return false;
    return ::mkdir(std::string(path).c_str(), 0777) == 0;
}

std::unique_ptr<FileSystemFileI> PlatformFileSystem::openWriteNew(std::string_view path) {
    if (path.empty()) return nullptr;
    // O_EXCL also refuses a dangling link instead of creating its target.
    const int fd = ::open(std::string(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    FILE* stream = ::fdopen(fd, "wb");
    if (stream == nullptr) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<WinFile>(stream);
}

bool PlatformFileSystem::rename(std::string_view from, std::string_view to, bool overwrite) {
    if (from.empty() || to.empty()) return false;
    const std::string source(from), target(to);
    if (overwrite) return std::rename(source.c_str(), target.c_str()) == 0;
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only a file system that cannot refuse by itself falls back to checking first.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
    struct stat info;
    if (::lstat(target.c_str(), &info) == 0 || errno != ENOENT) return false;
    return std::rename(source.c_str(), target.c_str()) == 0;
}

FileStat PlatformFileSystem::stat(std::string_view path) {
    using namespace platform_file_system_posix;
    FileStat result;
    if (path.empty()) {
        result.kind = FileStat::kError;
        return result;
    }
    const std::string text(path);
    // One system call unless the path is a link: lstat fails with the same errno that a check for
    // existence would.
    struct stat info;
    if (::lstat(text.c_str(), &info) != 0) {
        result.kind = kindForErrno(errno);
        return result;
    }
    fillLinkStat(info, FilePath(path).getFileName(), result,
                 [&](struct stat& target) { return ::stat(text.c_str(), &target) == 0; });
    return result;
}

bool PlatformFileSystem::statFound(FileStat& out, uint64_t handle, const FilePath& entry) {
    using namespace platform_file_system_posix;
    FindRecord* record = recordOf(handle);
    const std::string_view name = entry.getFileName();
    if (record == nullptr || record->directory == nullptr || name.empty()) {
        out = stat(entry.view());
        return true;
    }
    out = FileStat();
    const int dir = ::dirfd(record->directory);
    const std::string child(name);
    struct stat info;
    if (::fstatat(dir, child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        out.kind = kindForErrno(errno);
        return true;
    }
    fillLinkStat(info, name, out,
                 [&](struct stat& target) { return ::fstatat(dir, child.c_str(), &target, 0) == 0; });
    return true;
}

FilePath PlatformFileSystem::getSpecialFolder(uint32_t folderId) {
    using namespace platform_file_system_posix;
    char buffer[PATH_MAX + 1];
    switch (folderId) {
    case 1:
        if (::getcwd(buffer, sizeof(buffer)) == nullptr) return FilePath();
        return FilePath(buffer);
    case 2: {
        const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
        if (n <= 0) return FilePath();
        return FilePath(std::string_view(buffer, static_cast<size_t>(n)));
    }
    case 3: {
        FilePath temp = folderFromEnvironment("TMPDIR", nullptr);
        if (temp.isEmpty()) temp = FilePath("/tmp");
        temp.addTrailingSlash(); // like the Windows temporary directory
        return temp;
    }
    case 4:
        return folderFromEnvironment("HOME", nullptr);
    case 5:
        return folderFromEnvironment("HOME", "Desktop");
    case 6: {
        FilePath config = folderFromEnvironment("XDG_CONFIG_HOME", nullptr);
        return config.isEmpty() ? folderFromEnvironment("HOME", ".config") : config;
    }
    default:
        return FilePath();
    }
}

bool PlatformFileSystem::findFirst(uint64_t& handle, const FilePath& directory, FilePath& out) {
    using namespace platform_file_system_posix;
    handle = 0;
    DIR* dir = ::opendir(std::string(directory.view()).c_str());
    if (dir == nullptr) return false;
    auto* record = new FindRecord{dir};
    handle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(record));
    if (readNext(record, directory, out)) return true;
    findClose(handle);
    return false;
}

bool PlatformFileSystem::findNext(uint64_t& handle, const FilePath& directory, FilePath& out) {
    using namespace platform_file_system_posix;
    FindRecord* record = recordOf(handle);
    if (record == nullptr) return false;
    if (readNext(record, directory, out)) return true;
    findClose(handle);
    return false;
}

bool PlatformFileSystem::findClose(uint64_t& handle) {
    using namespace platform_file_system_posix;
    FindRecord* record = recordOf(handle);
    if (record == nullptr) return false;
    if (record->directory != nullptr) ::closedir(record->directory);
    delete record;
    handle = 0;
    return true;
}

bool PlatformFileSystem::getVolumeName(jx::ImmutableString&, uint64_t) {
    return false; // no drives here
}

int WinFile::copyRestTo(WinFile& target) {
    if (stream_ == nullptr || target.stream_ == nullptr) return -1;
    const int from = ::fileno(stream_), to = ::fileno(target.stream_);
    bool first = true;
    for (;;) {
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, size_t(1) << 30, 0);
        if (copied == 0) return 1;
        if (copied > 0) {
            first = false;
            continue;
        }
        // Before the first byte, a file system or kernel that cannot copy in place leaves it to the caller.
        if (first && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) return -1;
        return 0;
    }
}

bool WinFile::seek(int64_t offset, int origin) {
    if (origin < SEEK_SET || origin > SEEK_END) return false;
    if (stream_ == nullptr) return false;
    return ::fseeko(stream_, static_cast<off_t>(offset), origin) == 0;
}

int64_t WinFile::tell() {
    if (stream_ == nullptr) return -1;
    return static_cast<int64_t>(::ftello(stream_));
}

} // namespace qz
