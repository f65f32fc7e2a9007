// Loading a sheet file into a context: every editor window that opens loads its sheets into the one
// shared context again, so unchanged text at the same origin is attached once, while a changed file or
// another origin is attached anew, and a reset context attaches the file again.
#include "qz/base/FileSystem.h"
#include "qz/css/StyleContext.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qz::css {
namespace {

// Writes small sheets to memory files, loads them through loadStyleSheetFile into a StyleContext
// and checks how many sheets are attached afterwards. The fixture provides the mounts and the
// context, put() sets a file's content, and the tests vary text, origin and path one at a time.
constexpr std::string_view kSheetLoadFirst = "QZLabel { color: #102030; }";
// As long as the first text, so the size alone cannot reveal the edit.
constexpr std::string_view kSheetLoadEdited = "QZLabel { color: #405060; }";

class SheetFileLoad : public ::testing::Test {
protected:
    // The result is kept so that TearDown unmounts only what this fixture mounted and leaves
    // mounts that existed before.
    void SetUp() override { ownsMounts_ = fileSystem().createDefaultMounts(); }
    void TearDown() override {
        if (ownsMounts_) fileSystem().unmountAll();
    }
    // A failed ASSERT here returns from put() only; the calling test goes on.
    static void put(const char* path, std::string_view text) {
        ASSERT_TRUE(fileSystem().addMemoryFile(path, text.data(), text.size()));
    }
    StyleContext context;

private:
    bool ownsMounts_ = false;
};

TEST_F(SheetFileLoad, UnchangedTextAtOneOriginIsAttachedOnce) {
    struct Step {
        std::string_view text;
        uint16_t origin;
        bool resetFirst;
        size_t sheetsAfter;
    };
    struct Case {
        const char* name;
        Step steps[3];
    };
    // An edit leaves the old sheet attached, so the count rises to 2. Going back to origin 200
    // after 400 adds nothing, which shows that the comparison reaches beyond the sheet loaded
    // last.
    const Case cases[] = {
        {"loaded again",
         {{kSheetLoadFirst, 200, false, 1},
          {kSheetLoadFirst, 200, false, 1},
          {kSheetLoadFirst, 200, false, 1}}},
        {"edited between loads",
         {{kSheetLoadFirst, 200, false, 1},
          {kSheetLoadEdited, 200, false, 2},
          {kSheetLoadEdited, 200, false, 2}}},
        {"another origin",
         {{kSheetLoadFirst, 200, false, 1},
          {kSheetLoadFirst, 400, false, 2},
          {kSheetLoadFirst, 200, false, 2}}},
        {"after a reset",
         {{kSheetLoadFirst, 200, false, 1},
          {kSheetLoadFirst, 200, true, 1},
          {kSheetLoadFirst, 200, false, 1}}},
    };
    for (const Case& c : cases) {
        // The cases share one context, so each must start from zero sheets for its counts to hold.
        context.reset();
        int step = 0;
        for (const Step& s : c.steps) {
            if (s.resetFirst) context.reset();
            put("/sheet-file-load/a.css", s.text);
            EXPECT_TRUE(loadStyleSheetFile("/sheet-file-load/a.css", &context, s.origin))
                << c.name << " " << step;
            EXPECT_EQ(context.sheets().size(), s.sheetsAfter) << c.name << " step " << step;
            ++step;
        }
    }
}

TEST_F(SheetFileLoad, AnotherPathWithTheSameTextIsAnotherSheet) {
    put("/sheet-file-load/b.css", kSheetLoadFirst);
    put("/sheet-file-load/c.css", kSheetLoadFirst);
    EXPECT_TRUE(loadStyleSheetFile("/sheet-file-load/b.css", &context, 200));
    EXPECT_TRUE(loadStyleSheetFile("/sheet-file-load/c.css", &context, 200));
    EXPECT_EQ(context.sheets().size(), 2u);
    // A file that cannot be found makes the load fail and leaves the attached sheets as they were.
    EXPECT_FALSE(loadStyleSheetFile("/sheet-file-load/missing.css", &context, 200));
    EXPECT_EQ(context.sheets().size(), 2u);
}

} // namespace
} // namespace qz::css
