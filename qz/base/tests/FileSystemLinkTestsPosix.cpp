// Links on the host file system: a recursive delete takes links away as themselves and leaves what they
// lead to, a recursive copy never follows a link to a folder (not even one to its own ancestor), Python's
// shutil.rmtree on twin trees as the oracle, and a full disk at the last flush of a copy.
#include "qz/base/FileSystem.h"

#include "qz/base/FileSystemIterator.h"
#include "qz/base/PlatformFileSystem.h"

#include "FileSystemTestSupport.h"

#include "jx/Hash.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using qz::FilePath;
using qz::FileStat;
using qz::FileSystem;
using qz::PlatformFileSystem;
using qz::test::ScratchFolder;

// Ownership of the platform object passes to files through the unique_ptr, so each test can mount
// its own and drop it with the FileSystem.
void mountHost(FileSystem& files) {
    files.mount(std::make_unique<PlatformFileSystem>("./"), jx::hashId("platform"));
}

// scratch/outside/{keep.txt, inner/deep.txt}, scratch/outside.txt and scratch/tree holding a file, a
// folder and links to the outside folder, the outside file, the tree itself and nowhere.
void buildLinkTree(const ScratchFolder& scratch) {
    // ASSERT macros return from the function they stand in, so a helper that uses them has to
    // return void.
    PlatformFileSystem host("./");
    // Parents come before their children, since each createDirectory call makes one folder.
    for (const char* folder : {"outside", "outside/inner", "tree", "tree/sub"})
        ASSERT_TRUE(host.createDirectory((scratch / folder).view()));
    // Each file holds its own relative path as content, so a later read shows both that the file
    // survived and which file it is.
    for (const char* file :
         {"outside/keep.txt", "outside/inner/deep.txt", "outside.txt", "tree/a.txt", "tree/sub/b.txt"})
        ASSERT_TRUE(qz::test::writeHostFile(scratch / file, file));
    // Both names get the scratch folder in front. A bare "outside" stored in tree/toFolder would
    // be looked up from tree, where no such entry exists.
    const struct {
        const char* target;
        const char* link;
    } links[] = {{"outside", "tree/toFolder"},
                 {"outside.txt", "tree/toFile"},
                 {"tree", "tree/sub/toAncestor"},
                 {"nowhere", "tree/toNowhere"}};
    // symlink does not check its target, so the link to nowhere is made with result 0 like the
    // others. The links come last because tree and tree/sub must exist to hold them.
    for (const auto& l : links)
        ASSERT_EQ(::symlink(std::string((scratch / l.target).view()).c_str(),
                            std::string((scratch / l.link).view()).c_str()),
                  0);
}

TEST(FileSystemLinks, StatMarksLinksWithWhatTheyLeadTo) {
    ScratchFolder scratch("linkstat");
    buildLinkTree(scratch);
    FileSystem files;
    mountHost(files);
    struct Case {
        const char* path;
        uint8_t kind;
        bool link;
    };
    // The kind describes what a link leads to and the flag describes the entry itself:
    // tree/toFolder is kDirectory with the flag, tree/sub is kDirectory without it.
    const Case cases[] = {
        {"tree/toFolder", FileStat::kDirectory, true}, {"tree/toFile", FileStat::kFile, true},
        {"tree/toNowhere", FileStat::kNeither, true},  {"tree/sub/toAncestor", FileStat::kDirectory, true},
        {"tree/a.txt", FileStat::kFile, false},        {"tree/sub", FileStat::kDirectory, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const FileStat stat = files.stat((scratch / c.path).view());
        EXPECT_EQ(stat.kind, c.kind);
        EXPECT_EQ(stat.isLink(), c.link);
        // This is the full path of the entry under test, whatever its kind. The loop lists its
        // parent folder and compares full paths.
        FilePath folder = scratch / c.path;
        // Without this flag the checks inside the loop would pass unseen if the listing left the
        // entry out.
        bool listed = false;
        for (qz::MountedDirectoryIterator it(FilePath(folder.getDirectory()), files); it.isValid();
             it.next()) {
            if (it.entryName() != folder) continue;
            listed = true;
            EXPECT_EQ(it.stat().kind, c.kind) << "as listed";
            EXPECT_EQ(it.stat().isLink(), c.link) << "as listed";
        }
        EXPECT_TRUE(listed);
    }
}

TEST(FileSystemLinks, DeleteTakesLinksAwayAndLeavesTheirTargets) {
    ScratchFolder scratch("linkdelete");
    buildLinkTree(scratch);
    FileSystem files;
    mountHost(files);
    EXPECT_TRUE(files.removeRecursive((scratch / "tree").view()));
    EXPECT_EQ(files.statOrError((scratch / "tree").view()).kind, FileStat::kNotFound);
    for (const char* kept : {"outside/keep.txt", "outside/inner/deep.txt", "outside.txt"})
        EXPECT_EQ(qz::test::readHostFile(scratch / kept), kept);
    // A dangling link alone is removed too.
    const FilePath lone = scratch / "lone";
    // A dangling link has kind kNeither, as the stat test shows, so the check after the delete
    // asks occupied() and not the kind.
    ASSERT_EQ(::symlink("/nonexistent/qz", std::string(lone.view()).c_str()), 0);
    EXPECT_TRUE(files.removeRecursive(lone.view()));
    EXPECT_FALSE(files.stat(lone.view()).occupied());
}

TEST(FileSystemLinks, CopyEndsWithoutFollowingFolderLinks) {
    ScratchFolder scratch("linkcopy");
    buildLinkTree(scratch);
    FileSystem files;
    mountHost(files);
    const FilePath copy = scratch / "copy";
    // False means incomplete, not that nothing was done: the plain files below must still arrive.
    // Following sub/toAncestor would lead back into tree and from there to sub/toAncestor again,
    // without end.
    EXPECT_FALSE(files.copyRecursive((scratch / "tree").view(), copy.view(), false));
    EXPECT_EQ(qz::test::readHostFile(qz::test::childOf(copy, "a.txt")), "tree/a.txt");
    EXPECT_EQ(qz::test::readHostFile(qz::test::childOf(copy, "sub/b.txt")), "tree/sub/b.txt");
    const FileStat fileCopy = files.stat((qz::test::childOf(copy, "toFile")).view());
    EXPECT_TRUE(fileCopy.isFile() && !fileCopy.isLink()) << "a linked file is copied as its content";
    EXPECT_EQ(qz::test::readHostFile(qz::test::childOf(copy, "toFile")), "outside.txt");
    for (const char* skipped : {"toFolder", "sub/toAncestor", "toNowhere"})
        EXPECT_FALSE(files.stat((qz::test::childOf(copy, skipped)).view()).occupied()) << skipped;
}

TEST(FileSystemLinks, AFullDiskAtTheLastFlushFailsTheCopy) {
    ScratchFolder scratch("full");
    FileSystem files;
    mountHost(files);
    // These 27 bytes stay in the stream's buffer, so the write itself seems to succeed and the
    // error shows up only when the buffer is flushed.
    ASSERT_TRUE(qz::test::writeHostFile(scratch / "small.txt", "fits in the stream's buffer"));
    // Makes sure the device is there and writable; otherwise the copy could fail at opening and
    // the test would pass for the wrong reason.
    ASSERT_EQ(::access("/dev/full", W_OK), 0);
    EXPECT_FALSE(files.copyFile((scratch / "small.txt").view(), "/dev/full", true));
}

// Returns the script's standard output. Failures come back as text in angle brackets, so the
// callers' comparisons catch them. The command goes through a shell, which is why callers put
// paths in single quotes.
std::string runPython(const std::string& arguments) {
    const std::string command = std::string("/usr/bin/python3 ") + QZ_LINK_TWINS_SCRIPT + " " + arguments;
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "<no python3>";
    char buffer[4096];
    // Reads until fread gives 0, before pclose: closing early could end the script with a broken
    // pipe and spoil its status.
    while (size_t n = std::fread(buffer, 1, sizeof(buffer), pipe))
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    return status == 0 ? out : "<python3 failed: " + out + ">";
}

TEST(FileSystemLinks, DeleteLeavesWhatRmtreeLeavesOnTwinTrees) {
    for (int seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        ScratchFolder scratch("twins");
        const std::string made =
            runPython("make '" + std::string(scratch.path().view()) + "' " + std::to_string(seed));
        // A good "make" prints nothing, so this also stops on the bracketed failure text of
        // runPython.
        ASSERT_EQ(made, "");
        FileSystem files;
        mountHost(files);
        EXPECT_TRUE(files.removeRecursive((scratch / "ours/tree").view()));
        const std::string ours = runPython("list '" + std::string((scratch / "ours").view()) + "'");
        const std::string theirs = runPython("list '" + std::string((scratch / "theirs").view()) + "'");
        // Guards the comparison below: two failed listings would give equal texts and pass. This
        // line can only be found in a real listing, and it shows that the linked folder's content
        // was kept.
        EXPECT_NE(ours.find("f outside/inner/deep.txt"), std::string::npos) << ours;
        EXPECT_EQ(ours, theirs);
    }
}

} // namespace
