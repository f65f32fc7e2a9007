// The editor's switch read through the C runtime.
#include "audioplugins/valdora/editor/EditorEnvironment.h"

#include <cstdlib>

namespace valdora {

bool blueprintModeRequested() {
    const char* value = std::getenv("VALDORA_SVG_UI");
    return value != nullptr && value[0] == '1';
}

} // namespace valdora
