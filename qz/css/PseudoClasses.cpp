/*
 * Answers pseudo-class lookups from one constant table: a caller can walk all the entries or turn
 * a code back into its name.
 */
#include "qz/css/PseudoClasses.h"

namespace qz::css {

namespace {

constexpr PseudoClassEntry kPseudoClassTable[] = {
    {"hover", 0x1},
    {"active", 0x2},
    {"focus", 0x4},
    {"focus-visible", 0x8},
    {"focus-within", 0x10},
    {"disabled", 0x20},
    {"checked", 0x40},
    {"selected", 0x80},
    {"first-child", 0x100},
    {"last-child", 0x200},
    {"only-child", 0x400},
    {"empty", 0x800},
    {"indeterminate", 0x8000},
    {"link", 0x10000},
    {"visited", 0x20000},
    {"root", 0x40000},
};

} // namespace

std::span<const PseudoClassEntry> pseudoClasses() {
    return kPseudoClassTable;
}

// The code must equal an entry exactly, so two bits combined, such as 0x3, give an empty name.
std::string_view pseudoClassName(uint32_t code) {
    for (const PseudoClassEntry& entry : kPseudoClassTable)
        if (entry.code == code) return entry.name;
    return {};
}

} // namespace qz::css
