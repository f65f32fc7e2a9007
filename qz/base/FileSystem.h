// qz::FileSystem: the process-wide virtual file system, an ordered list of mounted file systems that
// every lookup searches from the most recently mounted to the first. qz::fileSystem() reaches it.
#pragma once

#include "qz/base/FilePath.h"
#include "qz/base/FileSystemI.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace qz {

class MemoryFileSystem;
class ZipFileSystem;

// Mounting, registering files and unmounting may run on any thread while others look files up: a
// reader-writer lock guards the list, and lookups call the file systems on a copy of it taken under
// the lock, so no lock is held while a file system works.
class FileSystem {
public:
    struct Mount {
        std::shared_ptr<FileSystemFileSystemI> fileSystem;
        uint32_t nameId = 0; // 32-bit FNV-1a of the mount's name
    };

    // Ids of the special folders (what each one is depends on the platform file system).
    enum SpecialFolder : uint32_t {
        kNoFolder = 0,
        kCurrentDirectory = 1,
        kExecutable = 2,
        kTemporary = 3,
        kUserProfile = 4,
        kDesktop = 5,
        kApplicationData = 6,
    };

    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // Appends the file system (searched first from now on); the table owns it. False, and nothing
    // changes, for null or for an object that is mounted already.
    bool mount(std::unique_ptr<FileSystemFileSystemI> fileSystem, uint32_t nameId);
    // A copy of the mount list in mount order.
    std::vector<Mount> getMounts() const;
    // Mounts "platform", "memory", "zip" and "win32res" in this order. Does nothing, and answers false,
    // when the defaults exist already.
    bool createDefaultMounts();
    // Drops every mount and the defaults. A file system still in use by an iterator or an open zip
    // item lives on until that lets go of it.
    void unmountAll();

    // The first answer, from the last mount to the first, that is a file, a directory, a link (a
    // dangling one has kind kNeither) or a pipe, socket or device (FileStat::kSpecial); all zero when none.
    FileStat stat(std::string_view path) const;
    // As stat, but when nothing is there: kind kError when some mount failed to answer, else kNotFound.
    FileStat statOrError(std::string_view path) const;
    bool exists(std::string_view path) const;
    // The first mount that opens the path; null when none does.
    std::unique_ptr<FileSystemFileI> openRead(std::string_view path) const;
    std::unique_ptr<FileSystemFileI> openWrite(std::string_view path) const;
    // The first mount that creates the file exclusively; mounts that cannot fall back to a check for
    // existence and openWrite.
    std::unique_ptr<FileSystemFileI> openWriteNew(std::string_view path) const;
    // True at once on a mount where the directory exists; else the first mount that creates it.
    bool createDirectory(std::string_view path) const;
    // The last-mounted file system holding the directory removes it; true when none holds it.
    bool removeDirectory(std::string_view path) const;
    // The last-mounted file system holding the path (a link: the link itself) deletes it; true when
    // none holds it.
    bool deleteFile(std::string_view path) const;
    // Without overwrite, false when `to` exists. Otherwise the last-mounted file system holding `from`
    // renames it, refusing itself a target that appears meanwhile; false when none holds it.
    bool rename(std::string_view from, std::string_view to, bool overwrite) const;
    // Copies in chunks through openRead and openWrite (openWriteNew without overwrite). False when
    // source and target name the same file (which must not be truncated), without overwrite when `to`
    // exists, when either does not open, when a write falls short or when closing the target fails. A
    // partly written target is not removed.
    bool copyFile(std::string_view from, std::string_view to, bool overwrite) const;
    // Deletes a file, a link (as itself, never what it leads to), a pipe, socket or device entry, or a
    // folder with everything below it.
    // True when nothing is left, also when nothing was there; false when the path could not be asked
    // about or some entry stayed (entries that could be deleted are gone, the folders above a failure
    // stay).
    bool removeRecursive(std::string_view path) const;
    // Copies a file, or a folder with everything below it, to `to` (merging into a folder already
    // there). A link to a file copies its content; a link to a folder is not followed, and that entry
    // fails. Goes on after a failed entry; true when every entry was copied.
    bool copyRecursive(std::string_view from, std::string_view to, bool overwrite) const;
    // Id 0 gives the empty path; else the first non-empty answer from the last mount to the first.
    FilePath getSpecialFolder(uint32_t folderId) const;

    // Registers an embedded file in the default memory file system without copying it; the bytes
    // must outlive the file system. False before createDefaultMounts.
    bool addMemoryFile(std::string_view path, const void* data, uint64_t size);
    // Mounts the zip archive found at `archivePath` (on any mount) into the default zip file system.
    bool mountZip(std::string_view archivePath, const FilePath& mountPoint);

private:
    std::shared_ptr<MemoryFileSystem> defaultMemory() const;
    std::shared_ptr<ZipFileSystem> defaultZip() const;

    // A plain mutex, not a reader-writer lock: readers hold it only to copy the mount list, and the
    // Windows build's threads runtime leaves two handles and some memory behind for every reader-writer
    // lock it ever locked, even after the lock is destroyed, which a host that loads and unloads the
    // library again and again would pile up.
    mutable std::mutex mutex_;
    std::vector<Mount> mounts_;
    // The defaults, null until createDefaultMounts; the two that files are added to through this class.
    std::shared_ptr<FileSystemFileSystemI> defaultPlatform_;
    std::shared_ptr<MemoryFileSystem> defaultMemory_;
    std::shared_ptr<ZipFileSystem> defaultZip_;
    std::shared_ptr<FileSystemFileSystemI> defaultResources_;
};

// The process-wide file system. It exists, empty, from the first call on. The program defines it: in the
// toolkit it is the toolkit context's mount table (qz_core), so the foundation does not build the context.
FileSystem& fileSystem();

} // namespace qz
