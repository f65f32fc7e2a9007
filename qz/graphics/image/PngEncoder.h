// PNG and Base64 encoding for screenshots: RGBA pixels to PNG bytes in memory or in a native file, and
// bytes to Base64 text. Any thread; the encoder's compression level and row filter are per thread.
#pragma once

#include "qz/base/ByteBuffer.h"

#include <cstdint>

namespace qz {

// The calling thread's PNG writer settings: level 8 and filter -1 (the encoder picks one per row; 5
// and above do the same) unless changed. Fast mode encodes with level 5 and filter 0 (no filtering).
struct PngWriterSettings {
    int level = 8;
    int filter = -1;
};
PngWriterSettings currentPngWriterSettings();
// Puts the calling thread's two settings back (or sets them).
void restorePngWriterSettings(int level, int filter);

// Pixels are 8-bit RGBA rows top to bottom, stride width x 4. `out` is emptied first and receives the
// file's bytes. False for no pixels, a side below 1, an image too large to encode or a failed encode.
// The thread's settings are the same after the call as before.
bool encodePng(const uint8_t* pixels, int width, int height, ByteBuffer& out, bool fast);
// Writes a PNG file at a native UTF-8 path (created or truncated). False when encoding, opening,
// writing or closing fails; a regular file left half written is removed.
bool writePngFile(const char* path, const uint8_t* pixels, int width, int height, bool fast);

// Appends the RFC 4648 Base64 text of the bytes (with '=' padding, no line breaks, no NUL).
bool appendBase64(ByteBuffer& out, const uint8_t* bytes, int64_t length);

} // namespace qz
