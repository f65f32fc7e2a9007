// Standard containers on arena storage: jx::ArenaAllocator, and qz::ScratchVector and qz::ScratchString,
// the vector and string that the toolkit's per-frame work builds in the thread's scratch arena.
#pragma once

#include "jx/Arena.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace jx {

// Takes storage with Arena::alloc (alignment of T, no zeroing) and gives it back with Arena::free.
// Allocators over the same arena are interchangeable. The arena must outlive every container using it.
template <typename T>
class ArenaAllocator {
public:
    using value_type = T;

    explicit ArenaAllocator(Arena* arena) noexcept : arena_(arena) {}
    template <typename U>
    ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena_(other.arena()) {}

    T* allocate(size_t n) { return static_cast<T*>(arena_->alloc(n * sizeof(T), alignof(T), false)); }
    void deallocate(T* p, size_t) noexcept { arena_->free(p, false); }

    Arena* arena() const noexcept { return arena_; }

    template <typename U>
    friend bool operator==(const ArenaAllocator& a, const ArenaAllocator<U>& b) noexcept {
        return a.arena() == b.arena();
    }

private:
    Arena* arena_;
};

} // namespace jx

namespace qz {

// A standard vector whose storage lives in an arena.
template <typename T>
class ScratchVector : public std::vector<T, jx::ArenaAllocator<T>> {
    using Base = std::vector<T, jx::ArenaAllocator<T>>;

public:
    explicit ScratchVector(jx::Arena* arena) : Base(jx::ArenaAllocator<T>(arena)) {}

    // Gives the storage back to the arena (when there is any) and leaves the vector empty.
    void release() {
        if (this->capacity() == 0) return;
        Base empty(this->get_allocator());
        this->swap(empty);
    }
};

// A standard string whose heap storage (texts of 16 bytes and more) lives in an arena, taken with
// alignment 1; the destructor gives it back.
class ScratchString : public std::basic_string<char, std::char_traits<char>, jx::ArenaAllocator<char>> {
    using Base = std::basic_string<char, std::char_traits<char>, jx::ArenaAllocator<char>>;

public:
    explicit ScratchString(jx::Arena* arena) : Base(jx::ArenaAllocator<char>(arena)) {}
    ScratchString(jx::Arena* arena, std::string_view text)
        : Base(text.data(), text.size(), jx::ArenaAllocator<char>(arena)) {}
};

} // namespace qz
