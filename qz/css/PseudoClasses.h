// The pseudo-class table: each name a selector may write after ':' with the selector-word bit it sets.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qz::css {

struct PseudoClassEntry {
    std::string_view name;
    uint32_t code = 0;
};

std::span<const PseudoClassEntry> pseudoClasses();
// The name of a pseudo-class code; empty when the table has no such code.
std::string_view pseudoClassName(uint32_t code);

} // namespace qz::css
