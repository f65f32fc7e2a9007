// qz::FileSystem's guarded writes and recursive operations on every platform: renames and copies that
// never replace a target appearing after the check, a failed close reported, stat failures that are not
// absence, and folders that could not be created.
#include "qz/base/FileSystem.h"

#include "qz/base/PlatformFileSystem.h"

#include "FileSystemTestSupport.h"

#include "jx/Hash.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using qz::FilePath;
using qz::FileStat;
using qz::FileSystem;
using qz::FileSystemFileI;
using qz::PlatformFileSystem;
using qz::test::ScratchFolder;

// The host file system with a hook that runs just before a rename or an exclusive open reaches the
// platform: there another program creates the target.
class RacingFileSystem : public PlatformFileSystem {
public:
    RacingFileSystem() : PlatformFileSystem("./") {}
    // An empty hook is skipped, which leaves the class acting as the plain host file system.
    std::function<void()> beforeWrite;
    // FileSystem has made its own check by the time this runs, so a target created by the hook can
    // be refused only by the platform's rename itself.
    bool rename(std::string_view from, std::string_view to, bool overwrite) override {
        if (beforeWrite) beforeWrite();
        return PlatformFileSystem::rename(from, to, overwrite);
    }
    // The same gap for copies: the hook fills the target name just before the exclusive open,
    // which must then fail.
    std::unique_ptr<FileSystemFileI> openWriteNew(std::string_view path) override {
        if (beforeWrite) beforeWrite();
        return PlatformFileSystem::openWriteNew(path);
    }
};

TEST(FileSystemGuardedWrites, ATargetAppearingAfterTheCheckIsNeverReplaced) {
    ScratchFolder scratch("race");
    const FilePath source = scratch / "source.txt";
    const FilePath target = scratch / "target.txt";
    struct Case {
        const char* what;
        std::function<bool(FileSystem&)> call;
    };
    // The lambdas hold source and target by reference; both are declared before the cases and
    // outlive them.
    const Case cases[] = {
        {"rename", [&](FileSystem& files) { return files.rename(source.view(), target.view(), false); }},
        {"copyFile", [&](FileSystem& files) { return files.copyFile(source.view(), target.view(), false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The hook left "theirs" here in the round before. If it stayed, the early check would
        // already refuse the call and the race would not be reached.
        qz::test::ScratchFolder::removeTree(target);
        ASSERT_TRUE(qz::test::writeHostFile(source, "mine"));
        FileSystem files;
        // The hook is set while the pointer still has its own type, because mount takes the object
        // over.
        auto racing = std::make_unique<RacingFileSystem>();
        racing->beforeWrite = [&] { qz::test::writeHostFile(target, "theirs"); };
        files.mount(std::move(racing), jx::hashId("platform"));
        EXPECT_FALSE(c.call(files));
        EXPECT_EQ(qz::test::readHostFile(target), "theirs");
        // A refused rename must leave its source too: losing "mine" while keeping "theirs" would
        // still be lost data.
        EXPECT_EQ(qz::test::readHostFile(source), "mine");
    }
}

TEST(FileSystemGuardedWrites, RenameOverwritesOnlyWhenAsked) {
    ScratchFolder scratch("rename");
    const FilePath a = scratch / "a.txt";
    const FilePath b = scratch / "b.txt";
    PlatformFileSystem host("./");
    struct Case {
        bool overwrite;
        bool renamed;
        const char* left;
    };
    // Without overwrite the rename fails and b.txt keeps "old"; with it the rename succeeds and
    // b.txt holds "new".
    const Case cases[] = {{false, false, "old"}, {true, true, "new"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overwrite ? "overwrite" : "keep");
        // Both files are written anew in each round, since a successful rename takes a.txt away
        // and changes b.txt.
        ASSERT_TRUE(qz::test::writeHostFile(a, "new"));
        ASSERT_TRUE(qz::test::writeHostFile(b, "old"));
        EXPECT_EQ(host.rename(a.view(), b.view(), c.overwrite), c.renamed);
        EXPECT_EQ(qz::test::readHostFile(b), c.left);
    }
}

TEST(FileSystemGuardedWrites, ExclusiveOpenRefusesAnythingThere) {
    ScratchFolder scratch("exclusive");
    PlatformFileSystem host("./");
    const FilePath file = scratch / "file.txt";
    const FilePath folder = scratch / "folder";
    ASSERT_TRUE(qz::test::writeHostFile(file, "kept"));
    ASSERT_TRUE(host.createDirectory(folder.view()));
    EXPECT_FALSE(host.openWriteNew(file.view()));
    // A folder takes the name just as a file does, so the exclusive open refuses it as well.
    EXPECT_FALSE(host.openWriteNew(folder.view()));
    EXPECT_EQ(qz::test::readHostFile(file), "kept");
    const FilePath fresh = scratch / "fresh.txt";
    {
        auto out = host.openWriteNew(fresh.view());
        ASSERT_TRUE(out);
        // write counts items, not calls: three items of one byte give 3.
        EXPECT_EQ(out->write("abc", 1, 3), 3u);
        // The close is explicit so that its result can be checked, and so that the object still
        // exists for the write after it.
        EXPECT_TRUE(out->close());
        EXPECT_EQ(out->write("d", 1, 1), 0u) << "a closed file writes nothing";
    }
    EXPECT_EQ(qz::test::readHostFile(fresh), "abc");
}

// A file system that holds one source file in memory and writes into files whose close fails, as a
// full disk does at the last flush.
class FailingCloseFileSystem : public qz::FileSystemFileSystemI {
public:
    // Takes whatever it is given and fails only at the end, so a copy that ignores the result of
    // close would report success.
    class Sink : public FileSystemFileI {
    public:
        int64_t getSize() override { return 0; }
        uint64_t read(void*, uint64_t, uint64_t) override { return 0; }
        // Claims that all items were written, which keeps the copy going until close.
        uint64_t write(const void*, uint64_t, uint64_t count) override { return count; }
        bool seek(int64_t, int) override { return false; }
        int64_t tell() override { return 0; }
        bool isEof() override { return true; }
        bool close() override { return false; }
        int getMemoryKind() override { return kNoMemory; }
        Memory getMemory() override { return {}; }
    };
    // Nothing can be read from this mount, so the source has to come from another one.
    std::unique_ptr<FileSystemFileI> openRead(std::string_view) override { return nullptr; }
    // Plain and exclusive opens both give a Sink, so a copy meets the failing close with either
    // overwrite setting.
    std::unique_ptr<FileSystemFileI> openWrite(std::string_view) override { return std::make_unique<Sink>(); }
    std::unique_ptr<FileSystemFileI> openWriteNew(std::string_view) override {
        return std::make_unique<Sink>();
    }
    FileStat stat(std::string_view) override { return {}; }
    bool findNext(uint64_t&, const FilePath&, FilePath&) override { return false; }
    bool findFirst(uint64_t&, const FilePath&, FilePath&) override { return false; }
};

TEST(FileSystemGuardedWrites, AFailedCloseFailsTheCopy) {
    ScratchFolder scratch("close");
    const FilePath source = scratch / "source.txt";
    ASSERT_TRUE(qz::test::writeHostFile(source, "data"));
    for (bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "overwrite" : "new");
        FileSystem files;
        files.mount(std::make_unique<PlatformFileSystem>("./"), jx::hashId("platform"));
        files.mount(std::make_unique<FailingCloseFileSystem>(), jx::hashId("full"));
        // The test relies on the host having no /nowhere folder: the platform mount cannot open
        // the target there, which leaves the "full" mount to take the write.
        EXPECT_FALSE(files.copyFile(source.view(), "/nowhere/target.txt", overwrite));
    }
}

// Answers every stat with one kind, as a file system whose queries fail (or that holds nothing) does.
class FixedStatFileSystem : public qz::FileSystemFileSystemI {
public:
    // Only the kind is chosen; the other fields of the answer keep their defaults.
    explicit FixedStatFileSystem(uint8_t kind) : kind(kind) {}
    std::unique_ptr<FileSystemFileI> openRead(std::string_view) override { return nullptr; }
    FileStat stat(std::string_view) override {
        FileStat answer;
        answer.kind = kind;
        return answer;
    }
    bool findNext(uint64_t&, const FilePath&, FilePath&) override { return false; }
    // Listings are empty, so the results of the test rest on the stat answers alone.
    bool findFirst(uint64_t&, const FilePath&, FilePath&) override { return false; }
    uint8_t kind;
};

TEST(FileSystemRecursive, OnlyAbsenceCountsAsRemoved) {
    struct Case {
        uint8_t kind;
        bool removed;
    };
    // The first mount says kNotFound in each round and the second gives the kind shown. kNotFound
    // with kNeither counts as removed, but kNotFound with kError does not: one failed query means
    // the path may still be there.
    const Case cases[] = {{FileStat::kNotFound, true}, {FileStat::kNeither, true}, {FileStat::kError, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        FileSystem files;
        files.mount(std::make_unique<FixedStatFileSystem>(FileStat::kNotFound), jx::hashId("a"));
        files.mount(std::make_unique<FixedStatFileSystem>(c.kind), jx::hashId("b"));
        EXPECT_EQ(files.removeRecursive("/some/path"), c.removed);
        // The copy fails in all three rounds, since even a certain absence leaves nothing to copy.
        // Here absence is a failure, while for a delete it is the wanted end.
        EXPECT_FALSE(files.copyRecursive("/some/path", "/other", false));
    }
    FileSystem files;
    files.mount(std::make_unique<PlatformFileSystem>("./"), jx::hashId("platform"));
    EXPECT_FALSE(files.removeRecursive("")) << "an empty path names nothing that could be asked about";
}

TEST(FileSystemRecursive, CopiesAndRemovesAFolderTree) {
    ScratchFolder scratch("tree");
    FileSystem files;
    files.mount(std::make_unique<PlatformFileSystem>("./"), jx::hashId("platform"));
    const FilePath source = scratch / "source";
    // Parents come first. source/empty gets no file, so its copy shows that folders are made for
    // their own sake and not just to hold files.
    for (const char* folder : {"source", "source/empty", "source/sub", "source/sub/deeper"})
        ASSERT_TRUE(files.createDirectory((scratch / folder).view()));
    // Each file holds its path from the scratch folder, so copy/sub/b.txt must read
    // "source/sub/b.txt". The dot file checks that listings do not pass over hidden names.
    for (const char* file : {"source/a.txt", "source/.hidden", "source/sub/b.txt", "source/sub/deeper/c.txt"})
        ASSERT_TRUE(qz::test::writeHostFile(scratch / file, file));

    const FilePath copy = scratch / "copy";
    EXPECT_TRUE(files.copyRecursive(source.view(), copy.view(), false));
    for (const char* file : {"a.txt", ".hidden", "sub/b.txt", "sub/deeper/c.txt"})
        EXPECT_EQ(qz::test::readHostFile(qz::test::childOf(copy, file)), std::string("source/") + file)
            << file;
    EXPECT_TRUE(files.stat((qz::test::childOf(copy, "empty")).view()).isDirectory());
    EXPECT_FALSE(files.copyRecursive(source.view(), copy.view(), false)) << "taken files are not overwritten";
    // Folders that already exist in the target do not stop a copy; with overwrite allowed the
    // second run over the same tree succeeds.
    EXPECT_TRUE(files.copyRecursive(source.view(), copy.view(), true));

    // A folder whose target cannot be made fails, even when it is empty and nothing else would.
    EXPECT_FALSE(files.copyRecursive((qz::test::childOf(source, "empty")).view(),
                                     (scratch / "missing/parent").view(), false));

    EXPECT_TRUE(files.removeRecursive(copy.view()));
    // statOrError is asked so that a failed query cannot pass for absence; only kNotFound will do.
    EXPECT_EQ(files.statOrError(copy.view()).kind, FileStat::kNotFound);
    EXPECT_TRUE(files.removeRecursive(copy.view())) << "a path that is gone is removed";
    // A single file can be given as well as a folder. The checks after it show that this file
    // alone goes and its neighbours stay.
    EXPECT_TRUE(files.removeRecursive((qz::test::childOf(source, "a.txt")).view()));
    EXPECT_FALSE(files.exists((qz::test::childOf(source, "a.txt")).view()));
    EXPECT_TRUE(files.exists((qz::test::childOf(source, "sub/b.txt")).view()));
}

} // namespace
