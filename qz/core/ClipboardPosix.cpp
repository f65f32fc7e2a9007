// The clipboard of the native builds: the text lives in the process.
#include "qz/core/Clipboard.h"

#include <mutex>

namespace qz::platform {

namespace {
std::mutex clipboardMutex;
jx::ImmutableString& storedText() {
    static jx::ImmutableString text;
    return text;
}
} // namespace

jx::ImmutableString clipboardText() {
    std::lock_guard<std::mutex> lock(clipboardMutex);
    return storedText();
}

void setClipboardText(const jx::ImmutableString& text) {
    std::lock_guard<std::mutex> lock(clipboardMutex);
    storedText() = text;
}

} // namespace qz::platform
