// The reference pictures' icon font, from the build's resources/fonts/.
#include "qz/graphics/render/reference/ReferenceFonts.h"

#include "qz/text/FontRegistry.h"

#include <filesystem>
#include <system_error>

namespace qz::reference {

bool registerIconFont(FontRegistry& registry) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(QZ_REFERENCE_ICON_FONT, error)) return false;
    registry.registerFontFile("FontAwesome", QZ_REFERENCE_ICON_FONT, 0);
    return true;
}

} // namespace qz::reference
