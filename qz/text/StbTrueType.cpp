// The one compiled copy of stb_truetype: its implementation raises two more warnings than its
// declarations.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wshadow"
#endif
// Damaged CFF data must fail softly, not abort: the buffer reads behind these asserts are bounded.
#define STBTT_assert(x) ((void)0)
#define STB_TRUETYPE_IMPLEMENTATION
#include "qz/text/StbTrueType.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qz {

namespace {

// Reads n bytes, highest first; n is at most 4 here, and the caller must have checked that the
// bytes exist.
uint32_t readBE(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

// End of the CFF INDEX at `at`, or 0 when it does not fit in `length` bytes.
size_t indexEnd(const uint8_t* cff, size_t length, size_t at) {
    if (at + 2 > length) return 0;
    const uint32_t count = readBE(cff + at, 2);
    // An empty INDEX is its 2-byte count alone, with no offset size and no offsets after it.
    if (count == 0) return at + 2;
    if (at + 3 > length) return 0;
    const int offSize = cff[at + 2];
    if (offSize < 1 || offSize > 4) return 0;
    const size_t offsets = at + 3;
    // There is one offset more than there are objects. With at 10, count 2 and offSize 1, the
    // offsets start at 13 and the data at 16.
    const size_t data = offsets + size_t(offSize) * (size_t(count) + 1);
    if (data > length) return 0;
    // Offsets count from 1, so the last one less 1 is the size of the data: a last offset of 6
    // with data at 16 ends the INDEX at 21.
    const uint32_t last = readBE(cff + offsets + size_t(offSize) * count, offSize);
    if (last < 1 || data + last - 1 > length) return 0;
    return data + last - 1;
}

bool subrsFit(const uint8_t* cff, size_t length, stbtt__buf dict) {
    stbtt_uint32 privateRange[2] = {0, 0};
    // Operator 18 gives the private dictionary's size first and its offset second. If either is 0
    // there is nothing to follow, which counts as fitting.
    stbtt__dict_get_ints(&dict, 18, 2, privateRange);
    if (!privateRange[0] || !privateRange[1]) return true;
    if (size_t(privateRange[1]) + size_t(privateRange[0]) > length) return false;
    stbtt__buf privateDict = stbtt__new_buf(cff + privateRange[1], size_t(privateRange[0]));
    stbtt_uint32 subrs = 0;
    stbtt__dict_get_ints(&privateDict, 19, 1, &subrs);
    if (!subrs) return true;
    // The subroutine offset is relative to the start of the private dictionary, not to the table.
    return indexEnd(cff, length, size_t(privateRange[1]) + size_t(subrs)) != 0;
}

bool checkCff(const uint8_t* cff, size_t length) {
    if (length < 4) return false;
    // Byte 2 is the header's size. The name, top dictionary, string and global subroutine INDEXes
    // follow back to back, so the end of each is the start of the next.
    size_t at = cff[2];
    const size_t names = indexEnd(cff, length, at);
    if (!names) return false;
    const size_t topEnd = indexEnd(cff, length, names);
    if (!topEnd) return false;
    stbtt__buf all = stbtt__new_buf(cff, length);
    stbtt__buf_seek(&all, int(names));
    stbtt__buf topIndex = stbtt__cff_get_index(&all);
    stbtt__buf topDict = stbtt__cff_index_get(topIndex, 0);
    const size_t strings = indexEnd(cff, length, topEnd);
    if (!strings || !indexEnd(cff, length, strings)) return false;
    stbtt_uint32 charStrings = 0, fdArray = 0, fdSelect = 0;
    stbtt__dict_get_ints(&topDict, 17, 1, &charStrings);
    stbtt__dict_get_ints(&topDict, 0x100 | 36, 1, &fdArray);
    stbtt__dict_get_ints(&topDict, 0x100 | 37, 1, &fdSelect);
    // Glyph outlines are mandatory, while the private dictionary and the font dictionary array may
    // be absent.
    if (charStrings == 0 || !indexEnd(cff, length, size_t(charStrings))) return false;
    if (!subrsFit(cff, length, topDict)) return false;
    // A font with an array of font dictionaries keeps a private dictionary in each, so every one
    // is checked, and it also needs the table that assigns glyphs to them.
    if (fdArray) {
        if (fdSelect == 0 || size_t(fdSelect) >= length || !indexEnd(cff, length, size_t(fdArray)))
            return false;
        stbtt__buf_seek(&all, int(fdArray));
        stbtt__buf dicts = stbtt__cff_get_index(&all);
        const int count = stbtt__cff_index_count(&dicts);
        for (int i = 0; i < count; ++i)
            if (!subrsFit(cff, length, stbtt__cff_index_get(dicts, i))) return false;
    }
    return true;
}

} // namespace

bool initFontChecked(stbtt_fontinfo* info, const uint8_t* data, size_t size, int offset) {
    // The table count sits 4 bytes into the header, and 16-byte records follow from byte 12, each
    // with tag, checksum, offset and length.
    const uint32_t count = readBE(data + offset + 4, 2);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = data + offset + 12 + size_t(i) * 16;
        if (std::memcmp(record, "CFF ", 4) != 0) continue;
        const size_t at = readBE(record + 8, 4), length = readBE(record + 12, 4);
        // This has to precede stbtt_InitFont, which follows the same offsets itself.
        if (at > size || length > size - at || !checkCff(data + at, length)) return false;
        if (!stbtt_InitFont(info, data, offset)) return false;
        // Keep every later CFF read inside the table.
        info->cff = stbtt__new_buf(data + at, length);
        if (info->fdselect.data) {
            // checkCff required the selector's offset to be below the table length, so the
            // subtraction cannot wrap.
            const size_t start = size_t(info->fdselect.data - (data + at));
            info->fdselect = stbtt__new_buf(info->fdselect.data, length - start);
        }
        return true;
    }
    // No 'CFF ' record was found, so the CFF checks do not apply.
    return stbtt_InitFont(info, data, offset) != 0;
}

} // namespace qz
