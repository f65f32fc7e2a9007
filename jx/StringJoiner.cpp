// String joiner: piece lifetimes and the single-allocation join.
#include "jx/StringJoiner.h"

#include <cstring>
#include <new>
#include <utility>

namespace jx {

StringJoiner::Piece::Piece(std::string&& text) noexcept : kind(Owned) {
    // Members of the union are not constructed by themselves; placement new starts the life of the
    // one that `kind` names.
    new (&owned) std::string(std::move(text));
}

StringJoiner::Piece::Piece(std::string_view text) noexcept : kind(Borrowed) {
    new (&borrowed) std::string_view(text);
}

StringJoiner::Piece::Piece(const ImmutableString& text) noexcept : kind(Retained) {
    new (&retained) ImmutableString(text);
}

// Moves the payload when the vector relocates its pieces, as on outgrowing the inline storage. The
// source keeps its kind, so its destructor still ends the life of the moved-from member.
StringJoiner::Piece::Piece(Piece&& other) noexcept : kind(other.kind) {
    switch (kind) {
    case Owned:
        new (&owned) std::string(std::move(other.owned));
        break;
    case Borrowed:
        new (&borrowed) std::string_view(other.borrowed);
        break;
    case Retained:
        new (&retained) ImmutableString(std::move(other.retained));
        break;
    }
}

StringJoiner::Piece::~Piece() {
    // The compiler doesn't destroy union members with destructors of their own, so the live one is
    // picked by kind. A string_view has nothing to destroy.
    switch (kind) {
    case Owned:
        owned.~basic_string();
        break;
    case Borrowed:
        break;
    case Retained:
        retained.~ImmutableString();
        break;
    }
}

std::string_view StringJoiner::Piece::view() const noexcept {
    switch (kind) {
    case Owned:
        return owned;
    case Borrowed:
        return borrowed;
    case Retained:
        return retained.view();
    }
    return {};
}

StringJoiner::~StringJoiner() {
    // Spelled out rather than left to the vector so the order (last piece first) is ours to rely on.
    while (!pieces_.empty())
        pieces_.pop_back();
}

void StringJoiner::addCString(const char* text) {
    if (!text || !*text) return;
    addView(std::string_view(text));
}

void StringJoiner::addView(std::string_view text) {
    if (text.empty()) return;
    // The argument type picks the Piece constructor: a string_view makes a borrowed piece, an
    // ImmutableString a retained one and an rvalue std::string an owned one.
    pieces_.emplace_back(text);
    total_ += text.size();
}

void StringJoiner::addString(const ImmutableString& text) {
    if (text.empty()) return;
    pieces_.emplace_back(text);
    total_ += text.length();
}

void StringJoiner::addOwnedString(std::string text) {
    if (text.empty()) return;
    // Read before the move, which leaves the size of `text` unspecified.
    const size_t length = text.size();
    pieces_.emplace_back(std::move(text));
    total_ += length;
}

ImmutableString StringJoiner::toString() const {
    if (total_ == 0) return ImmutableString();

    ImmutableString::Buffer* buffer = ImmutableString::Buffer::create(total_);
    if (!buffer) return ImmutableString();
    char* out = buffer->chars();
    // total_ is the sum of the piece sizes, so the copies fill the buffer exactly. Pieces "ab",
    // "c" and "def" have total 6 and start at offsets 0, 2 and 3. The pieces stay in place, so a
    // later call joins them again into another buffer.
    for (const Piece& piece : pieces_) {
        const std::string_view text = piece.view();
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    }
    // Buffer::create wrote the NUL at position total.
    return ImmutableString::adoptBuffer(buffer, static_cast<size_t>(total_));
}

} // namespace jx
