// The process-wide tables the foundation reaches through qz::fileSystem(), qz::translations() and
// qz::nodeRefRegistry(). In the toolkit they are members of the toolkit context; the foundation's tests and
// tools, which link no toolkit library, hold their own here.
#include "qz/base/FileSystem.h"
#include "qz/base/Language.h"
#include "qz/base/QZNodeRefTree.h"

namespace qz {

FileSystem& fileSystem() {
    static FileSystem mountTable;
    return mountTable;
}

Language& translations() {
    static Language translationTable;
    return translationTable;
}

QZNodeRefRegistry& nodeRefRegistry() {
    static QZNodeRefRegistry nodeReferences;
    return nodeReferences;
}

} // namespace qz
