// The backend's debug output, reached without holding the backend: each call writes through the toolkit
// context's backend; nothing without one. Application thread only.
#pragma once

#include <cstddef>

namespace qz {

void platformDebugPrint(const char* text);
void platformDebugPrint(const char* text, size_t length);
void platformDebugPrintf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

} // namespace qz
