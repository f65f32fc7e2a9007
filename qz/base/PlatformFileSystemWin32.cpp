// The Windows side of qz::PlatformFileSystem and qz::WinFile: wide-character Win32 and C runtime calls.
// Paths are converted from UTF-8 and handed over as they are ('/' is a separator to Windows too).
#include "qz/base/PlatformFileSystem.h"

#include "jx/Format.h"
#include "jx/Utf16.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <memory>
#include <string>

namespace qz {

namespace platform_file_system_win32 {

// What a find handle points at: a drive listing walks the logical drive strings, a directory listing
// holds a Win32 find handle.
struct FindRecord {
    // Only a drive listing sets drives and cursor, and only a directory listing sets find. The
    // other methods tell the two kinds apart by testing these members. cursor points into the
    // buffer that drives owns, so it must not outlive the record.
    std::unique_ptr<wchar_t[]> drives;
    const wchar_t* cursor = nullptr;
    HANDLE find = nullptr;
};

// The handle given to callers is the record's address as an integer, so 0 turns into a null
// pointer and means that no listing is open.
FindRecord* recordOf(uint64_t handle) {
    return reinterpret_cast<FindRecord*>(static_cast<uintptr_t>(handle));
}

// Only ENOENT counts as absence. Any other failure, such as EACCES on an entry that may well
// exist, is reported as an error, so callers don't take it for a free name.
uint8_t kindForErrno(int error) {
    return error == ENOENT ? FileStat::kNotFound : FileStat::kError;
}

bool isSeparator(wchar_t c) {
    return c == L'/' || c == L'\\';
}

FilePath pathFromWide(const wchar_t* text) {
    const jx::ImmutableString utf8 = jx::utf16ToUtf8(text);
    if (utf8.empty()) return FilePath();
    return FilePath(utf8);
}

// The found name as dir/name; false for "." and "..", which are never listed.
bool acceptName(const wchar_t* name, const FilePath& directory, FilePath& out) {
    if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) return false;
    out = directory;
    out.append(jx::utf16ToUtf8(name).view());
    return true;
}

// Reparse points that stand for another place (symbolic links, junctions, mount points) are links; tag 0
// is what wine reports for a Unix link to a folder. Other tags (cloud placeholders, deduplicated files)
// are the file itself.
bool isLinkTag(DWORD tag) {
    return tag == 0 || IsReparseTagNameSurrogate(tag);
}

bool isLink(const std::wstring& path, DWORD attributes) {
    // This test has to come before the tag is read: dwReserved0 holds a tag only for reparse
    // points, and isLinkTag takes 0 for a link, so an ordinary file could otherwise pass as one.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(path.c_str(), &data);
    // The attributes already say reparse point; when its tag can't be read, the entry counts as a
    // link.
    if (find == INVALID_HANDLE_VALUE) return true;
    FindClose(find);
    return isLinkTag(data.dwReserved0);
}

} // namespace platform_file_system_win32

std::unique_ptr<FileSystemFileI> PlatformFileSystem::openWithMode(std::string_view path, const char* mode) {
    if (path.empty()) return nullptr;
    const std::wstring widePath = jx::utf8ToWide(path);
    const std::wstring wideMode = jx::utf8ToWide(mode);
    if (widePath.empty()) return nullptr;
    FILE* stream = nullptr;
    if (_wfopen_s(&stream, widePath.c_str(), wideMode.c_str()) != 0 || stream == nullptr) return nullptr;
    return std::make_unique<WinFile>(stream);
}

std::unique_ptr<FileSystemFileI> PlatformFileSystem::openWriteNew(std::string_view path) {
    if (path.empty()) return nullptr;
    const std::wstring wide = jx::utf8ToWide(path);
    if (wide.empty()) return nullptr;
    // CREATE_NEW makes the existence check and the creation one step, so of two callers racing for
    // the same name only one gets the file. Others may open it for reading while it is written.
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    // Ownership moves up one layer with each successful call: handle, then descriptor, then
    // stream. A failure must release just the topmost layer reached. Here the handle is still ours
    // to close.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE* stream = _fdopen(fd, "wb");
    if (stream == nullptr) {
        // The descriptor now owns the handle, so _close releases both; a CloseHandle in addition
        // would close it twice.
        _close(fd);
        return nullptr;
    }
    return std::make_unique<WinFile>(stream);
}

bool PlatformFileSystem::deleteFile(std::string_view path) {
    if (path.empty()) return false;
    const std::wstring wide = jx::utf8ToWide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // A link to a folder is itself a folder entry: only RemoveDirectoryW takes it away, and it never
    // touches what the link leads to.
    const DWORD folderLink = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & folderLink) == folderLink)
        return RemoveDirectoryW(wide.c_str()) != 0;
    return DeleteFileW(wide.c_str()) != 0;
}

bool PlatformFileSystem::removeDirectory(std::string_view path) {
    if (path.empty()) return false;
    // Windows removes only an empty directory this way; one with contents stays and the result is
    // false.
    return RemoveDirectoryW(jx::utf8ToWide(path).c_str()) != 0;
}

bool PlatformFileSystem::createDirectory(std::string_view path) {
    if (path.empty()) return false;
    // Creates one level only: a missing parent gives false, and so does a directory that already
    // exists.
    return CreateDirectoryW(jx::utf8ToWide(path).c_str(), nullptr) != 0;
}

bool PlatformFileSystem::rename(std::string_view from, std::string_view to, bool overwrite) {
    if (from.empty() || to.empty()) return false;
    // Without the replace flag MoveFileExW itself refuses a target that exists when it runs.
    return MoveFileExW(jx::utf8ToWide(from).c_str(), jx::utf8ToWide(to).c_str(),
                       overwrite ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
}

// Failures are told through kind, with the other fields left at their defaults except the link
// flag. The link test runs first because the later calls can fail on a link whose target is gone.
FileStat PlatformFileSystem::stat(std::string_view path) {
    using namespace platform_file_system_win32;
    FileStat result;
    if (path.empty()) {
        result.kind = FileStat::kError;
        return result;
    }
    std::wstring wide = jx::utf8ToWide(path);
    // 'C:' alone means the drive's current directory; the drive's root is meant.
    if (wide.size() == 2 && wide[1] == L':') wide.push_back(L'\\');
    const bool driveRoot = wide.size() == 3 && wide[1] == L':' && isSeparator(wide[2]);
    // The C runtime's stat refuses a directory named with a trailing separator, except a root.
    while (wide.size() > 1 && isSeparator(wide.back()) && !driveRoot)
        wide.pop_back();

    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (!driveRoot && isLink(wide, attributes)) result.flags |= FileStat::kLink;
    if (_waccess(wide.c_str(), 0) != 0) {
        // A link that can't be followed still exists as an entry, so it gets kNeither with kLink
        // set rather than kNotFound.
        result.kind = result.isLink() ? uint8_t(FileStat::kNeither) : kindForErrno(errno);
        return result;
    }
    // The 64-bit form: sizes of 2 GiB and more must not wrap.
    struct _stat64 info;
    if (_wstat64(wide.c_str(), &info) != 0) {
        result.kind = result.isLink() ? uint8_t(FileStat::kNeither) : kindForErrno(errno);
        return result;
    }
    result.kind = FileStat::kNeither;
    if (driveRoot) {
        switch (GetDriveTypeW(wide.c_str())) {
        case DRIVE_FIXED:
            result.driveType = FileStat::kDriveFixed;
            break;
        case DRIVE_REMOVABLE:
            result.driveType = FileStat::kDriveRemovable;
            break;
        case DRIVE_CDROM:
            result.driveType = FileStat::kDriveCdRom;
            break;
        case DRIVE_REMOTE:
            result.driveType = FileStat::kDriveRemote;
            break;
        case DRIVE_RAMDISK:
            result.driveType = FileStat::kDriveRamDisk;
            break;
        default:
            result.driveType = FileStat::kDriveUnknown;
            break;
        }
    }
    // The type bits are compared as a whole field, since they are a code and not independent
    // flags. What is neither file nor directory, such as a device or pipe, is marked special
    // unless it is already known as a link.
    if ((info.st_mode & _S_IFMT) == _S_IFREG)
        result.kind = FileStat::kFile;
    else if ((info.st_mode & _S_IFMT) == _S_IFDIR)
        result.kind = FileStat::kDirectory;
    else if (!result.isLink())
        result.flags |= FileStat::kSpecial;
    result.size = static_cast<int64_t>(info.st_size);
    result.modifiedTime = static_cast<int64_t>(info.st_mtime);
    // In the Windows C runtime st_ctime is the creation time, not the time of the last status
    // change as on Unix.
    result.createdTime = static_cast<int64_t>(info.st_ctime);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_HIDDEN) result.flags |= FileStat::kHidden;
        if (attributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE)) result.flags |= FileStat::kSystem;
    }
    return result;
}

FilePath PlatformFileSystem::getSpecialFolder(uint32_t folderId) {
    using namespace platform_file_system_win32;
    wchar_t buffer[MAX_PATH + 1] = {};
    int csidl = 0;
    switch (folderId) {
    case 1: {
        // When the buffer is too small the call returns the size it needs, so a count of MAX_PATH
        // or more means the buffer holds no usable path.
        const DWORD n = GetCurrentDirectoryW(MAX_PATH, buffer);
        if (n == 0 || n >= MAX_PATH) return FilePath();
        return pathFromWide(buffer);
    }
    case 2: {
        const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
        // Unlike the call above, this one truncates a long path and returns the buffer size, so n
        // equal to MAX_PATH means a cut-off name and is refused.
        if (n == 0 || n >= MAX_PATH) return FilePath();
        return pathFromWide(buffer);
    }
    case 3: {
        // The whole buffer of MAX_PATH + 1 is offered here, so a count of exactly MAX_PATH still
        // fits with its terminator and only a larger one fails.
        const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
        if (n == 0 || n > MAX_PATH) return FilePath();
        return pathFromWide(buffer);
    }
    case 4:
        csidl = CSIDL_PROFILE;
        break;
    case 5:
        csidl = CSIDL_DESKTOPDIRECTORY;
        break;
    case 6:
        csidl = CSIDL_APPDATA;
        break;
    default:
        return FilePath();
    }
    // Comparing with S_OK instead of using SUCCEEDED also rejects S_FALSE, which is returned for a
    // valid id whose folder does not exist.
    if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) return FilePath();
    return pathFromWide(buffer);
}

// On every false return handle is 0 and nothing stays open. After true the caller must either run
// findNext until it returns false, which closes the listing, or call findClose.
bool PlatformFileSystem::findFirst(uint64_t& handle, const FilePath& directory, FilePath& out) {
    using namespace platform_file_system_win32;
    handle = 0;
    if (directory.view() == "/") {
        const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
        if (needed == 0) return false;
        auto record = std::make_unique<FindRecord>();
        record->drives.reset(new wchar_t[needed + 1]());
        const DWORD written = GetLogicalDriveStringsW(needed, record->drives.get());
        if (written == 0 || written > needed || record->drives[0] == L'\0') return false;
        record->cursor = record->drives.get();
        out = pathFromWide(record->cursor);
        handle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(record.release()));
        return true;
    }
    std::wstring pattern = jx::utf8ToWide(directory.view());
    if (pattern.empty()) return false;
    if (!isSeparator(pattern.back())) pattern.push_back(L'\\');
    pattern.push_back(L'*');
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    auto* record = new FindRecord;
    record->find = find;
    handle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(record));
    if (acceptName(data.cFileName, directory, out)) return true;
    // The first name is usually ".", so the search moves on to the first real one. In an empty
    // directory findNext reaches the end, closes the record and clears handle.
    return findNext(handle, directory, out);
}

bool PlatformFileSystem::findNext(uint64_t& handle, const FilePath& directory, FilePath& out) {
    using namespace platform_file_system_win32;
    FindRecord* record = recordOf(handle);
    if (record == nullptr) return false;
    if (record->drives) {
        record->cursor += std::wcslen(record->cursor) + 1;
        if (*record->cursor != L'\0') {
            out = pathFromWide(record->cursor);
            return true;
        }
        findClose(handle);
        return false;
    }
    WIN32_FIND_DATAW data;
    while (FindNextFileW(record->find, &data)) {
        if (acceptName(data.cFileName, directory, out)) return true;
    }
    findClose(handle);
    return false;
}

// Takes the handle by reference to clear it, so closing again, or after findNext has reached the
// end, returns false and does not free the record twice.
bool PlatformFileSystem::findClose(uint64_t& handle) {
    using namespace platform_file_system_win32;
    FindRecord* record = recordOf(handle);
    if (record == nullptr) return false;
    if (record->find != nullptr) FindClose(record->find);
    delete record;
    handle = 0;
    return true;
}

bool PlatformFileSystem::statFound(FileStat& out, uint64_t, const FilePath& entry) {
    // The result of this method says nothing about the entry: a failed lookup shows only in
    // out.kind.
    out = stat(entry.view());
    return true;
}

bool PlatformFileSystem::getVolumeName(jx::ImmutableString& out, uint64_t handle) {
    using namespace platform_file_system_win32;
    FindRecord* record = recordOf(handle);
    // cursor is null in a directory listing, so only a drive listing has names to give, and the
    // name belongs to the drive returned last by findFirst or findNext.
    if (record == nullptr || record->cursor == nullptr) return false;
    const wchar_t* drive = record->cursor;

    SHFILEINFOW info = {};
    if (SHGetFileInfoW(drive, 0, &info, sizeof(info), SHGFI_DISPLAYNAME) != 0 &&
        info.szDisplayName[0] != L'\0') {
        out = jx::utf16ToUtf8(info.szDisplayName);
        if (!out.empty()) return true;
    }
    std::string letter;
    // The length test comes first so that drive[1] and drive[2] are inside the string. letter
    // stays empty for anything not shaped like 'D:\'.
    if (std::wcslen(drive) > 2 && drive[1] == L':' && drive[2] == L'\\' &&
        ((drive[0] >= L'A' && drive[0] <= L'Z') || (drive[0] >= L'a' && drive[0] <= L'z'))) {
        letter.push_back(static_cast<char>(drive[0]));
        letter.push_back(':');
    }
    wchar_t label[MAX_PATH + 1] = {};
    if (GetVolumeInformationW(drive, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0) &&
        label[0] != L'\0') {
        const jx::ImmutableString labelText = jx::utf16ToUtf8(label);
        if (letter.empty())
            out = labelText;
        else
            out = jx::ImmutableString::format("%s (%s)", labelText.c_str(), letter.c_str());
        return true;
    }
    out = jx::ImmutableString::fromView(letter);
    return !letter.empty();
}

int WinFile::copyRestTo(WinFile&) {
    return -1;
}

bool WinFile::seek(int64_t offset, int origin) {
    // SEEK_SET, SEEK_CUR and SEEK_END are 0, 1 and 2, so a range test covers them. Another origin
    // or a null stream would set off the C runtime's invalid parameter handler, which by default
    // ends the process.
    if (origin < SEEK_SET || origin > SEEK_END) return false;
    if (stream_ == nullptr) return false;
    return _fseeki64(stream_, offset, origin) == 0;
}

int64_t WinFile::tell() {
    if (stream_ == nullptr) return -1;
    // The 64-bit call is needed because long has 32 bits on Windows, which would limit positions
    // to 2 GiB. A failure gives -1, the same value as for a missing stream.
    return _ftelli64(stream_);
}

} // namespace qz
