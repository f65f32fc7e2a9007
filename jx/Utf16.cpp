// UTF-8 <-> wide string conversions for platform boundaries. Short texts convert through one stack
// buffer and one exactly sized result; only longer ones pay a sizing pass.
#include "jx/Utf16.h"

#include "jx/Utf16Platform.h"

#include <climits>

namespace jx {

namespace utf16_detail {
// Counts wide units in utf8ToWide and bytes in utf16ToUtf8.
constexpr int kStackUnits = 1024;

// The platform calls take int counts; a larger size would be changed by the cast.
bool fitsInt(size_t n) noexcept {
    return n <= static_cast<size_t>(INT_MAX);
}
} // namespace utf16_detail

std::wstring utf8ToWide(std::string_view utf8) {
    using namespace utf16_detail;
    if (utf8.empty() || !fitsInt(utf8.size())) return std::wstring();
    const int length = static_cast<int>(utf8.size());
    // At most 1023 bytes give at most 1023 units, so the stack buffer can't run short. A result of
    // 0 falls through to the sizing pass.
    if (length < kStackUnits) {
        wchar_t stackUnits[kStackUnits];
        const int units = utf16_platform::utf8ToWideUnits(utf8.data(), length, stackUnits, kStackUnits);
        // The count is passed along because the input length covers no NUL, so none is written
        // after the units.
        if (units > 0) return std::wstring(stackUnits, static_cast<size_t>(units));
    }
    const int needed = utf16_platform::utf8ToWideUnits(utf8.data(), length, nullptr, 0);
    if (needed <= 0) return std::wstring();
    std::wstring result(static_cast<size_t>(needed), L'\0');
    const int units = utf16_platform::utf8ToWideUnits(utf8.data(), length, result.data(), needed);
    if (units <= 0) return std::wstring();
    result.resize(static_cast<size_t>(units));
    return result;
}

bool utf8ToWide(std::string_view utf8, std::wstring& target) {
    using namespace utf16_detail;
    if (utf8.empty()) {
        target.clear();
        return true;
    }
    if (!fitsInt(utf8.size())) {
        target.clear();
        return false;
    }
    const int length = static_cast<int>(utf8.size());
    // A target that already has room for 1024 units skips the stack buffer and is converted in
    // place, saving the second copy.
    if (target.capacity() < static_cast<size_t>(kStackUnits) && length < kStackUnits) {
        wchar_t stackUnits[kStackUnits];
        const int units = utf16_platform::utf8ToWideUnits(utf8.data(), length, stackUnits, kStackUnits);
        if (units > 0) {
            target.assign(stackUnits, static_cast<size_t>(units));
            return true;
        }
    }
    if (target.capacity() >= utf8.size()) {
        // A UTF-8 text never needs more wide units than bytes, so converting straight into the
        // existing storage cannot run short.
        target.resize(target.capacity());
        // Capping at INT_MAX still leaves enough room, since the byte count was checked against
        // the same limit.
        const int capacity = fitsInt(target.size()) ? static_cast<int>(target.size()) : INT_MAX;
        const int units = utf16_platform::utf8ToWideUnits(utf8.data(), length, target.data(), capacity);
        if (units <= 0) {
            target.clear();
            return false;
        }
        // Cuts the string back to the units written but keeps its storage. With capacity 2000,
        // 1500 bytes that convert to 1200 units leave size 1200.
        target.resize(static_cast<size_t>(units));
        return true;
    }
    // The target has fewer units of room than the text has bytes, so the exact need is counted
    // before it grows.
    const int needed = utf16_platform::utf8ToWideUnits(utf8.data(), length, nullptr, 0);
    if (needed <= 0) {
        target.clear();
        return false;
    }
    target.resize(static_cast<size_t>(needed));
    const int units = utf16_platform::utf8ToWideUnits(utf8.data(), length, target.data(), needed);
    if (units <= 0) {
        // The string was already resized and may hold partial output, so it is emptied to keep the
        // promise for failure.
        target.clear();
        return false;
    }
    target.resize(static_cast<size_t>(units));
    return true;
}

ImmutableString utf16ToUtf8(const wchar_t* wide) {
    using namespace utf16_detail;
    if (wide == nullptr || wide[0] == L'\0') return ImmutableString();
    // Length -1: the counts include the terminating NUL.
    char stackBytes[kStackUnits];
    const int count = utf16_platform::wideToUtf8Bytes(wide, -1, stackBytes, kStackUnits);
    // The NUL is counted but isn't part of the text: "abc" answers 4 and makes a string of 3
    // bytes.
    if (count > 0) return ImmutableString(stackBytes, static_cast<size_t>(count - 1));
    const int needed = utf16_platform::wideToUtf8Bytes(wide, -1, nullptr, 0);
    // A count of 1 would be the NUL alone.
    if (needed <= 1) return ImmutableString();
    ImmutableString::Buffer* buffer = ImmutableString::Buffer::create(static_cast<uint64_t>(needed - 1));
    // Writes `needed` bytes into a buffer created for one less; the last is the NUL, which goes in
    // the place behind the text.
    const int written = utf16_platform::wideToUtf8Bytes(wide, -1, buffer->chars(), needed);
    if (written <= 1) {
        // No string has adopted the buffer yet, so it must be freed here.
        ImmutableString::Buffer::destroy(buffer);
        return ImmutableString();
    }
    return ImmutableString::adoptBuffer(buffer, static_cast<size_t>(written - 1));
}

bool wideToImmutableString(const wchar_t* wide, ImmutableString& target) {
    if (wide == nullptr || wide[0] == L'\0') {
        target.clear();
        return true;
    }
    target = utf16ToUtf8(wide);
    // Empty input was answered above, so an empty result here means the conversion failed.
    return !target.empty();
}

} // namespace jx
