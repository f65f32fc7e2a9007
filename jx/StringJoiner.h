// jx::StringJoiner: collects text pieces (borrowed views, retained strings, owned standard strings) with a
// running total and joins them into one jx::ImmutableString with a single allocation. Up to 8 pieces are
// held inline, without touching the heap. Belongs to one thread.
#pragma once

#include "jx/ImmutableString.h"

#include <llvm/ADT/SmallVector.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace jx {

class StringJoiner {
public:
    // One piece: its kind, then the payload of that kind.
    struct Piece {
        enum Kind : uint32_t { Owned = 0, Borrowed = 1, Retained = 2 };

        explicit Piece(std::string&& text) noexcept;
        explicit Piece(std::string_view text) noexcept;
        explicit Piece(const ImmutableString& text) noexcept;
        Piece(Piece&& other) noexcept;
        Piece& operator=(Piece&&) = delete;
        Piece(const Piece&) = delete;
        Piece& operator=(const Piece&) = delete;
        // Frees an owned string and releases a retained one; a borrowed view owns nothing.
        ~Piece();

        std::string_view view() const noexcept;

        Kind kind;
        union {
            std::string owned;
            std::string_view borrowed;
            ImmutableString retained;
        };
    };

    StringJoiner() noexcept = default;
    // Destroys the pieces from last to first and frees heap piece storage.
    ~StringJoiner();
    StringJoiner(const StringJoiner&) = delete;
    StringJoiner& operator=(const StringJoiner&) = delete;

    // Borrowed pieces: the text must stay valid until toString(). Null or empty texts are ignored.
    void addCString(const char* text);
    void addView(std::string_view text);
    // A retained piece: holds one reference to the string's buffer. Empty strings are ignored.
    void addString(const ImmutableString& text);
    // An owned piece: the joiner keeps the text itself. Empty texts are ignored.
    void addOwnedString(std::string text);

    // A new string of exactly total() bytes, the pieces in the order added; the empty form for total 0.
    ImmutableString toString() const;

    uint64_t total() const noexcept { return total_; }
    size_t pieceCount() const noexcept { return pieces_.size(); }

private:
    llvm::SmallVector<Piece, 8> pieces_;
    uint64_t total_ = 0;
};

} // namespace jx
