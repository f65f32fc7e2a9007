// writeWholeFile: every step is checked, a failure removes what was written.
#include "qz/graphics/image/PngFile.h"

#include <sys/stat.h>

namespace qz {

bool writeWholeFile(const char* path, const void* bytes, size_t length) {
    std::FILE* file = openFileForWriting(path);
    if (!file) return false;
    struct stat info {};
    const bool regular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    const bool written = std::fwrite(bytes, 1, length, file) == length;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    if (regular) removeFile(path);
    return false;
}

} // namespace qz
