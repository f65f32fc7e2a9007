// The BMP file made of a clipboard bitmap (a device-independent bitmap as the clipboard stores it), with
// every header field checked against the bytes that are really there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz::detached {

// Where a DIB's pixels start within it (header and colour table), when its headers, colour table and
// pixels all fit within `size` bytes; 0 when they do not. `asV5`: the clipboard gave it as CF_DIBV5,
// whose header is 124 bytes whatever its size field says.
uint64_t dibPixelOffset(const uint8_t* data, size_t size, bool asV5);

// The BMP file of a DIB: a 14-byte file header, then the DIB as it is. Empty when the DIB does not fit.
std::vector<uint8_t> bmpFromDib(const uint8_t* data, size_t size, bool asV5);

} // namespace qz::detached
