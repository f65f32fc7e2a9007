// Windows: the wide command line split by the shell's rules, each argument converted to UTF-8.
#include "tools/guilauncher/LauncherArguments.h"

#include "jx/Utf16.h"

#include <windows.h>

// After windows.h, which declares what it needs.
#include <shellapi.h>

namespace qz {

std::vector<std::string> launcherArguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return arguments;
    for (int i = 0; i < count; ++i)
        arguments.emplace_back(jx::utf16ToUtf8(wide[i]).c_str());
    LocalFree(wide);
    return arguments;
}

} // namespace qz
