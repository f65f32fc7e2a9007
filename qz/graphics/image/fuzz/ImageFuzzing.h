// The work one fuzzing input drives through the raster image decoders: the bytes decoded as one image
// (PNG, BMP, GIF or JPEG), as every frame of an animated GIF under a pixel limit, and loaded as a file of
// the virtual file system. A decoded bitmap must be inside the size limits and hold all its pixels; every
// pixel is read so that a short buffer is caught. Shared by the libFuzzer target and the test that
// replays the seeds.
#pragma once

#include "qz/base/fuzz/FuzzMemoryFiles.h"
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/ImageDecoder.h"

#include "jx/Hash.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace qz::fuzzing {

// Animated images under this many pixels in all frames, so that one input stays quick.
inline constexpr int64_t kFuzzAnimationPixels = int64_t(1) << 22;
inline constexpr const char* kFuzzImagePath = "/fuzz_image/input.png";

inline uint32_t sumOfBytes(const uint8_t* bytes, int64_t count) {
    uint32_t sum = 0;
    for (int64_t i = 0; i < count; ++i)
        sum += bytes[i];
    return sum;
}

inline void checkBitmap(const BitmapData& bitmap) {
    const int64_t bytes = int64_t(bitmap.width) * bitmap.height * 4;
    if (bitmap.width < 1 || bitmap.height < 1 || bitmap.width > kMaxImageSide ||
        bitmap.height > kMaxImageSide || int64_t(bitmap.width) * bitmap.height > kMaxImagePixels ||
        bitmap.capacity < bytes || !bitmap.pixels)
        __builtin_trap();
    sumOfBytes(bitmap.pixels, bytes);
}

inline void runImageBytes(const uint8_t* data, size_t size) {
    // The bytes in a buffer of exactly their size, so that any read past the end is caught.
    const std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);

    BitmapData single;
    if (decodeImage(bytes.get(), int64_t(size), single) == kImageDecoded) checkBitmap(single);

    AnimatedFrames frames;
    if (decodeAnimatedImage(bytes.get(), int64_t(size), frames, kFuzzAnimationPixels) == kImageDecoded) {
        const int64_t frameBytes = int64_t(frames.width) * frames.height * 4;
        if (frames.frameCount < 1 || frames.width < 1 || frames.height < 1 ||
            frames.delays.size() != size_t(frames.frameCount) ||
            int64_t(frames.pixels.size()) < frameBytes * frames.frameCount)
            __builtin_trap();
        for (int32_t delay : frames.delays)
            if (delay < 1) __builtin_trap();
        sumOfBytes(frames.pixels.data(), frameBytes * frames.frameCount);
    }

    if (size == 0) return;
    MemoryFileSystem& files = fuzzMemoryFiles(jx::hashId("fuzz_image"));
    files.addFile(kFuzzImagePath, bytes.get(), size);
    BitmapData loaded;
    if (loadImageFile(kFuzzImagePath, 96, loaded, 0) == kImageDecoded) checkBitmap(loaded);
    // The bytes die with this call: the file must not outlive them.
    files.addFile(kFuzzImagePath, "", 0);
}

} // namespace qz::fuzzing
