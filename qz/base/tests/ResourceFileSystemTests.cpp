// qz::Win32ResourceFileSystem: the pack checks (magic, version, count, every offset in 64 bits), the
// memory-file rules of its files, and on Windows the packs compiled into this test executable.
#include "qz/base/ResourceFileSystem.h"

#include "qz/base/FileSystem.h"

#include "FileSystemTestSupport.h"

#include "jx/Hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using qz::FilePath;
using qz::FileStat;
using qz::Win32ResourceFileSystem;

// Number 3, for example, reads the fixture pack3.bin.
std::string packBytes(int number) {
    return qz::test::readHostFile(qz::test::fixturePath("pack" + std::to_string(number) + ".bin"));
}

using qz::test::listing;

std::string contentOf(qz::FileSystemFileSystemI& fs, const char* path) {
    auto file = fs.openRead(path);
    // The marker keeps a path that does not open apart from an empty file, which would give an
    // empty string.
    return file ? qz::test::readAll(*file) : std::string("<null>");
}

// What the test packs 1 to 9 register, in the order the module enumerates them (by number).
void expectTestPackContents(Win32ResourceFileSystem& fs) {
    // Shared by the test that feeds the packs through `loadPack` and, on Windows, the one that
    // finds them in the module, so both routes must end in the same files.
    struct Case {
        const char* path;
        const char* content; // "<null>" when the path must not open
    };
    // A lookup without the leading slash finds the same file as one with it. The packs of the /bad
    // paths are rejected whole, while those of /partial and /wrap lose single entries and keep the
    // good ones.
    const Case cases[] = {
        {"/res/hello.txt", "hello from pack one\n"},
        {"res/hello.txt", "hello from pack one\n"},
        {"/shadow.txt", "served from the resource pack\n"},
        {"/res/spelled.txt", "normalised on registration\n"},
        {"/res/dup.txt", "pack eight\n"}, // the pack registered last wins
        {"relative/x.txt", "<null>"},     // registered under a relative path, which lookups never reach
        {"/relative/x.txt", "<null>"},
        {"/bad/magic.txt", "<null>"},
        {"/bad/version.txt", "<null>"},
        {"/bad/count.txt", "<null>"},
        {"/bad/wrap-count.txt", "<null>"},
        {"/partial/one.txt", "one"},
        {"/partial/two.txt", "two"},
        {"/partial/three.txt", "<null>"},
        {"/wrap/ok.txt", "fine"},
        {"/wrap/bad.txt", "<null>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contentOf(fs, c.path), c.content) << c.path;
    auto data = fs.openRead("/res/sub/data.bin");
    ASSERT_TRUE(data);
    // The loop below indexes the memory directly, so the size must be right first.
    ASSERT_EQ(data->getSize(), 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(data->getMemory().data[i], i);
    EXPECT_EQ(data->getMemoryKind(), qz::FileSystemFileI::kMemoryOfSystem);

    // The packs register files, and a folder shows up through the paths below it. That is why
    // /bad, where no file was accepted, is neither a file nor a directory.
    EXPECT_EQ(fs.stat("/res").kind, FileStat::kDirectory);
    EXPECT_EQ(fs.stat("/res/sub/data.bin").kind, FileStat::kFile);
    EXPECT_EQ(fs.stat("/res/sub/data.bin").size, 256);
    EXPECT_EQ(fs.stat("/bad").kind, FileStat::kNeither);
    // The listing goes one level deep: `/res/sub` appears itself, but its data.bin does not.
    EXPECT_EQ(listing(fs, "/res"),
              (std::vector<std::string>{"/res/dup.txt", "/res/hello.txt", "/res/spelled.txt", "/res/sub"}));
    EXPECT_EQ(listing(fs, "/partial"), (std::vector<std::string>{"/partial/one.txt", "/partial/two.txt"}));
}

TEST(ResourceFileSystem, LoadsOnlyPacksThatPassEveryCheck) {
    // The enumeration goes through loadPack with each resource's bytes; feed it the same packs here.
    // (On Windows this executable's own packs are loaded already; loading them again changes nothing.)
    Win32ResourceFileSystem fs;
#if !defined(_WIN32)
    ASSERT_EQ(fs.fileCount(), 0u) << "without Windows resources the file system starts empty";
    EXPECT_EQ(fs.stat("/res").kind, FileStat::kNeither);
    EXPECT_FALSE(fs.openRead("/res/hello.txt"));
#endif
    std::vector<std::string> packs;
    for (int number = 1; number <= 9; ++number)
        packs.push_back(packBytes(number));
    struct Case {
        int number;
        size_t registered;
    };
    // Packs 5 and 7 register only their valid entries, 2 and 1. Pack 8 counts 1 although its path
    // replaces one from pack 1, so the result counts accepted entries and not new files.
    const Case cases[] = {{1, 6}, {2, 0}, {3, 0}, {4, 0}, {5, 2}, {6, 0}, {7, 1}, {8, 1}, {9, 0}};
    // The order matters: pack 8 must follow pack 1 for its dup.txt to win.
    for (const Case& c : cases) {
        const std::string& bytes = packs[static_cast<size_t>(c.number - 1)];
        ASSERT_FALSE(bytes.empty()) << c.number;
        EXPECT_EQ(fs.loadPack(bytes.data(), bytes.size()), c.registered) << "pack " << c.number;
    }
    expectTestPackContents(fs);
    // The packs register 6 + 2 + 1 + 1 = 10 entries, and the path shared by packs 1 and 8 leaves 9
    // files.
    EXPECT_EQ(fs.fileCount(), 9u) << "a path loaded again keeps its one entry";
    // A null pointer must give 0 whatever size is passed with it.
    EXPECT_EQ(fs.loadPack(nullptr, 100), 0u);
}

// Cuts pack 1 at each length from nothing to the whole; a shorter pack may register fewer files,
// but must not be read past its end.
TEST(ResourceFileSystem, EveryCutOfAPackStaysInside) {
    const std::string whole = packBytes(1);
    ASSERT_FALSE(whole.empty());
    for (size_t length = 0; length <= whole.size(); ++length) {
        // An exact-size copy, so that a read past it is caught.
        std::vector<char> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        // A new file system for each length, so files from one cut cannot hide what the next one
        // does.
        Win32ResourceFileSystem fs;
        // On Windows the file system already holds the packs of this executable, so only the
        // growth can be compared.
        const size_t before = fs.fileCount();
        const size_t registered = fs.loadPack(cut.data(), cut.size());
        EXPECT_LE(registered, 6u);
        // An upper bound and not an equality, because a path that is already present is registered
        // again without adding a file.
        EXPECT_LE(fs.fileCount() - before, registered);
        if (length == whole.size()) {
            EXPECT_EQ(registered, 6u);
        }
    }
}

// Builds a pack by hand with two paths of equal hash. A lookup that trusted the hash alone would
// return one body for both.
TEST(ResourceFileSystem, CollidingHashesAreToldApartByText) {
    // Two paths with one 32-bit FNV-1a hash.
    static_assert(jx::hashId("/collide/f332789.txt") == jx::hashId("/collide/f529192.txt"));
    std::string pack = "QZVF";
    // Appends the lowest byte first, so 48 becomes the bytes 48, 0, 0, 0.
    auto put32 = [&pack](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            pack.push_back(static_cast<char>(v >> (8 * i)));
    };
    const std::string names[2] = {"/collide/f332789.txt", "/collide/f529192.txt"};
    const std::string bodies[2] = {"first body", "second"};
    put32(1);
    put32(2);
    put32(0);
    // The texts start after a 16-byte header (the magic and three words) and two entries of four
    // words, 32 bytes together, so at 48.
    uint32_t offset = 16 + 32;
    // An entry holds the offset and size of the path, then those of the body. The first is 48, 20,
    // 68, 10; the offset then moves on by 30, which makes the second 78, 20, 98, 6.
    for (int i = 0; i < 2; ++i) {
        put32(offset);
        put32(static_cast<uint32_t>(names[i].size()));
        put32(offset + static_cast<uint32_t>(names[i].size()));
        put32(static_cast<uint32_t>(bodies[i].size()));
        offset += static_cast<uint32_t>(names[i].size() + bodies[i].size());
    }
    // The texts must follow in the order the offsets were worked out: each path directly before
    // its body.
    for (int i = 0; i < 2; ++i)
        pack += names[i] + bodies[i];
    Win32ResourceFileSystem fs;
    ASSERT_EQ(fs.loadPack(pack.data(), pack.size()), 2u);
    EXPECT_EQ(contentOf(fs, names[0].c_str()), bodies[0]);
    EXPECT_EQ(contentOf(fs, names[1].c_str()), bodies[1]);
}

TEST(ResourceFileSystem, ReadOnlyWithTheMemoryFileRules) {
    Win32ResourceFileSystem fs;
    const std::string pack = packBytes(1);
    fs.loadPack(pack.data(), pack.size());
    EXPECT_FALSE(fs.openWrite("/res/hello.txt"));
    EXPECT_FALSE(fs.deleteFile("/res/hello.txt"));
    jx::ImmutableString volume;
    EXPECT_FALSE(fs.getVolumeName(volume, 0));
    EXPECT_STREQ(fs.getClassName(), "Win32ResourceFileSystem");
    auto file = fs.openRead("/res/hello.txt");
    ASSERT_TRUE(file);
    char buffer[32];
    // The file has 20 bytes and the call asks for three elements of 8. Two fit, and the last 4
    // bytes are not consumed, which leaves the position at 16.
    EXPECT_EQ(file->read(buffer, 8, 3), 2u) << "whole elements only";
    EXPECT_EQ(file->tell(), 16);
    // Origin 2 counts from the end, as SEEK_END does. The end is reported right after the seek,
    // with no read needed, unlike `feof` in C.
    EXPECT_TRUE(file->seek(0, 2));
    EXPECT_TRUE(file->isEof());
    // The end itself is a valid position, but one byte beyond it is refused.
    EXPECT_FALSE(file->seek(1, 2));
    EXPECT_EQ(file->write(buffer, 1, 1), 0u);
}

#if defined(_WIN32)

// No `loadPack` call here: the constructor alone has to find the packs.
TEST(ResourceFileSystem, LoadsThePacksOfItsOwnModule) {
    Win32ResourceFileSystem fs;
    EXPECT_EQ(fs.fileCount(), 6u + 2u + 1u + 1u - 1u)
        << "packs 1, 5, 7 and 8; pack 8 repeats a path of pack 1";
    expectTestPackContents(fs);
}

TEST(ResourceFileSystem, PacksShadowEveryOtherMount) {
    qz::FileSystem files;
    ASSERT_TRUE(files.createDefaultMounts());
    static const char kMemory[] = "served from memory";
    // The size leaves out the terminating NUL of the literal. The memory file is added after the
    // default mounts, and the pack's file of the same path must still win.
    files.addMemoryFile("/shadow.txt", kMemory, sizeof(kMemory) - 1);
    auto file = files.openRead("/shadow.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(qz::test::readAll(*file), "served from the resource pack\n");
}

#endif

} // namespace
