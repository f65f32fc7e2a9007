// Host mode needs the plug-in's Windows library: native builds have no host mode.
#include "tools/guilauncher/PluginHost.h"

#include <cstdio>

namespace qz {

int runPluginHost(const char*) {
    std::fputs("guilauncher: --plugin needs the Windows build\n", stderr);
    return 2;
}

} // namespace qz
