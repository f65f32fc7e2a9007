// Default answers of the file-system interfaces: a file system that does not support an operation
// answers so that the search goes on to earlier mounts.
#include "qz/base/FileSystemI.h"

namespace qz {

FileSystemFileI::~FileSystemFileI() = default;

bool FileSystemFileI::close() {
    return true;
}

FileSystemFileSystemI::~FileSystemFileSystemI() = default;

std::unique_ptr<FileSystemFileI> FileSystemFileSystemI::openWrite(std::string_view) {
    return nullptr;
}

std::unique_ptr<FileSystemFileI> FileSystemFileSystemI::openWriteNew(std::string_view) {
    return nullptr;
}

std::unique_ptr<FileSystemFileI> FileSystemFileSystemI::openReadWrite(std::string_view) {
    return nullptr;
}

bool FileSystemFileSystemI::deleteFile(std::string_view) {
    return false;
}

bool FileSystemFileSystemI::removeDirectory(std::string_view) {
    return false;
}

bool FileSystemFileSystemI::createDirectory(std::string_view) {
    return false;
}

bool FileSystemFileSystemI::rename(std::string_view, std::string_view, bool) {
    return false;
}

FilePath FileSystemFileSystemI::getSpecialFolder(uint32_t) {
    return FilePath();
}

bool FileSystemFileSystemI::findClose(uint64_t& handle) {
    handle = 0;
    return true;
}

bool FileSystemFileSystemI::statFound(FileStat& out, uint64_t, const FilePath& entry) {
    out = stat(entry.view());
    return true;
}

bool FileSystemFileSystemI::getVolumeName(jx::ImmutableString&, uint64_t) {
    return false;
}

} // namespace qz
