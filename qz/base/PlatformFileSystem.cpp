// The portable half of qz::PlatformFileSystem and qz::WinFile: the root text and the stream calls that
// are the same C runtime functions on every platform.
#include "qz/base/PlatformFileSystem.h"

namespace qz {

PlatformFileSystem::PlatformFileSystem(std::string_view root) {
    if (root.empty()) {
        root_ = jx::ImmutableString::fromLiteral("/");
        return;
    }
    if (root.back() == '/' || root.back() == '\\') {
        root_ = jx::ImmutableString::fromView(root);
        return;
    }
    std::string withSlash(root);
    withSlash.push_back('/');
    root_ = jx::ImmutableString::fromView(withSlash);
}

PlatformFileSystem::~PlatformFileSystem() = default;

std::unique_ptr<FileSystemFileI> PlatformFileSystem::openRead(std::string_view path) {
    return openWithMode(path, "rb");
}

std::unique_ptr<FileSystemFileI> PlatformFileSystem::openWrite(std::string_view path) {
    return openWithMode(path, "wb");
}

std::unique_ptr<FileSystemFileI> PlatformFileSystem::openReadWrite(std::string_view path) {
    return openWithMode(path, "r+b");
}

WinFile::~WinFile() {
    close();
}

bool WinFile::close() {
    if (stream_ == nullptr) return true;
    // fclose flushes the buffered tail; its failure is the last chance to hear of a full disk.
    const bool flushed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    return flushed;
}

uint64_t WinFile::read(void* destination, uint64_t elementSize, uint64_t count) {
    if (stream_ == nullptr) return 0;
    return std::fread(destination, static_cast<size_t>(elementSize), static_cast<size_t>(count), stream_);
}

uint64_t WinFile::write(const void* source, uint64_t elementSize, uint64_t count) {
    if (stream_ == nullptr) return 0;
    return std::fwrite(source, static_cast<size_t>(elementSize), static_cast<size_t>(count), stream_);
}

int64_t WinFile::getSize() {
    const int64_t position = tell();
    if (position < 0 || !seek(0, SEEK_END)) return 0;
    const int64_t size = tell();
    seek(position, SEEK_SET);
    return size < 0 ? 0 : size;
}

bool WinFile::isEof() {
    return stream_ == nullptr || std::feof(stream_) != 0;
}

int WinFile::getMemoryKind() {
    return kNoMemory;
}

FileSystemFileI::Memory WinFile::getMemory() {
    return Memory{};
}

} // namespace qz
