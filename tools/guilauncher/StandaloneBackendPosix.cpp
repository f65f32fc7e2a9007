// The Windows backend exists only in the Windows build.
#include "tools/guilauncher/StandaloneWin32.h"

#include <cstdio>

namespace qz {

int runStandaloneWin32(QZNode&, const std::string&, int32_t, int32_t) {
    std::fputs("guilauncher: --backend win32 needs the Windows build\n", stderr);
    return 2;
}

} // namespace qz
