// Writing a whole file at a native UTF-8 path, for the PNG writer. The platform part opens and removes
// files (wide paths on Windows, so any name works).
#pragma once

#include <cstddef>
#include <cstdio>

namespace qz {

// Creates or truncates the file and writes the bytes. False when opening, writing or closing fails;
// a regular file left half written is then removed (devices and pipes are left alone).
bool writeWholeFile(const char* path, const void* bytes, size_t length);

// Platform parts.
std::FILE* openFileForWriting(const char* path);
void removeFile(const char* path);

} // namespace qz
