// Links as Windows programs meet them under wine, in a tree a ctest setup step builds with `ln -s`: a
// Unix link to a folder reads as a reparse point with tag 0, and wine refuses to remove it, so the delete
// answers false and leaves the link and what it leads to; everything else in the tree goes. (A Unix link
// to a file carries no reparse bit under wine: the native tests cover those.) A rename onto an existing
// name fails without replacing it.
#include "qz/base/FileSystem.h"

#include "qz/base/PlatformFileSystem.h"

#include "FileSystemTestSupport.h"

#include "jx/Hash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qz::FilePath;
using qz::FileStat;
using qz::FileSystem;
using qz::PlatformFileSystem;

FilePath linkTreePath(std::string_view relative) {
    FilePath path(std::string("Z:") + QZ_LINK_TREE);
    path.append(relative);
    return path;
}

TEST(WindowsLinks, AFolderLinkIsMarkedAndNeverEmptiedByADelete) {
    FileSystem files;
    files.mount(std::make_unique<PlatformFileSystem>("./"), jx::hashId("platform"));
    const FileStat link = files.stat(linkTreePath("tree/toFolder").view());
    EXPECT_EQ(link.kind, FileStat::kDirectory);
    EXPECT_TRUE(link.isLink());
    EXPECT_FALSE(files.stat(linkTreePath("tree/sub").view()).isLink());

    EXPECT_FALSE(files.removeRecursive(linkTreePath("tree").view())) << "wine cannot remove the link";
    EXPECT_EQ(qz::test::readHostFile(linkTreePath("outside/keep.txt")), "keep\n");
    EXPECT_TRUE(files.stat(linkTreePath("tree/toFolder").view()).isLink()) << "the link stays in place";
    for (const char* gone : {"tree/a.txt", "tree/sub/b.txt", "tree/sub"})
        EXPECT_EQ(files.statOrError(linkTreePath(gone).view()).kind, FileStat::kNotFound) << gone;
}

TEST(WindowsLinks, ARenameOntoAnExistingNameLeavesItAlone) {
    qz::test::ScratchFolder scratch("winrename");
    PlatformFileSystem host("./");
    const FilePath a = scratch / "a.txt";
    const FilePath b = scratch / "b.txt";
    ASSERT_TRUE(qz::test::writeHostFile(a, "mine"));
    ASSERT_TRUE(qz::test::writeHostFile(b, "theirs"));
    EXPECT_FALSE(host.rename(a.view(), b.view(), false));
    EXPECT_EQ(qz::test::readHostFile(b), "theirs");
    EXPECT_FALSE(host.openWriteNew(b.view()));
    EXPECT_EQ(qz::test::readHostFile(b), "theirs");
}

} // namespace
