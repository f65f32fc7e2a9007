// Without Windows resources there are no packs: the resource file system stays empty.
#include "qz/base/ResourceFileSystem.h"

namespace qz {

void Win32ResourceFileSystem::loadModulePacks() {}

} // namespace qz
