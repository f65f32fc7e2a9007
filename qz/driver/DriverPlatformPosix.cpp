// The POSIX side of the driver's platform needs: "qzr-<uid>" under TMPDIR (else /tmp), mode 0700.
#include "qz/driver/DriverPlatform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace qz::driver_platform {

int32_t processNumber() {
    return int32_t(::getpid());
}

// An empty TMPDIR counts as unset, so the string holds at least one character when back() reads
// it.
std::string temporaryFolder() {
    const char* variable = std::getenv("TMPDIR");
    std::string folder = (variable && variable[0]) ? variable : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

// For user 1000 and parent "/tmp" the result is "/tmp/qzr-1000/". Each failed check fills problem
// and returns an empty string.
std::string openPrivateFolder(std::string_view parent, std::string& problem) {
    std::string folder(parent);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    folder += "qzr-" + std::to_string(::getuid());
    // EEXIST is accepted because an earlier run may have made the folder. A plain file of that
    // name gives it too, so the checks below decide.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = folder + " cannot be created: " + std::strerror(errno);
        return {};
    }
    // lstat, so that a link planted under the name is refused rather than followed.
    struct stat info;
    if (::lstat(folder.c_str(), &info) != 0) {
        problem = folder + " cannot be read: " + std::strerror(errno);
        return {};
    }
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
        problem = folder + " is not a directory of its own";
        return {};
    }
    if (info.st_uid != ::getuid()) {
        problem = folder + " belongs to another user";
        return {};
    }
    // A single group or other bit is enough to refuse: mode 0750 fails, 0700 passes.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        problem = folder + " is open to other users";
        return {};
    }
    return folder + '/';
}

std::string currentDirectory() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// The copy supplies the terminating null that stat needs and a view need not have.
FileProbe::FileProbe(std::string_view path) : path_(path) {}

int64_t FileProbe::size() const {
    struct stat info;
    if (path_.empty() || ::stat(path_.c_str(), &info) != 0) return -1;
    return int64_t(info.st_size);
}

} // namespace qz::driver_platform
