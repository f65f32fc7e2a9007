// qz::Language: loading language files, replacing texts by key, lookups, and the "@key" node values.
// The expected key hashes come from Python (make_language_keys.py), not from our own hash function.
#include "qz/base/FileSystem.h"
#include "qz/base/Language.h"
#include "qz/base/PlatformFileSystem.h"
#include "qz/base/QZNode.h"

#include "FileSystemTestSupport.h"

#include "jx/Hash.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using qz::Language;

// A host path as the file systems see it: under wine the Linux tree is drive Z:.
qz::FilePath hostPath(const char* path) {
#if defined(_WIN32)
    return qz::FilePath(std::string("Z:") + path);
#else
    return qz::FilePath(path);
#endif
}

qz::FilePath fixture(const char* name) {
    qz::FilePath path = hostPath(QZ_LANGUAGE_FIXTURE_DIR);
    path.append(name);
    return path;
}

// The toolkit's own English file, the one the editor embeds.
qz::FilePath englishFile() {
    return hostPath(QZ_ENGLISH_LANGUAGE);
}

// One row of the key list: the language file it belongs to, the key's hash and the text expected
// for it.
struct Key {
    std::string file;
    uint32_t hash;
    std::string text;
};

// Splits each row at its first two tabs. For "f.qzr", 42 and "Cut" the tabs are at 5 and 8, so the
// hash is the 2 characters from 6 and the text starts at 9. Rows must be complete: on an empty
// line std::stoul gets no digits and throws.
std::vector<Key> pythonKeys() {
    std::istringstream lines(qz::test::readHostFile(hostPath(QZ_LANGUAGE_KEYS)));
    std::vector<Key> keys;
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab1 = line.find('\t');
        const size_t tab2 = line.find('\t', tab1 + 1);
        keys.push_back({line.substr(0, tab1),
                        static_cast<uint32_t>(std::stoul(line.substr(tab1 + 1, tab2 - tab1 - 1))),
                        line.substr(tab2 + 1)});
    }
    return keys;
}

class LanguageFiles : public ::testing::Test {
protected:
    // The file system and the translation table are shared by the whole process. Both are reset
    // before and after each test, so neither leftover mounts nor texts from another test can
    // affect the counts checked here.
    void SetUp() override {
        qz::fileSystem().unmountAll();
        qz::fileSystem().mount(std::make_unique<qz::PlatformFileSystem>("./"), jx::hashId("platform"));
        qz::translations().clear();
    }
    void TearDown() override {
        qz::translations().clear();
        qz::fileSystem().unmountAll();
    }
};

TEST_F(LanguageFiles, EnglishFileGivesItsTexts) {
    // Pins the exact file the counts below were made for; an edit to the English file shows up
    // here first.
    EXPECT_EQ(qz::test::readHostFile(englishFile()).size(), 318u);
    Language& table = qz::translations();
    ASSERT_TRUE(table.load(englishFile().view()));
    EXPECT_EQ(table.count(), 18u);
    EXPECT_EQ(table.getString(jx::hashId("cut")), "Cut");
    EXPECT_EQ(table.getString(jx::hashId("QZList.header")), "Showing %d of %d") << "placeholders stay";
    EXPECT_EQ(table.getString(jx::hashId("QZMessageDialog.nosave")), "Don't Save");

    const std::vector<Key> keys = pythonKeys();
    int english = 0;
    for (const Key& key : keys) {
        if (key.file != "lng_en.qzr") continue;
        ++english;
        EXPECT_EQ(table.getString(key.hash), key.text) << key.hash;
    }
    // Guards the loop above: with a missing key list or a renamed file it would compare nothing
    // and still pass.
    EXPECT_EQ(english, 18);
}

// The first file gives 18 entries. The second replaces "cut" and adds one key, so the table holds
// 19, while "copy", which it does not mention, keeps its English text.
TEST_F(LanguageFiles, ASecondFileReplacesItsKeysOnly) {
    Language& table = qz::translations();
    ASSERT_TRUE(table.load(englishFile().view()));
    ASSERT_TRUE(table.load(fixture("lng_second.qzr").view()));
    EXPECT_EQ(table.getString(jx::hashId("cut")), "Schneiden");
    EXPECT_EQ(table.getString(jx::hashId("copy")), "Copy");
    EXPECT_EQ(table.getString(jx::hashId("nested")), "") << "an indented line adds no entry";
    EXPECT_EQ(table.count(), 19u) << "one new key, one replaced";
    int second = 0;
    for (const Key& key : pythonKeys()) {
        if (key.file != "lng_second.qzr") continue;
        ++second;
        EXPECT_EQ(table.getString(key.hash), key.text) << "non-ASCII keys hash with signed bytes";
    }
    EXPECT_EQ(second, 2);
}

// A load that fails must not empty the table first, or a wrong file name would cost the user the
// texts already loaded.
TEST_F(LanguageFiles, MissingFilesLeaveTheTableAsItWas) {
    Language& table = qz::translations();
    ASSERT_TRUE(table.load(englishFile().view()));
    EXPECT_FALSE(table.load(fixture("no_such_language.qzr").view()));
    EXPECT_EQ(table.count(), 18u);
}

TEST(Language, LookupsAndReplacement) {
    Language table;
    qz::QZNode root;
    // Four lines give three entries, because "save" appears twice and the later text wins. The
    // number is read back as text, and a key without a value still counts as an entry.
    ASSERT_TRUE(root.readData("save Save\nsave Sichern\nnumber 42\nempty\n"));
    table.addEntries(root);
    EXPECT_EQ(table.count(), 3u) << "a later line with the same key replaces the earlier text";
    EXPECT_EQ(table.getString(jx::hashId("save")), "Sichern");
    EXPECT_EQ(table.getString(jx::hashId("number")), "42");
    EXPECT_EQ(table.getString(jx::hashId("empty")), "");
    // An absent key and an empty text look the same through getString(); getStringOr() lets the
    // caller choose what an absent key gives.
    EXPECT_EQ(table.getString(jx::hashId("absent")), "");
    EXPECT_EQ(table.getStringOr(jx::hashId("absent"), "Fallback"), "Fallback");
    EXPECT_EQ(table.getStringOr(jx::hashId("save"), "Fallback"), "Sichern");
    table.clear();
    EXPECT_EQ(table.count(), 0u);
}

TEST_F(LanguageFiles, NodeValuesReadTranslations) {
    // The node is given no table of its own; "@" values are looked up in the shared one, so that
    // must be loaded first.
    ASSERT_TRUE(qz::translations().load(englishFile().view()));
    qz::QZNode root;
    ASSERT_TRUE(root.readData("button: @save\nmenu\n\titem: @QZMessageDialog.cancel\n"));
    EXPECT_EQ(root.getValueString("button", ""), "Save");
    EXPECT_EQ(root.getValueString("menu>item", ""), "Cancel");
}

} // namespace
