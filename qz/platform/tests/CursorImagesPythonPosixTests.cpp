// The built-in cursor images as PIL reads them: cursor files of 32 x 32 images (grab and grabbing with a
// second, smaller one) whose hotspots are the ones each shape points with.
#include "qz/platform/CursorImages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace qz::detached {
namespace {

TEST(CursorImages, PillowOpensEachAtItsSizeWithItsHotspot) {
    struct Case {
        int32_t shape;
        const char* expected; // PIL's format, size and image count, then the stored hotspot
    };
    const Case cases[] = {
        {8, "CUR 32x32 1 7,7"},   {11, "CUR 32x32 1 9,3"},   {12, "CUR 32x32 1 7,4"},
        {13, "CUR 32x32 1 7,4"},  {17, "CUR 32x32 2 13,13"}, {18, "CUR 32x32 2 13,13"},
        {31, "CUR 32x32 1 10,8"}, {32, "CUR 32x32 1 9,10"},  {34, "CUR 32x32 1 6,6"},
        {35, "CUR 32x32 1 6,6"},
    };
    const std::string file =
        (std::filesystem::temp_directory_path() / ("qzcursor-" + std::to_string(::getpid()) + ".cur"))
            .string();
    // The script finds the first image through the offset at byte 18, then skips a 40-byte header,
    // two 4-byte colours and 128 bytes of pixels (32 rows of 4) to reach the mask. The mask must
    // have some of its 1024 bits set but not all, and the picture must contain pure black and pure
    // white and no greys between.
    const std::string reader =
        "/usr/bin/python3 -c \"import struct,sys; from PIL import Image; "
        "d=open(sys.argv[1],'rb').read(); im=Image.open(sys.argv[1]); im.load(); "
        "assert set(im.convert('L').getdata()) == {0, 255}, 'no halo'; "
        "o=struct.unpack_from('<I',d,18)[0]; m=d[o+40+8+128:o+40+8+256]; "
        "assert len(m) == 128 and 0 < sum(bin(b).count('1') for b in m) < 1024, 'no mask'; "
        "n=struct.unpack_from('<H',d,4)[0]; x,y=struct.unpack_from('<HH',d,10); "
        "print('%s %dx%d %d %d,%d' % (im.format, im.size[0], im.size[1], n, x, y))\" ";
    for (const Case& c : cases) {
        const CursorImage image = cursorImage(c.shape);
        ASSERT_NE(image.bytes, nullptr) << c.shape;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Python opens it. Each shape overwrites the one before.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.bytes), std::streamsize(image.size));
        FILE* pipe = popen((reader + file + " 2>&1").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[512];
        // Reads until the script closes its output, which includes any Python traceback, so a
        // failed assertion shows up in the message below.
        while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
            output.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << output;
        EXPECT_EQ(output, std::string(c.expected) + "\n") << "shape " << c.shape;
    }
    std::remove(file.c_str());
    EXPECT_EQ(cursorImage(5).bytes, nullptr) << "a system cursor has no image";
}

} // namespace
} // namespace qz::detached
