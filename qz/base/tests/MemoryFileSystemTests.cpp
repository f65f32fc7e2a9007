// qz::MemoryFileSystem and qz::MemoryFile: registration, lookups (also when path hashes collide), stat,
// listings and the reading and seeking rules.
#include "qz/base/MemoryFileSystem.h"

#include "FileSystemTestSupport.h"

#include "jx/Hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qz::FilePath;
using qz::FileStat;
using qz::MemoryFileSystem;

// Two paths whose 32-bit FNV-1a hashes are equal.
constexpr const char* kCollidingA = "/collide/f332789.txt";
constexpr const char* kCollidingB = "/collide/f529192.txt";
// Checked at compile time: if jx::hashId ever separated this pair, the build would stop instead of
// leaving the collision test passing without a collision in it.
static_assert(jx::hashId(kCollidingA) == jx::hashId(kCollidingB));

using qz::test::readAll;

using qz::test::listing;

// The five files have different lengths (20, 1, 2, 3 and 4 bytes), so a stat or read that lands on
// the wrong entry shows up in its size alone.
class MemoryFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs.addFile("/resources/default_css/default.css", css.data(), css.size());
        fs.addFile("/resources/a.css", a.data(), a.size());
        fs.addFile("/resources/fonts/x.ttf", x.data(), x.size());
        fs.addFile("/resources/fonts/y.ttf", y.data(), y.size());
        // This directory shares its opening text with /resources, so a prefix match that ignores
        // the separator would mix the two up.
        fs.addFile("/resources-2/z.txt", z.data(), z.size());
    }

    // The file system keeps pointers into these strings instead of copying them. They are declared
    // before fs because members are destroyed in reverse order, so the bytes outlive it.
    const std::string css = "body { color: red; }";
    const std::string a = "a";
    const std::string x = "xx";
    const std::string y = "yyy";
    const std::string z = "zzzz";
    MemoryFileSystem fs;
};

TEST_F(MemoryFileSystemTest, OpensRegisteredFilesBySpellingsOfTheirPath) {
    // All three spellings reduce to one registered path: the missing leading slash is supplied,
    // "." and the doubled slash drop out, and "x/.." cancels. No directory x was registered, so
    // the reduction works on text alone.
    for (const char* spelling : {"/resources/default_css/default.css", "resources/default_css/./default.css",
                                 "/resources//default_css/x/../default.css"}) {
        auto file = fs.openRead(spelling);
        ASSERT_TRUE(file) << spelling;
        EXPECT_EQ(readAll(*file), css);
        EXPECT_EQ(file->getMemoryKind(), qz::FileSystemFileI::kMemoryOfSystem);
        EXPECT_EQ(file->getMemory().data, reinterpret_cast<const uint8_t*>(css.data()))
            << "nothing is copied";
    }
    EXPECT_FALSE(fs.openRead("/resources/missing.css"));
    // A directory exists only as the leading part of registered paths, so there is nothing to open
    // here even though stat reports it.
    EXPECT_FALSE(fs.openRead("/resources"));
}

TEST_F(MemoryFileSystemTest, StatTellsFilesDirectoriesAndStrangers) {
    struct Case {
        const char* path;
        uint8_t kind;
        int64_t size;
    };
    const Case cases[] = {
        {"/resources/default_css/default.css", FileStat::kFile, 20},
        {"/resources/default_css", FileStat::kDirectory, 0},
        {"/resources/default_css/", FileStat::kDirectory, 0},
        {"/resources", FileStat::kDirectory, 0},
        {"/", FileStat::kDirectory, 0},
        // '/resources-2' sorts between '/resources' and '/resources/': the directory test must not stop
        // there.
        {"/resources-2", FileStat::kDirectory, 0},
        {"/resources/fonts/x.ttf", FileStat::kFile, 2},
        {"/resources/fon", FileStat::kNeither, 0},
        {"/resources/default_css/default.css/more", FileStat::kNeither, 0},
        // A relative text names nothing, though openRead would resolve it.
        {"resources/a.css", FileStat::kNeither, 0},
        {"resources", FileStat::kNeither, 0},
        {"/nothing", FileStat::kNeither, 0},
    };
    // Flags and time stay zero for hits and misses alike, which leaves kind as the field that
    // tells them apart.
    for (const Case& c : cases) {
        const FileStat stat = fs.stat(c.path);
        EXPECT_EQ(stat.kind, c.kind) << c.path;
        EXPECT_EQ(stat.size, c.size) << c.path;
        EXPECT_EQ(stat.flags, 0);
        EXPECT_EQ(stat.modifiedTime, 0);
    }
    EXPECT_TRUE(fs.openRead("resources/a.css"));
}

// Children are derived from file paths: two files under fonts must give one fonts entry, and
// default.css, one level further down, shows up only as its directory default_css.
TEST_F(MemoryFileSystemTest, ListsEachChildOnce) {
    EXPECT_EQ(listing(fs, "/resources"),
              (std::vector<std::string>{"/resources/a.css", "/resources/default_css", "/resources/fonts"}));
    EXPECT_EQ(listing(fs, "/resources/fonts"),
              (std::vector<std::string>{"/resources/fonts/x.ttf", "/resources/fonts/y.ttf"}));
    // Sorted names would put "/resources" first. The expected order is that of the full file
    // paths, where '-' (0x2D) comes before '/' (0x2F), so "/resources-2/z.txt" precedes
    // "/resources/a.css".
    EXPECT_EQ(listing(fs, "/"), (std::vector<std::string>{"/resources-2", "/resources"}));
    EXPECT_TRUE(listing(fs, "/nothing").empty());
    // "/resources/fo" is the start of a name, not a whole component, so it must not list the
    // contents of fonts.
    EXPECT_TRUE(listing(fs, "/resources/fo").empty());
}

TEST_F(MemoryFileSystemTest, RegisteringAgainServesTheNewBytesWithoutGrowing) {
    const size_t before = fs.fileCount();
    const std::string newer = "p { }";
    // A false result here means that the path was already known, not that the call failed: the new
    // bytes are served afterwards. The second call shows that the path is normalised before the
    // duplicate check.
    EXPECT_FALSE(fs.addFile("/resources/a.css", newer.data(), newer.size()));
    EXPECT_FALSE(fs.addFile("/resources/./a.css", newer.data(), newer.size()));
    EXPECT_EQ(fs.fileCount(), before);
    auto file = fs.openRead("/resources/a.css");
    ASSERT_TRUE(file);
    EXPECT_EQ(readAll(*file), newer);
    EXPECT_EQ(listing(fs, "/resources").size(), 3u);
}

TEST(MemoryFileSystem, CollidingHashesNeverOpenEachOthersFiles) {
    MemoryFileSystem fs;
    const std::string first = "first";
    // The lengths differ (5 and 11 bytes), so a mix-up shows in stat as well as in the bytes read.
    const std::string second = "second file";
    fs.addFile(kCollidingA, first.data(), first.size());
    fs.addFile(kCollidingB, second.data(), second.size());
    EXPECT_EQ(fs.fileCount(), 2u);
    struct Case {
        const char* path;
        const std::string* bytes;
    };
    const Case cases[] = {{kCollidingA, &first}, {kCollidingB, &second}};
    for (const Case& c : cases) {
        auto file = fs.openRead(c.path);
        ASSERT_TRUE(file) << c.path;
        EXPECT_EQ(readAll(*file), *c.bytes) << c.path;
        EXPECT_EQ(fs.stat(c.path).size, static_cast<int64_t>(c.bytes->size())) << c.path;
    }
    // A third path with the same hash is not registered: the lookup must not fall on either file.
    MemoryFileSystem one;
    one.addFile(kCollidingA, first.data(), first.size());
    // A lookup by hash alone would find the entry of kCollidingA here; only a comparison of the
    // path text can turn it away.
    EXPECT_FALSE(one.openRead(kCollidingB));
    EXPECT_EQ(one.stat(kCollidingB).kind, FileStat::kNeither);
}

TEST(MemoryFileSystem, ReadsWholeElementsOnly) {
    const std::string bytes = "0123456789";
    qz::MemoryFile file(jx::ImmutableString("/f"), reinterpret_cast<const uint8_t*>(bytes.data()),
                        bytes.size());
    char buffer[16] = {};
    // The arguments are element size, then count, and the result counts elements. Of the 40 bytes
    // asked for, 10 exist, which makes two whole elements of 4: the position moves to 8 and "89"
    // stays unread.
    EXPECT_EQ(file.read(buffer, 4, 10), 2u);
    EXPECT_EQ(file.tell(), 8);
    EXPECT_EQ(std::string(buffer, 8), "01234567");
    EXPECT_EQ(file.read(buffer, 4, 1), 0u) << "a partial trailing element is never copied";
    EXPECT_EQ(file.tell(), 8);
    // A zero element size must yield 0; working out the count by dividing the remaining bytes by
    // it would divide by zero.
    EXPECT_EQ(file.read(buffer, 0, 5), 0u);
    // With one-byte elements the two bytes left over become readable, so five requested give two
    // and the end is reached.
    EXPECT_EQ(file.read(buffer, 1, 5), 2u);
    EXPECT_TRUE(file.isEof());
    EXPECT_EQ(file.read(buffer, 1, 5), 0u);
    EXPECT_EQ(file.write(buffer, 1, 1), 0u);
}

TEST(MemoryFileSystem, SeeksWithinTheFile) {
    const std::string bytes = "0123456789";
    qz::MemoryFile file(jx::ImmutableString("/f"), reinterpret_cast<const uint8_t*>(bytes.data()),
                        bytes.size());
    struct Case {
        int64_t offset;
        int origin;
        bool ok;
        int64_t position; // afterwards
    };
    // The rows run in order on one file, so each starts where the previous one stopped: 3, then 3
    // + 2 = 5, then 10 - 1 = 9. Origins 0, 1 and 2 count from the start, the current position and
    // the end. Position 10, just past the last byte, is allowed; anything outside 0 to 10 fails
    // and leaves the position alone. Reordering rows changes the expected values.
    const Case cases[] = {
        {3, 0, true, 3},          {2, 1, true, 5},          {-1, 2, true, 9},  {0, 2, true, 10},
        {1, 2, false, 10},        {-11, 1, false, 10},      {-10, 1, true, 0}, {11, 0, false, 0},
        {-1, 0, false, 0},        {4, 7, true, 0}, // an unknown origin keeps the position
        {INT64_MAX, 1, false, 0}, {INT64_MIN, 2, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file.seek(c.offset, c.origin), c.ok) << c.offset << " from " << c.origin;
        EXPECT_EQ(file.tell(), c.position) << c.offset << " from " << c.origin;
    }
    // Here the end is reported from the position alone, with no read needed to discover it.
    ASSERT_TRUE(file.seek(0, 2));
    EXPECT_TRUE(file.isEof());
}

TEST(MemoryFileSystem, AnswersTheInterfaceDefaultsForWriting) {
    MemoryFileSystem fs;
    const std::string bytes = "x";
    fs.addFile("/w.txt", bytes.data(), bytes.size());
    // The file is registered and readable, so these refusals come from the operation and not from
    // a missing path.
    EXPECT_FALSE(fs.openWrite("/w.txt"));
    EXPECT_FALSE(fs.openReadWrite("/w.txt"));
    EXPECT_FALSE(fs.deleteFile("/w.txt"));
    EXPECT_FALSE(fs.createDirectory("/d"));
    EXPECT_FALSE(fs.rename("/w.txt", "/v.txt", true));
    EXPECT_TRUE(fs.getSpecialFolder(1).isEmpty());
    jx::ImmutableString volume;
    EXPECT_FALSE(fs.getVolumeName(volume, 0));
    EXPECT_STREQ(fs.getClassName(), "MemoryFileSystem");
    // The chain is filled from the root type down to the most derived one, and the caller provides
    // one slot per level, three for this class.
    const char* chain[3] = {};
    fs.getClassNameChain(chain);
    EXPECT_STREQ(chain[0], "TypedObject");
    EXPECT_STREQ(chain[1], "FileSystemFileSystemI");
    EXPECT_STREQ(chain[2], "MemoryFileSystem");
}

} // namespace
