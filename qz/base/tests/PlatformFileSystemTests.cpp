// qz::PlatformFileSystem and qz::WinFile on the host: stat, listings and bytes against what Python's os
// reports, writing, renaming and deleting in a scratch folder, 64-bit sizes and special folders.
#include "qz/base/PlatformFileSystem.h"

#include "FileSystemTestSupport.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using qz::FilePath;
using qz::FileStat;
using qz::PlatformFileSystem;
using qz::test::fixturePath;
using qz::test::ScratchFolder;

// Collects a whole listing and sorts it, since the host promises no order. The loop needs no
// findClose: running off the end, or failing in findFirst, must leave the handle at 0, which is
// checked after it.
std::vector<std::string> sortedListing(PlatformFileSystem& fs, const FilePath& dir) {
    std::vector<std::string> names;
    uint64_t handle = 0;
    FilePath entry;
    for (bool ok = fs.findFirst(handle, dir, entry); ok; ok = fs.findNext(handle, dir, entry))
        names.emplace_back(entry.view());
    EXPECT_EQ(handle, 0u);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PlatformFileSystem, HostTreeMatchesWhatOsReports) {
    PlatformFileSystem fs("./");
    const auto records = qz::test::expectedRecords("host");
    // Without this check, missing fixtures would leave the loop empty and the test would pass
    // having compared nothing.
    ASSERT_GE(records.size(), 6u) << "fixtures missing";
    // The columns used are r[1] the path below host, r[2] the kind, r[3] the size, r[4] the
    // modification time and r[5] the CRC-32 in decimal.
    for (const auto& r : records) {
        SCOPED_TRACE(r[1]);
        const FilePath path = fixturePath("host/" + r[1]);
        const FileStat stat = fs.stat(path.view());
        EXPECT_EQ(stat.kind, std::stoi(r[2]));
        EXPECT_EQ(stat.modifiedTime, std::stoll(r[4]));
        EXPECT_EQ(stat.driveType, 0);
        // Directories are compared by kind and time only; size and contents are checked for
        // regular files.
        if (stat.kind != FileStat::kFile) continue;
        EXPECT_EQ(stat.size, std::stoll(r[3]));
        auto file = fs.openRead(path.view());
        ASSERT_TRUE(file);
        EXPECT_EQ(file->getSize(), std::stoll(r[3]));
        const std::string bytes = qz::test::readAll(*file);
        EXPECT_EQ(bytes.size(), std::stoull(r[3]));
        // zlib takes the length as uInt, so the cast limits this check to fixtures whose size fits
        // that type.
        EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())),
                  std::stoul(r[5]));
    }
}

TEST(PlatformFileSystem, ListsDirectChildrenWithoutDots) {
    PlatformFileSystem fs("./");
    for (const char* dir : {"host", "host/nested", "host/nested/deep"}) {
        std::set<std::string> expected;
        // Dropping the four characters of "host" leaves the directory in the form used for parent
        // below, so "host/nested" becomes "/nested".
        const std::string relativeDir = std::string(dir).substr(4); // "" or "/nested"...
        for (const auto& r : qz::test::expectedRecords("host")) {
            // For "nested/deep/f" the parent is "/nested/deep"; for a name without a slash it is
            // empty, which matches the top directory. Comparing whole parents keeps deeper
            // descendants out of the expected set.
            const std::string parent =
                r[1].find('/') == std::string::npos ? "" : "/" + r[1].substr(0, r[1].rfind('/'));
            if (parent == relativeDir) expected.insert(std::string(fixturePath("host/" + r[1]).view()));
        }
        // std::set iterates in the same byte order that sortedListing sorts by, so the two can be
        // compared element by element.
        EXPECT_EQ(sortedListing(fs, fixturePath(dir)),
                  std::vector<std::string>(expected.begin(), expected.end()))
            << dir;
        // A trailing '/' on the directory lists the same.
        FilePath withSlash = fixturePath(dir);
        // Only the number of entries is compared here, so the spelling of entries under a
        // slash-ended directory is not pinned down.
        withSlash.addTrailingSlash();
        EXPECT_EQ(sortedListing(fs, withSlash).size(), expected.size()) << dir;
    }
    // A findFirst that fails must leave the handle at 0, so a caller has nothing to close; the
    // calls after it rely on that null handle.
    uint64_t handle = 0;
    FilePath entry;
    EXPECT_FALSE(fs.findFirst(handle, fixturePath("host/missing"), entry));
    EXPECT_EQ(handle, 0u);
    EXPECT_FALSE(fs.findClose(handle)) << "a null handle answers false";
    EXPECT_FALSE(fs.findNext(handle, fixturePath("host"), entry));
}

TEST(PlatformFileSystem, StatOfMissingAndEmptyPaths) {
    PlatformFileSystem fs("./");
    struct Case {
        std::string path;
        uint8_t kind;
    };
    // An empty path is an error, whereas a well-formed path with nothing behind it is kNotFound;
    // callers can tell the two apart. A trailing slash does not stop a directory from being
    // recognised.
    const Case cases[] = {
        {"", FileStat::kError},
        {std::string(fixturePath("host/missing.txt").view()), FileStat::kNotFound},
        {std::string(fixturePath("host/nested/").view()), FileStat::kDirectory},
        {std::string(fixturePath("host/alpha.txt").view()), FileStat::kFile},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fs.stat(c.path).kind, c.kind) << c.path;
    EXPECT_FALSE(fs.openRead(""));
    EXPECT_FALSE(fs.openRead(fixturePath("host/missing.txt").view()));
    EXPECT_FALSE(fs.openRead(fixturePath("host/nested").view())) << "a directory does not open as a file";
}

// The steps build on each other: a.txt is written, patched, renamed over b.txt and finally deleted
// under that name. Moving a block changes what the later expectations see.
TEST(PlatformFileSystem, WritesRenamesAndDeletes) {
    PlatformFileSystem fs("./");
    ScratchFolder scratch("write");
    ASSERT_EQ(fs.stat(scratch.path().view()).kind, FileStat::kDirectory);
    const FilePath a = scratch / "a.txt";
    const FilePath b = scratch / "b.txt";

    EXPECT_FALSE(fs.openReadWrite(a.view())) << "update needs an existing file";
    ASSERT_TRUE(qz::test::writeHostFile(a, "first version, long"));
    ASSERT_TRUE(qz::test::writeHostFile(a, "second"));
    EXPECT_EQ(qz::test::readHostFile(a), "second") << "openWrite truncates";
    {
        // The inner scope destroys the file object before the contents are read back through a
        // separate open.
        auto file = fs.openReadWrite(a.view());
        ASSERT_TRUE(file);
        // Offset 3 from the start skips "sec", so the three bytes written replace "ond" in place.
        // Unlike openWrite, openReadWrite keeps the existing contents.
        ASSERT_TRUE(file->seek(3, 0));
        EXPECT_EQ(file->write("OND", 1, 3), 3u);
    }
    EXPECT_EQ(qz::test::readHostFile(a), "secOND");

    ASSERT_TRUE(qz::test::writeHostFile(b, "target"));
    // The refused rename must leave the source in place too, because the next rename uses it
    // again.
    EXPECT_FALSE(fs.rename(a.view(), b.view(), false)) << "without overwrite the target stays";
    EXPECT_EQ(qz::test::readHostFile(b), "target");
    EXPECT_TRUE(fs.rename(a.view(), b.view(), true)) << "rename with overwrite replaces an existing target";
    EXPECT_EQ(qz::test::readHostFile(b), "secOND");
    EXPECT_EQ(fs.stat(a.view()).kind, FileStat::kNotFound);
    EXPECT_FALSE(fs.rename("", b.view(), true));
    // The target b.txt still exists at this point, so only the missing source can explain the
    // failure.
    EXPECT_FALSE(fs.rename(a.view(), b.view(), true)) << "the source is gone";

    const FilePath dir = scratch / "dir";
    EXPECT_TRUE(fs.createDirectory(dir.view()));
    EXPECT_FALSE(fs.createDirectory(dir.view())) << "exists already";
    // The parent "no" was never created: createDirectory makes just the last level and does not
    // fill in missing parents.
    EXPECT_FALSE(fs.createDirectory((scratch / "no/parent").view()));
    EXPECT_FALSE(fs.createDirectory(""));
    EXPECT_TRUE(fs.removeDirectory(dir.view()));
    EXPECT_FALSE(fs.removeDirectory(dir.view()));
    EXPECT_FALSE(fs.removeDirectory(""));

    // The second delete returns false, so deleting a file that is already gone counts as a failure
    // and not as success.
    EXPECT_TRUE(fs.deleteFile(b.view()));
    EXPECT_FALSE(fs.deleteFile(b.view()));
    EXPECT_EQ(fs.stat(b.view()).kind, FileStat::kNotFound);
}

// The expected positions rely on alpha.txt being 16 bytes long: 2 before the end is 14, and one
// step forward is 15.
TEST(PlatformFileSystem, WinFileSeeksAndMeasures) {
    PlatformFileSystem fs("./");
    auto file = fs.openRead(fixturePath("host/alpha.txt").view());
    ASSERT_TRUE(file);
    char buffer[64];
    EXPECT_EQ(file->read(buffer, 1, 4), 4u);
    EXPECT_EQ(file->getSize(), 16);
    EXPECT_EQ(file->tell(), 4) << "getSize keeps the position";
    EXPECT_TRUE(file->seek(-2, 2));
    EXPECT_EQ(file->tell(), 14);
    EXPECT_TRUE(file->seek(1, 1));
    EXPECT_EQ(file->tell(), 15);
    // WinFile rejects an unknown origin, whereas MemoryFile answers true and keeps its position.
    // Code that handles both cannot rely on the result for such input.
    EXPECT_FALSE(file->seek(0, 7));
    EXPECT_FALSE(file->isEof());
    // One byte is left, too few for an element of 4, so the result is 0. The attempt still reaches
    // the end, while a MemoryFile stays in front of a partial element.
    EXPECT_EQ(file->read(buffer, 4, 4), 0u);
    EXPECT_TRUE(file->isEof());
    // A file on disk offers no view of its bytes, so callers must check the kind and fall back to
    // read.
    EXPECT_EQ(file->getMemoryKind(), qz::FileSystemFileI::kNoMemory);
    EXPECT_EQ(file->getMemory().data, nullptr);
    EXPECT_EQ(file->getMemory().size, 0u);
    EXPECT_EQ(file->write(buffer, 1, 1), 0u) << "opened for reading";
}

TEST(PlatformFileSystem, SizesBeyondFourGigabytesStayExact) {
    PlatformFileSystem fs("./");
    ScratchFolder scratch("large");
    const FilePath path = scratch / "sparse.bin";
    // The value is 5368709123. Cut to 32 bits it would be 1073741827, a plausible positive size,
    // so only an exact comparison exposes the loss. The int64_t operand makes the shift happen in
    // 64 bits.
    const int64_t size = (int64_t{5} << 30) + 3; // past both the signed and the unsigned 32-bit range
    {
        auto file = fs.openWrite(path.view());
        ASSERT_TRUE(file);
        // Seeking past the end and writing one byte leaves a hole, so the disk barely notices.
        ASSERT_TRUE(file->seek(size - 1, 0));
        ASSERT_EQ(file->write("x", 1, 1), 1u);
        EXPECT_EQ(file->tell(), size);
    }
    // The writer has gone out of scope by now, so stat looks at the finished file.
    EXPECT_EQ(fs.stat(path.view()).size, size);
    auto file = fs.openRead(path.view());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getSize(), size);
    // The last byte is the only one written; the hole before it reads as zeros. Getting 'x'
    // therefore shows that the seek used the full 64-bit offset.
    ASSERT_TRUE(file->seek(-1, 2));
    char c = 0;
    EXPECT_EQ(file->read(&c, 1, 1), 1u);
    EXPECT_EQ(c, 'x');
}

// Id 1 is the current directory, 2 is the path of the executable itself and not its folder, and 3
// is the temporary directory, which ends in a slash so that a name can be appended directly.
TEST(PlatformFileSystem, SpecialFolders) {
    PlatformFileSystem fs("./");
    const FilePath current = fs.getSpecialFolder(1);
    EXPECT_TRUE(current.isAbsolute()) << current.view();
    EXPECT_EQ(fs.stat(current.view()).kind, FileStat::kDirectory);
    const FilePath executable = fs.getSpecialFolder(2);
    EXPECT_EQ(fs.stat(executable.view()).kind, FileStat::kFile) << executable.view();
    const FilePath temp = fs.getSpecialFolder(3);
    EXPECT_TRUE(temp.hasTrailingSlash()) << temp.view();
    EXPECT_EQ(fs.stat(temp.view()).kind, FileStat::kDirectory) << temp.view();
    // Ids without a folder give an empty path, so callers must test isEmpty before using the
    // result.
    for (uint32_t id : {0u, 7u, 100u})
        EXPECT_TRUE(fs.getSpecialFolder(id).isEmpty()) << id;
    // Relative paths are relative to the current directory.
    EXPECT_EQ(fs.stat(".").kind, FileStat::kDirectory);
}

TEST(PlatformFileSystem, KeepsItsRootText) {
    struct Case {
        const char* root;
        const char* kept;
    };
    // An empty root becomes "/", and a root without a final separator gains one. A backslash
    // already counts as a separator, so "x\" gets no slash added, and "./" is kept rather than
    // reduced.
    const Case cases[] = {{"", "/"}, {"./", "./"}, {"abc", "abc/"}, {"x\\", "x\\"}};
    for (const Case& c : cases)
        EXPECT_EQ(PlatformFileSystem(c.root).root().view(), c.kept);
    PlatformFileSystem fs("./");
    EXPECT_STREQ(fs.getClassName(), "PlatformFileSystem");
    EXPECT_TRUE(qz::isOfType<qz::FileSystemFileSystemI>(&fs));
}

#if defined(_WIN32)

// On Windows, listing "/" walks the drives instead of a directory. The machine running this needs
// both a C: and a Z: drive.
TEST(PlatformFileSystem, ListsDrivesAtTheRoot) {
    PlatformFileSystem fs("./");
    uint64_t handle = 0;
    FilePath drive;
    std::vector<std::string> drives;
    for (bool ok = fs.findFirst(handle, FilePath("/"), drive); ok;
         ok = fs.findNext(handle, FilePath("/"), drive)) {
        drives.emplace_back(drive.view());
        EXPECT_TRUE(drive.isRoot()) << drive.view();
        jx::ImmutableString name;
        // The volume name belongs to the drive the handle currently stands on, so it is asked for
        // inside the loop, before findNext moves on or ends the listing.
        EXPECT_TRUE(fs.getVolumeName(name, handle)) << drive.view();
        EXPECT_FALSE(name.empty()) << drive.view();
    }
    EXPECT_NE(std::find(drives.begin(), drives.end(), "C:/"), drives.end());
    EXPECT_NE(std::find(drives.begin(), drives.end(), "Z:/"), drives.end());

    // A directory listing has no volume names.
    ASSERT_TRUE(fs.findFirst(handle, fixturePath("host"), drive));
    jx::ImmutableString name;
    EXPECT_FALSE(fs.getVolumeName(name, handle));
    // This listing is abandoned after its first entry, so it has to be closed by hand, unlike a
    // loop that runs to the end.
    fs.findClose(handle);
}

// Win32 itself reads "C:" as the current directory on that drive, yet stat must give it the same
// drive type as "C:/". The test expects C: to be a fixed disk.
TEST(PlatformFileSystem, DriveRootsReportTheirType) {
    PlatformFileSystem fs("./");
    const FileStat bare = fs.stat("C:");
    const FileStat root = fs.stat("C:/");
    EXPECT_EQ(bare.kind, FileStat::kDirectory);
    EXPECT_EQ(root.kind, FileStat::kDirectory);
    EXPECT_EQ(bare.driveType, root.driveType);
    EXPECT_EQ(root.driveType, FileStat::kDriveFixed);
    EXPECT_EQ(fs.stat("C:\\").driveType, FileStat::kDriveFixed);
}

TEST(PlatformFileSystem, CompareWithoutCaseOnWindows) {
    PlatformFileSystem fs("./");
    // The other tests open this fixture as alpha.txt, so a match here depends on the host ignoring
    // case.
    std::string upper(fixturePath("host/ALPHA.TXT").view());
    EXPECT_EQ(fs.stat(upper).kind, FileStat::kFile);
}

#else

TEST(PlatformFileSystem, PosixHiddenAndDeviceFlags) {
    PlatformFileSystem fs("./");
    ScratchFolder scratch("flags");
    ASSERT_TRUE(qz::test::writeHostFile(scratch / ".dotfile", "x"));
    // On POSIX the hidden flag follows from the leading dot of the name. Masking leaves other
    // flags open here, while the ordinary file below must have none at all.
    EXPECT_EQ(fs.stat((scratch / ".dotfile").view()).flags & FileStat::kHidden, FileStat::kHidden);
    EXPECT_EQ(fs.stat(fixturePath("host/alpha.txt").view()).flags, 0);
    // A device is neither file nor directory, but its flags show that something is there. A
    // missing path is reported as kNotFound instead.
    const FileStat device = fs.stat("/dev/null");
    EXPECT_EQ(device.kind, FileStat::kNeither);
    EXPECT_EQ(device.flags & FileStat::kSystem, FileStat::kSystem);
    EXPECT_EQ(device.flags & FileStat::kSpecial, FileStat::kSpecial) << "present though neither";
    // Going below a regular file fails differently in POSIX (ENOTDIR) than a missing name
    // (ENOENT), but both must come out as kNotFound. MemoryFileSystem answers kNeither for the
    // same situation.
    EXPECT_EQ(fs.stat(std::string(fixturePath("host/alpha.txt").view()) + "/below").kind,
              FileStat::kNotFound);
}

#endif

} // namespace
