// The Windows file calls of the PNG writer: UTF-8 paths become UTF-16 for _wfopen and _wremove, so
// names outside the ANSI code page work.
#include "qz/graphics/image/PngFile.h"

#include "jx/Utf16.h"

#include <cwchar>
#include <string>

namespace qz {

std::FILE* openFileForWriting(const char* path) {
    std::wstring wide;
    if (!jx::utf8ToWide(path, wide) || wide.empty()) return nullptr;
    return _wfopen(wide.c_str(), L"wb");
}

void removeFile(const char* path) {
    std::wstring wide;
    if (jx::utf8ToWide(path, wide) && !wide.empty()) _wremove(wide.c_str());
}

} // namespace qz
