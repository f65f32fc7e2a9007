// qz::Value, the toolkit's one dynamically typed value (resource nodes, shared widget values, item-model
// cells), with its conversions and the reading of resource text; qz::ValueArray holds array elements.
#pragma once

#include "jx/Color.h"
#include "jx/ImmutableString.h"
#include "qz/base/QZNodeArena.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qz {

class TypedObject;
class ValueArray;
namespace value_detail {
struct NumberList;
}

struct StringView {
    // Not empty and begins with an optional '-', an optional '.', then a decimal digit.
    static bool looksLikeNumber(std::string_view view) noexcept;
    // Whether resource text that starts with `c` may be a number or a number list: a digit, '-', '+' or '.'.
    static bool startsNumber(char c) noexcept {
        return digitValue(c) <= 9 || c == '-' || c == '+' || c == '.';
    }
    // The value of a decimal digit; above 9 for any other byte. Unsigned all the way, so that a digit loop
    // needs no sign extension.
    static uint32_t digitValue(char c) noexcept {
        return static_cast<uint32_t>(static_cast<unsigned char>(c)) - '0';
    }
};

// A payload read according to the type byte. A value owns at most one heap object: an object (type 8,
// when owned) or an array (type 10, when owned); a string holds one reference to its buffer.
// Not thread-safe: a value belongs to the thread of its owner.
class Value {
public:
    enum Type : uint8_t {
        kNull = 0,
        kString = 1,
        kDouble = 2,
        kBool = 3,
        kInt = 4,
        kInt64 = 5, // every conversion treats it as unsigned
        kColor = 6,
        kUnsigned = 7, // identifiers
        kObject = 8,
        kArrayRef = 9, // never owned
        kArray = 10,
    };
    static constexpr uint32_t kOwnedFlag = 0x100;

    // Null.
    Value() noexcept = default;
    // The default of a type: 1 "", 2 0.0, 3 and 4 the int 0 (type 4), 5/6/7 zero, 8 an owned object
    // value holding null, 9 an array reference holding null, 10 a new empty owned array; other numbers null.
    explicit Value(int type);
    // Takes the string's three words; the source is left empty.
    explicit Value(jx::ImmutableString&& text) noexcept;
    // Takes over payload, type and owned flag; the source is left null.
    Value(Value&& other) noexcept : payload_(other.payload_.words), flags_(other.flags_) { other.forget(); }
    Value& operator=(Value&& other) noexcept;
    // Copies go through copyFrom so that owned objects are never shared by accident.
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    ~Value() { setNull(); }

    // This becomes a copy of `other` by its type: strings share the buffer, arrays (type 10) are deep
    // copies, an object value becomes an object value holding null, an array reference refers to the
    // same array. `other` may be this value or live inside it.
    void copyFrom(const Value& other);
    // Like the move, except that an array that `other` did not own is deep-copied. `other` is left null.
    void takeFrom(Value& other);

    // Releases what the value holds and makes it null.
    // Inline everywhere: setting a number is mostly this and two stores.
    [[gnu::always_inline]] void setNull() noexcept {
        if (type() == kString || type() == kObject || type() == kArray) releaseHeld();
        payload_.words[0] = payload_.words[1] = payload_.words[2] = 0;
        flags_ = kNull;
    }
    // For a walk that frees a whole tree: ends the value as its destructor does, except that the block (of
    // a read's arena or the heap) of a string it alone held or of its array is answered, for the caller to
    // release as QZNodeArena::release does, rather than released here; null when there is none. Nothing may
    // use the value afterwards, its destructor included.
    void* endTakingBlock() noexcept {
        // Most strings of a read tree are its own copies, held by their node alone.
        if (type() == kString) {
            if (void* block = QZNodeArena::soleStringBlock(payload_.string)) return block;
        }
        if (type() == kString || type() == kObject || type() == kArray) return releaseHeldTakingBlock();
        return nullptr;
    }
    void setString(const jx::ImmutableString& text);
    void setString(jx::ImmutableString&& text) noexcept;
    // A copy of `text` as the string value, built where the value keeps it; with `arena`, its buffer comes
    // from there (QZNodeArena::makeString).
    void setStringCopy(std::string_view text, QZNodeArena* arena = nullptr);
    void setDouble(double value) noexcept {
        setNull();
        payload_.number = value;
        setType(kDouble);
    }
    // Stores the low byte of the argument.
    void setBool(uint32_t value) noexcept;
    void setInt(int32_t value) noexcept {
        setNull();
        payload_.word = static_cast<uint32_t>(value);
        setType(kInt);
    }
    void setInt64(uint64_t value) noexcept;
    void setColor(jx::Color value) noexcept;
    void setUnsigned(uint32_t value) noexcept;
    // Takes ownership of `object` (null is stored too). Nothing when this very object is already held.
    void setObject(TypedObject* object) noexcept;
    // Refers to `array` without owning it (type 9).
    void setArrayRef(ValueArray* array) noexcept;
    // Type 10 with mode 0: a deep copy this value owns; mode 1: takes ownership of `array`; other modes:
    // stores the pointer without owning it. A non-zero mode with a null array leaves the value null, and so
    // does a deep copy whose allocation fails.
    void setArray(const ValueArray* array, int mode);
    // Reads scalar resource text: empty -> null; "true"/"yes"/"false"/"no" -> bool; a decimal number -> int
    // or double; a number followed by blank-separated tokens -> an owned array of the tokens; else the
    // string. The view need not be NUL-terminated. With `arena`, an array or a string takes its block from
    // there.
    void setFromText(std::string_view text, QZNodeArena* arena = nullptr);
    // For text that starts with a number followed by nothing but ' ' up to the first `stop` or the end: sets
    // what setFromText sets for the text before that point and answers the point. Null, with the value
    // unchanged, for any other text.
    [[gnu::always_inline]] const char* setFromNumberBefore(std::string_view text, char stop) {
        // Short unsigned integers, the most common numbers, right before the stop or the end: up to 9 digits
        // always fit, so they are read here, inline in the reader's loop, and skip the general scan.
        const char* const p = text.data();
        const char* const end = p + text.size();
        if (p == end || StringView::digitValue(*p) > 9) return setFromOtherNumberBefore(text, stop);
        uint32_t digits = StringView::digitValue(*p);
        const char* q = p + 1;
        const char* const limit = end - p > 9 ? p + 9 : end;
        while (q < limit && StringView::digitValue(*q) <= 9)
            digits = digits * 10 + StringView::digitValue(*q++);
        if (q != end && *q != stop) return setFromOtherNumberBefore(text, stop);
        setInt(static_cast<int32_t>(digits));
        return q;
    }

    uint8_t type() const noexcept { return static_cast<uint8_t>(flags_ & 0xFF); }
    bool isNull() const noexcept { return type() == kNull; }
    bool isOwned() const noexcept { return (flags_ & kOwnedFlag) != 0; }

    // Conversions; none changes the value.
    bool getBool() const;
    int32_t getInt() const;
    // Unsigned 64-bit view: sign-extended for bool and int, wrapped for negative doubles.
    uint64_t getInt64() const;
    double getDouble() const;
    float getFloat() const { return static_cast<float>(getDouble()); }
    jx::Color getColor() const;
    jx::ImmutableString toString() const;
    // A shared copy of the string. A number, bool or colour first becomes its toString text (the value
    // turns into a string); an object answers its class name without changing; null and arrays answer "".
    jx::ImmutableString getString();

    // The held object (type 8) or array (types 9 and 10); null for any other type.
    TypedObject* getObject() const noexcept;
    ValueArray* getArray() const noexcept;

    // Sort order: by type number first, then within the type (NaN counts as less on either side; a null
    // is never less).
    static bool lessThan(const Value& a, const Value& b) noexcept;

private:
    // Frees what a string, an owned object or an owned array holds; the payload is left for setNull.
    void releaseHeld() noexcept;
    // endTakingBlock for all but a string its value alone held.
    void* releaseHeldTakingBlock() noexcept;
    // Takes over the payload of `other` into this null value (nothing is released) and makes `other` null.
    // No payload points into its own bytes (a string's text lies in its buffer or in static memory), so the
    // words move as they are; the source then forgets them without releasing anything.
    void stealFrom(Value& other) noexcept {
        payload_.words[0] = other.payload_.words[0];
        payload_.words[1] = other.payload_.words[1];
        payload_.words[2] = other.payload_.words[2];
        flags_ = other.flags_;
        other.forget();
    }
    // Null without releasing anything: what the payload held has changed hands.
    void forget() noexcept {
        payload_.words[0] = payload_.words[1] = payload_.words[2] = 0;
        flags_ = kNull;
    }
    void storeString(jx::ImmutableString&& text) noexcept;
    // Owns a new array read from text (null leaves the value null).
    void adoptArray(ValueArray* array) noexcept;
    // setFromNumberBefore for every text but a short unsigned integer.
    const char* setFromOtherNumberBefore(std::string_view text, char stop);
    // setFromText for the short number lists layouts are made of; false, with the value unchanged, for
    // text of any other shape.
    bool setFromShortNumbers(std::string_view text, QZNodeArena* arena);
    // setFromText for number-led text setFromShortNumbers does not take.
    void setFromNumberLedText(std::string_view text, QZNodeArena* arena);
    void setType(uint8_t type, bool owned = false) noexcept { flags_ = type | (owned ? kOwnedFlag : 0u); }
    // A number of type `type` whose payload is `word`, as a number read from text holds it (an int's 32
    // bits or a double's 64); built in place as the element of a new array.
    Value(uint64_t word, Type type) noexcept : payload_(word), flags_(type) {}

    union Payload {
        Payload() noexcept : words{0, 0, 0} {}
        // The words of another payload as they are (the move constructor's, which then forgets them there).
        explicit Payload(const uint64_t (&from)[3]) noexcept : words{from[0], from[1], from[2]} {}
        explicit Payload(uint64_t word) noexcept : words{word, 0, 0} {}
        ~Payload() {}
        jx::ImmutableString string;
        double number;
        uint32_t word;
        uint64_t word64;
        TypedObject* object;
        ValueArray* array;
        uint64_t words[3];
    } payload_;
    uint32_t flags_ = kNull; // low byte: the type; bit 8: owned
};

// The elements of an array value, side by side in one block that the array owns. An array made by
// createWithCapacity keeps up to that many elements in its own block, so a value read from text costs one
// block whatever its length (none of its own when a read's node arena holds it). Growing past the capacity
// moves the elements: a pointer from addNew or get stays valid until the next addNew.
class ValueArray {
public:
    ValueArray() noexcept = default;
    // Releases every element, then frees the element block.
    ~ValueArray();
    ValueArray(const ValueArray&) = delete;
    ValueArray& operator=(const ValueArray&) = delete;

    // A new empty array with room for `capacity` elements in its own block; null when the allocation
    // fails. Deleted with delete, like an array from new. With `arena`, the block comes from there.
    static ValueArray* createWithCapacity(int32_t capacity, QZNodeArena* arena = nullptr);
    // The array of a number list in resource text: one element per run of anything but ',' and ' ', each
    // read as Value::setFromText reads it, in a block of exactly their number. Null when the allocation
    // fails.
    static ValueArray* readList(std::string_view text, QZNodeArena* arena = nullptr);
    // Every array block has the layout of QZNodeArena's blocks, on the heap or in an arena, so that one
    // delete frees both. Unsized, since a block from createWithCapacity is larger than the class.
    static void* operator new(size_t size);
    static void operator delete(void* block) noexcept;

    // Appends a new null value and answers it; null (nothing added) when an allocation fails.
    Value* addNew();
    // The element; null for a negative index or one at or beyond the count.
    Value* get(int32_t index) const noexcept;
    int32_t count() const noexcept { return count_; }

private:
    // Reading resource text builds its number arrays through createNumbers.
    friend class Value;

    // An array of exactly the list's numbers; null when the allocation fails.
    static ValueArray* createNumbers(const value_detail::NumberList& list, QZNodeArena* arena);
    // createWithCapacity, inline where resource text is read.
    static ValueArray* createInBlock(int32_t capacity, QZNodeArena* arena);
    bool grow() noexcept;

    Value* items_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    bool separateItems_ = false; // items_ is a block of its own rather than the end of the array's block
};

} // namespace qz
