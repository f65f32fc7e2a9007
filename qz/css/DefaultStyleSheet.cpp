// Registration of the embedded default style sheet files; the bytes come from the generated table.
#include "qz/css/DefaultStyleSheet.h"

#include "qz/base/FileSystem.h"

namespace qz::css {

bool addDefaultStyleSheetFiles(FileSystem& files) {
    bool all = true;
    for (const EmbeddedFile& f : defaultStyleSheetFiles())
        all = files.addMemoryFile(f.path, f.data, f.size) && all;
    return all;
}

} // namespace qz::css
