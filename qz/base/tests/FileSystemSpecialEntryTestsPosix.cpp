// Pipes and sockets on the host file system: they read as present though neither file nor folder, a
// delete unlinks them (alone or inside a folder being removed), and a copy refuses them without opening
// one (opening a pipe for reading would wait for a writer).
#include "qz/base/FileSystem.h"

#include "qz/base/PlatformFileSystem.h"

#include "FileSystemTestSupport.h"

#include "jx/Hash.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using qz::FilePath;
using qz::FileStat;
using qz::FileSystem;
using qz::PlatformFileSystem;
using qz::test::ScratchFolder;

bool makePipe(const FilePath& path) {
    return ::mkfifo(std::string(path.view()).c_str(), 0600) == 0;
}

// A bound Unix socket leaves its entry behind once closed.
bool makeSocket(const FilePath& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text(path.view());
    if (text.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

bool goneFromDisk(const FilePath& path) {
    struct stat info;
    return ::lstat(std::string(path.view()).c_str(), &info) != 0 && errno == ENOENT;
}

TEST(FileSystemSpecialEntries, PipesAndSocketsAreDeletedAloneAndInsideFolders) {
    struct Case {
        const char* what;
        std::function<bool(const FilePath&)> make;
    };
    const Case cases[] = {{"pipe", makePipe}, {"socket", makeSocket}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch("special");
        FileSystem files;
        files.mount(std::make_unique<PlatformFileSystem>("./"), jx::hashId("platform"));
        for (const char* folder : {"tree", "tree/sub"})
            ASSERT_TRUE(files.createDirectory((scratch / folder).view()));
        ASSERT_TRUE(qz::test::writeHostFile(scratch / "tree/a.txt", "a"));
        for (const char* entry : {"alone", "tree/entry", "tree/sub/entry"})
            ASSERT_TRUE(c.make(scratch / entry)) << entry;

        const FileStat stat = files.stat((scratch / "alone").view());
        EXPECT_EQ(stat.kind, FileStat::kNeither);
        EXPECT_TRUE(stat.flags & FileStat::kSpecial);
        EXPECT_FALSE(stat.isLink());
        EXPECT_TRUE(stat.occupied()) << "a taken name";

        EXPECT_FALSE(files.copyRecursive((scratch / "tree").view(), (scratch / "copy").view(), false))
            << "the entry cannot be copied";
        EXPECT_TRUE(files.exists((scratch / "copy/a.txt").view())) << "the rest is";

        EXPECT_TRUE(files.deleteFile((scratch / "alone").view()));
        EXPECT_TRUE(goneFromDisk(scratch / "alone"));
        EXPECT_TRUE(files.removeRecursive((scratch / "tree").view()));
        EXPECT_TRUE(goneFromDisk(scratch / "tree"));
    }
}

} // namespace
