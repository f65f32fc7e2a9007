// POSIX passes the arguments as the bytes they are.
#include "tools/guilauncher/LauncherArguments.h"

namespace qz {

std::vector<std::string> launcherArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace qz
