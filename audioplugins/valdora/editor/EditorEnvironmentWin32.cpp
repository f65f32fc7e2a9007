// The editor's switch read from the process's environment block.
#include "audioplugins/valdora/editor/EditorEnvironment.h"

#include <windows.h>

#include <string>

namespace valdora {

bool blueprintModeRequested() {
    // A buffer too small receives nothing, so the value is read whole at the length the first call answers.
    const DWORD needed = GetEnvironmentVariableA("VALDORA_SVG_UI", nullptr, 0);
    if (needed <= 1) return false;
    std::string value(needed, '\0');
    const DWORD length = GetEnvironmentVariableA("VALDORA_SVG_UI", value.data(), needed);
    return length > 0 && length < needed && value[0] == '1';
}

} // namespace valdora
