// Enum reflection: the constant name table of an enumeration (qz::EnumEntry rows), the run-time
// interface over one table (qz::VirtualEnumInfoI), its table-backed implementation
// qz::VirtualEnumInfoT<E>, and the conversion families that the typed enum and flags properties call
// directly so that both paths give the same answers. Everything reads constant data only: any thread.
#pragma once

#include "jx/ImmutableString.h"
#include "jx/StringJoiner.h"

#include <cstdint>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>

namespace qz {

class Value;

// Row flags of a name table.
enum EnumEntryFlags : uint32_t {
    EnumFlagUnlisted = 0x01,   // outside the listed subset
    EnumFlagNotWritten = 0x02, // the flags writer skips the row (unless EnumFlagWriteFirst)
    EnumFlagWriteEarly = 0x04, // the flags writer takes the row in its second pass
    EnumFlagWriteFirst = 0x08, // the flags writer takes the row in its first pass
    EnumFlagNotParsed = 0x10,  // the parsers skip the row; indexOfName and getValue still match it
};

// One row of a name table. The name is never read past nameLength; 0 makes a nameless row.
struct EnumEntry {
    uint32_t flags;
    int64_t value;
    const char* name;
    uint64_t nameLength;
};

// Builds a row from a literal.
template <size_t N>
constexpr EnumEntry enumEntry(const char (&name)[N], int64_t value, uint32_t flags = 0) {
    return EnumEntry{flags, value, name, N - 1};
}

// Integer type codes of getIntegerType.
enum EnumIntegerType : int32_t {
    EnumIntegerInt32 = 2,
    EnumIntegerInt64 = 3,
    EnumIntegerUInt8 = 4,
    EnumIntegerUInt32 = 6,
};

// Specialised once per reflected enumeration (see EnumCatalogue.h) with:
//   using Underlying; static constexpr bool kFlags; toUnderlying(E); fromUnderlying(Underlying);
//   static std::span<const Row> table()  (Row: fields flags, value, name, nameLength)
template <typename E>
struct EnumTraits;

// The common part of EnumTraits for a C++ enumeration.
template <typename E, bool Flags>
struct EnumTraitsOf {
    using Underlying = std::underlying_type_t<E>;
    static constexpr bool kFlags = Flags;
    static constexpr Underlying toUnderlying(E value) { return static_cast<Underlying>(value); }
    static constexpr E fromUnderlying(Underlying value) { return static_cast<E>(value); }
};

template <typename E>
concept ReflectedEnum = requires(E e) {
    { EnumTraits<E>::kFlags } -> std::convertible_to<bool>;
    EnumTraits<E>::table();
    EnumTraits<E>::toUnderlying(e);
};

template <typename U>
constexpr int32_t enumIntegerTypeCode() {
    if constexpr (std::is_same_v<U, int32_t>)
        return EnumIntegerInt32;
    else if constexpr (std::is_same_v<U, int64_t>)
        return EnumIntegerInt64;
    else if constexpr (std::is_same_v<U, uint8_t>)
        return EnumIntegerUInt8;
    else if constexpr (std::is_same_v<U, uint32_t>)
        return EnumIntegerUInt32;
    else
        static_assert(sizeof(U) == 0, "no integer type code for this enumeration's integer type");
}

namespace enum_detail {

// A row's name as a string over the static text: no buffer, no reference count.
template <typename Row>
jx::ImmutableString nameString(const Row& row) {
    if (row.nameLength == 0) return jx::ImmutableString();
    return jx::ImmutableString::fromLiteral(row.name).slice(0, static_cast<size_t>(row.nameLength));
}

template <typename Row>
std::string_view nameView(const Row& row) {
    return std::string_view(row.name, static_cast<size_t>(row.nameLength));
}

// Index of the first row whose value, taken at the enumeration's width, equals `value`; -1 when none.
template <typename E>
int32_t indexOfUnderlying(typename EnumTraits<E>::Underlying value) {
    using U = typename EnumTraits<E>::Underlying;
    const auto rows = EnumTraits<E>::table();
    for (size_t i = 0; i < rows.size(); ++i)
        if (static_cast<U>(rows[i].value) == value) return static_cast<int32_t>(i);
    return -1;
}

// Index of the first row named `text` (bytes and length, case-sensitive); -1 for an empty text or none.
template <typename E>
int32_t indexOfText(std::string_view text, bool skipNotParsed) {
    if (text.empty()) return -1;
    const auto rows = EnumTraits<E>::table();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (skipNotParsed && (rows[i].flags & EnumFlagNotParsed)) continue;
        if (nameView(rows[i]) == text) return static_cast<int32_t>(i);
    }
    return -1;
}

// The pass of the flags writer a row belongs to: 2, 1, 0, or -1 for none.
inline int writerPass(uint32_t flags) {
    if (flags & EnumFlagWriteFirst) return 2;
    if (flags & EnumFlagWriteEarly) return 1;
    if (flags & EnumFlagNotWritten) return -1;
    return 0;
}

} // namespace enum_detail

// The name of the first row holding the value into `out` (no buffer); an unnamed value empties `out`
// in place.
template <ReflectedEnum E>
void enumToText(E value, jx::ImmutableString& out) {
    const int32_t index = enum_detail::indexOfUnderlying<E>(EnumTraits<E>::toUnderlying(value));
    if (index < 0 || EnumTraits<E>::table()[index].nameLength == 0) {
        out.makeEmpty();
        return;
    }
    out = enum_detail::nameString(EnumTraits<E>::table()[index]);
}

// The written names of a flag set joined by `separator`: rows flagged EnumFlagWriteFirst first, then
// EnumFlagWriteEarly, then the others; EnumFlagNotWritten rows never. A row is taken when all its bits
// are still uncovered; bits no row covers are dropped. 0 empties `out` in place.
template <ReflectedEnum E>
void flagsToText(E value, jx::ImmutableString& out, std::string_view separator) {
    using U = typename EnumTraits<E>::Underlying;
    const uint64_t v = static_cast<uint64_t>(static_cast<uint32_t>(EnumTraits<E>::toUnderlying(value)));
    if (v == 0) {
        out.makeEmpty();
        return;
    }
    uint64_t remaining = v;
    jx::StringJoiner pieces;
    bool first = true;
    for (int pass = 2; pass >= 0; --pass) {
        for (const auto& row : EnumTraits<E>::table()) {
            if (enum_detail::writerPass(row.flags) != pass) continue;
            const uint64_t bits = static_cast<uint64_t>(static_cast<U>(row.value));
            if (bits == 0 || row.nameLength == 0 || (bits & remaining) != bits) continue;
            if (!first) pieces.addView(separator);
            pieces.addView(enum_detail::nameView(row));
            first = false;
            remaining &= ~bits;
        }
    }
    out = pieces.toString();
}

// Space-separated names ORed together (runs of spaces make no words; tabs belong to words); unknown
// words are ignored. `recognised` tells whether any word named a row; without one the answer is
// `fallback`.
template <ReflectedEnum E>
E parseFlags(std::string_view text, E fallback, bool& recognised) {
    using Traits = EnumTraits<E>;
    using U = typename Traits::Underlying;
    recognised = false;
    U result = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == ' ') {
            ++pos;
            continue;
        }
        size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        const int32_t index = enum_detail::indexOfText<E>(text.substr(pos, end - pos), true);
        if (index >= 0) {
            result = static_cast<U>(result | static_cast<U>(Traits::table()[index].value));
            recognised = true;
        }
        pos = end;
    }
    return recognised ? Traits::fromUnderlying(result) : fallback;
}

// The value of the first row named `text` (rows flagged EnumFlagNotParsed skipped); `fallback` for an
// empty or unknown text.
template <ReflectedEnum E>
E parseEnumName(std::string_view text, E fallback) {
    using Traits = EnumTraits<E>;
    const int32_t index = enum_detail::indexOfText<E>(text, true);
    if (index < 0) return fallback;
    return Traits::fromUnderlying(static_cast<typename Traits::Underlying>(Traits::table()[index].value));
}

// Makes `out` a string value holding the text of the value (a flag set joined by " "), the empty
// string when no row names it.
void writeTextToValue(const jx::ImmutableString& text, Value& out);

template <ReflectedEnum E>
void writeEnumToValue(E value, Value& out) {
    jx::ImmutableString text;
    if constexpr (EnumTraits<E>::kFlags)
        flagsToText(value, text, " ");
    else
        enumToText(value, text);
    writeTextToValue(text, out);
}

// The sibling conversions of the text and node forms of other property kinds.
void boolToText(bool value, jx::ImmutableString& out);
void writeStringToValue(const jx::ImmutableString& text, Value& out);
void writeIdToValue(uint32_t id, Value& out);

// The run-time interface over one name table. Values cross it as signed 64-bit integers: an incoming
// value is first taken at the enumeration's width, and every answered value (a row's or the caller's
// fallback) is that width widened back (zero-extended for unsigned types, sign-extended for signed).
class VirtualEnumInfoI {
public:
    virtual ~VirtualEnumInfoI() = default;

    // Rows, listed or not.
    virtual int32_t getCount() const = 0;
    virtual bool isFlags() const = 0;
    // The row at an index from 0 to getCount() - 1; outside that range 0, the empty string and false.
    virtual int64_t getValueAt(int32_t index) const = 0;
    virtual jx::ImmutableString getNameAt(int32_t index) const = 0;
    virtual bool isListed(int32_t index) const = 0;
    virtual int32_t getListedCount() const = 0;
    // First row with the value / named the text; -1 when none (an empty text names nothing).
    virtual int32_t indexOfValue(int64_t value) const = 0;
    virtual int32_t indexOfName(std::string_view text) const = 0;
    // The value of the first row named the text; the fallback when none.
    virtual int64_t getValue(std::string_view text, int64_t fallback) const = 0;
    // The name of the first row with the value; empty when none.
    virtual jx::ImmutableString getName(int64_t value) const = 0;
    virtual int32_t getIntegerType() const = 0;
    // The text of a value: a name (the separator is ignored) or, for flags, names joined by the
    // separator. toText writes into an existing string; an unnamed value empties it in place.
    virtual void toText(int64_t value, jx::ImmutableString& out, std::string_view separator) const = 0;
    virtual jx::ImmutableString toString(int64_t value, std::string_view separator) const = 0;
    // One name (plain) or space-separated names (flags); the fallback for a text that names nothing.
    virtual int64_t parseName(std::string_view text, int64_t fallback) const = 0;
    // Constructs a copy in caller-provided storage (room for one VirtualEnumInfoT suffices for a
    // table-backed object) and answers it.
    virtual VirtualEnumInfoI* cloneInto(void* storage) const = 0;
    virtual void reserved() const = 0;
    // The identity of the enumeration: equal exactly for objects that describe the same enumeration.
    virtual const void* getEnumTypeID() const = 0;
};

// The interface over the compiled-in table of E. Stateless; `cloneInto` writes only the vtable pointer.
template <ReflectedEnum E>
class VirtualEnumInfoT final : public VirtualEnumInfoI {
    using Traits = EnumTraits<E>;
    using U = typename Traits::Underlying;

public:
    static const void* enumTypeID() { return &identity_; }

    int32_t getCount() const override { return static_cast<int32_t>(Traits::table().size()); }
    bool isFlags() const override { return Traits::kFlags; }
    int64_t getValueAt(int32_t index) const override {
        if (!inRange(index)) return 0;
        return widen(static_cast<U>(Traits::table()[index].value));
    }
    jx::ImmutableString getNameAt(int32_t index) const override {
        if (!inRange(index)) return jx::ImmutableString();
        return enum_detail::nameString(Traits::table()[index]);
    }
    bool isListed(int32_t index) const override {
        return inRange(index) && (Traits::table()[index].flags & EnumFlagUnlisted) == 0;
    }
    int32_t getListedCount() const override {
        int32_t listed = 0;
        for (const auto& row : Traits::table())
            if ((row.flags & EnumFlagUnlisted) == 0) ++listed;
        return listed;
    }
    int32_t indexOfValue(int64_t value) const override {
        return enum_detail::indexOfUnderlying<E>(static_cast<U>(value));
    }
    int32_t indexOfName(std::string_view text) const override {
        return enum_detail::indexOfText<E>(text, false);
    }
    int64_t getValue(std::string_view text, int64_t fallback) const override {
        const int32_t index = indexOfName(text);
        if (index < 0) return widen(static_cast<U>(fallback));
        return widen(static_cast<U>(Traits::table()[index].value));
    }
    jx::ImmutableString getName(int64_t value) const override {
        const int32_t index = indexOfValue(value);
        if (index < 0) return jx::ImmutableString();
        return enum_detail::nameString(Traits::table()[index]);
    }
    int32_t getIntegerType() const override { return enumIntegerTypeCode<U>(); }
    void toText(int64_t value, jx::ImmutableString& out, std::string_view separator) const override {
        const E e = Traits::fromUnderlying(static_cast<U>(value));
        if constexpr (Traits::kFlags)
            flagsToText(e, out, separator);
        else
            enumToText(e, out);
    }
    jx::ImmutableString toString(int64_t value, std::string_view separator) const override {
        jx::ImmutableString text;
        toText(value, text, separator);
        return text;
    }
    int64_t parseName(std::string_view text, int64_t fallback) const override {
        const E fallbackValue = Traits::fromUnderlying(static_cast<U>(fallback));
        if constexpr (Traits::kFlags) {
            bool recognised = false;
            return widen(Traits::toUnderlying(parseFlags(text, fallbackValue, recognised)));
        } else {
            return widen(Traits::toUnderlying(parseEnumName(text, fallbackValue)));
        }
    }
    VirtualEnumInfoI* cloneInto(void* storage) const override { return new (storage) VirtualEnumInfoT(); }
    void reserved() const override {}
    const void* getEnumTypeID() const override { return enumTypeID(); }

private:
    static int64_t widen(U value) { return static_cast<int64_t>(value); }
    static bool inRange(int32_t index) {
        return index >= 0 && static_cast<size_t>(index) < Traits::table().size();
    }

    // Mutable so that no linker folds two enumerations' identities into one address.
    static inline char identity_ = 0;
};

} // namespace qz
