// The Windows side of the driver's platform needs: "qzr\" under the user's temporary folder
// (GetTempPathW), which Windows already keeps per user; a reparse point under the name is refused.
#include "qz/driver/DriverPlatform.h"

#include "jx/Utf16.h"

#include <windows.h>

namespace qz::driver_platform {

namespace {

std::string toForwardSlashes(std::string text) {
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

} // namespace

int32_t processNumber() {
    return int32_t(GetCurrentProcessId());
}

// An empty result makes openPrivateFolder report that there is no temporary folder.
std::string temporaryFolder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // Zero means failure; a length above MAX_PATH is the size the call would have needed, and the
    // buffer then holds no usable path.
    if (length == 0 || length > MAX_PATH) return {};
    std::string folder = toForwardSlashes(jx::utf16ToUtf8(buffer).c_str());
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string openPrivateFolder(std::string_view parent, std::string& problem) {
    if (parent.empty()) {
        problem = "no temporary folder";
        return {};
    }
    std::string folder(parent);
    if (folder.back() != '/') folder += '/';
    folder += "qzr";
    const std::wstring wide = jx::utf8ToWide(folder);
    // ERROR_ALREADY_EXISTS also comes back when a plain file has the name, so the attributes are
    // checked next.
    if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        problem = folder + " cannot be created";
        return {};
    }
    // These are the attributes of the name itself, not of a link's target, so a junction or
    // symbolic link shows its reparse flag here.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        problem = folder + " is not a directory of its own";
        return {};
    }
    return folder + '/';
}

// Unlike temporaryFolder, this keeps the backslashes Windows returns.
std::string currentDirectory() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) return {};
    return jx::utf16ToUtf8(buffer).c_str();
}

FileProbe::FileProbe(std::string_view path) : path_(jx::utf8ToWide(path)) {}

// A default-constructed probe has an empty path and answers -1 without a system call.
int64_t FileProbe::size() const {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path_.empty() || !GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301 bytes.
    return (int64_t(data.nFileSizeHigh) << 32) | int64_t(data.nFileSizeLow);
}

} // namespace qz::driver_platform
