// Small helpers shared by the ".qzr" reader, writer and node messages.
#pragma once

#include <string_view>

namespace qz::qzr_text {

// Blanks separate tokens and values on a line.
inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A view's length as the int that a "%.*s" conversion takes.
inline int printLength(std::string_view text) {
    return text.size() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(text.size());
}

} // namespace qz::qzr_text
