// The private driver folder on POSIX: made with mode 0700 under TMPDIR, and refused (the driver stays off,
// with a logged error) when the name is a link, belongs to another user or lets others in.
#include "DriverFixture.h"

#include "testsupport/LogWatch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace qz::testing {
namespace {

// Points TMPDIR at a new empty folder for its lifetime.
class ScopedTemporaryFolder {
public:
    ScopedTemporaryFolder() {
        // This must come before TMPDIR is changed, because temp_directory_path reads that
        // variable. mkdtemp then replaces the six X characters in the string's own buffer, so the
        // buffer has to be writable.
        std::string pattern = (std::filesystem::temp_directory_path() / "qzdrv-XXXXXX").string();
        path = mkdtemp(pattern.data());
        // The value is copied because the pointer from getenv may no longer hold once setenv
        // changes the variable.
        if (const char* old = std::getenv("TMPDIR")) previous = old;
        // Kept apart from the text so that a variable set to nothing is restored as set, while one
        // that did not exist is removed again.
        hadPrevious = std::getenv("TMPDIR") != nullptr;
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~ScopedTemporaryFolder() {
        if (hadPrevious)
            setenv("TMPDIR", previous.c_str(), 1);
        else
            unsetenv("TMPDIR");
        // The overload with an error code reports a failed removal without throwing; an exception
        // leaving a destructor would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;

private:
    std::string previous;
    bool hadPrevious = false;
};

// The folder is a member, so TMPDIR is switched when the fixture is constructed, before SetUp, and
// switched back only after TearDown.
class DriverFolder : public DriverFixture {
protected:
    // Repeats the driver's own naming rule, TMPDIR plus qzr- and the user's number. It has no
    // slash at the end, unlike driver->folder().
    std::string privateName() const { return temporary.path + "/qzr-" + std::to_string(::getuid()); }
    ScopedTemporaryFolder temporary;
};

TEST_F(DriverFolder, TheFolderIsMadeForTheUserAlone) {
    ASSERT_NE(startDriver(), nullptr);
    EXPECT_EQ(driver->folder(), privateName() + "/");
    struct stat info;
    // lstat looks at the name itself, so a link to a directory would fail the directory check that
    // follows.
    ASSERT_EQ(::lstat(privateName().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(driver->registryPath(), privateName() + "/apps/" + std::to_string(::getpid()) + ".json");
    EXPECT_EQ(run("QUIT\n"), "OK\n");
}

TEST_F(DriverFolder, AReplyThatCannotBePublishedLeavesNoTemporaryFile) {
    ASSERT_NE(startDriver(), nullptr);
    struct Case {
        const char* name;
        // Plain function pointers take only lambdas without captures, so the reply path is handed
        // in as an argument.
        void (*prepare)(const std::string& reply);
        void (*undo)(const std::string& reply);
    };
    // Both rows rely on the driver writing to the reply path plus .tmp first and renaming that
    // file into place.
    const Case cases[] = {
        // The rename onto a directory in the reply file's place fails.
        {"a directory where the reply goes",
         [](const std::string& reply) { ASSERT_EQ(::mkdir(reply.c_str(), 0700), 0); },
         [](const std::string& reply) { ::rmdir(reply.c_str()); }},
        // The write only fills a buffer; the full disk shows when the file is closed.
        {"a full disk",
         [](const std::string& reply) { ASSERT_EQ(::symlink("/dev/full", (reply + ".tmp").c_str()), 0); },
         [](const std::string&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = driver->replyPath();
        c.prepare(reply);
        {
            // The inner scope ends this expectation after the one failing poll, so it does not
            // cover the successful command at the end of the loop.
            test::ExpectLogWarning error("could not publish");
            // run() is not used here because it would remove whatever stands at the reply path
            // before the checks below can look at it.
            writeWholeFile(driver->commandPath(), "QUIT\n");
            driver->poll();
        }
        // In the full disk case the temporary name is a link to /dev/full, so renaming it after
        // the failed write would leave a link here.
        EXPECT_FALSE(std::filesystem::is_symlink(reply)) << "nothing unwritten takes the reply's place";
        // symlink_status examines the name without following it, so a leftover link counts as
        // existing whatever it points to.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(reply + ".tmp")));
        c.undo(reply);
        EXPECT_EQ(run("QUIT\n"), "OK\n") << "the next reply is published again";
    }
}

TEST_F(DriverFolder, AFolderOthersCouldReachTurnsTheDriverOff) {
    const std::string elsewhere = temporary.path + "/elsewhere";
    struct Case {
        const char* name;
        const char* logged;
        // Receives the driver folder's name and a second path that serves only as the target of
        // the link.
        void (*prepare)(const std::string& folder, const std::string& elsewhere);
    };
    // The two permission rows call chmod after mkdir because the process's umask can take bits
    // away from the mode given to mkdir, which would leave the folder closed after all.
    const Case cases[] = {
        {"a link", "not a directory of its own",
         [](const std::string& folder, const std::string& target) {
             ::mkdir(target.c_str(), 0700);
             // The target is a proper directory with mode 0700, so the link is the only reason
             // left to refuse it.
             ASSERT_EQ(::symlink(target.c_str(), folder.c_str()), 0);
         }},
        {"a file", "not a directory of its own",
         [](const std::string& folder, const std::string&) { writeWholeFile(folder, "x"); }},
        {"open to the group", "open to other users",
         [](const std::string& folder, const std::string&) {
             ::mkdir(folder.c_str(), 0700);
             ::chmod(folder.c_str(), 0770);
         }},
        {"open to everyone", "open to other users",
         [](const std::string& folder, const std::string&) {
             ::mkdir(folder.c_str(), 0700);
             ::chmod(folder.c_str(), 0707);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all deletes a link without touching its target, so the target needs its own
        // removal on the next line.
        std::filesystem::remove_all(privateName());
        std::filesystem::remove_all(elsewhere);
        c.prepare(privateName(), elsewhere);
        test::ExpectLogWarning error(c.logged);
        EXPECT_EQ(GUIDriver::start(), nullptr);
        EXPECT_FALSE(std::filesystem::exists(elsewhere + "/apps")) << "nothing is written through the link";
    }
}

TEST_F(DriverFolder, AFolderOfAnotherUserTurnsTheDriverOff) {
    if (::getuid() != 0) GTEST_SKIP() << "only root can give a folder away";
    // Mode 0700 is already right, so the owner set next is the only thing wrong with the folder.
    // The number needs no existing account.
    ASSERT_EQ(::mkdir(privateName().c_str(), 0700), 0);
    ASSERT_EQ(::chown(privateName().c_str(), 12345, 12345), 0);
    test::ExpectLogWarning error("belongs to another user");
    EXPECT_EQ(GUIDriver::start(), nullptr);
}

} // namespace
} // namespace qz::testing
