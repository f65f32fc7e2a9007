// qz::ZipFileSystem and qz::ZipItemFile over archives written by Python's zipfile: stat, reads and
// listings against what zipfile reports, the shared item cache, mounting rules and failures.
#include "qz/base/ZipFileSystem.h"

#include "qz/base/FileSystem.h"
#include "qz/base/FileSystemIterator.h"
#include "qz/base/PlatformFileSystem.h"

#include "FileSystemTestSupport.h"

#include "jx/Hash.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using qz::FilePath;
using qz::FileStat;
using qz::ZipFileSystem;
using qz::test::expectedRecords;
using qz::test::fixturePath;

std::string fixtureText(const char* name) {
    return qz::test::readHostFile(fixturePath(name));
}

// A malloc'd copy, for mounts that take the buffer in charge.
void* mallocCopy(const std::string& bytes) {
    void* p = std::malloc(bytes.size());
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// Passes one pointer both as the data and as the buffer to own, so the file system frees the copy
// whether the mount succeeds or fails. Callers must not free it themselves.
bool mountCopy(ZipFileSystem& zip, const char* mountPoint, const std::string& bytes) {
    void* owned = mallocCopy(bytes);
    return zip.mount(FilePath(mountPoint), owned, owned, bytes.size());
}

using qz::test::listing;

// A file system that reads the fixtures from the host.
class HostSource {
public:
    HostSource() { files.mount(std::make_unique<qz::PlatformFileSystem>("./"), jx::hashId("platform")); }
    qz::FileSystem files;
};

// Both archives share the mount point '/m', and their order matters: one.zip goes in first, so it
// wins where the two hold the same name.
class ZipFixtureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(zip.mountFile(host.files, fixturePath("one.zip").view(), FilePath("/m")));
        ASSERT_TRUE(zip.mountFile(host.files, fixturePath("two.zip").view(), FilePath("/m")));
    }
    HostSource host;
    ZipFileSystem zip;
};

TEST_F(ZipFixtureTest, StatAndBytesMatchWhatZipfileReports) {
    std::set<std::string> seen;
    int checked = 0;
    // As used here, r[1] is the archive, r[2] the stored name, r[3] the size, r[4] "1" for a
    // directory, r[5] the CRC-32 in decimal and r[6] the contents in hex.
    for (const auto& r : expectedRecords("zip")) {
        const std::string& name = r[2];
        SCOPED_TRACE(r[1] + ": " + name);
        // With position 0, rfind can match only at the very start, so this is a prefix test.
        if (name.rfind("../", 0) == 0) continue; // checked below
        const std::string path = "/m/" + name;
        // insert reports false for a name already seen. This relies on the records of one.zip
        // coming before those of two.zip, as they were mounted.
        const bool firstOwner = seen.insert(name).second;
        const FileStat stat = zip.stat(path);
        if (!firstOwner) {
            // The first mounted archive serves a repeated name.
            ASSERT_EQ(r[1], "two.zip");
            auto file = zip.openRead(path);
            ASSERT_TRUE(file);
            // The record's bytes belong to the second archive, so differing from them shows that
            // the hidden copy was not served.
            EXPECT_NE(qz::test::readAll(*file), qz::test::fromHex(r[6]));
            continue;
        }
        EXPECT_EQ(stat.kind, r[4] == "1" ? FileStat::kDirectory : FileStat::kFile);
        EXPECT_EQ(stat.size, std::stoll(r[3]));
        EXPECT_EQ(stat.flags, 0);
        EXPECT_EQ(stat.modifiedTime, 0);
        auto file = zip.openRead(path);
        if (r[4] == "1") {
            EXPECT_FALSE(file) << "directories do not open";
            continue;
        }
        ASSERT_TRUE(file);
        EXPECT_EQ(file->getSize(), std::stoll(r[3]));
        const std::string bytes = qz::test::readAll(*file);
        EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())),
                  std::stoul(r[5]));
        // A "-" stands for contents that the record does not carry; such entries are checked by
        // size and CRC alone.
        if (r[6] != "-") {
            EXPECT_EQ(bytes, qz::test::fromHex(r[6]));
        }
        EXPECT_EQ(file->getMemoryKind(), qz::FileSystemFileI::kMemoryOfFile);
        // getMemory covers the whole entry whatever the read position, which readAll has already
        // moved to the end.
        EXPECT_EQ(file->getMemory().size, bytes.size());
        EXPECT_EQ(std::memcmp(file->getMemory().data, bytes.data(), bytes.size()), 0);
        // Counts only files that passed every check, since directories and repeated names continue
        // earlier. The minimum below keeps the loop from passing on an empty or short record list.
        ++checked;
    }
    EXPECT_GE(checked, 10);
}

TEST_F(ZipFixtureTest, NamesThatClimbOutAreNotMounted) {
    // Joined to '/m', a stored '../x.txt' would land on '/x.txt'. The spellings cover that place,
    // with and without the leading slash, and the place inside the mount point where a stripped
    // '..' would put it.
    for (const char* path : {"/x.txt", "/m/../x.txt", "x.txt", "/m/x.txt"}) {
        EXPECT_EQ(zip.stat(path).kind, FileStat::kNeither) << path;
        EXPECT_FALSE(zip.openRead(path)) << path;
    }
}

TEST_F(ZipFixtureTest, ListingMatchesTheArchivesDirectChildren) {
    // Direct children of the mount point among the stored names of both archives, each once, in byte order.
    std::set<std::string> expected;
    for (const auto& r : expectedRecords("zip")) {
        const std::string& name = r[2];
        const size_t slash = name.find('/');
        // A direct child has no slash, or its first slash is also its last character: 'a.txt' and
        // 'sub/' count, 'sub/b.txt' and '../x.txt' do not.
        if (slash == std::string::npos || slash == name.size() - 1) expected.insert("/m/" + name);
    }
    const std::vector<std::string> got = listing(zip, "/m");
    EXPECT_EQ(got, std::vector<std::string>(expected.begin(), expected.end()));

    // The same through the mount table's iterator, with each entry's stat.
    qz::FileSystem files;
    auto owned = std::make_unique<ZipFileSystem>();
    // The mount table takes ownership below, but mountFile is called on the concrete type, so a
    // plain pointer is kept. It is good only while 'files' holds the file system.
    ZipFileSystem* mounted = owned.get();
    files.mount(std::move(owned), jx::hashId("zip"));
    ASSERT_TRUE(mounted->mountFile(host.files, fixturePath("one.zip").view(), FilePath("/m")));
    ASSERT_TRUE(mounted->mountFile(host.files, fixturePath("two.zip").view(), FilePath("/m")));
    std::vector<std::string> iterated;
    for (qz::MountedDirectoryIterator it(FilePath("/m"), files); it.isValid(); it.next()) {
        iterated.emplace_back(it.entryName().view());
        const FileStat stat = it.stat();
        // The trailing slash on an entry's name is what marks a directory, and stat has to agree
        // with it.
        EXPECT_EQ(stat.kind, it.entryName().hasTrailingSlash() ? FileStat::kDirectory : FileStat::kFile)
            << it.entryName().view();
        jx::ImmutableString display;
        EXPECT_TRUE(it.displayName(display));
        EXPECT_EQ(display.view(), it.entryName().getFileName());
    }
    EXPECT_EQ(iterated, got);

    // A directory lists the same with or without a trailing slash, and entries come back as full
    // paths, not relative to it.
    EXPECT_EQ(listing(zip, "/m/sub"), (std::vector<std::string>{"/m/sub/b.txt"}));
    EXPECT_EQ(listing(zip, "/m/sub/"), (std::vector<std::string>{"/m/sub/b.txt"}));
    EXPECT_TRUE(listing(zip, "/n").empty());
}

TEST_F(ZipFixtureTest, ReadCopiesPartialElementsButCountsWholeOnes) {
    auto file = zip.openRead("/m/raw.bin");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->getSize(), 4099);
    // Origin 2 counts from the end, so the position becomes 4099 - 10 = 4089.
    ASSERT_TRUE(file->seek(-10, 2));
    uint32_t words[8] = {};
    // Asks for 32 bytes with 10 left. Two whole 4-byte elements are counted (10 / 4 = 2), yet the
    // odd 2 bytes are copied too and the position moves on by all 10.
    EXPECT_EQ(file->read(words, 4, 8), 2u);
    EXPECT_EQ(file->tell(), 4099);
    EXPECT_TRUE(file->isEof());
    EXPECT_EQ(std::memcmp(words, file->getMemory().data + 4089, 10), 0) << "the partial element is copied";
    // Nothing is left at the end of the file, an element size of zero yields zero elements, and
    // writes are refused.
    EXPECT_EQ(file->read(words, 1, 1), 0u);
    EXPECT_EQ(file->read(words, 0, 1), 0u);
    EXPECT_EQ(file->write(words, 1, 1), 0u);

    struct Case {
        int64_t offset;
        int origin;
        bool ok;
        int64_t position;
    };
    // The rows run in order on one open file, each starting where the last left off. A refused
    // seek leaves the position alone: after 100, both -1 and 4100 fail and it stays 100. The
    // unknown origin 9 returns true without moving, and INT64_MAX from 4099 must be refused, not
    // wrap round.
    const Case cases[] = {
        {0, 0, true, 0},    {100, 1, true, 100}, {-1, 0, false, 100}, {4100, 0, false, 100},
        {0, 2, true, 4099}, {1, 2, false, 4099}, {3, 9, true, 4099},  {INT64_MAX, 1, false, 4099},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file->seek(c.offset, c.origin), c.ok) << c.offset << " from " << c.origin;
        EXPECT_EQ(file->tell(), c.position);
    }
}

TEST_F(ZipFixtureTest, EmptyEntriesOpen) {
    // A zero-length entry has to come back as an open file already at its end, distinct from the
    // null that means failure.
    for (const char* path : {"/m/empty.txt", "/m/stored-empty.txt"}) {
        auto file = zip.openRead(path);
        ASSERT_TRUE(file) << path;
        EXPECT_EQ(file->getSize(), 0);
        EXPECT_TRUE(file->isEof());
        char c;
        EXPECT_EQ(file->read(&c, 1, 1), 0u);
    }
}

TEST(ZipFileSystem, OpensOfOneEntryShareOneExtraction) {
    // Declared before the file system, so it is destroyed after it; the mount below reads these
    // bytes in place and does not own them.
    std::string archive = fixtureText("implied.zip");
    ASSERT_FALSE(archive.empty());
    ZipFileSystem zip;
    // The bytes stay ours, so the test can damage them behind the file system's back.
    ASSERT_TRUE(zip.mount(FilePath("/m"), archive.data(), nullptr, archive.size()));
    // The text can be found in the raw archive only because this entry is stored uncompressed,
    // which lets a single byte of its body be changed directly.
    const size_t body = archive.find("<svg/>");
    ASSERT_NE(body, std::string::npos);

    auto first = zip.openRead("/m/a.svg");
    auto second = zip.openRead("m/a.svg");
    auto third = zip.openRead("/m/./sub/../a.svg");
    ASSERT_TRUE(first && second && third);
    // Equal data pointers prove that the opens share one buffer; equal contents would not. The
    // three spellings must therefore resolve to the same entry.
    EXPECT_EQ(first->getMemory().data, second->getMemory().data);
    EXPECT_EQ(first->getMemory().data, third->getMemory().data);
    // Sharing the bytes does not share the name: each file keeps the path it was opened with, here
    // without the leading slash.
    EXPECT_EQ(static_cast<qz::ZipItemFile*>(second.get())->name().view(), "m/a.svg");

    archive[body] ^= 0x20; // any fresh extraction now fails its CRC check
    auto fourth = zip.openRead("/m/a.svg");
    ASSERT_TRUE(fourth) << "an entry that is open is not extracted again";
    EXPECT_EQ(qz::test::readAll(*fourth), "<svg/>");
    // All four have to go, since any one left open would keep the extracted bytes in the cache and
    // hide the damage.
    first.reset();
    second.reset();
    third.reset();
    fourth.reset();
    EXPECT_FALSE(zip.openRead("/m/a.svg")) << "after the last close the entry is extracted anew";
    // The same XOR restores the byte. The open that follows must then succeed, so the failed
    // extraction cannot have been remembered.
    archive[body] ^= 0x20;
    auto fifth = zip.openRead("/m/a.svg");
    ASSERT_TRUE(fifth);
    EXPECT_EQ(qz::test::readAll(*fifth), "<svg/>");
}

TEST(ZipFileSystem, DirectoriesFollowTheStoredEntriesOnly) {
    struct Case {
        const char* archive;
        std::vector<std::string> listing;
        uint8_t subKind;      // stat of '/m/sub'
        uint8_t subSlashKind; // stat of '/m/sub/'
    };
    // In the first archive 'sub' exists only as part of 'sub/b.svg', so it is neither listed nor
    // found by stat. In the second it has an entry of its own, which stat finds only under the
    // exact stored spelling '/m/sub/'.
    const Case cases[] = {
        {"implied.zip", {"/m/a.svg"}, FileStat::kNeither, FileStat::kNeither},
        {"stored-dir.zip", {"/m/a.svg", "/m/sub/"}, FileStat::kNeither, FileStat::kDirectory},
        // An implied directory is reported when it is the first answer.
        {"deep-first.zip", {"/m/sub"}, FileStat::kNeither, FileStat::kNeither},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        ZipFileSystem zip;
        ASSERT_TRUE(mountCopy(zip, "/m", fixtureText(c.archive)));
        // A sibling mount point that sorts between '/m' and '/m/' must not hide the listing.
        ASSERT_TRUE(mountCopy(zip, "/m-2", fixtureText("two.zip")));
        // '-' is 0x2D and '/' is 0x2F, so a search starting at '/m' meets '/m-2/dup.txt' before
        // '/m/a.svg' and has to step over it instead of stopping.
        EXPECT_EQ(listing(zip, "/m"), c.listing);
        EXPECT_EQ(zip.stat("/m/sub").kind, c.subKind);
        EXPECT_EQ(zip.stat("/m/sub/").kind, c.subSlashKind);
        // Listing inside the directory works for every archive here, even where stat does not know
        // the directory.
        EXPECT_EQ(listing(zip, "/m/sub"), (std::vector<std::string>{"/m/sub/b.svg"}));
        EXPECT_EQ(listing(zip, "/m-2"), (std::vector<std::string>{"/m-2/dup.txt", "/m-2/only2.txt"}));
        FileStat found;
        EXPECT_TRUE(zip.statFound(found, 0, FilePath("/m/sub/b.svg")));
        EXPECT_FALSE(zip.statFound(found, 0, FilePath("/m/nothing")));
        // 'found' still held the answer of the successful call, so a failed lookup has to reset
        // it.
        EXPECT_EQ(found.kind, FileStat::kNeither);
    }
}

TEST(ZipFileSystem, RejectedMountsLeaveEverythingAsItWas) {
    HostSource host;
    ZipFileSystem zip;
    ASSERT_TRUE(mountCopy(zip, "/m", fixtureText("implied.zip")));
    const std::vector<std::string> before = listing(zip, "/");
    struct Case {
        const char* what;
        const char* mountPoint;
        std::string bytes;
    };
    const Case cases[] = {
        {"relative mount point", "rel", fixtureText("two.zip")},
        {"empty mount point", "", fixtureText("two.zip")},
        {"truncated archive", "/t", fixtureText("truncated.zip")},
        {"garbage", "/g", fixtureText("garbage.zip")},
        {"one byte", "/b", std::string(1, 'P')},
    };
    for (const Case& c : cases) {
        // The owned buffer is freed on failure; the leak checker would see it otherwise.
        EXPECT_FALSE(mountCopy(zip, c.mountPoint, c.bytes)) << c.what;
    }
    EXPECT_FALSE(zip.mount(FilePath("/n"), nullptr, nullptr, 10));
    for (const char* name : {"truncated.zip", "garbage.zip", "missing.zip"})
        EXPECT_FALSE(zip.mountFile(host.files, fixturePath(name).view(), FilePath("/x"))) << name;
    EXPECT_FALSE(zip.mountFile(host.files, fixturePath("host/empty.dat").view(), FilePath("/x")));
    EXPECT_EQ(listing(zip, "/"), before);
    EXPECT_EQ(zip.archiveCount(), 1u);
}

TEST(ZipFileSystem, MountingTheSameArchiveAgainChangesNothing) {
    HostSource host;
    ZipFileSystem zip;
    ASSERT_TRUE(zip.mountFile(host.files, fixturePath("one.zip").view(), FilePath("/m")));
    const size_t entries = zip.entryCount();
    // The trailing slash makes no difference to the mount point. A repeated mount reports success
    // although it adds nothing.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(zip.mountFile(host.files, fixturePath("one.zip").view(), FilePath("/m/")));
    EXPECT_EQ(zip.archiveCount(), 1u);
    EXPECT_EQ(zip.entryCount(), entries);
    // The same bytes elsewhere, or other bytes at the same place, are new archives.
    EXPECT_TRUE(zip.mountFile(host.files, fixturePath("one.zip").view(), FilePath("/other")));
    EXPECT_TRUE(zip.mountFile(host.files, fixturePath("two.zip").view(), FilePath("/m")));
    // One.zip at '/m', one.zip at '/other' and two.zip at '/m'.
    EXPECT_EQ(zip.archiveCount(), 3u);
    EXPECT_EQ(zip.stat("/other/a.txt").kind, FileStat::kFile);
}

TEST(ZipFileSystem, DamagedEntriesFailAlone) {
    ZipFileSystem zip;
    ASSERT_TRUE(mountCopy(zip, "/f", fixtureText("flipped.zip")));
    std::set<std::string> damaged;
    for (const auto& r : expectedRecords("flip"))
        damaged.insert(r[2]);
    ASSERT_EQ(damaged.size(), 2u);
    for (const auto& r : expectedRecords("zip")) {
        // The flipped archive is compared with the records of one.zip, whose entry names it
        // shares; directories and climbing names never open, so they say nothing about damage.
        if (r[1] != "one.zip" || r[4] == "1" || r[2].rfind("../", 0) == 0) continue;
        auto file = zip.openRead("/f/" + r[2]);
        // Checks both directions: each damaged entry must fail to open, and each other one must
        // still open.
        EXPECT_EQ(file == nullptr, damaged.count(r[2]) == 1) << r[2];
        EXPECT_EQ(zip.stat("/f/" + r[2]).kind, FileStat::kFile)
            << "a damaged entry is still listed: " << r[2];
    }
}

TEST(ZipFileSystem, OversizedEntriesDoNotOpen) {
    std::string archive = fixtureText("two.zip");
    // The central header's uncompressed size of the first entry says just over 2 GiB.
    const size_t end = archive.rfind("PK\x05\x06");
    ASSERT_NE(end, std::string::npos);
    uint32_t central = 0;
    // Offset 16 of the end record holds where the central directory starts, and offset 24 of a
    // central header holds the uncompressed size. memcpy is used because neither field need be
    // aligned.
    std::memcpy(&central, archive.data() + end + 16, 4);
    const uint32_t size = 0x80000001u;
    std::memcpy(archive.data() + central + 24, &size, 4);
    ZipFileSystem zip;
    ASSERT_TRUE(mountCopy(zip, "/m", archive));
    // 0x80000001 is 2147483649, which would turn negative in a signed 32-bit integer, so stat must
    // carry it in 64 bits. The mount itself succeeds; only opening this entry is refused.
    EXPECT_EQ(zip.stat("/m/dup.txt").size, int64_t{0x80000001});
    EXPECT_FALSE(zip.openRead("/m/dup.txt"));
    EXPECT_TRUE(zip.openRead("/m/only2.txt"));
}

TEST(ZipFileSystem, OpenFilesOutliveTheirFileSystem) {
    // Declared outside the block so that the file system is destroyed while this file is still
    // open.
    std::unique_ptr<qz::FileSystemFileI> file;
    {
        ZipFileSystem zip;
        ASSERT_TRUE(mountCopy(zip, "/m", fixtureText("two.zip")));
        file = zip.openRead("/m/only2.txt");
        ASSERT_TRUE(file);
    }
    EXPECT_EQ(qz::test::readAll(*file), "only in the second archive\n");
    file.reset(); // releases its use of the cache after the file system is gone
}

TEST(ZipFileSystem, OpensAndClosesFromSeveralThreads) {
    ZipFileSystem zip;
    ASSERT_TRUE(mountCopy(zip, "/m", fixtureText("one.zip")));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // 't' is captured by value because the loop goes on changing it; the other two are shared
        // by reference and outlive the threads, which are joined below.
        threads.emplace_back([&zip, &failures, t] {
            const char* paths[] = {"/m/big.bin", "/m/sub/b.txt", "/m/raw.bin"};
            for (int i = 0; i < 60; ++i) {
                // The offset by 't' makes threads open different entries at the same time as well
                // as the same one. Each file closes at the end of its pass, so last closes and
                // fresh extractions can overlap with other threads' opens.
                auto file = zip.openRead(paths[(i + t) % 3]);
                if (!file || file->getSize() <= 0 || file->getMemory().data == nullptr) ++failures;
                FilePath entry;
                uint64_t handle = 0;
                if (!zip.findFirst(handle, FilePath("/m"), entry)) ++failures;
                zip.findClose(handle);
            }
        });
    }
    // Joining comes before the count is read, so every failure is in it.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(ZipFileSystem, AnswersAsTheInterfaceType) {
    ZipFileSystem zip;
    // The class name is that of the interface, not of the zip type.
    EXPECT_STREQ(zip.getClassName(), "FileSystemFileSystemI");
    EXPECT_EQ(zip.getTypeDepth(), 1);
    EXPECT_FALSE(zip.openWrite("/m/a"));
    EXPECT_TRUE(zip.getSpecialFolder(3).isEmpty());
    // This handle never came from findFirst. Closing it still succeeds and sets it to zero.
    uint64_t handle = 7;
    EXPECT_TRUE(zip.findClose(handle));
    EXPECT_EQ(handle, 0u);
}

} // namespace
