// The Windows side of the UTF-8/UTF-16 conversions: the system converter, which replaces invalid input.
#include "jx/Utf16Platform.h"

#include <windows.h>

namespace jx::utf16_platform {

int utf8ToWideUnits(const char* utf8, int length, wchar_t* out, int capacity) noexcept {
    return MultiByteToWideChar(CP_UTF8, 0, utf8, length, out, capacity);
}

int wideToUtf8Bytes(const wchar_t* wide, int length, char* out, int capacity) noexcept {
    return WideCharToMultiByte(CP_UTF8, 0, wide, length, out, capacity, nullptr, nullptr);
}

} // namespace jx::utf16_platform
