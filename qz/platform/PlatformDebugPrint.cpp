// Debug output through the toolkit context's backend.
#include "qz/platform/PlatformDebugPrint.h"

#include "jx/ImmutableString.h"
#include "qz/core/BackendI.h"
#include "qz/core/ToolkitContext.h"

#include <cstdarg>
#include <string>

namespace qz {

// Sends debug text to the toolkit context's backend, dropping null text; the length and printf
// forms build a terminated string and pass it here.
void platformDebugPrint(const char* text) {
    BackendI* backend = toolkitContext()->backend;
    if (backend && text) backend->writeText(text);
}

void platformDebugPrint(const char* text, size_t length) {
    if (!text) return;
    // The copy adds the terminator that `text` may lack; a zero byte inside the range ends the
    // output early.
    platformDebugPrint(std::string(text, length).c_str());
}

void platformDebugPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const jx::ImmutableString text = jx::ImmutableString::formatV(format, args);
    va_end(args);
    platformDebugPrint(text.c_str());
}

} // namespace qz
