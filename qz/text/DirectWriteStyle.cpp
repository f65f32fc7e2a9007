/*
 * Turns the weight, style and stretch codes of a font spec into DirectWrite's numbers; the
 * functions keep no state and answer unknown codes with a fallback.
 */
#include "qz/text/DirectWriteStyle.h"

namespace qz {

uint32_t directWriteWeight(uint32_t weightCode) {
    switch (weightCode) {
    case 1:
        return 100;
    case 2:
        return 200;
    case 3:
        return 300;
    case 4:
        return 350;
    case 6:
        return 500;
    case 7:
        return 600;
    case 8:
        return 700;
    case 9:
        return 800;
    case 10:
        return 900;
    case 11:
        return 950;
    // Class 5 lands here too, as do 0 and codes above 11.
    default:
        return 400;
    }
}

uint32_t directWriteStyle(uint32_t styleCode) {
    if (styleCode == 2) return 1;
    if (styleCode == 3) return 2;
    return 0;
}

uint32_t directWriteStretch(uint32_t stretchCode) {
    return stretchCode >= 1 && stretchCode <= 9 ? stretchCode : 0;
}

} // namespace qz
