// qz::FileSystem: the mount table, the lookups over it and file copying.
#include "qz/base/FileSystem.h"

#include "qz/base/MemoryFileSystem.h"
#include "qz/base/PlatformFileSystem.h"
#include "qz/base/ResourceFileSystem.h"
#include "qz/base/ZipFileSystem.h"

#include "jx/Hash.h"

#include <llvm/ADT/SmallVector.h>

#include <mutex>

namespace qz {

namespace file_system_detail {

// A copy of the mount list, taken under the lock so the file systems can be called without it.
using MountSnapshot = llvm::SmallVector<std::shared_ptr<FileSystemFileSystemI>, 8>;

// Copying chunk of copyFile.
constexpr size_t kCopyChunk = 16384;

#if defined(_WIN32)
// Read by copyFile alone, for its test that source and target are one file. With true,
// 'Data/A.txt' and 'data/a.txt' count as the same file and the copy is refused; with false they
// are two files and the copy goes ahead.
constexpr bool kPathsIgnoreCase = true;
#else
constexpr bool kPathsIgnoreCase = false;
#endif

// Takes the list by reference and reads it only after locking, so callers may pass mounts_ without
// holding the mutex. The mutex is free again on return, which lets a file system call back into
// the table. The copied shared pointers keep each file system alive through the lookup even if
// unmountAll runs meanwhile.
MountSnapshot snapshotOf(std::mutex& mutex, const std::vector<FileSystem::Mount>& mounts) {
    std::unique_lock lock(mutex);
    MountSnapshot snapshot;
    // Up to 8 mounts fit in the inline storage, so the four defaults cost no heap allocation; a
    // longer list allocates once here instead of growing step by step.
    snapshot.reserve(mounts.size());
    for (const FileSystem::Mount& m : mounts)
        snapshot.push_back(m.fileSystem);
    return snapshot;
}

} // namespace file_system_detail

FileSystem::FileSystem() = default;

FileSystem::~FileSystem() {
    unmountAll();
}

bool FileSystem::mount(std::unique_ptr<FileSystemFileSystemI> fs, uint32_t nameId) {
    if (!fs) return false;
    std::unique_lock lock(mutex_);
    // Duplicates are found by object address, not by name: two different file systems may carry
    // the same nameId.
    for (const Mount& m : mounts_) {
        if (m.fileSystem.get() == fs.get()) {
            // Owned by the table already: letting this pointer go must not free it a second time.
            (void)fs.release();
            return false;
        }
    }
    mounts_.push_back(Mount{std::shared_ptr<FileSystemFileSystemI>(std::move(fs)), nameId});
    return true;
}

// The copies share ownership, so a file system in the returned list outlives unmountAll for as
// long as the caller keeps the list.
std::vector<FileSystem::Mount> FileSystem::getMounts() const {
    std::unique_lock lock(mutex_);
    return mounts_;
}

bool FileSystem::createDefaultMounts() {
    // Built outside the lock: the resource file system reads the module's resources on construction.
    auto platform = std::make_shared<PlatformFileSystem>("./");
    auto memory = std::make_shared<MemoryFileSystem>();
    auto zip = std::make_shared<ZipFileSystem>();
    auto resources = std::make_shared<Win32ResourceFileSystem>();
    std::unique_lock lock(mutex_);
    // One pointer stands for all four defaults, since they are set together here and cleared
    // together in unmountAll, both under the lock. On this return the unused new objects are
    // destroyed after the lock is released, because they were declared before it. After unmountAll
    // the defaults can be created again.
    if (defaultMemory_) return false;
    defaultPlatform_ = platform;
    defaultMemory_ = memory;
    defaultZip_ = zip;
    defaultResources_ = resources;
    // Lookups walk the list backwards, so this order makes the resources answer first, then zip,
    // then memory, and the platform last.
    mounts_.push_back(Mount{platform, jx::hashId("platform")});
    mounts_.push_back(Mount{memory, jx::hashId("memory")});
    mounts_.push_back(Mount{zip, jx::hashId("zip")});
    mounts_.push_back(Mount{resources, jx::hashId("win32res")});
    return true;
}

void FileSystem::unmountAll() {
    // These locals must be declared outside the locked block, as they take over the references and
    // release them at the end of the function. The defaults are swapped out too, because each
    // holds a second reference that would keep its file system alive after the list is emptied.
    std::vector<Mount> dropped;
    std::shared_ptr<FileSystemFileSystemI> platform, resources;
    std::shared_ptr<MemoryFileSystem> memory;
    std::shared_ptr<ZipFileSystem> zip;
    {
        std::unique_lock lock(mutex_);
        dropped.swap(mounts_);
        platform.swap(defaultPlatform_);
        memory.swap(defaultMemory_);
        zip.swap(defaultZip_);
        resources.swap(defaultResources_);
    }
    // The file systems are destroyed here, outside the lock, unless someone still holds one.
}

// Returns a counted reference, so the caller can go on using the file system without the lock,
// even while unmountAll runs.
std::shared_ptr<MemoryFileSystem> FileSystem::defaultMemory() const {
    std::unique_lock lock(mutex_);
    return defaultMemory_;
}

std::shared_ptr<ZipFileSystem> FileSystem::defaultZip() const {
    std::unique_lock lock(mutex_);
    return defaultZip_;
}

FileStat FileSystem::stat(std::string_view path) const {
    const file_system_detail::MountSnapshot mounts = file_system_detail::snapshotOf(mutex_, mounts_);
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        const FileStat answer = (*it)->stat(path);
        if (answer.occupied()) return answer;
    }
    return FileStat();
}

FileStat FileSystem::statOrError(std::string_view path) const {
    const file_system_detail::MountSnapshot mounts = file_system_detail::snapshotOf(mutex_, mounts_);
    FileStat gone;
    gone.kind = FileStat::kNotFound;
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        const FileStat answer = (*it)->stat(path);
        if (answer.occupied()) return answer;
        // An error is remembered but does not end the search, as an older mount may still hold the
        // path. Once set it stays: one mount failing and three finding nothing gives kError.
        if (answer.kind == FileStat::kError) gone.kind = FileStat::kError;
    }
    return gone;
}

bool FileSystem::exists(std::string_view path) const {
    return stat(path).exists();
}

std::unique_ptr<FileSystemFileI> FileSystem::openRead(std::string_view path) const {
    const file_system_detail::MountSnapshot mounts = file_system_detail::snapshotOf(mutex_, mounts_);
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        if (auto file = (*it)->openRead(path)) return file;
    }
    return nullptr;
}

std::unique_ptr<FileSystemFileI> FileSystem::openWrite(std::string_view path) const {
    const file_system_detail::MountSnapshot mounts = file_system_detail::snapshotOf(mutex_, mounts_);
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        if (auto file = (*it)->openWrite(path)) return file;
    }
    return nullptr;
}

std::unique_ptr<FileSystemFileI> FileSystem::openWriteNew(std::string_view path) const {
    const file_system_detail::MountSnapshot mounts = file_system_detail::snapshotOf(mutex_, mounts_);
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        if (auto file = (*it)->openWriteNew(path)) return file;
    }
    // Mounts that cannot create exclusively: the check is the best they allow.
    if (exists(path)) return nullptr;
    // Reached only after every mount has declined to create the file exclusively and the path was
    // found on none of them.
    return openWrite(path);
}

bool FileSystem::createDirectory(std::string_view path) const {
    const file_system_detail::MountSnapshot mounts = file_system_detail::snapshotOf(mutex_, mounts_);
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        // Existence and creation are tried per mount, so a newer mount may create the directory
        // although an older one has it already.
        if ((*it)->stat(path).isDirectory()) return true;
        if ((*it)->createDirectory(path)) return true;
    }
    return false;
}

bool FileSystem::removeDirectory(std::string_view path) const {
    const file_system_detail::MountSnapshot mounts = file_system_detail::snapshotOf(mutex_, mounts_);
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        // The first holder's answer is final, even a failure. A directory of the same path on an
        // older mount is left alone and becomes visible to lookups.
        if ((*it)->stat(path).isDirectory()) return (*it)->removeDirectory(path);
    }
    return true;
}

bool FileSystem::deleteFile(std::string_view path) const {
    const file_system_detail::MountSnapshot mounts = file_system_detail::snapshotOf(mutex_, mounts_);
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        if ((*it)->stat(path).occupied()) return (*it)->deleteFile(path);
    }
    return true;
}

bool FileSystem::rename(std::string_view from, std::string_view to, bool overwrite) const {
    // Asks all mounts, whereas the rename below involves only the one holding the source, which
    // may not know of a target elsewhere. It runs before the snapshot is taken; stat makes its
    // own.
    if (!overwrite && stat(to).occupied()) return false;
    const file_system_detail::MountSnapshot mounts = file_system_detail::snapshotOf(mutex_, mounts_);
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        // Both names go to the same file system, so this never moves a file from one mount to
        // another.
        if ((*it)->stat(from).occupied()) return (*it)->rename(from, to, overwrite);
    }
    return false;
}

bool FileSystem::copyFile(std::string_view from, std::string_view to, bool overwrite) const {
    // Opening the target for writing truncates it, so a copy onto the source itself would destroy it.
    FilePath source(from);
    FilePath target(to);
    // Two relative or two absolute paths compare as they are. In a mixed pair the relative one is
    // completed first: with current directory '/work', 'a.txt' becomes '/work/a.txt' and matches a
    // target spelled that way. If no mount knows the current directory, the paths stay unchanged.
    if (source.isAbsolute() != target.isAbsolute()) {
        const FilePath current = getSpecialFolder(kCurrentDirectory);
        for (FilePath* p : {&source, &target}) {
            if (p->isAbsolute() || current.isEmpty()) continue;
            FilePath absolute = current;
            absolute.appendPath(*p);
            *p = absolute;
        }
    }
    const bool same = file_system_detail::kPathsIgnoreCase
                          ? jx::equalsIgnoreCase(source.view(), target.view())
                          : source == target;
    if (same) return false;
    if (!overwrite && stat(to).occupied()) return false;

    std::unique_ptr<FileSystemFileI> input = openRead(from);
    if (!input) return false;
    // Without overwrite the target is created exclusively: a file that appeared since the check stays.
    std::unique_ptr<FileSystemFileI> output = overwrite ? openWrite(to) : openWriteNew(to);
    if (!output) return false;
    // Between two host files the kernel copies without the data passing through this process.
    auto* hostInput = dynamic_cast<WinFile*>(input.get());
    auto* hostOutput = dynamic_cast<WinFile*>(output.get());
    if (hostInput && hostOutput) {
        // A negative result falls through to the chunk loop with the same two open files; 1 is
        // success and any other value a failure. Success also needs the target to close without
        // error.
        const int copied = hostInput->copyRestTo(*hostOutput);
        if (copied >= 0) return copied == 1 && output->close();
    }
    char chunk[file_system_detail::kCopyChunk];
    while (true) {
        const uint64_t got = input->read(chunk, 1, sizeof(chunk));
        // A read of 0 bytes means either the end or a failure, and isEof tells them apart. An
        // empty source ends here on the first pass, giving an empty target. The close counts
        // because it can still report a failed write.
        if (got == 0) return input->isEof() && output->close();
        if (output->write(chunk, 1, got) != got) return false;
    }
}

FilePath FileSystem::getSpecialFolder(uint32_t folderId) const {
    if (folderId == kNoFolder) return FilePath();
    const file_system_detail::MountSnapshot mounts = file_system_detail::snapshotOf(mutex_, mounts_);
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        FilePath answer = (*it)->getSpecialFolder(folderId);
        // An empty path means the mount does not know the folder, so the search goes on to the
        // next older one.
        if (!answer.isEmpty()) return answer;
    }
    return FilePath();
}

bool FileSystem::addMemoryFile(std::string_view path, const void* data, uint64_t size) {
    const std::shared_ptr<MemoryFileSystem> memory = defaultMemory();
    if (!memory) return false;
    // The table's mutex is not held here; the local reference keeps the memory file system alive
    // during the call.
    memory->addFile(path, data, size);
    return true;
}

bool FileSystem::mountZip(std::string_view archivePath, const FilePath& mountPoint) {
    const std::shared_ptr<ZipFileSystem> zip = defaultZip();
    if (!zip) return false;
    // Passes the table itself so that the archive can be looked up through the mounts, which works
    // because defaultZip has released the mutex already.
    return zip->mountFile(*this, archivePath, mountPoint);
}

} // namespace qz
