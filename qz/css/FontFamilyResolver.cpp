/*
 * Holds one process-wide, unowned resolver pointer and forwards family look-ups to it, answering
 * with fixed fallback values while none is installed, so callers need no null check.
 */
#include "qz/css/FontFamilyResolver.h"

namespace qz::css {

namespace {
FontFamilyResolver* gResolver = nullptr;
} // namespace

void installFontFamilyResolver(FontFamilyResolver* resolver) {
    gResolver = resolver;
}

int resolveFamilyList(std::string_view families) {
    return gResolver ? gResolver->resolveFamilyList(families) : -2;
}

int genericFamily(uint32_t nameHash) {
    return gResolver ? gResolver->genericFamily(nameHash) : -2;
}

uint16_t defaultFontFamily() {
    return gResolver ? gResolver->defaultFamily() : 0xFFFF;
}

} // namespace qz::css
