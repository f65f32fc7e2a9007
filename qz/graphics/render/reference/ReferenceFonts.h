// The product's icon font for pictures drawn by the reference renderer: style sheets ask for the family
// "FontAwesome" (check marks, arrows, close buttons), which a test's registry does not know unless it is
// registered; without it every icon is the missing-glyph box.
#pragma once

namespace qz {
class FontRegistry;
}

namespace qz::reference {

// Registers the build's copy of the embedded icon font (Fork Awesome) under "FontAwesome"; false when the
// file is not there.
bool registerIconFont(FontRegistry& registry);

} // namespace qz::reference
