// qz::MemoryFileTable: registration, lookup, stat and listing of in-memory files.
#include "qz/base/MemoryFileSystemTable.h"

#include "jx/Hash.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace qz {

namespace memory_file_table_detail {

bool pathLess(const MemoryFileTable::FileEntry* entry, std::string_view text) {
    return entry->path.view().compare(text) < 0;
}

// The text of `path` with exactly one '/' at its end: the prefix every entry below it starts with.
std::string directoryPrefix(std::string_view path) {
    std::string prefix(path);
    if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
    return prefix;
}

} // namespace memory_file_table_detail

uint32_t MemoryFileTable::hashOf(std::string_view text) noexcept {
    return jx::fnv1aBytes(text.data(), text.size());
}

const MemoryFileTable::FileEntry* MemoryFileTable::lookupLocked(std::string_view text) const {
    // A hash hit is only a candidate: two paths may share a hash.
    for (const FileEntry* entry = table_.get(hashOf(text)); entry != nullptr; entry = entry->nextSameHash) {
        if (entry->path.view() == text) return entry;
    }
    return nullptr;
}

bool MemoryFileTable::addFile(std::string_view path, const void* data, uint64_t size) {
    FilePath normalized(path);
    const uint32_t hash = hashOf(normalized.view());
    std::unique_lock lock(mutex_);
    if (const FileEntry* existing = lookupLocked(normalized.view())) {
        FileEntry* entry = const_cast<FileEntry*>(existing);
        entry->data = static_cast<const uint8_t*>(data);
        entry->size = size;
        return false;
    }
    auto* entry = new FileEntry;
    entry->path = normalized;
    entry->data = static_cast<const uint8_t*>(data);
    entry->size = size;
    entry->hash = hash;
    entry->nextSameHash = table_.get(hash);
    const auto position = std::lower_bound(sorted_.begin(), sorted_.end(), normalized.view(),
                                           memory_file_table_detail::pathLess);
    sorted_.insert(position, entry);
    if (!table_.add(hash, entry)) {
        sorted_.erase(std::find(sorted_.begin(), sorted_.end(), entry));
        delete entry;
        return false;
    }
    return true;
}

bool MemoryFileTable::findFile(std::string_view path, Found& out) const {
    FilePath resolved;
    std::string_view key = path;
    if (!FilePath::isNormalizedAbsolute(path)) {
        resolved = FilePath("/");
        resolved.append(path);
        key = resolved.view();
    }
    std::shared_lock lock(mutex_);
    const FileEntry* entry = lookupLocked(key);
    if (entry == nullptr) return false;
    out.path = entry->path.text();
    out.data = entry->data;
    out.size = entry->size;
    return true;
}

FileStat MemoryFileTable::stat(std::string_view path) const {
    FileStat result;
    FilePath normalized;
    std::string_view key = path;
    if (!FilePath::isNormalizedAbsolute(path)) {
        normalized = FilePath(path);
        key = normalized.view();
    }
    const std::string prefix = memory_file_table_detail::directoryPrefix(key);
    std::shared_lock lock(mutex_);
    if (const FileEntry* entry = lookupLocked(key)) {
        result.kind = FileStat::kFile;
        result.size = static_cast<int64_t>(entry->size);
        return result;
    }
    // Every entry below the directory starts with its text and one '/'; they sort together, so the
    // first entry not less than that prefix decides. Searching for the bare text instead would stop at
    // a sibling such as '/icons-2' that sorts between '/icons' and '/icons/'.
    const auto position =
        std::lower_bound(sorted_.begin(), sorted_.end(), prefix, memory_file_table_detail::pathLess);
    if (position != sorted_.end() && (*position)->path.view().starts_with(prefix)) {
        result.kind = FileStat::kDirectory;
        return result;
    }
    result.kind = FileStat::kNeither;
    return result;
}

FilePath MemoryFileTable::childOf(size_t directoryComponents, const FilePath& entry) {
    std::vector<jx::ImmutableString> components = entry.getComponents();
    if (components.size() > directoryComponents + 1) components.resize(directoryComponents + 1);
    FilePath child;
    child.setComponents(components);
    return child;
}

bool MemoryFileTable::findFirst(uint64_t& handle, const FilePath& directory, FilePath& out) const {
    handle = 0;
    const size_t directoryComponents = directory.getComponents().size();
    std::shared_lock lock(mutex_);
    for (size_t i = 0; i < sorted_.size(); ++i) {
        if (!directory.contains(sorted_[i]->path)) continue;
        handle = i + 1;
        out = childOf(directoryComponents, sorted_[i]->path);
        return true;
    }
    return false;
}

bool MemoryFileTable::findNext(uint64_t& handle, const FilePath& directory, FilePath& out) const {
    if (handle < 1) return false;
    const size_t directoryComponents = directory.getComponents().size();
    std::shared_lock lock(mutex_);
    while (true) {
        const uint64_t i = handle;
        if (i >= sorted_.size() || !directory.contains(sorted_[i]->path)) {
            handle = 0;
            return false;
        }
        handle = i + 1;
        // Entries below one subdirectory are adjacent: skip them while they lead to the child just
        // reported.
        FilePath child = childOf(directoryComponents, sorted_[i]->path);
        if (child == out) continue;
        out = child;
        return true;
    }
}

size_t MemoryFileTable::count() const {
    std::shared_lock lock(mutex_);
    return sorted_.size();
}

} // namespace qz
