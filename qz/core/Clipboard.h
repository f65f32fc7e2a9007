// The platform clipboard's text, used by qz::getClipboardText and qz::setClipboardText when no hook is set.
// Windows uses the system clipboard; elsewhere the text stays in the process (for the native tests).
#pragma once

#include "jx/ImmutableString.h"

namespace qz::platform {

// The clipboard's text; empty when it holds none or cannot be opened.
jx::ImmutableString clipboardText();
// Replaces the clipboard's content with the text; failures leave it unchanged, silently.
void setClipboardText(const jx::ImmutableString& text);

} // namespace qz::platform
