// Flag words back to text; the enumeration-name and flag-word readers live with the other key readers
// (ResourceKeys.h).
#pragma once

#include "jx/ImmutableString.h"
#include "qz/base/QZNode.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/properties/ResourceKeys.h"

#include <cstdint>
#include <string_view>

namespace qz {

class Logger;

// The names of the single flags present in the word ("shrink", "grow"; "min", "pref", "max"), joined by
// the separator; bits outside the table are ignored and 0 gives the empty text.
jx::ImmutableString adaptContentFlagsToText(uint32_t flags, std::string_view separator);
jx::ImmutableString adaptToContentFlagsToText(uint32_t flags, std::string_view separator);

} // namespace qz
