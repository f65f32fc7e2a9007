// qz::Value and qz::ValueArray: ownership of the payload, conversions between the types, the sort order,
// and the reading of scalar resource text.
#include "qz/base/Value.h"

#include "qz/base/QZNodeArena.h"
#include "qz/base/TypedObject.h"

#include "jx/Format.h"

#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz {

namespace value_detail {

// The C library number readers need a NUL-terminated text; views from resource text and string slices
// carry none. Parse from a bounded copy: on the stack for any sane number, on the heap otherwise, so that
// nothing past the view is read and nothing of it is cut off.
class TerminatedCopy {
public:
    explicit TerminatedCopy(std::string_view text) {
        if (text.size() < sizeof(local_)) {
            std::memcpy(local_, text.data(), text.size());
            local_[text.size()] = '\0';
            chars_ = local_;
            return;
        }
        heap_.assign(text.data(), text.size());
        chars_ = heap_.c_str();
    }
    const char* c_str() const { return chars_; }

private:
    char local_[128];
    std::string heap_;
    const char* chars_ = nullptr;
};

// atol on every toolchain: the C library's long is 32-bit on Windows and 64-bit elsewhere, so read 64 bits
// and clamp, rather than let overflow depend on the platform.
int32_t clampToInt(long long value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t textToInt(std::string_view text) {
    if (text.empty()) return 0;
    TerminatedCopy copy(text);
    return clampToInt(std::strtoll(copy.c_str(), nullptr, 10));
}

uint64_t textToUint64(std::string_view text) {
    if (text.empty()) return 0;
    TerminatedCopy copy(text);
    return std::strtoull(copy.c_str(), nullptr, 10);
}

double textToDouble(std::string_view text) {
    if (text.empty()) return 0.0;
    TerminatedCopy copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

// The readers of a whole number's text (sign, digits, at most one '.', trailing spaces):
// std::from_chars gives the same results as strtoll and strtod for that shape without a terminated copy
// or the locale. It takes no '+', and out-of-range text goes the C library's way for its saturation.
int32_t wholeNumberToInt(std::string_view text) {
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    long long value = 0;
    const std::from_chars_result read = std::from_chars(first, text.data() + text.size(), value);
    if (read.ec == std::errc::result_out_of_range)
        return text[0] == '-' ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    return clampToInt(value);
}

double wholeNumberToDouble(std::string_view text) {
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    double value = 0.0;
    const std::from_chars_result read = std::from_chars(first, text.data() + text.size(), value);
    if (read.ec != std::errc()) return textToDouble(text);
    return value;
}

// Doubles outside the target range saturate and NaN reads as 0, instead of the undefined conversion.
int32_t doubleToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

uint64_t doubleToUint64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 0.0) {
        if (value >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
        return static_cast<uint64_t>(value);
    }
    // Negative values wrap, as a signed conversion does.
    if (value <= -9223372036854775808.0) return uint64_t(1) << 63;
    return static_cast<uint64_t>(static_cast<int64_t>(value));
}

// The number test of resource text: optional sign, digits with at most one '.', at least one digit, then
// only spaces. A leading space never makes a number. The scan also gathers the digits, so that the common
// short numbers need no second reading.
struct WholeNumber {
    enum Shape { kNone, kInteger, kDecimal } shape = kNone;
    bool negative = false;
    uint64_t mantissa = 0; // the digits as one integer, point ignored; exact while digits <= 19
    int32_t digits = 0;
    int32_t fractionDigits = 0; // digits after the point
};

// Reads the number shape at `p` (sign, digits, at most one '.') and leaves `p` after it; the shape is kNone
// without a digit. Inlined into its callers so that the result stays in registers.
[[gnu::always_inline]] inline WholeNumber scanNumber(const char*& p, const char* end) {
    // Locals rather than the result's fields keep the digit loop in registers.
    WholeNumber number;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    uint64_t mantissa = 0;
    const char* const integerStart = p;
    while (p < end && StringView::digitValue(*p) <= 9)
        mantissa = mantissa * 10 + StringView::digitValue(*p++);
    int32_t digits = static_cast<int32_t>(p - integerStart);
    int32_t fractionDigits = 0;
    const bool decimal = p < end && *p == '.';
    if (decimal) {
        const char* const fractionStart = ++p;
        while (p < end && StringView::digitValue(*p) <= 9)
            mantissa = mantissa * 10 + StringView::digitValue(*p++);
        fractionDigits = static_cast<int32_t>(p - fractionStart);
        digits += fractionDigits;
    }
    if (digits == 0) return number;
    number.shape = decimal ? WholeNumber::kDecimal : WholeNumber::kInteger;
    number.negative = negative;
    number.mantissa = mantissa;
    number.digits = digits;
    number.fractionDigits = fractionDigits;
    return number;
}

[[gnu::always_inline]] inline int32_t wholeNumberToInt(std::string_view text, const WholeNumber& number) {
    if (number.digits > 18) return wholeNumberToInt(text);
    const auto magnitude = static_cast<long long>(number.mantissa);
    return clampToInt(number.negative ? -magnitude : magnitude);
}

// Up to 15 digits are exact in a double, and so are the powers of ten up to 1e22: one correctly rounded
// division then gives the correctly rounded value of the text, as strtod does.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

[[gnu::always_inline]] inline double wholeNumberToDouble(std::string_view text, const WholeNumber& number) {
    if (number.digits > 15) return wholeNumberToDouble(text);
    const double value = static_cast<double>(number.mantissa) / kPowersOfTen[number.fractionDigits];
    return number.negative ? -value : value;
}

bool isArraySeparator(char c) {
    return c == ',' || c == ' ';
}

// How many array tokens (runs of anything but ',' and ' ') `text` holds, in one branch-light pass.
int32_t countArrayTokens(std::string_view text) {
    int32_t tokens = 0;
    bool inToken = false;
    for (const char c : text) {
        const bool separator = isArraySeparator(c);
        tokens += !separator && !inToken;
        inToken = !separator;
    }
    return tokens;
}

// A space after which, past further spaces, more text follows.
bool hasSpaceBeforeMoreText(std::string_view text) {
    const size_t space = text.find(' ');
    if (space == std::string_view::npos) return false;
    return text.find_first_not_of(' ', space) != std::string_view::npos;
}

// A deep copy of `source`, or null when an allocation fails (the partial copy is freed).
ValueArray* deepCopy(const ValueArray* source) {
    const int32_t n = source ? source->count() : 0;
    ValueArray* copy = ValueArray::createWithCapacity(n);
    if (!copy) return nullptr;
    for (int32_t i = 0; i < n; ++i) {
        Value* element = copy->addNew();
        if (!element) {
            delete copy;
            return nullptr;
        }
        element->copyFrom(*source->get(i));
    }
    return copy;
}

} // namespace value_detail

bool StringView::looksLikeNumber(std::string_view view) noexcept {
    size_t i = 0;
    if (i < view.size() && view[i] == '-') ++i;
    if (i < view.size() && view[i] == '.') ++i;
    return i < view.size() && digitValue(view[i]) <= 9;
}

// --- construction and ownership ---

Value::Value(int type) {
    switch (type) {
    case kString:
        storeString(jx::ImmutableString());
        break;
    case kDouble:
        setDouble(0.0);
        break;
    case kBool:
    case kInt:
        setInt(0);
        break;
    case kInt64:
        setInt64(0);
        break;
    case kColor:
        setColor(jx::Color());
        break;
    case kUnsigned:
        setUnsigned(0);
        break;
    case kObject:
        setObject(nullptr);
        break;
    case kArrayRef:
        setArrayRef(nullptr);
        break;
    case kArray: {
        ValueArray* array = ValueArray::createWithCapacity(0);
        if (array) setArray(array, 1);
        break;
    }
    default:
        break;
    }
}

Value::Value(jx::ImmutableString&& text) noexcept {
    storeString(std::move(text));
}

Value& Value::operator=(Value&& other) noexcept {
    if (&other == this) return *this;
    setNull();
    stealFrom(other);
    return *this;
}

void Value::storeString(jx::ImmutableString&& text) noexcept {
    new (&payload_.string) jx::ImmutableString(std::move(text));
    setType(kString);
}

void Value::releaseHeld() noexcept {
    switch (type()) {
    case kString:
        payload_.string.~ImmutableString();
        break;
    case kObject:
        if (isOwned()) delete payload_.object;
        break;
    case kArray:
        if (isOwned()) delete payload_.array;
        break;
    default:
        break;
    }
}

void* Value::releaseHeldTakingBlock() noexcept {
    // A string that is not its holder's alone (endTakingBlock took those) is released as usual.
    if (type() == kString) {
        payload_.string.~ImmutableString();
        return nullptr;
    }
    if (type() == kArray && isOwned() && payload_.array) {
        // What `delete` does, but for the release of the block.
        ValueArray* array = payload_.array;
        array->~ValueArray();
        return array;
    }
    releaseHeld();
    return nullptr;
}

void Value::copyFrom(const Value& other) {
    if (&other == this) return;
    // Built aside first: `other` may live inside what this value releases.
    Value copy;
    switch (other.type()) {
    case kString:
        copy.storeString(jx::ImmutableString(other.payload_.string));
        break;
    case kDouble:
    case kInt:
    case kInt64:
    case kColor:
    case kUnsigned:
        copy.payload_.word64 = other.payload_.word64;
        copy.setType(other.type());
        break;
    case kBool:
        copy.setBool(other.payload_.word != 0);
        break;
    case kObject:
        copy.setObject(nullptr);
        break; // an owned object is never shared
    case kArrayRef:
        copy.setArrayRef(other.payload_.array);
        break;
    case kArray:
        copy.setArray(other.payload_.array, 0);
        break;
    default:
        break;
    }
    *this = std::move(copy);
}

void Value::takeFrom(Value& other) {
    if (&other == this) return;
    Value taken;
    switch (other.type()) {
    case kArray:
        if (other.isOwned()) {
            taken = std::move(other);
        } else {
            taken.setArray(other.payload_.array, 0);
            other.setNull();
        }
        break;
    default:
        // Strings, objects (with their owned flag) and every plain type move as they are.
        taken = std::move(other);
        break;
    }
    *this = std::move(taken);
}

void Value::setString(const jx::ImmutableString& text) {
    if (type() == kString) {
        payload_.string = text;
        return;
    }
    jx::ImmutableString copy(text); // `text` may be owned by what setNull releases
    setNull();
    storeString(std::move(copy));
}

void Value::setString(jx::ImmutableString&& text) noexcept {
    if (type() == kString) {
        payload_.string = std::move(text);
        return;
    }
    jx::ImmutableString taken(std::move(text));
    setNull();
    storeString(std::move(taken));
}

void Value::setStringCopy(std::string_view text, QZNodeArena* arena) {
    if (type() == kString || type() == kObject || type() == kArray) {
        // `text` may lie in what this value holds: copied before that is released.
        setString(QZNodeArena::makeString(arena, text));
        return;
    }
    // Nothing to release: the copy is made in place, no string is moved or destroyed on the way.
    new (&payload_.string) jx::ImmutableString(QZNodeArena::makeString(arena, text));
    setType(kString);
}

void Value::setBool(uint32_t value) noexcept {
    setNull();
    payload_.word = value & 0xFF;
    setType(kBool);
}

void Value::setInt64(uint64_t value) noexcept {
    setNull();
    payload_.word64 = value;
    setType(kInt64);
}

void Value::setColor(jx::Color value) noexcept {
    setNull();
    payload_.word = value.toWord();
    setType(kColor);
}

void Value::setUnsigned(uint32_t value) noexcept {
    setNull();
    payload_.word = value;
    setType(kUnsigned);
}

void Value::setObject(TypedObject* object) noexcept {
    if (type() == kObject && payload_.object == object) return;
    setNull();
    payload_.object = object;
    setType(kObject, true);
}

void Value::setArrayRef(ValueArray* array) noexcept {
    if (type() == kArray && payload_.array == array) {
        // Keep the array alive: this value no longer owns it, whoever handed it in does.
        setType(kArrayRef);
        return;
    }
    setNull();
    payload_.array = array;
    setType(kArrayRef);
}

void Value::setArray(const ValueArray* array, int mode) {
    if (mode == 0) {
        ValueArray* copy = value_detail::deepCopy(array);
        setNull();
        if (!copy) return;
        payload_.array = copy;
        setType(kArray, true);
        return;
    }
    auto* target = const_cast<ValueArray*>(array);
    if ((type() == kArray || type() == kArrayRef) && payload_.array == target && target) {
        // The same array again: only the ownership changes, nothing is deleted.
        setType(kArray, mode == 1);
        return;
    }
    setNull();
    if (!target) return;
    payload_.array = target;
    setType(kArray, mode == 1);
}

// --- reading ---

TypedObject* Value::getObject() const noexcept {
    return type() == kObject ? payload_.object : nullptr;
}

ValueArray* Value::getArray() const noexcept {
    return type() == kArray || type() == kArrayRef ? payload_.array : nullptr;
}

bool Value::getBool() const {
    switch (type()) {
    case kString: {
        const std::string_view text = payload_.string.view();
        if (text.empty()) return false;
        if (jx::equalsIgnoreCase(text, "true") || jx::equalsIgnoreCase(text, "yes")) return true;
        if (jx::equalsIgnoreCase(text, "false") || jx::equalsIgnoreCase(text, "no")) return false;
        return value_detail::textToInt(text) != 0;
    }
    case kDouble:
        return payload_.number != 0.0 && !std::isnan(payload_.number);
    case kBool:
    case kInt:
        return payload_.word != 0;
    case kInt64:
        return payload_.word64 != 0;
    default:
        return false;
    }
}

int32_t Value::getInt() const {
    switch (type()) {
    case kString:
        return value_detail::textToInt(payload_.string.view());
    case kDouble:
        return value_detail::doubleToInt(payload_.number);
    case kBool:
    case kInt:
    case kColor:
    case kUnsigned:
        return static_cast<int32_t>(payload_.word);
    case kInt64:
        return static_cast<int32_t>(static_cast<uint32_t>(payload_.word64));
    default:
        return 0;
    }
}

uint64_t Value::getInt64() const {
    switch (type()) {
    case kString:
        return value_detail::textToUint64(payload_.string.view());
    case kDouble:
        return value_detail::doubleToUint64(payload_.number);
    case kBool:
    case kInt:
        return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(payload_.word)));
    case kInt64:
        return payload_.word64;
    case kColor:
    case kUnsigned:
        return payload_.word;
    default:
        return 0;
    }
}

double Value::getDouble() const {
    switch (type()) {
    case kString:
        return value_detail::textToDouble(payload_.string.view());
    case kDouble:
        return payload_.number;
    case kBool:
    case kInt:
        return static_cast<double>(static_cast<int32_t>(payload_.word));
    case kInt64:
        return static_cast<double>(payload_.word64);
    default:
        return 0.0;
    }
}

jx::Color Value::getColor() const {
    switch (type()) {
    case kString:
        return jx::parseHexColor(payload_.string.view());
    case kInt:
    case kColor:
        return jx::Color::fromWord(payload_.word);
    case kInt64:
        return jx::Color::fromWord(static_cast<uint32_t>(payload_.word64));
    default:
        return jx::Color();
    }
}

jx::ImmutableString Value::toString() const {
    switch (type()) {
    case kString:
        return payload_.string;
    case kDouble:
        return jx::doubleToString(payload_.number);
    case kBool:
        return jx::ImmutableString::fromLiteral(payload_.word ? "true" : "false");
    case kInt:
        return jx::intToString(static_cast<int32_t>(payload_.word));
    case kInt64:
        return jx::uint64ToString(payload_.word64);
    case kColor: {
        jx::ImmutableString text;
        jx::Color::fromWord(payload_.word).toHexString(text);
        return text;
    }
    case kUnsigned:
        return jx::uintToString(payload_.word);
    case kObject:
        return payload_.object ? jx::ImmutableString::fromLiteral(payload_.object->getClassName())
                               : jx::ImmutableString();
    default:
        return jx::ImmutableString();
    }
}

jx::ImmutableString Value::getString() {
    switch (type()) {
    case kString:
        return payload_.string;
    case kDouble:
    case kBool:
    case kInt:
    case kInt64:
    case kColor:
    case kUnsigned: {
        jx::ImmutableString text = toString();
        setString(text);
        return text;
    }
    case kObject:
        return payload_.object ? jx::ImmutableString(payload_.object->getClassName()) : jx::ImmutableString();
    default:
        return jx::ImmutableString();
    }
}

bool Value::lessThan(const Value& a, const Value& b) noexcept {
    if (a.type() != b.type()) return a.type() < b.type();
    switch (a.type()) {
    case kString:
        return a.payload_.string.compare(b.payload_.string.view()) < 0;
    case kDouble: {
        const double x = a.payload_.number;
        const double y = b.payload_.number;
        return std::isnan(x) || std::isnan(y) || x < y;
    }
    case kBool:
    case kInt:
        return static_cast<int32_t>(a.payload_.word) < static_cast<int32_t>(b.payload_.word);
    case kColor:
    case kUnsigned:
        return a.payload_.word < b.payload_.word;
    case kInt64:
    case kObject:
    case kArrayRef:
    case kArray:
        return a.payload_.word64 < b.payload_.word64;
    default:
        return false;
    }
}

// --- resource text ---

inline ValueArray* ValueArray::createInBlock(int32_t capacity, QZNodeArena* arena) {
    if (capacity < 0) capacity = 0;
    const size_t bytes = sizeof(ValueArray) + sizeof(Value) * static_cast<size_t>(capacity);
    void* block = arena ? arena->allocate(bytes) : QZNodeArena::allocateOnHeap(bytes);
    if (!block) return nullptr;
    auto* array = ::new (block) ValueArray();
    array->items_ = reinterpret_cast<Value*>(array + 1);
    array->capacity_ = capacity;
    return array;
}

namespace value_detail {

// Number lists are short: up to this many numbers are read in the pass that finds them, so that the array
// is created once at its final size and the text is walked once.
constexpr int32_t kListElementsOnStack = 16;

// Sets what a whole number's text reads as; false, with the value unchanged, for text without one.
bool setWholeNumber(Value& value, std::string_view text, const WholeNumber& number) {
    switch (number.shape) {
    case WholeNumber::kInteger:
        value.setInt(wholeNumberToInt(text, number));
        return true;
    case WholeNumber::kDecimal:
        value.setDouble(wholeNumberToDouble(text, number));
        return true;
    case WholeNumber::kNone:
        break;
    }
    return false;
}

// Most lists are a few numbers (rectangles, weights): those are read in one pass into their payloads, then
// stored in an array made at their count. Any other list is read token by token.
struct NumberList {
    uint64_t words[kListElementsOnStack]; // as the element holds it: an int's 32 bits or a double's 64
    Value::Type types[kListElementsOnStack];
    int32_t count = 0;
};

// Adds a number the scan read from `token`; false when the list is full.
[[gnu::always_inline]] inline bool addNumber(NumberList& list, std::string_view token,
                                             const WholeNumber& number) {
    if (list.count == kListElementsOnStack) return false;
    const int32_t i = list.count++;
    if (number.shape == WholeNumber::kDecimal) {
        list.words[i] = std::bit_cast<uint64_t>(wholeNumberToDouble(token, number));
        list.types[i] = Value::kDouble;
    } else {
        list.words[i] = static_cast<uint32_t>(wholeNumberToInt(token, number));
        list.types[i] = Value::kInt;
    }
    return true;
}

// Reads the numbers of [p, end) into `list`; false when a token is not a whole number or they do not fit.
// Inlined, as the rest of a list's reading, into the one place that reads lists from resource text.
[[gnu::always_inline]] inline bool readNumbers(const char* p, const char* end, NumberList& list) {
    while (true) {
        while (p < end && isArraySeparator(*p))
            ++p;
        if (p == end) return true;
        const char* const start = p;
        const WholeNumber number = scanNumber(p, end);
        if (number.shape == WholeNumber::kNone || (p < end && !isArraySeparator(*p))) return false;
        if (!addNumber(list, std::string_view(start, static_cast<size_t>(p - start)), number)) return false;
    }
}

// What number-led text of whole numbers with runs of ' ' and ',' between and after them reads as, found in
// one pass over it: kOther for any other text, or for more numbers than a list holds.
enum class NumberLed { kNumber, kList, kString, kOther };

[[gnu::always_inline]] inline NumberLed readNumberLed(std::string_view text, NumberList& list) {
    const char* p = text.data();
    const char* const end = p + text.size();
    bool sawComma = false;
    bool spaceBeforeMoreText = false;
    while (true) {
        const char* const start = p;
        const WholeNumber number = scanNumber(p, end);
        if (number.shape == WholeNumber::kNone) return NumberLed::kOther;
        if (!addNumber(list, std::string_view(start, static_cast<size_t>(p - start)), number))
            return NumberLed::kOther;
        if (p == end) break;
        // Mostly one space before the next number.
        if (*p == ' ' && p + 1 < end && !isArraySeparator(p[1])) {
            ++p;
            spaceBeforeMoreText = true;
            continue;
        }
        if (!isArraySeparator(*p)) return NumberLed::kOther;
        const char* const run = p;
        bool runHasSpace = false;
        do {
            runHasSpace |= *p == ' ';
            sawComma |= *p == ',';
        } while (++p < end && isArraySeparator(*p));
        if (p == end) {
            // In the last run, only a comma can be the text after a space.
            const char* const space =
                static_cast<const char*>(std::memchr(run, ' ', static_cast<size_t>(end - run)));
            spaceBeforeMoreText |= space && std::memchr(space, ',', static_cast<size_t>(end - space));
            break;
        }
        spaceBeforeMoreText |= runHasSpace;
    }
    // A lone number may be followed by spaces; a list needs a space with more text after it.
    if (list.count == 1 && !sawComma) return NumberLed::kNumber;
    if (spaceBeforeMoreText && text[0] != '+') return NumberLed::kList;
    return NumberLed::kString;
}

// Any list: sized by a count of its tokens, then each token read as a value of its own.
ValueArray* readAnyList(std::string_view text, QZNodeArena* arena) {
    ValueArray* array = ValueArray::createWithCapacity(countArrayTokens(text), arena);
    if (!array) return nullptr;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (true) {
        while (p < end && isArraySeparator(*p))
            ++p;
        if (p == end) break;
        const char* const start = p;
        while (p < end && !isArraySeparator(*p))
            ++p;
        if (Value* element = array->addNew())
            element->setFromText(std::string_view(start, static_cast<size_t>(p - start)));
    }
    return array;
}

#if defined(__SSE2__)
// The short lists: 8 to 16 bytes of text, numbers of up to 8 bytes each.
constexpr unsigned kShortListMin = 8;
constexpr unsigned kShortListMax = 16;
constexpr unsigned kShortNumberMax = 8;

// The 8 bytes at `p`, the first in the low byte (x86 is little-endian).
inline uint64_t loadWord(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof(word));
    return word;
}

// The top n bytes of a word, by n from 0 to 8.
constexpr auto kTopBytes = [] {
    std::array<uint64_t, kShortNumberMax + 1> masks{};
    for (unsigned n = 1; n <= kShortNumberMax; ++n)
        masks[n] = ~uint64_t(0) << (8 * (kShortNumberMax - n));
    return masks;
}();

// The number that eight decimal digits spell, one digit value (0 to 9) per byte, the first digit in the low
// byte: each multiplication joins neighbours, digits into pairs, pairs into quads, quads into the whole.
inline uint32_t eightDigitsValue(uint64_t digits) {
    const uint64_t pairs = (digits * (10 * 256 + 1)) >> 8;
    const uint64_t quads = ((pairs & 0x00FF00FF00FF00FF) * (100 * 65536 + 1)) >> 16;
    return static_cast<uint32_t>(((quads & 0x0000FFFF0000FFFF) * (10000 * (uint64_t(1) << 32) + 1)) >> 32);
}

// What short-list text must hold beyond its bytes being digits, points and single spaces: every number up
// to 8 bytes long, with at most one point and at least one digit. The masks have a bit at each digit and
// at each point of the text.
inline bool shortNumbersFit(unsigned digits, unsigned points) {
    // A run of 9 number bytes: pairs, then runs of 4, then of 8, then one more.
    const unsigned numbers = digits | points;
    unsigned run = numbers & (numbers >> 1);
    run &= run >> 2;
    run &= run >> 4;
    if ((run & (numbers >> 8)) != 0) return false;
    // Added to the digits, the bit just above a point carries through the digits after it and comes out
    // at the byte that ends them, which must not be a point; nor may the byte right above it be one.
    const unsigned abovePoints = points << 1;
    if (((((digits + (abovePoints & digits)) & ~digits) | abovePoints) & points) != 0) return false;
    // With that, a number without a digit is a point alone.
    return (points & ~((digits << 1) | (digits >> 1))) == 0;
}

// A number of short-list text that fits (shortNumbersFit): the `length` bytes before `end` in `p`. `points`
// has a bit at each point not yet read and one above the text; this number's point, if any, is taken off.
// The payload word and type are what setFromText sets: a mantissa of at most 8 digits is exact, and its
// quotient by a power of ten correctly rounded.
[[gnu::always_inline]] inline void readShortNumber(const char* p, unsigned length, unsigned end,
                                                   unsigned& points, uint64_t& word, Value::Type& type) {
    // The 8 bytes up to the end, the last digit in the top byte; whatever lies below the number is masked
    // off, so that it reads as leading zeros.
    const uint64_t window = end >= 8 ? loadWord(p + end - 8) : loadWord(p) << (8 * (8 - end));
    uint64_t digits = window ^ 0x3030303030303030;
    const auto point = static_cast<unsigned>(__builtin_ctz(points));
    if (point >= end) {
        word = eightDigitsValue(digits & kTopBytes[length]);
        type = Value::kInt;
        return;
    }
    points &= points - 1;
    // The point's byte is taken out: the integer digits below it move up by one.
    const unsigned fraction = end - 1 - point;
    const uint64_t fractionBytes = kTopBytes[fraction];
    digits = ((digits & fractionBytes) | ((digits << 8) & ~fractionBytes)) & kTopBytes[length - 1];
    word = std::bit_cast<uint64_t>(static_cast<double>(eightDigitsValue(digits)) / kPowersOfTen[fraction]);
    type = Value::kDouble;
}
#endif

} // namespace value_detail

// The number lists layouts are made of ("0.25 0.5 0.25", "0 40 800 600") and lone numbers of that shape:
// 8 to 16 bytes of unsigned numbers of up to 8 bytes each, at most one point in each, one space between two.
// One comparison of the text's bytes finds every number, whose digits are then combined from one 8-byte load.
[[gnu::always_inline]] inline bool Value::setFromShortNumbers(std::string_view text, QZNodeArena* arena) {
#if defined(__SSE2__)
    const auto length = static_cast<unsigned>(text.size());
    if (text.size() < value_detail::kShortListMin || text.size() > value_detail::kShortListMax) return false;
    const char* const p = text.data();
    // The text in one vector, zeros after it: the second half is its last 8 bytes, shifted down.
    const uint64_t low = value_detail::loadWord(p);
    const uint64_t high =
        length > value_detail::kShortListMin
            ? value_detail::loadWord(p + length - 8) >> (8 * (value_detail::kShortListMax - length))
            : 0;
    const __m128i bytes = _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
    const __m128i digitLanes = _mm_cmplt_epi8(
        _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - '0'))), _mm_set1_epi8(-128 + 10));
    const __m128i spaceLanes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
    const auto digits = static_cast<unsigned>(_mm_movemask_epi8(digitLanes));
    const auto spaces = static_cast<unsigned>(_mm_movemask_epi8(spaceLanes));
    const auto points = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))));
    // Nothing but digits, points and single spaces between numbers.
    const unsigned last = 1u << (length - 1);
    if ((digits | spaces | points) != (last << 1) - 1 || (spaces & ((spaces >> 1) | last | 1)) != 0)
        return false;

    if (!value_detail::shortNumbersFit(digits, points)) return false;

    unsigned pointsLeft = points | (1u << value_detail::kShortListMax);
    uint64_t word;
    Type type;
    if (spaces == 0) {
        value_detail::readShortNumber(p, length, length, pointsLeft, word, type);
        setNull();
        payload_.word64 = word;
        setType(type);
        return true;
    }
    // One more number than spaces.
    const __m128i spaceCounts =
        _mm_sad_epu8(_mm_and_si128(spaceLanes, _mm_set1_epi8(1)), _mm_setzero_si128());
    const int32_t count = _mm_cvtsi128_si32(spaceCounts) + _mm_extract_epi16(spaceCounts, 4) + 1;
    ValueArray* array = ValueArray::createInBlock(count, arena);
    if (!array) {
        setNull();
        return true;
    }
    array->count_ = count;
    Value* item = array->items_;
    unsigned ends = spaces | (last << 1);
    unsigned start = 0;
    do {
        const auto end = static_cast<unsigned>(__builtin_ctz(ends));
        ends &= ends - 1;
        value_detail::readShortNumber(p, end - start, end, pointsLeft, word, type);
        ::new (item++) Value(word, type);
        start = end + 1;
    } while (ends != 0);
    adoptArray(array);
    return true;
#else
    (void)text;
    (void)arena;
    return false;
#endif
}

void Value::setFromText(std::string_view text, QZNodeArena* arena) {
    if (text.empty()) {
        setNull();
        return;
    }
    if (!StringView::startsNumber(text[0])) {
        // The words begin with 't', 'y', 'f' or 'n'; most text skips the comparisons.
        const char c = text[0];
        const bool wordLike = text.size() <= 5 && (c == 't' || c == 'y' || c == 'f' || c == 'n');
        if (wordLike && (text == "true" || text == "yes")) {
            setBool(1);
        } else if (wordLike && (text == "false" || text == "no")) {
            setBool(0);
        } else {
            setStringCopy(text, arena);
        }
        return;
    }
    if (setFromShortNumbers(text, arena)) return;
    setFromNumberLedText(text, arena);
}

void Value::setFromNumberLedText(std::string_view text, QZNodeArena* arena) {
    // Most number-led text is a number or a list of them, read in one pass; the rest is decided below.
    value_detail::NumberList numbers;
    switch (value_detail::readNumberLed(text, numbers)) {
    case value_detail::NumberLed::kNumber:
        if (numbers.types[0] == kDouble) {
            setDouble(std::bit_cast<double>(numbers.words[0]));
        } else {
            setInt(static_cast<int32_t>(numbers.words[0]));
        }
        return;
    case value_detail::NumberLed::kList:
        adoptArray(ValueArray::createNumbers(numbers, arena));
        return;
    case value_detail::NumberLed::kString:
        setStringCopy(text, arena);
        return;
    case value_detail::NumberLed::kOther:
        break;
    }
    // Number-led text that is not all whole numbers, or more of them than a list holds: a list of any tokens
    // when the first is a whole number not led by '+' and a space has more text after it, else the string.
    // The number scan took no space, so the first one lies at or after where it stopped.
    const char* p = text.data();
    const char* const end = p + text.size();
    const value_detail::WholeNumber number = value_detail::scanNumber(p, end);
    const char* const numberEnd = p;
    while (p < end && *p == ' ')
        ++p;
    const bool spaceBeforeMoreText =
        p < end && (p > numberEnd || value_detail::hasSpaceBeforeMoreText(
                                         text.substr(static_cast<size_t>(numberEnd - text.data()))));
    if (number.shape != value_detail::WholeNumber::kNone && text[0] != '+' && spaceBeforeMoreText) {
        // `text` may point into this value's own string, which stays untouched until the array is made.
        adoptArray(value_detail::readAnyList(text, arena));
        return;
    }
    setStringCopy(text, arena);
}

void Value::adoptArray(ValueArray* array) noexcept {
    setNull();
    if (!array) return;
    payload_.array = array; // a new array: as setArray(array, 1), without its tests
    setType(kArray, true);
}

const char* Value::setFromOtherNumberBefore(std::string_view text, char stop) {
    const char* p = text.data();
    const char* const end = p + text.size();
    if (p == end || !StringView::startsNumber(*p)) return nullptr;
    const value_detail::WholeNumber number = value_detail::scanNumber(p, end);
    if (number.shape == value_detail::WholeNumber::kNone) return nullptr;
    while (p < end && *p == ' ')
        ++p;
    if (p < end && *p != stop) return nullptr;
    value_detail::setWholeNumber(*this, std::string_view(text.data(), static_cast<size_t>(p - text.data())),
                                 number);
    return p;
}

// --- ValueArray ---

static_assert(sizeof(ValueArray) % alignof(Value) == 0, "elements follow the array in its block");

static_assert(alignof(ValueArray) <= QZNodeArena::kAlignment && alignof(Value) <= QZNodeArena::kAlignment);

void* ValueArray::operator new(size_t size) {
    void* block = QZNodeArena::allocateOnHeap(size);
    if (!block) throw std::bad_alloc();
    return block;
}

void ValueArray::operator delete(void* block) noexcept {
    QZNodeArena::release(block);
}

ValueArray* ValueArray::createWithCapacity(int32_t capacity, QZNodeArena* arena) {
    return createInBlock(capacity, arena);
}

ValueArray* ValueArray::readList(std::string_view text, QZNodeArena* arena) {
    value_detail::NumberList list;
    if (value_detail::readNumbers(text.data(), text.data() + text.size(), list))
        return createNumbers(list, arena);
    return value_detail::readAnyList(text, arena);
}

ValueArray* ValueArray::createNumbers(const value_detail::NumberList& list, QZNodeArena* arena) {
    ValueArray* array = createWithCapacity(list.count, arena);
    if (!array) return nullptr;
    // The block is sized for exactly these elements: they are built in place, without addNew's tests.
    for (int32_t i = 0; i < list.count; ++i) {
        Value* element = new (&array->items_[i]) Value();
        if (list.types[i] == Value::kDouble) {
            element->setDouble(std::bit_cast<double>(list.words[i]));
        } else {
            element->setInt(static_cast<int32_t>(list.words[i]));
        }
    }
    array->count_ = list.count;
    return array;
}

ValueArray::~ValueArray() {
    // Bounds read once: the elements' releases cannot reach this array, which is going.
    Value* const end = items_ + count_;
    for (Value* item = items_; item != end; ++item)
        item->~Value();
    if (separateItems_) ::operator delete(items_);
}

bool ValueArray::grow() noexcept {
    if (capacity_ > std::numeric_limits<int32_t>::max() / 2) return false;
    const int32_t capacity = capacity_ < 4 ? 4 : capacity_ * 2;
    auto* items =
        static_cast<Value*>(::operator new(sizeof(Value) * static_cast<size_t>(capacity), std::nothrow));
    if (!items) return false;
    for (int32_t i = 0; i < count_; ++i) {
        new (&items[i]) Value(std::move(items_[i]));
        items_[i].~Value();
    }
    if (separateItems_) ::operator delete(items_);
    items_ = items;
    capacity_ = capacity;
    separateItems_ = true;
    return true;
}

Value* ValueArray::addNew() {
    if (count_ == capacity_ && !grow()) return nullptr;
    return new (&items_[count_++]) Value();
}

Value* ValueArray::get(int32_t index) const noexcept {
    if (index < 0 || index >= count_) return nullptr;
    return &items_[index];
}

} // namespace qz
