// Book-keeping of glyph bake jobs and ligature builds in flight. A completion arriving on the
// application thread finds its font or face here, or learns that it was deleted meanwhile. Fonts are
// matched by address and serial, so a new font at a freed address never takes another font's bitmap.
// Application thread only.
#pragma once

#include <cstdint>

namespace qz {

class Font;
class Face;

void addPendingBake(const Font* font, uint32_t serial);
// Removes one entry of the font with that serial; false when there is none.
bool takePendingBake(const Font* font, uint32_t serial);
// Removes every entry of the font (it is being deleted).
void forgetPendingBakes(const Font* font);
uint32_t pendingBakeCount();
void addPendingLigature(const Face* face, int32_t serial);
// Removes the entry of the face's build with that serial; false when there is none (the face was
// deleted, or a later face at the same address asked since).
bool takePendingLigature(const Face* face, int32_t serial);
// Removes the face's pending ligature build (it is being deleted).
void forgetLigatureRequest(const Face* face);
uint32_t pendingLigatureCount();
// A fresh serial for a ligature request.
int32_t nextLigatureSerial();
// A fresh serial for a new font.
uint32_t nextFontSerial();

} // namespace qz
