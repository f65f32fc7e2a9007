// qz::ZipFileSystem and qz::ZipItemFile: mounting archives, the name index, the item cache, listings.
#include "qz/base/ZipFileSystem.h"

#include "qz/base/FileSystem.h"
#include "qz/base/FileSystemHandle.h"
#include "qz/base/ZipReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace qz {

namespace zip_file_system_detail {

// Entries above 2 GiB are never decompressed into memory.
constexpr uint64_t kMaxEntrySize = 0x80000000ull;

// Buffers held through this deleter are released with std::free, so a buffer handed over to mount
// must come from std::malloc.
struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};

} // namespace zip_file_system_detail

// Shared by the file system and each open ZipItemFile, which may outlive it. The mutex guards all
// four containers: mount fills the archives, the index and the sorted list, openRead fills the
// cache from them, and release empties it again.
struct ZipFileSystem::State {
    struct Archive {
        FilePath mountPoint;
        // Entries are decompressed from here only when opened, so bytes that are not owned must
        // stay valid and unchanged as long as the state exists.
        const uint8_t* data = nullptr;
        // Null when the bytes are not ours.
        std::unique_ptr<void, zip_file_system_detail::FreeDeleter> ownedBuffer;
        uint64_t size = 0;
        // Declared after the buffer, so it is destroyed before the bytes it was initialised with
        // are freed.
        ZipReader reader;
    };

    struct Entry {
        FilePath path; // mount point + stored name, normalised
        uint64_t uncompressedSize = 0;
        // The number of the entry within its own archive's reader, not across all archives.
        uint32_t fileIndex = 0;
        int32_t archiveIndex = -1;
        bool isDirectory = false;
    };

    struct CachedItem {
        std::unique_ptr<uint8_t, zip_file_system_detail::FreeDeleter> bytes;
        int64_t size = 0;
        // Open files that share these bytes: openRead raises it, release lowers it.
        int32_t useCount = 0;
    };

    std::mutex mutex;
    // Mount only appends here, so the archiveIndex stored in an entry keeps naming the same
    // archive.
    std::vector<std::unique_ptr<Archive>> archives;
    // Keyed by views of the entries' own path text; an unordered_map compares the text on every hash hit.
    std::unordered_map<std::string_view, std::unique_ptr<Entry>> index;
    // Borrowed pointers to the entries that the index owns. Listings need this order, because
    // everything below one directory then lies side by side.
    std::vector<Entry*> sorted; // by path bytes
    std::unordered_map<jx::ImmutableString, CachedItem> cache;

    static bool pathLess(const Entry* entry, std::string_view text) {
        return entry->path.view().compare(text) < 0;
    }

    // The key of a looked-up text: "/" joined with it, normalised.
    static FilePath keyOf(std::string_view path) {
        FilePath key("/");
        key.append(path);
        return key;
    }

    // The caller must hold the mutex and pass a normalised key, since the lookup compares the text
    // byte for byte.
    const Entry* findLocked(std::string_view key) const {
        const auto found = index.find(key);
        return found == index.end() ? nullptr : found->second.get();
    }

    // The direct child of `directory` on the way to `entry`.
    static FilePath childOf(size_t directoryComponents, const FilePath& entry) {
        std::vector<jx::ImmutableString> components = entry.getComponents();
        // An entry with the components m, a, b and a directory of one component is cut to m, a. An
        // entry that is already a direct child keeps all of its components.
        if (components.size() > directoryComponents + 1) components.resize(directoryComponents + 1);
        FilePath child;
        child.setComponents(components);
        return child;
    }

    // Drops one use of a cached item; the last use frees it.
    void release(const FilePath& key) {
        // Locks the mutex itself, so it must not be called with the lock held.
        std::lock_guard lock(mutex);
        const auto found = cache.find(key.text());
        if (found == cache.end()) return;
        if (--found->second.useCount <= 0) cache.erase(found);
    }
};

ZipFileSystem::ZipFileSystem() : state_(std::make_shared<State>()) {}

// Drops only this object's share of the state: open files keep the archives and their cached bytes
// alive.
ZipFileSystem::~ZipFileSystem() = default;

bool ZipFileSystem::mountFile(std::string_view archivePath, const FilePath& mountPoint) {
    return mountFile(fileSystem(), archivePath, mountPoint);
}

bool ZipFileSystem::mountFile(const FileSystem& source, std::string_view archivePath,
                              const FilePath& mountPoint) {
    FileHandle file;
    if (!file.open(FilePath(archivePath), source)) return false;
    const int64_t size = file.getSize();
    // An empty file cannot be an archive, and a negative size must not reach the cast for malloc.
    if (size <= 0) return false;
    std::unique_ptr<void, zip_file_system_detail::FreeDeleter> buffer(std::malloc(static_cast<size_t>(size)));
    if (!buffer) return false;
    if (file.read(buffer.get(), 1, static_cast<uint64_t>(size)) != static_cast<uint64_t>(size)) return false;
    file.close();
    // Read before the call, because arguments are evaluated in no fixed order and release() could
    // empty the buffer before get() was asked.
    const void* data = buffer.get();
    return mount(mountPoint, data, buffer.release(), static_cast<uint64_t>(size));
}

// Takes over ownedBuffer whatever the result: a refused mount or a repeated one with another
// buffer frees it. `data` is where the archive is read from, and ownedBuffer is null when the
// caller keeps the bytes.
bool ZipFileSystem::mount(const FilePath& mountPointIn, const void* data, void* ownedBuffer, uint64_t size) {
    std::unique_ptr<void, zip_file_system_detail::FreeDeleter> owned(ownedBuffer);
    FilePath mountPoint(mountPointIn);
    if (!mountPoint.isAbsolute() || data == nullptr) return false;
    mountPoint.removeTrailingSlash(); // '/m/' and '/m' are one mount point
    const auto* bytes = static_cast<const uint8_t*>(data);

    State& s = *state_;
    std::lock_guard lock(s.mutex);
    // Every editor that opens mounts its archives again: the same bytes under the same point are known.
    for (const auto& archive : s.archives) {
        // Equal sizes are checked first, which also keeps the memcmp below within both buffers.
        if (archive->mountPoint != mountPoint || archive->size != size) continue;
        if (archive->data != bytes && std::memcmp(archive->data, bytes, static_cast<size_t>(size)) != 0)
            continue;
        if (archive->ownedBuffer.get() == ownedBuffer) owned.release(); // already ours: never free it twice
        return true;
    }

    auto archive = std::make_unique<State::Archive>();
    archive->mountPoint = mountPoint;
    archive->data = bytes;
    archive->size = size;
    // Nothing has been added to the state yet, so a failure leaves it as it was and `owned` frees
    // the buffer.
    if (!archive->reader.init(bytes, size)) return false;
    archive->ownedBuffer = std::move(owned);

    // The position the archive takes at the push_back below. The lock is held until then, so no
    // other mount can take it.
    const int32_t archiveIndex = static_cast<int32_t>(s.archives.size());
    const uint32_t count = archive->reader.getNumFiles();
    s.sorted.reserve(s.sorted.size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        ZipReader::EntryStat stat;
        if (!archive->reader.fileStat(i, stat)) continue;
        FilePath path = mountPoint;
        path.append(stat.name);
        // Names that climb out of the mount point (or name it) are left out; the first owner of a path
        // keeps it.
        if (!mountPoint.contains(path) || path == mountPoint) continue;
        // Checked before inserting anything, so that the index and the sorted list hold the same
        // entries. It settles duplicates within one archive as well as between archives.
        if (s.findLocked(path.view()) != nullptr) continue;
        auto entry = std::make_unique<State::Entry>();
        entry->path = path;
        entry->uncompressedSize = stat.uncompressedSize;
        entry->fileIndex = i;
        entry->archiveIndex = archiveIndex;
        entry->isDirectory = stat.isDirectory;
        State::Entry* raw = entry.get();
        // Inserted at its place rather than sorted at the end, so the list is in order after each
        // step.
        s.sorted.insert(std::lower_bound(s.sorted.begin(), s.sorted.end(), raw->path.view(), State::pathLess),
                        raw);
        // The key views text inside the heap-allocated entry, which stays put when the map
        // rehashes or the pointer moves. `raw` is used because `entry` may already have been moved
        // from.
        s.index.emplace(raw->path.view(), std::move(entry));
    }
    s.archives.push_back(std::move(archive));
    return true;
}

size_t ZipFileSystem::archiveCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->archives.size();
}

// Counts distinct paths over all archives; names that mount left out are not included.
size_t ZipFileSystem::entryCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->index.size();
}

// Files opened on one entry share a single decompressed copy. The lock is held through the
// extraction, so two threads opening the same entry decompress it once, while other calls on this
// file system wait.
std::unique_ptr<FileSystemFileI> ZipFileSystem::openRead(std::string_view path) {
    using zip_file_system_detail::kMaxEntrySize;
    FilePath key = State::keyOf(path);
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    const auto cached = s.cache.find(key.text());
    if (cached != s.cache.end()) {
        ++cached->second.useCount;
        return std::make_unique<ZipItemFile>(state_, key, jx::ImmutableString::fromView(path),
                                             cached->second.bytes.get(), cached->second.size);
    }
    const State::Entry* entry = s.findLocked(key.view());
    if (entry == nullptr || entry->isDirectory || entry->uncompressedSize > kMaxEntrySize) return nullptr;
    if (entry->archiveIndex < 0 || static_cast<size_t>(entry->archiveIndex) >= s.archives.size())
        return nullptr;
    const ZipReader& reader = s.archives[static_cast<size_t>(entry->archiveIndex)]->reader;
    // One byte at least, so that an empty entry still has a buffer to share.
    std::unique_ptr<uint8_t, zip_file_system_detail::FreeDeleter> bytes(static_cast<uint8_t*>(
        std::malloc(static_cast<size_t>(std::max<uint64_t>(entry->uncompressedSize, 1)))));
    if (!bytes) return nullptr;
    if (!reader.extractToMem(entry->fileIndex, bytes.get(), entry->uncompressedSize)) return nullptr;
    // The cache item is created only after the extraction succeeded, so a failed open leaves no
    // item without bytes behind.
    State::CachedItem& item = s.cache[key.text()];
    item.bytes = std::move(bytes);
    item.size = static_cast<int64_t>(entry->uncompressedSize);
    // This use belongs to the file returned below, whose destructor gives it back.
    item.useCount = 1;
    return std::make_unique<ZipItemFile>(state_, key, jx::ImmutableString::fromView(path), item.bytes.get(),
                                         item.size);
}

FileStat ZipFileSystem::stat(std::string_view path) {
    const FilePath key = State::keyOf(path);
    FileStat result;
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    const State::Entry* entry = s.findLocked(key.view());
    if (entry == nullptr) {
        result.kind = FileStat::kNeither;
        return result;
    }
    result.kind = entry->isDirectory ? FileStat::kDirectory : FileStat::kFile;
    result.size = static_cast<int64_t>(entry->uncompressedSize);
    return result;
}

// The handle is the index in the sorted list at which findNext goes on, which is one past the
// entry found; 0 means no listing.
bool ZipFileSystem::findFirst(uint64_t& handle, const FilePath& directory, FilePath& out) {
    handle = 0;
    // Everything below the directory starts with its text and one '/'. Searching for that prefix, not the
    // bare text, steps over siblings such as '/m-2/x' that sort between '/m' and '/m/', and over the
    // directory's own stored entry '/m/'.
    std::string prefix(directory.view());
    if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
    const size_t directoryComponents = directory.getComponents().size();
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    // With '/m-2/x', '/m/', '/m/a/b', '/m/c' and the directory '/m', the search lands on index 1,
    // which equals the prefix, and steps to 2. The answer is '/m/a' with handle 3, and findNext
    // then starts at index 3 and answers '/m/c'.
    auto position = std::lower_bound(s.sorted.begin(), s.sorted.end(), prefix, State::pathLess);
    if (position != s.sorted.end() && (*position)->path.view() == prefix) ++position;
    if (position == s.sorted.end() || !directory.contains((*position)->path)) return false;
    handle = static_cast<uint64_t>(position - s.sorted.begin()) + 1;
    out = State::childOf(directoryComponents, (*position)->path);
    return true;
}

bool ZipFileSystem::findNext(uint64_t& handle, const FilePath& directory, FilePath& out) {
    if (handle < 1) return false;
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    for (uint64_t i = handle; i < s.sorted.size(); ++i) {
        const FilePath& path = s.sorted[i]->path;
        // Entries below the directory are contiguous, so the first one outside it ends the
        // listing.
        if (!directory.contains(path)) break;
        // Only direct children: an implied subdirectory is reported only as the first answer.
        if (!directory.isParentOf(path)) continue;
        out = path;
        handle = i + 1;
        return true;
    }
    // A further call with this handle answers false at once.
    handle = 0;
    return false;
}

// The path alone decides, so the handle is not needed. stat takes the mutex, which is why this
// method does not lock it.
bool ZipFileSystem::statFound(FileStat& out, uint64_t, const FilePath& entry) {
    out = stat(entry.view());
    return out.kind != FileStat::kNeither;
}

// Takes over a use that openRead has already counted; it does not add one itself.
ZipItemFile::ZipItemFile(std::shared_ptr<ZipFileSystem::State> owner, FilePath cacheKey,
                         jx::ImmutableString name, const uint8_t* bytes, int64_t size)
    : owner_(std::move(owner)), cacheKey_(std::move(cacheKey)), name_(std::move(name)), bytes_(bytes),
      size_(size) {}

// The shared owner keeps the state, and with it the mutex and the cache, alive until this use is
// returned.
ZipItemFile::~ZipItemFile() {
    if (owner_) owner_->release(cacheKey_);
}

int64_t ZipItemFile::getSize() {
    return size_;
}

// Counts whole elements but copies and skips a partial last one too. With size 10, position 4 and
// 3 elements of 4 bytes, 12 bytes are wanted and 6 remain: 6 are copied, the position becomes 10
// and the answer is 1.
uint64_t ZipItemFile::read(void* destination, uint64_t elementSize, uint64_t count) {
    if (bytes_ == nullptr || position_ < 0 || position_ >= size_ || elementSize == 0) return 0;
    uint64_t wanted = 0;
    // A product too large for 64 bits means everything that remains, rather than a small wrapped
    // count.
    if (__builtin_mul_overflow(elementSize, count, &wanted)) wanted = UINT64_MAX;
    const uint64_t bytes = std::min(wanted, static_cast<uint64_t>(size_ - position_));
    if (bytes == 0) return 0;
    std::memcpy(destination, bytes_ + position_, static_cast<size_t>(bytes));
    position_ += static_cast<int64_t>(bytes);
    return bytes / elementSize;
}

// Archive entries are read-only, so no element is ever written.
uint64_t ZipItemFile::write(const void*, uint64_t, uint64_t) {
    return 0;
}

// Origins 0, 1 and 2 count from the start, the position and the end: with size 10, origin 2 and
// offset -3 the position becomes 7. A refused seek leaves the position unchanged.
bool ZipItemFile::seek(int64_t offset, int origin) {
    if (bytes_ == nullptr) return false;
    int64_t base = position_;
    if (origin == 0)
        base = 0;
    else if (origin == 2)
        base = size_;
    else if (origin != 1)
        offset = 0; // an unknown origin keeps the position
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target)) return false;
    // The end itself is a valid target; a read there answers 0.
    if (target < 0 || target > size_) return false;
    position_ = target;
    return true;
}

int64_t ZipItemFile::tell() {
    return position_;
}

// True as soon as the position reaches the end, without a read having to fail first, and so at
// once for an empty entry.
bool ZipItemFile::isEof() {
    return position_ >= size_;
}

int ZipItemFile::getMemoryKind() {
    return kMemoryOfFile;
}

// Hands out the shared cached bytes without copying. They must not be modified, and they stay
// valid only while a file on this entry is open.
FileSystemFileI::Memory ZipItemFile::getMemory() {
    return Memory{bytes_, static_cast<uint64_t>(size_)};
}

} // namespace qz
