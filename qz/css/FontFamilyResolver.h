// The style engine's view of the font registry: family lists and generic families resolved to family ids
// while sheets are parsed. The toolkit installs one resolver at start (forwarding to its font registry);
// without one every name answers -2 and the default family is 0xFFFF (unset). Application thread only.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz::css {

class FontFamilyResolver {
public:
    virtual ~FontFamilyResolver() = default;
    // The family id of a family name or comma-separated family list; -2 when none resolves.
    virtual int resolveFamilyList(std::string_view families) = 0;
    // The family id of a generic family by the FNV-1a hash of its name; -2 when unknown.
    virtual int genericFamily(uint32_t nameHash) = 0;
    // The family of the registry's default font description.
    virtual uint16_t defaultFamily() = 0;
};

// Installs the resolver (null removes it); the caller keeps it alive while it is installed.
void installFontFamilyResolver(FontFamilyResolver* resolver);

// The installed resolver's answers, or -2, -2 and 0xFFFF without one.
int resolveFamilyList(std::string_view families);
int genericFamily(uint32_t nameHash);
uint16_t defaultFontFamily();

} // namespace qz::css
