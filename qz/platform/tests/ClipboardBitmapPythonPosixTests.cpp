// Clipboard bitmaps built by a Python struct script (1, 4 and 8 bits with and without a used-colours
// count, 24 bits, bit fields after a plain header and inside a V5 header) become BMP files that PIL
// decodes to the pixels they were made from; bitmaps cut short give no file.
#include "qz/platform/ClipboardBitmap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace qz::detached {
namespace {

std::string dibRunPython(const std::string& arguments) {
    const std::string command =
        "/usr/bin/python3 " QZ_PLATFORM_TESTS_DIR "/dib_round_trip.py " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "no python";
    std::string output;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        output.append(buffer, n);
    const int status = pclose(pipe);
    return status == 0 ? output : "status " + std::to_string(status) + ": " + output;
}

TEST(ClipboardBitmapRoundTrip, PillowDecodesThePixelsTheDibsWereMadeFrom) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qzdib-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_EQ(dibRunPython("make " + folder.string()), "");
    int dibs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".dib") continue;
        ++dibs;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> dib((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
        const bool asV5 = entry.path().stem().string().rfind("v5", 0) == 0;
        const std::vector<uint8_t> bmp = bmpFromDib(dib.data(), dib.size(), asV5);
        std::filesystem::path out = entry.path();
        out.replace_extension(".bmp");
        std::ofstream(out, std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    }
    EXPECT_EQ(dibs, 12);
    EXPECT_EQ(dibRunPython("check " + folder.string()), "ok\n");
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace qz::detached
