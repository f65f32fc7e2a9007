// qz::FileSystem (the mount table and its lookups, copying, the defaults), qz::FileHandle and
// qz::MountedDirectoryIterator: search order, shadowing, the answers for paths held nowhere, copying a
// file onto itself, mounting twice, and mounting while other threads look files up.
#include "qz/base/FileSystem.h"

#include "qz/base/FileSystemHandle.h"
#include "qz/base/FileSystemIterator.h"
#include "qz/base/MemoryFileSystem.h"
#include "qz/base/PlatformFileSystem.h"
#include "qz/base/ResourceFileSystem.h"
#include "qz/base/ZipFileSystem.h"

#include "FileSystemTestSupport.h"

#include "jx/Hash.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using qz::FilePath;
using qz::FileStat;
using qz::FileSystem;
using qz::MemoryFileSystem;
using qz::PlatformFileSystem;
using qz::test::ScratchFolder;

// The fixture's host file as a toolkit path: on Windows a path from "/" lies on the current drive,
// which is the drive of the Linux tree under wine.
std::string toolkitHostPath(const char* relative) {
    return std::string(QZ_VFS_FIXTURE_DIR) + "/host/" + relative;
}

// Hands the table ownership and returns the raw pointer, read before the move empties the
// unique_ptr. The pointer is valid while the table or a copy of its entry keeps the object, and
// callers must not delete it. Every call uses the same name id, so two calls on one table make two
// mounts with equal ids, which the iterator test relies on.
MemoryFileSystem* mountMemory(FileSystem& files) {
    auto memory = std::make_unique<MemoryFileSystem>();
    MemoryFileSystem* raw = memory.get();
    files.mount(std::move(memory), jx::hashId("memory"));
    return raw;
}

void mountPlatform(FileSystem& files) {
    files.mount(std::make_unique<PlatformFileSystem>("./"), jx::hashId("platform"));
}

// A memory file system that also names a current directory, to see how copyFile resolves relative paths.
class WithCurrentDirectory : public MemoryFileSystem {
public:
    explicit WithCurrentDirectory(FilePath current) : current_(std::move(current)) {}
    // Answers a single id and gives an empty path for the others, the same reply the tests below
    // expect for an unknown folder.
    FilePath getSpecialFolder(uint32_t id) override { return id == 1 ? current_ : FilePath(); }

private:
    FilePath current_;
};

TEST(FileSystem, LaterMountsShadowEarlierOnes) {
    FileSystem files;
    mountPlatform(files);
    MemoryFileSystem* memory = mountMemory(files);
    const std::string path = toolkitHostPath("alpha.txt");
    // The memory mount comes later and is asked first, but holds nothing at this path yet, so the
    // 16 bytes are the platform mount's answer.
    ASSERT_EQ(files.stat(path).size, 16) << "the host file before the memory file is registered";
    const std::string embedded = "the embedded alpha";
    // The memory mount serves these bytes in place (FileHandleWithoutAFile compares the
    // addresses), so the string must outlive the reads. It is 18 bytes long against the host
    // file's 16, so the stat below also tells which mount answered.
    memory->addFile(path, embedded.data(), embedded.size());
    auto file = files.openRead(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(qz::test::readAll(*file), embedded);
    EXPECT_EQ(files.stat(path).size, static_cast<int64_t>(embedded.size()));
    // A path held only by the earlier mount is still found there.
    EXPECT_EQ(files.stat(toolkitHostPath("empty.dat")).kind, FileStat::kFile);
    EXPECT_TRUE(files.exists(toolkitHostPath("nested")));
}

TEST(FileSystem, AnswersForPathsHeldNowhere) {
    FileSystem files;
    const std::string missing = toolkitHostPath("missing/thing");
    EXPECT_FALSE(files.openRead(missing)) << "no mounts at all";
    EXPECT_EQ(files.stat(missing).kind, FileStat::kUnset);
    mountPlatform(files);
    mountMemory(files);
    const FileStat stat = files.stat(missing);
    EXPECT_EQ(stat.kind, FileStat::kUnset) << "an all-zero record when no mount has the path";
    EXPECT_EQ(stat.size, 0);
    EXPECT_FALSE(files.exists(missing));
    EXPECT_FALSE(files.openRead(missing));
    // Deleting or removing something that is not there succeeds, since the path is absent
    // afterwards as asked. A rename has nothing to move and fails, even with overwriting allowed.
    EXPECT_TRUE(files.deleteFile(missing));
    EXPECT_TRUE(files.removeDirectory(missing));
    EXPECT_FALSE(files.rename(missing, missing + "2", true));
    EXPECT_TRUE(files.getSpecialFolder(0).isEmpty());
    EXPECT_TRUE(files.getSpecialFolder(99).isEmpty());
    EXPECT_FALSE(files.getSpecialFolder(FileSystem::kTemporary).isEmpty());
}

TEST(FileSystem, ChangesOnTheHostThroughTheTable) {
    FileSystem files;
    mountPlatform(files);
    mountMemory(files);
    ScratchFolder scratch("table");
    const FilePath dir = scratch / "made";
    EXPECT_TRUE(files.createDirectory(dir.view()));
    EXPECT_TRUE(files.createDirectory(dir.view())) << "an existing directory counts as made";
    // One level is made per call: "no" does not exist, so "no/parent" is refused and the missing
    // parent is not created along the way.
    EXPECT_FALSE(files.createDirectory((scratch / "no/parent").view()));

    const FilePath a = scratch / "a.txt";
    const FilePath b = scratch / "b.txt";
    {
        // The block ends the handle's life before the file is read back and renamed; Windows
        // commonly refuses to rename a file that is still open.
        qz::FileHandle handle;
        // The memory mount is the later one but is read-only, so the file ends up on the host
        // through the platform mount.
        ASSERT_TRUE(handle.openForWriting(a, files));
        EXPECT_EQ(handle.mode(), qz::FileHandle::kWriting);
        EXPECT_EQ(handle.write("contents of a"), 13u);
    }
    ASSERT_TRUE(qz::test::writeHostFile(b, "b stays"));
    // The refusal is tested before the allowed overwrite, because both files must still hold their
    // own contents here. Afterwards b holds a's text and a is gone.
    EXPECT_FALSE(files.rename(a.view(), b.view(), false)) << "no overwrite onto an existing target";
    EXPECT_EQ(qz::test::readHostFile(a), "contents of a");
    EXPECT_EQ(qz::test::readHostFile(b), "b stays");
    EXPECT_TRUE(files.rename(a.view(), b.view(), true));
    EXPECT_EQ(qz::test::readHostFile(b), "contents of a");
    EXPECT_FALSE(files.exists(a.view()));

    EXPECT_TRUE(files.deleteFile(b.view()));
    EXPECT_FALSE(files.exists(b.view()));
    EXPECT_TRUE(files.removeDirectory(dir.view()));
    EXPECT_FALSE(files.exists(dir.view()));
}

TEST(FileSystem, CopyNeverTruncatesItsOwnSource) {
    FileSystem files;
    mountPlatform(files);
    ScratchFolder scratch("copyself");
    const FilePath source = scratch / "source.txt";
    const std::string contents = "must survive a copy onto itself";
    ASSERT_TRUE(qz::test::writeHostFile(source, contents));
    // The table takes ownership on the next line. This mount names the scratch folder as the
    // current directory, so the bare name "source.txt" below resolves to the source itself.
    auto* current = new WithCurrentDirectory(scratch.path());
    files.mount(std::unique_ptr<qz::FileSystemFileSystemI>(current), jx::hashId("cwd"));

    // Several spellings of one file. Comparing the strings as given would recognize just the
    // first: in the second, "/./x/../source.txt" has to fold to "/source.txt", and no folder x was
    // made, so the folding happens in the text. The third needs the current directory put in
    // front.
    std::vector<std::string> sameFile = {
        std::string(source.view()), std::string(scratch.path().view()) + "/./x/../source.txt",
        "source.txt", // relative to the current directory
    };
#if defined(_WIN32)
    // Windows file names ignore case, so the upper-case spelling is the same file there. On Linux
    // it would name a different one, hence the condition. The cast to unsigned char keeps toupper
    // defined for bytes above 127.
    std::string upper(source.view());
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    sameFile.push_back(upper);
#endif
    for (const std::string& target : sameFile) {
        // Without overwriting, the existing target is already a reason to refuse. With it, just
        // the recognition of the same file stands between the copy and a source emptied by opening
        // it for writing, so the contents are compared after each pair of calls and not the return
        // value alone.
        for (bool overwrite : {false, true}) {
            EXPECT_FALSE(files.copyFile(source.view(), target, overwrite)) << target;
            EXPECT_FALSE(files.copyFile(target, source.view(), overwrite)) << target;
            EXPECT_EQ(qz::test::readHostFile(source), contents) << target;
        }
    }
    EXPECT_FALSE(files.copyFile("", "", true));
}

TEST(FileSystem, CopiesAcrossMountsInChunks) {
    FileSystem files;
    mountPlatform(files);
    MemoryFileSystem* memory = mountMemory(files);
    ScratchFolder scratch("copy");
    // 40017 is odd, so no even chunk size divides it and the copy has to handle a shorter last
    // chunk.
    std::string big(40000 + 17, '\0');
    // The shifted term breaks the 256-byte repeat that i * 131 alone would have: byte 0 is 0, byte
    // 256 is 2. The pattern comes round after 32768 bytes, so a chunk dropped, doubled or written
    // at a nearer wrong offset changes the result.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 131 + (i >> 7));
    memory->addFile("/embedded/big.bin", big.data(), big.size());

    const FilePath target = scratch / "big.bin";
    EXPECT_TRUE(files.copyFile("/embedded/big.bin", target.view(), false));
    EXPECT_EQ(qz::test::readHostFile(target), big);
    EXPECT_FALSE(files.copyFile("/embedded/big.bin", target.view(), false)) << "the target exists";
    // The target gets other contents first; if it still held the big file, the check after the
    // overwriting copy would pass even when nothing was written.
    ASSERT_TRUE(qz::test::writeHostFile(target, "short"));
    EXPECT_TRUE(files.copyFile("/embedded/big.bin", target.view(), true));
    EXPECT_EQ(qz::test::readHostFile(target), big);

    // Here source and target lie on the same mount, while the copies above went from memory to the
    // host.
    const FilePath back = scratch / "copy-of-copy.bin";
    EXPECT_TRUE(files.copyFile(target.view(), back.view(), false));
    EXPECT_EQ(qz::test::readHostFile(back), big);

    EXPECT_FALSE(files.copyFile("/embedded/missing.bin", (scratch / "x").view(), true));
    EXPECT_FALSE(files.copyFile("/embedded/big.bin", (scratch / "no/such/dir/x").view(), true));
    // The copy with the missing source named this target and allowed overwriting, so a target
    // opened before the source was found would have left an empty file behind.
    EXPECT_FALSE(files.exists((scratch / "x").view()));
}

TEST(FileSystem, DefaultMountsComeOnceInTheirOrder) {
    FileSystem files;
    // Both calls work on the default mounts, so they report failure until createDefaultMounts has
    // run, and again after unmountAll.
    EXPECT_FALSE(files.addMemoryFile("/x", "x", 1)) << "no default memory file system yet";
    EXPECT_FALSE(files.mountZip("/x.zip", FilePath("/m")));
    ASSERT_TRUE(files.createDefaultMounts());
    EXPECT_FALSE(files.createDefaultMounts());
    const auto mounts = files.getMounts();
    ASSERT_EQ(mounts.size(), 4u);
    struct Case {
        const char* name;
        const char* className;
    };
    // getMounts lists in the order of mounting, while lookups prefer later mounts: a memory file
    // therefore shadows a host file of the same path. The zip mount reports the interface's class
    // name rather than its own.
    const Case cases[] = {{"platform", "PlatformFileSystem"},
                          {"memory", "MemoryFileSystem"},
                          {"zip", "FileSystemFileSystemI"},
                          {"win32res", "Win32ResourceFileSystem"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(mounts[i].nameId, jx::hashId(cases[i].name));
        EXPECT_STREQ(mounts[i].fileSystem->getClassName(), cases[i].className);
    }

    // Registering and mounting the embedded resources again, as every editor opening does, never grows
    // the tables.
    auto* memory = static_cast<MemoryFileSystem*>(mounts[1].fileSystem.get());
    // The casts rely on the positions compared in the loop above: index 1 is the memory mount,
    // index 2 the zip mount.
    auto* zip = static_cast<qz::ZipFileSystem*>(mounts[2].fileSystem.get());
    static const char kCss[] = "body {}";
    // Static like the style sheet, because the memory mount is given a pointer to the bytes, and
    // they have to stay where they are for as long as it can serve them.
    static const std::string archive = qz::test::readHostFile(qz::test::fixturePath("two.zip"));
    ASSERT_FALSE(archive.empty());
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(files.addMemoryFile("/resources/default.css", kCss, sizeof(kCss) - 1));
        EXPECT_TRUE(files.addMemoryFile("/resources/archive.zip", archive.data(), archive.size()));
        // The archive's path exists just as a memory file, so mountZip has to find the archive
        // through the table itself.
        EXPECT_TRUE(files.mountZip("/resources/archive.zip", FilePath("/resources/zipped")));
    }
    // Three rounds leave two files and one archive, not six and three: a repeated path or mount
    // point replaces or keeps its entry, and still reports success.
    EXPECT_EQ(memory->fileCount(), 2u);
    EXPECT_EQ(zip->archiveCount(), 1u);
    EXPECT_EQ(files.getMounts().size(), 4u);
    auto file = files.openRead("/resources/zipped/only2.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(qz::test::readAll(*file), "only in the second archive\n");

    // The same file system object is never owned twice.
    EXPECT_FALSE(files.mount(std::unique_ptr<qz::FileSystemFileSystemI>(memory), jx::hashId("again")));
    EXPECT_FALSE(files.mount(nullptr, 0));
    EXPECT_EQ(files.getMounts().size(), 4u);

    // The refused unique_ptr above wrapped an object the table already owns, so mount has to let
    // go of it without destroying it; otherwise the table's own entry would dangle by the time it
    // is released here.
    files.unmountAll();
    EXPECT_TRUE(files.getMounts().empty());
    EXPECT_FALSE(files.addMemoryFile("/x", "x", 1));
    EXPECT_TRUE(files.createDefaultMounts()) << "after unmounting, the defaults can be made again";
}

TEST(FileSystem, IteratorListsMountAfterMount) {
    FileSystem files;
    MemoryFileSystem* first = mountMemory(files);
    MemoryFileSystem* second = mountMemory(files);
    static const char kBytes[] = "0123456789";
    // The four files get lengths 1 to 4 from the same bytes, so a size alone identifies the mount
    // and file an entry came from.
    first->addFile("/shared/a.txt", kBytes, 1);
    // This file lies one level too deep to be listed. It shows up as the directory "/shared/sub"
    // with size 0, and its own size 2 must not appear.
    first->addFile("/shared/sub/b.txt", kBytes, 2);
    second->addFile("/shared/a.txt", kBytes, 3);
    second->addFile("/shared/z.txt", kBytes, 4);

    std::vector<std::string> names;
    std::vector<int64_t> sizes;
    for (qz::MountedDirectoryIterator it(FilePath("/shared"), files); it.isValid(); it.next()) {
        names.emplace_back(it.entryName().view());
        sizes.push_back(it.stat().size);
    }
    // Not merged: the first mount's entries, then the second's; a shadowed path is listed from both.
    EXPECT_EQ(names,
              (std::vector<std::string>{"/shared/a.txt", "/shared/sub", "/shared/a.txt", "/shared/z.txt"}));
    // Each entry's stat comes from the mount that listed it: the first a.txt reports 1, although a
    // lookup by path would find the later mount's file of 3 bytes.
    EXPECT_EQ(sizes, (std::vector<int64_t>{1, 0, 3, 4}));

    qz::MountedDirectoryIterator nowhere(FilePath("/elsewhere"), files);
    EXPECT_FALSE(nowhere.isValid());
    // Starts with text so that the check below proves the failed call cleared it.
    jx::ImmutableString display("stale");
    EXPECT_FALSE(nowhere.displayName(display));
    EXPECT_TRUE(display.empty());
    EXPECT_EQ(nowhere.stat().kind, FileStat::kUnset);
    nowhere.next(); // stays invalid

    FileSystem empty;
    qz::MountedDirectoryIterator none(FilePath("/"), empty);
    EXPECT_FALSE(none.isValid());
}

TEST(FileSystem, IteratorAsksEveryMountForAStatTheListerLacks) {
    FileSystem files;
    MemoryFileSystem* memory = mountMemory(files);
    static const char kSvg[] = "<svg/>";
    memory->addFile("/icons/sub/b.svg", kSvg, sizeof(kSvg) - 1);
    auto zip = std::make_unique<qz::ZipFileSystem>();
    const std::string archive = qz::test::readHostFile(qz::test::fixturePath("deep-first.zip"));
    // The mount is given a malloc block that this test does not free afterwards, so ownership goes
    // along with the call; the string's own buffer could not be handed over like that.
    void* owned = std::malloc(archive.size());
    std::memcpy(owned, archive.data(), archive.size());
    ASSERT_TRUE(zip->mount(FilePath("/icons"), owned, owned, archive.size()));
    files.mount(std::move(zip), jx::hashId("zip"));

    // The zip lists '/icons/sub' (implied by a deeper name) but cannot stat it; the memory mount can.
    std::vector<std::pair<std::string, int>> seen;
    for (qz::MountedDirectoryIterator it(FilePath("/icons"), files); it.isValid(); it.next())
        seen.emplace_back(std::string(it.entryName().view()), it.stat().kind);
    // One entry per mount, both with the same name. If the iterator asked just the lister, the
    // zip's entry would come back as kUnset instead of a directory.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"/icons/sub", FileStat::kDirectory},
                                                              {"/icons/sub", FileStat::kDirectory}}));
}

// A closed handle answers each call with null, zero or kClosed instead of failing hard, so callers
// may query or read it without checking first.
TEST(FileSystem, FileHandleWithoutAFile) {
    qz::FileHandle handle;
    EXPECT_FALSE(handle.isOpen());
    EXPECT_EQ(handle.mode(), qz::FileHandle::kClosed);
    EXPECT_EQ(handle.getMemory().data, nullptr);
    EXPECT_EQ(handle.getMemory().size, 0u);
    EXPECT_EQ(handle.getSize(), 0);
    EXPECT_EQ(handle.getMemoryKind(), 0);
    char c;
    EXPECT_EQ(handle.read(&c, 1, 1), 0u);
    EXPECT_EQ(handle.write("x"), 0u);

    FileSystem files;
    MemoryFileSystem* memory = mountMemory(files);
    static const char kBytes[] = "handle bytes";
    memory->addFile("/h.txt", kBytes, sizeof(kBytes) - 1);
    ASSERT_TRUE(handle.open(FilePath("/h.txt"), files));
    EXPECT_EQ(handle.mode(), qz::FileHandle::kReading);
    EXPECT_EQ(handle.getSize(), 12);
    // The same address, not merely equal bytes: a memory file is handed out without a copy.
    EXPECT_EQ(handle.getMemory().data, reinterpret_cast<const uint8_t*>(kBytes));
    // The handle still has "/h.txt" open here. Opening another path gives up the old file first,
    // so a failure does not leave the handle reading the previous one.
    EXPECT_FALSE(handle.open(FilePath("/missing"), files));
    EXPECT_EQ(handle.mode(), qz::FileHandle::kClosed) << "a failed open leaves the handle closed";
    EXPECT_FALSE(handle.openForWriting(FilePath("/h.txt"), files)) << "the memory file system is read-only";
    qz::FileHandle moved = std::move(handle);
    EXPECT_FALSE(moved.isOpen());
}

TEST(FileSystem, MountingWhileOtherThreadsLookUp) {
    FileSystem files;
    ASSERT_TRUE(files.createDefaultMounts());
    static const char kBytes[] = "shared bytes";
    files.addMemoryFile("/busy/always.txt", kBytes, sizeof(kBytes) - 1);
    const std::string archive = qz::test::readHostFile(qz::test::fixturePath("one.zip"));
    files.addMemoryFile("/busy/one.zip", archive.data(), archive.size());

    std::atomic<bool> stop{false};
    // The reader threads count failures atomically, and the total is checked once after they are
    // joined. The threads capture the locals by reference, so the joins must come before any of
    // these go out of scope.
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                auto file = files.openRead("/busy/always.txt");
                if (!file || file->getSize() != 12) ++failures;
                if (files.stat("/busy").kind != FileStat::kDirectory) ++failures;
                int count = 0;
                for (qz::MountedDirectoryIterator it(FilePath("/busy"), files); it.isValid(); it.next())
                    ++count;
                // The two files registered before the threads started are the guaranteed minimum;
                // the main thread keeps adding more, so no upper bound can be checked.
                if (count < 2) ++failures;
                // The result is ignored because the archive may not be mounted yet. The call is
                // there to run zip lookups against the concurrent mountZip.
                files.openRead("/zipped/a.txt");
            }
        });
    }
    // The names are made beforehand, so the loop below does little besides changing the table, and
    // the strings do not move while it runs.
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i)
        names.push_back("/busy/file" + std::to_string(i));
    for (int i = 0; i < 200; ++i) {
        files.addMemoryFile(names[static_cast<size_t>(i)], kBytes, 1);
        files.mountZip("/busy/one.zip", FilePath("/zipped"));
        // Runs for i = 0, 20, ... 180, which adds the 10 mounts counted below. They are empty, so
        // they lengthen each lookup without changing its answer.
        if (i % 20 == 0) files.mount(std::make_unique<MemoryFileSystem>(), jx::hashId("extra"));
    }
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(files.getMounts().size(), 4u + 10u);

    // An iterator keeps the file systems it lists alive through an unmount.
    qz::MountedDirectoryIterator survivor(FilePath("/busy"), files);
    files.unmountAll();
    int rest = 0;
    for (; survivor.isValid(); survivor.next())
        ++rest;
    // The 200 numbered files plus always.txt and one.zip. The extra mounts list nothing, and the
    // archive's entries are under "/zipped", outside this directory.
    EXPECT_EQ(rest, 202);
}

// Memory files, zip archives written by Python's zipfile and the Python-made host folder, all mounted in
// one table: every stat, listing and byte read through it matches what zipfile and os reported.
TEST(FileSystem, EveryMountAnswersWhatPythonReports) {
    FileSystem files;
    ASSERT_TRUE(files.createDefaultMounts());
    static const char kCss[] = "body { color: #f83931; }";
    static const char kFont[] = "not really a font";
    ASSERT_TRUE(files.addMemoryFile("/resources/default_css/default.css", kCss, sizeof(kCss) - 1));
    ASSERT_TRUE(files.addMemoryFile("/resources/fonts/x.ttf", kFont, sizeof(kFont) - 1));
    // Both archives share the mount point "/m", with one.zip first, so a name found in both has to
    // come from one.zip.
    ASSERT_TRUE(files.mountZip(qz::test::fixturePath("one.zip").view(), FilePath("/m")));
    ASSERT_TRUE(files.mountZip(qz::test::fixturePath("two.zip").view(), FilePath("/m")));

    struct MemoryCase {
        const char* path;
        const char* bytes;
    };
    // The second path lacks the leading slash and contains a "." step, yet has to reach the file
    // registered as "/resources/fonts/x.ttf".
    const MemoryCase memoryCases[] = {{"/resources/default_css/default.css", kCss},
                                      {"resources/fonts/./x.ttf", kFont}};
    for (const MemoryCase& c : memoryCases) {
        auto file = files.openRead(c.path);
        ASSERT_TRUE(file) << c.path;
        EXPECT_EQ(qz::test::readAll(*file), c.bytes);
    }
    EXPECT_EQ(files.stat("/resources/fonts").kind, FileStat::kDirectory);

    // Zip entries: the first archive owns a repeated name; "../x.txt" is not mounted.
    std::set<std::string> owned;
    std::set<std::string> expectedListing;
    // Fields as used here: 1 is the archive, 2 the entry name, 3 the size, 4 is "1" for a
    // directory, 5 the CRC-32 of the contents.
    for (const auto& r : qz::test::expectedRecords("zip")) {
        const std::string& name = r[2];
        SCOPED_TRACE(r[1] + ": " + name);
        // Joined to the mount point, "/m/../x.txt" would fold to "/x.txt", outside the mount, so
        // that is the path probed.
        if (name.rfind("../", 0) == 0) {
            EXPECT_FALSE(files.openRead("/" + name.substr(3)));
            continue;
        }
        // Later records of a repeated name are skipped, which counts on the records coming in
        // mounting order, so that the first one describes the entry that is served.
        if (!owned.insert(name).second) continue;
        const size_t slash = name.find('/');
        // Keeps the names directly under "/m": no slash at all, or a slash as the last character.
        // "sub/" has its slash at 3, which is size 4 minus 1, and is kept with its slash;
        // "sub/a.txt" is not.
        if (slash == std::string::npos || slash == name.size() - 1) expectedListing.insert("/m/" + name);
        const FileStat stat = files.stat("/m/" + name);
        EXPECT_EQ(stat.kind, r[4] == "1" ? FileStat::kDirectory : FileStat::kFile);
        if (r[4] == "1") continue;
        EXPECT_EQ(stat.size, std::stoll(r[3]));
        auto file = files.openRead("/m/" + name);
        ASSERT_TRUE(file);
        const std::string bytes = qz::test::readAll(*file);
        EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())),
                  std::stoul(r[5]));
    }
    std::vector<std::string> listed;
    for (qz::MountedDirectoryIterator it(FilePath("/m"), files); it.isValid(); it.next())
        listed.emplace_back(it.entryName().view());
    // Compared as a sequence, so the listing must be sorted and free of duplicates across both
    // archives, as the set is.
    EXPECT_EQ(listed, std::vector<std::string>(expectedListing.begin(), expectedListing.end()));

    // The host folder, reached by the platform mount.
    std::set<std::string> hostTop;
    // Fields as used here: 1 is the relative path, 2 the kind as a FileStat number, 3 the size, 4
    // the modification time, 5 the CRC-32.
    for (const auto& r : qz::test::expectedRecords("host")) {
        SCOPED_TRACE(r[1]);
        const FilePath path = qz::test::fixturePath("host/" + r[1]);
        if (r[1].find('/') == std::string::npos) hostTop.insert(std::string(path.view()));
        const FileStat stat = files.stat(path.view());
        EXPECT_EQ(stat.kind, std::stoi(r[2]));
        EXPECT_EQ(stat.modifiedTime, std::stoll(r[4]));
        if (stat.kind != FileStat::kFile) continue;
        EXPECT_EQ(stat.size, std::stoll(r[3]));
        // Reads through a FileHandle, where the zip entries above went through openRead. For an
        // empty file the buffer has size 0 and the read must return 0.
        qz::FileHandle handle;
        ASSERT_TRUE(handle.open(path, files));
        std::string bytes(static_cast<size_t>(handle.getSize()), '\0');
        EXPECT_EQ(handle.read(bytes.data(), 1, bytes.size()), bytes.size());
        EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())),
                  std::stoul(r[5]));
    }
    // A set this time, because the order in which the host lists a folder is not fixed.
    std::set<std::string> hostListed;
    for (qz::MountedDirectoryIterator it(qz::test::fixturePath("host"), files); it.isValid(); it.next()) {
        hostListed.insert(std::string(it.entryName().view()));
        EXPECT_TRUE(it.stat().exists()) << it.entryName().view();
    }
    EXPECT_EQ(hostListed, hostTop);
}

TEST(FileSystem, ProcessWideInstanceAndCurrentDirectory) {
    FileSystem& files = qz::fileSystem();
    EXPECT_EQ(&files, &qz::fileSystem());
    // The instance is shared by the whole process, so mounts left by other code are dropped first,
    // and the test's own are dropped at the end.
    files.unmountAll();
    FilePath relative("some/file.txt");
    relative.makeAbsolute();
    EXPECT_EQ(relative.view(), "some/file.txt") << "no mount answers the current directory";
    mountPlatform(files);
    // The same path object is tried again: the first call left it unchanged, and now the platform
    // mount supplies the current directory to put in front.
    relative.makeAbsolute();
    EXPECT_TRUE(relative.isAbsolute()) << relative.view();
    FilePath expected = files.getSpecialFolder(FileSystem::kCurrentDirectory);
    expected.append("some/file.txt");
    EXPECT_EQ(relative, expected);
    // A current directory is available at this point, so an unchanged path shows that absolute
    // paths are left alone, not that there was nothing to prepend.
    FilePath absolute("/already/absolute");
    absolute.makeAbsolute();
    EXPECT_EQ(absolute.view(), "/already/absolute");
    files.unmountAll();
}

} // namespace
