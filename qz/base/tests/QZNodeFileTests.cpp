// "@file": reading other files in place, relative to the file that names them, and the refusals that
// keep a text from reading itself, nesting without end or reaching outside its folder tree.
#include "qz/base/FileSystem.h"
#include "qz/base/QZNode.h"

#include "QZNodeTestSupport.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qz::QZNode;
using qz::test::describeChildren;
using qz::test::LogCapture;

// One memory file: the path it is added under and its contents, whose buffer is handed to the file
// system by pointer.
struct File {
    const char* path;
    std::string text;
};

class QZNodeFileDirective : public ::testing::Test {
protected:
    void SetUp() override {
        // The file system is one table for the whole process, so mounts left by an earlier test
        // are dropped before this one builds its own.
        files().unmountAll();
        ASSERT_TRUE(files().createDefaultMounts());
        for (const File& file : fixtures())
            ASSERT_TRUE(files().addMemoryFile(file.path, file.text.data(), file.text.size())) << file.path;
        // Adds the chain after the fixtures; chain()[i] is stored as level i, so the number in a
        // file's path matches the one in its node's name.
        for (size_t i = 0; i < chain().size(); ++i)
            ASSERT_TRUE(files().addMemoryFile(chainPath(i), chain()[i].data(), chain()[i].size()));
    }
    // Leaves the shared table empty, so later tests in the same program don't find these files.
    void TearDown() override { files().unmountAll(); }

    static qz::FileSystem& files() { return qz::fileSystem(); }
    static std::string chainPath(size_t level) { return "/qzr/chain/" + std::to_string(level) + ".qzr"; }

    // The files live as long as the test program: the memory file system does not copy them.
    static const std::vector<File>& fixtures() {
        // Built once and never changed, which keeps each text.data() valid: a short string may
        // keep its bytes inside the object, so moving the elements would break the pointers.
        // "/outside.qzr" exists so that refusing it can't be mistaken for a missing file, and
        // "missing.qzr" is left out on purpose. The two shared.qzr files hold different names,
        // "shared" and "relative", to show which one a path reached.
        static const std::vector<File> all = {
            {"/qzr/main.qzr", "top 1\n@file part.qzr\nend 2\n"},
            {"/qzr/part.qzr", "@if: 1\n\tpart 1\n@file sub/inner.qzr\n"},
            {"/qzr/sub/inner.qzr", "inner 1\n@file: \"../shared.qzr\"\n"},
            {"/qzr/shared.qzr", "shared 1\n"},
            {"/qzr/self.qzr", "a 1\n@file self.qzr\nb 2\n"},
            {"/qzr/ping.qzr", "@file pong.qzr\nping 1\n"},
            {"/qzr/pong.qzr", "pong 1\n@file ping.qzr\n"},
            {"/qzr/group.qzr", "@file: \"missing.qzr\"\nafter 1\n"},
            {"/outside.qzr", "outside 1\n"},
            {"/qzr/escape.qzr", "@file ../../../outside.qzr\nkept 1\n"},
            {"/shared.qzr", "relative 1\n"},
        };
        return all;
    }

    // chain/0.qzr names 1.qzr, which names 2.qzr, and so on.
    static const std::vector<std::string>& chain() {
        static const std::vector<std::string> texts = [] {
            std::vector<std::string> list;
            // Goes up to 20, past the limit, so that 17.qzr exists and is stopped by the depth
            // check rather than by not being found.
            for (int i = 0; i <= 20; ++i)
                list.push_back("level" + std::to_string(i) + " 1\n@file " + std::to_string(i + 1) + ".qzr\n");
            return list;
        }();
        return texts;
    }
};

TEST_F(QZNodeFileDirective, ReadsNamedFilesInPlaceRelativeToTheirNamer) {
    LogCapture log;
    QZNode root;
    ASSERT_TRUE(root.readFile("/qzr/main.qzr"));
    // main.qzr gives top, then part.qzr gives part from its "@if" and goes on to sub/inner.qzr.
    // There "../shared.qzr" starts from /qzr/sub and reaches /qzr/shared.qzr. Control then returns
    // to main.qzr for end, so the nodes appear in reading order.
    EXPECT_EQ(describeChildren(root), "top=i:1 part=i:1 inner=i:1 shared=i:1 end=i:2")
        << "each file's conditionals are applied, and \"../\" inside the mount works";
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(root.getNode("shared")->position().line, 1) << "nodes keep their position in their own file";
}

TEST_F(QZNodeFileDirective, RefusesFilesAlreadyBeingRead) {
    qz::test::ExpectLogWarning refused("the file is already being read");
    struct Case {
        const char* path;
        const char* tree;
        const char* message;
        int line;
    };
    const Case cases[] = {
        {"/qzr/self.qzr", "a=i:1 b=i:2",
         "Referenced file '/qzr/self.qzr' refused: the file is already being read", 2},
        {"/qzr/ping.qzr", "pong=i:1 ping=i:1",
         "Referenced file '/qzr/ping.qzr' refused: the file is already being read", 2},
    };
    for (const Case& c : cases) {
        LogCapture log;
        QZNode root;
        ASSERT_TRUE(root.readFile(c.path));
        EXPECT_EQ(describeChildren(root), c.tree) << c.path;
        // Has to be an ASSERT: the lines below read the first record, which doesn't exist if
        // nothing was logged.
        ASSERT_EQ(log.records().size(), 1u) << c.path;
        EXPECT_EQ(log.records()[0].message, c.message);
        EXPECT_EQ(log.records()[0].line, c.line);
        EXPECT_EQ(log.records()[0].level, qz::LogLevel::Error);
    }
}

TEST_F(QZNodeFileDirective, StopsChainsDeeperThanTheLimit) {
    qz::test::ExpectLogWarning tooDeep("files nest too deeply");
    LogCapture log;
    QZNode root;
    ASSERT_TRUE(root.readFile(chainPath(0)));
    EXPECT_EQ(root.childCount(), 17) << "the outer file and 16 nested ones";
    EXPECT_EQ(root.lastChild()->name(), "level16");
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message, "Referenced file '/qzr/chain/17.qzr' refused: files nest too deeply");
    EXPECT_EQ(log.records()[0].line, 2);
}

TEST_F(QZNodeFileDirective, RefusesPathsOutsideTheFolderTree) {
    qz::test::ExpectLogWarning refused("Referenced file");
    struct Case {
        const char* text;
        const char* tree;
        const char* message;
    };
    // Text from memory is resolved against "./". In "a/../../x.qzr" the first ".." only cancels a
    // and the second one leaves the tree, so looking at the start of the path is not enough.
    // Slash, backslash, drive and mount prefixes all count as absolute. The k line in every row
    // shows that reading goes on after the directive.
    const Case cases[] = {
        {"@file ../x.qzr\nk 1\n", "k=i:1",
         "Referenced file './../x.qzr' refused: the path leads above the folder tree the text was read from"},
        {"@file a/../../x.qzr\nk 1\n", "k=i:1",
         "Referenced file './a/../../x.qzr' refused: the path leads above the folder tree the text was read "
         "from"},
        {"@file /qzr/shared.qzr\nk 1\n", "k=i:1",
         "Referenced file './/qzr/shared.qzr' refused: absolute paths are not followed"},
        {"@file \\qzr\\shared.qzr\nk 1\n", "k=i:1", "refused: absolute paths are not followed"},
        {"@file C:/x.qzr\nk 1\n", "k=i:1", "refused: absolute paths are not followed"},
        {"@file memory:x.qzr\nk 1\n", "k=i:1", "refused: absolute paths are not followed"},
        {"@file missing.qzr\nk 1\n", "k=i:1", "Referenced file 'missing.qzr' not found"},
        {"@file shared.qzr\nk 1\n", "relative=i:1 k=i:1", nullptr}, // relative to "./" for text from memory
    };
    for (const Case& c : cases) {
        LogCapture log;
        QZNode root;
        ASSERT_TRUE(root.readData(c.text));
        EXPECT_EQ(describeChildren(root), c.tree) << c.text;
        // A null message marks the row whose file must be read; its tree holds "relative" from
        // /shared.qzr, not "shared" from /qzr.
        if (!c.message) {
            EXPECT_TRUE(log.records().empty()) << c.text;
            continue;
        }
        ASSERT_EQ(log.records().size(), 1u) << c.text;
        // Searches for a part of the message because some rows give only the reason and leave out
        // the path.
        EXPECT_NE(log.records()[0].message.view().find(c.message), std::string_view::npos)
            << log.records()[0].message.view();
        EXPECT_EQ(log.records()[0].line, 1);
    }

    // The same rule for a text that comes from a mounted file, where the starting folder is /qzr/
    // instead of "./".
    LogCapture log;
    QZNode root;
    ASSERT_TRUE(root.readFile("/qzr/escape.qzr"));
    EXPECT_EQ(describeChildren(root), "kept=i:1")
        << "a file's \"../\" may not climb above the mount's root either";
    EXPECT_EQ(log.matching("refused: the path leads above").size(), 1u);
}

TEST_F(QZNodeFileDirective, AFailedDirectiveLosesNothingAfterIt) {
    qz::test::ExpectLogWarning missing("not found");
    LogCapture log;
    QZNode root;
    ASSERT_TRUE(root.readFile("/qzr/group.qzr"));
    EXPECT_EQ(describeChildren(root), "after=i:1");
    // The message names the path after it was joined to the folder of group.qzr, unlike the bare
    // 'missing.qzr' reported for text from memory.
    EXPECT_EQ(log.matching("Referenced file '/qzr/missing.qzr' not found").size(), 1u);
}

} // namespace
