// The POSIX file calls of the PNG writer: paths are UTF-8 bytes already.
#include "qz/graphics/image/PngFile.h"

namespace qz {

std::FILE* openFileForWriting(const char* path) {
    return std::fopen(path, "wb");
}

void removeFile(const char* path) {
    std::remove(path);
}

} // namespace qz
