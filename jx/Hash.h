// The system's 32-bit FNV-1a name hash, and the SplitMix64 finaliser that keys of item indexes are made
// with. FNV-1a takes bytes as signed chars, sign-extended before the exclusive-or, so texts with bytes
// >= 0x80 differ from textbook FNV-1a. Everything is constexpr so literal names can be hashed at compile
// time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace jx {

inline constexpr uint32_t kFnv1aOffsetBasis = 0x811c9dc5u;
inline constexpr uint32_t kFnv1aPrime = 16777619u;

namespace hash_detail {
constexpr uint32_t step(uint32_t state, char c) noexcept {
    return (state ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)))) * kFnv1aPrime;
}
} // namespace hash_detail

// FNV-1a of `length` bytes continued from `state`; zero bytes answer `state` unchanged.
constexpr uint32_t fnv1aBytes(const char* bytes, size_t length, uint32_t state = kFnv1aOffsetBasis) noexcept {
    for (size_t i = 0; i < length; ++i)
        state = hash_detail::step(state, bytes[i]);
    return state;
}

// FNV-1a over `first` and then the NUL-terminated `rest`, continued from `state`. A NUL `first` answers
// `state` unchanged. Lets a caller fold a literal's leading bytes into the state in advance.
constexpr uint32_t fnv1aString(char first, const char* rest, uint32_t state) noexcept {
    if (first == '\0') return state;
    state = hash_detail::step(state, first);
    if (rest == nullptr) return state;
    for (; *rest != '\0'; ++rest)
        state = hash_detail::step(state, *rest);
    return state;
}

// The 32-bit identifier of a name (widget and message ids, property keys, CSS names, language keys):
// the FNV-1a of its UTF-8 bytes, except that the empty text gives 0, meaning "no identifier".
constexpr uint32_t hashId(std::string_view text) noexcept {
    if (text.empty()) return 0;
    return fnv1aBytes(text.data(), text.size(), kFnv1aOffsetBasis);
}

// The same for a NUL-terminated name; null gives 0.
constexpr uint32_t hashId(const char* text) noexcept {
    if (text == nullptr || text[0] == '\0') return 0;
    return fnv1aString(text[0], text + 1, kFnv1aOffsetBasis);
}

// SplitMix64's output finaliser: spreads every input bit over the whole 64-bit result.
constexpr uint64_t splitMix64(uint64_t z) noexcept {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

} // namespace jx
