// The JSON strings the driver writes, read back by Python's json module (natively, where the tests can
// run Python).
#include "qz/base/ByteBuffer.h"
#include "qz/driver/DriverText.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qz {
namespace {

std::string jsonText(std::string_view text) {
    ByteBuffer out;
    appendJsonString(out, text);
    return std::string(out.view());
}

// Python's json module reads back every control byte and the UTF-8 text unchanged.
TEST(DriverText, JsonStringsParseInPython) {
    std::string text;
    for (int c = 1; c < 0x80; ++c)
        text += char(c);
    text += "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5";
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string jsonPath = (folder / ("qzdrv-json-" + std::to_string(::getpid()) + ".json")).string();
    const std::string rawPath = jsonPath + ".raw";
    std::ofstream(jsonPath, std::ios::binary) << jsonText(text);
    std::ofstream(rawPath, std::ios::binary) << text;
    const std::string command =
        "/usr/bin/python3 -c \"import json,sys; "
        "v=json.loads(open(sys.argv[1],encoding='utf-8').read()); "
        "sys.exit(0 if v==open(sys.argv[2],encoding='utf-8',newline='').read() else 1)\" " +
        jsonPath + " " + rawPath;
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::remove(jsonPath.c_str());
    std::remove(rawPath.c_str());
}

} // namespace
} // namespace qz
