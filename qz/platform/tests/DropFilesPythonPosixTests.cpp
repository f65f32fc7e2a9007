// The DROPFILES block of a file drag, read back by Python's struct module: the 20-byte header, the wide
// names (one with a character outside the BMP) and the double terminator ending exactly at the block's end.
#include "qz/platform/DropFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace qz::platform {
namespace {

std::string dropFilesHex(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(DropFilesBlock, PythonReadsHeaderNamesAndTerminator) {
    const std::vector<jx::ImmutableString> paths = {
        jx::ImmutableString::fromView("C:\\a.wav"),
        jx::ImmutableString::fromView("C:\\d\xc3\xa9j\xc3\xa0\\b.txt"),
        jx::ImmutableString::fromView("D:\\\xf0\x9f\x98\x80.png")};
    const std::vector<uint8_t> block = buildDropFiles(paths, 120, -7);
    const std::string file =
        (std::filesystem::temp_directory_path() / ("qzdropfiles-" + std::to_string(::getpid()))).string();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
    const std::string command = "/usr/bin/python3 " QZ_PLATFORM_TESTS_DIR "/read_dropfiles.py " + file;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe.get()))
        output.append(buffer, n);
    const int status = pclose(pipe.release());
    std::remove(file.c_str());
    ASSERT_EQ(status, 0) << output;
    std::string expected = "header 20 120 -7 1 1\nend " + std::to_string(block.size()) + " of " +
                           std::to_string(block.size()) + "\n";
    for (const jx::ImmutableString& p : paths)
        expected += "name " + dropFilesHex(p.view()) + "\n";
    EXPECT_EQ(output, expected);
}

} // namespace
} // namespace qz::platform
