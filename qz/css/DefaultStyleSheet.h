// The toolkit's default style sheet and the icons it names, embedded in the library and served by the
// memory file system under "/resources/default_css/".
#pragma once

#include <cstdint>
#include <span>

namespace qz {
class FileSystem;
}

namespace qz::css {

struct EmbeddedFile {
    const char* path;          // "/resources/default_css/..."
    const unsigned char* data; // followed by one zero byte not counted in size
    uint64_t size;
};

// default.css and its icons.
std::span<const EmbeddedFile> defaultStyleSheetFiles();
// Registers every embedded file with the memory file system of `files`; false when one could not be
// registered (the default mounts are not made yet).
bool addDefaultStyleSheetFiles(FileSystem& files);

} // namespace qz::css
