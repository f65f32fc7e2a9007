// PNG and Base64 output checked by outside tools: pngcheck, Python's zlib and coreutils' base64.
#include "ImageTestSupport.h"

#include "qz/graphics/image/PngEncoder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace {

// Runs a shell command and answers its standard output; the exit status goes to `status`.
std::string run(const std::string& command, int& status) {
    // On Linux pclose gives a wait status, not the bare exit code: a command that exits with 1
    // reads as 256. Callers can compare `status` with 0 but must not take it for the code itself.
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[4096];
    // The pipe is read to its end before pclose. Closing it sooner could stop a command that still
    // has output to write, and its status would then show a failure of our making.
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        output.append(buffer, n);
    status = pclose(pipe);
    return output;
}

// The same seed gives the same bytes on every platform, since the standard fixes the output of
// mt19937, so a failing case can be repeated. Each byte is the low 8 bits of one 32-bit draw.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

// SetUp and TearDown run around each test, so a test starts with an empty directory and its files
// go away even when an ASSERT ends it early. The process id in the name keeps test programs that
// run at the same time apart.
class PngTools : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("qz_png_tools_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(PngTools, PngcheckAcceptsAndFastModeFiltersNoRow) {
    // The script steps over the 8-byte signature, then from chunk to chunk, each 12 bytes longer
    // than its body. The inflated rows take width * 4 + 1 bytes with the filter byte in front, so
    // at width 33 one stands at every 133rd byte. What it prints is the sorted set of these bytes.
    static const char* kRowFilters = R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
at, idat, width, height = 8, b'', 0, 0
while at < len(data):
    length, kind = struct.unpack('>I4s', data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    if kind == b'IHDR':
        width, height = struct.unpack('>II', body[:8])
    if kind == b'IDAT':
        idat += body
    at += 12 + length
raw = zlib.decompress(idat)
stride = width * 4 + 1
print(sorted(set(raw[row * stride] for row in range(height))))
)";
    const std::string script = (dir_ / "filters.py").string();
    std::FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(kRowFilters, f);
    std::fclose(f);
    struct Case {
        int width, height;
        bool fast;
    } const cases[] = {{1, 1, true}, {33, 17, true}, {200, 120, true}, {200, 120, false}};
    for (const Case& c : cases) {
        const auto pixels = randomBytes(size_t(c.width) * c.height * 4, uint32_t(c.width));
        // The letter keeps the two 200-pixel-wide cases in separate files.
        const std::string file =
            (dir_ / ("img" + std::to_string(c.width) + (c.fast ? "f" : "d") + ".png")).string();
        ASSERT_TRUE(qz::writePngFile(file.c_str(), pixels.data(), c.width, c.height, c.fast));
        int status = 0;
        const std::string report = run("pngcheck " + file + " 2>&1", status);
        EXPECT_EQ(status, 0) << report;
        const std::string filters = run("/usr/bin/python3 " + script + " " + file, status);
        ASSERT_EQ(status, 0) << filters;
        // Fast mode has to use filter 0 in every row. In the other case the script still has to
        // succeed, which shows that the stream inflates and reaches its last row.
        if (c.fast) {
            EXPECT_EQ(filters, "[0]\n") << c.width << "x" << c.height;
        }
    }
}

TEST_F(PngTools, FailedWritesAnswerFalseAndLeaveNoFile) {
    const auto pixels = randomBytes(64 * 64 * 4, 7);
    // Opening /dev/full works but writing to it reports a full disk, so this case fails after the
    // open, unlike the read-only directory below.
    EXPECT_FALSE(qz::writePngFile("/dev/full", pixels.data(), 64, 64, true));
    struct stat info {};
    EXPECT_EQ(stat("/dev/full", &info), 0); // a device is never removed
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    const std::string readOnly = (dir_ / "ro").string();
    std::filesystem::create_directories(readOnly);
    std::filesystem::permissions(readOnly,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const std::string inside = readOnly + "/x.png";
    if (getuid() != 0) { // root writes anywhere
        EXPECT_FALSE(qz::writePngFile(inside.c_str(), pixels.data(), 64, 64, true));
    }
    // Deleting entries needs write permission on their directory, so it is given back before
    // TearDown runs.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);
}

// Lengths 0 to 5 go through every remainder modulo 3 and so every form of padding. 57 bytes make
// exactly 76 characters, the width at which base64 wraps by default.
TEST_F(PngTools, Base64MatchesCoreutils) {
    for (size_t length :
         {size_t(0), size_t(1), size_t(2), size_t(3), size_t(4), size_t(5), size_t(57), size_t(1000)}) {
        const auto bytes = randomBytes(length, uint32_t(length) + 11);
        const std::string file = (dir_ / "bytes.bin").string();
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // An empty vector may answer a null data(), which fwrite must not be given. The file has
        // been created by then, and stays empty.
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        int status = 0;
        // With -w0 the tool writes neither line breaks nor a final newline, so its output can be
        // compared as it is.
        const std::string expected = run("base64 -w0 " + file, status);
        ASSERT_EQ(status, 0);
        qz::ByteBuffer out;
        ASSERT_TRUE(qz::appendBase64(out, bytes.data(), int64_t(bytes.size())));
        EXPECT_EQ(std::string(out.view()), expected) << length;
    }
}

} // namespace
