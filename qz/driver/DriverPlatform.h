// What the driver asks of the platform beyond the virtual file system: the process number, the folder
// private to the user that holds the driver's files, the current directory, and a stat that costs no
// allocation for the per-frame poll. DriverPlatformWin32.cpp is the product's side; DriverPlatformPosix.cpp
// exists so the native tests and the headless launcher run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qz::driver_platform {

int32_t processNumber();

// The folder under which the private folder is made: TMPDIR or the system's temporary folder (POSIX),
// GetTempPathW (Windows). UTF-8 with '/' separators, ending in '/'.
std::string temporaryFolder();

// Makes (when missing) the user's private driver folder under `parent` and checks that only the user can
// reach it: a link, another owner or access for group or others refuse it. Answers its path ending in
// '/', or empty with `problem` saying why.
std::string openPrivateFolder(std::string_view parent, std::string& problem);

// The current directory, empty when it cannot be read.
std::string currentDirectory();

// The size of one file, asked again and again without allocating: the path is converted once.
class FileProbe {
public:
    FileProbe() = default;
    explicit FileProbe(std::string_view path);
    // -1 when the file is missing or cannot be queried.
    int64_t size() const;

private:
#if defined(_WIN32)
    std::wstring path_;
#else
    std::string path_;
#endif
};

} // namespace qz::driver_platform
