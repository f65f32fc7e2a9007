// qz::FilePath: normalisation, joining, questions, pieces, components and native separators.
#include "qz/base/FilePath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qz::FilePath;

TEST(FilePath, NormalisesSpellingsOfOneLocation) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // A ".." removes the component before it. At a root there is nothing left to remove, so
    // "/a/b/../../.." stops at "/"; a relative path keeps the surplus, so "a/../../b" gives
    // "../b". A trailing slash survives, but "/a/b/." ends without one. Backslashes become '/'
    // except a leading one, which stays as it is. A drive followed by a name gains a slash
    // ("C:foo" to "C:/foo"), while "c:" alone does not.
    const Case cases[] = {
        {"", "."},
        {".", "."},
        {"./", "./"},
        {"a/..", "."},
        {"a/../", "./"},
        {"a//b/./c/", "a/b/c/"},
        {"/a/b/../../..", "/"},
        {"//a", "/a"},
        {"/..", "/"},
        {"../a/../../b", "../../b"},
        {"a/../../b", "../b"},
        {"../..", "../.."},
        {"C:\\Users\\x", "C:/Users/x"},
        {"c:", "c:"},
        {"C:foo", "C:/foo"},
        {"C:/x/..", "C:/"},
        {"C:\\x\\..", "C:/"},
        {"C:/..", "C:/"},
        {"\\a\\b", "\\a/b"},
        {"a\\b\\", "a/b/"},
        {"/a/.x/...", "/a/.x/..."},
        {"/a/b/", "/a/b/"},
        {"/a/b/.", "/a/b"},
        {"/", "/"},
        {"x:/", "x:/"},
        {"1:/a", "1:/a"},
        {"/resources/default_css/./default.css", "/resources/default_css/default.css"},
        {"/caf\xc3\xa9//x", "/caf\xc3\xa9/x"},
    };
    for (const Case& c : cases) {
        const FilePath path(c.input);
        EXPECT_EQ(path.view(), c.expected) << "input '" << c.input << "'";
        // Normalising a normalised text changes nothing.
        EXPECT_EQ(FilePath(path.view()).view(), path.view()) << "input '" << c.input << "'";
    }
}

TEST(FilePath, NullAndEmptyTextsGiveTheEmptyPath) {
    EXPECT_EQ(FilePath().view(), ".");
    // The cast picks the const char* constructor, for which null means the same as an empty text.
    // The assignment below follows the same rule.
    EXPECT_EQ(FilePath(static_cast<const char*>(nullptr)).view(), ".");
    FilePath p("/a");
    p = static_cast<const char*>(nullptr);
    EXPECT_EQ(p.view(), ".");
    // Assignment normalises just as construction does: ".." removes "x" and leaves "y".
    p = std::string_view("x/../y");
    EXPECT_EQ(p.view(), "y");
    p = jx::ImmutableString("/z/./w");
    EXPECT_EQ(p.view(), "/z/w");
    p.clear();
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(p.view(), ".");
}

TEST(FilePath, LongPathsNormaliseBeyondTheStackBuffer) {
    std::string longText;
    std::string expected;
    for (int i = 0; i < 1500; ++i) {
        longText += "seg" + std::to_string(i) + "//./";
        expected += (i ? "/seg" : "seg") + std::to_string(i);
    }
    // The ".." removes "tail" together with the slash before it, so the expected text ends in
    // "seg1499". The input is 15397 bytes long and the result 10889, so both the reading and the
    // writing side are long.
    longText += "tail/..";
    EXPECT_EQ(FilePath(longText).view(), expected);
}

TEST(FilePath, CopiesShareTheNormalisedBuffer) {
    const FilePath a(std::string_view("/a/b/c.txt"));
    const FilePath b(a);
    // The addresses are compared, not the characters: a copy with equal text in a buffer of its
    // own would pass a text comparison.
    EXPECT_EQ(a.text().data(), b.text().data());
    const jx::ImmutableString text("/already/normal");
    const FilePath c(text);
    // A text that is already normal is taken over as it is, so a FilePath made from an
    // ImmutableString shares its buffer too.
    EXPECT_EQ(c.text().data(), text.data());
}

TEST(FilePath, AppendJoinsAndResolvesDots) {
    struct Case {
        const char* base;
        const char* child;
        const char* expected;
    };
    // The joined text is normalised as a whole, so ".." in the child climbs into the base and
    // stops at the root: "/a" + "../../.." gives "/". A leading slash in the child does not double
    // the one of the base. An empty child still adds the separator, so "/a" becomes "/a/".
    const Case cases[] = {
        {"/a", "b", "/a/b"},
        {"/a/", "b/c", "/a/b/c"},
        {"/a/b", "../c", "/a/c"},
        {"/a", "../../..", "/"},
        {".", "x", "x"},
        {"/", "/m/a.svg", "/m/a.svg"},
        {"/m", "sub/", "/m/sub/"},
        {"/m", "../x.svg", "/x.svg"},
        {"C:/", "Users", "C:/Users"},
        {"/a", "", "/a/"},
    };
    for (const Case& c : cases) {
        FilePath path(c.base);
        path.append(c.child);
        EXPECT_EQ(path.view(), c.expected) << c.base << " + " << c.child;
        FilePath viaPath(c.base);
        viaPath.appendPath(FilePath(c.child));
        // FilePath("") holds ".", not an empty text, so appendPath gets a different child from
        // append in that row and its result is not compared.
        if (c.child[0] != '\0') {
            EXPECT_EQ(viaPath.view(), c.expected);
        }
    }
}

TEST(FilePath, TrailingSlashes) {
    struct Case {
        const char* input;
        const char* added;
        const char* removed;
    };
    // The slash of "/" and "C:/" belongs to the root and cannot be removed; without it "C:/" would
    // become "C:", which is not absolute. Adding a slash where one stands changes nothing.
    const Case cases[] = {
        {"/a", "/a/", "/a"}, {"/a/", "/a/", "/a"}, {"/", "/", "/"},        {"C:/", "C:/", "C:/"},
        {".", "./", "."},    {"./", "./", "."},    {"a/b", "a/b/", "a/b"},
    };
    for (const Case& c : cases) {
        FilePath added(c.input);
        added.addTrailingSlash();
        EXPECT_EQ(added.view(), c.added) << c.input;
        FilePath removed(c.input);
        removed.removeTrailingSlash();
        EXPECT_EQ(removed.view(), c.removed) << c.input;
    }
    // A default path holds "."; setComponents with an empty list is what gives a text of length 0.
    // Adding a slash to that yields the root "/".
    FilePath emptyText;
    emptyText.setComponents({});
    emptyText.addTrailingSlash();
    EXPECT_EQ(emptyText.view(), "/");
}

TEST(FilePath, Questions) {
    struct Case {
        const char* text;
        bool empty, absolute, root, trailing;
    };
    // A drive is absolute only with its slash, so "c:" is neither absolute nor a root. A leading
    // backslash does not make a path absolute. "." counts as empty, but "./" does not.
    const Case cases[] = {
        {".", true, false, false, false},    {"/", false, true, true, true},
        {"C:/", false, true, true, true},    {"c:", false, false, false, false},
        {"C:/x", false, true, false, false}, {"a/b/", false, false, false, true},
        {"/a", false, true, false, false},   {"\\a/b", false, false, false, false},
        {"./", false, false, false, true},
    };
    for (const Case& c : cases) {
        const FilePath p(c.text);
        EXPECT_EQ(p.isEmpty(), c.empty) << c.text;
        EXPECT_EQ(p.isAbsolute(), c.absolute) << c.text;
        EXPECT_EQ(p.isRoot(), c.root) << c.text;
        EXPECT_EQ(p.hasTrailingSlash(), c.trailing) << c.text;
    }
}

TEST(FilePath, ContainsAndIsParentOf) {
    struct Case {
        const char* self;
        const char* other;
        bool contains, parent;
    };
    // A path contains itself but is not its own parent, and a parent is exactly one level up.
    // Whole components are compared: "/ab" begins with the characters of "/a" yet lies outside it.
    // A trailing slash on either side makes no difference.
    const Case cases[] = {
        {"/a", "/a", true, false},       {"/a", "/a/b", true, true},   {"/a", "/a/b/", true, true},
        {"/a", "/a/b/c", true, false},   {"/a", "/ab", false, false},  {"/a/", "/a/b", true, true},
        {"/a/", "/a/b/c", true, false},  {"/", "/x", true, true},      {"/", "/x/y", true, false},
        {"C:/", "C:/Users", true, true}, {"/a/b", "/a", false, false}, {"/m", "/m-2/x", false, false},
    };
    for (const Case& c : cases) {
        const FilePath self(c.self);
        const FilePath other(c.other);
        EXPECT_EQ(self.contains(other), c.contains) << c.self << " contains " << c.other;
        EXPECT_EQ(self.isParentOf(other), c.parent) << c.self << " parent of " << c.other;
    }
}

TEST(FilePath, IsNormalizedAbsolute) {
    struct Case {
        const char* text;
        bool expected;
    };
    // This is stricter than isAbsolute: drive paths fail, as does a backslash anywhere, and a
    // trailing slash is allowed only for "/" itself. Dots matter only as whole components, so
    // "/.x/..y" passes.
    const Case cases[] = {
        {"/", true},        {"/a/b", true},    {"/a/", false},  {"/a//b", false}, {"/a/./b", false},
        {"/a/../b", false}, {"/a\\b", false},  {"a/b", false},  {"", false},      {"/.", false},
        {"/..", false},     {"/.x/..y", true}, {"C:/x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilePath::isNormalizedAbsolute(c.text), c.expected) << c.text;
    // Every normalised absolute path passes the test unless it keeps a trailing '/'.
    for (const char* text : {"/x//y/./z", "/r/s/../t", "\\\\u"}) {
        const FilePath p(text);
        // "/x//y/./z" becomes "/x/y/z" and "/r/s/../t" becomes "/r/t", so both reach the check. A
        // text whose normalised form is not absolute is skipped.
        if (p.isAbsolute() && !p.hasTrailingSlash()) {
            EXPECT_TRUE(FilePath::isNormalizedAbsolute(p.view())) << text;
        }
    }
}

TEST(FilePath, PiecesAreViewsOfTheText) {
    struct Case {
        const char* text;
        const char* fileName;
        const char* directory;
        const char* parent;
    };
    // Directory and file name together give back the text in each row. The parent of "/a/b/" is
    // "/a/", one level above its directory, while for "/a/b" the two are the same. A root has an
    // empty parent, which is where a climb through parents ends.
    const Case cases[] = {
        {"/a/b/", "", "/a/b/", "/a/"}, {"/a/b", "b", "/a/", "/a/"}, {"/a", "a", "/", "/"},
        {"X:/a", "a", "X:/", "X:/"},   {"/", "", "/", ""},          {"name.txt", "name.txt", "", ""},
        {"X:/", "", "X:/", ""},
    };
    for (const Case& c : cases) {
        const FilePath p(c.text);
        EXPECT_EQ(p.getFileName(), c.fileName) << c.text;
        EXPECT_EQ(p.getDirectory(), c.directory) << c.text;
        EXPECT_EQ(p.getParentDirectory(), c.parent) << c.text;
        const std::string_view name = p.getFileName();
        // An empty view need not point into the text, so only a non-empty name is checked to lie
        // within the path's own characters. Such a view must not be used after the path's text is
        // gone.
        if (!name.empty()) {
            EXPECT_GE(name.data(), p.data());
            EXPECT_LE(name.data() + name.size(), p.data() + p.length());
        }
    }
}

TEST(FilePath, Extension) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // The dot is part of the extension, and only the last one counts: "a.tar.gz" gives ".gz". A
    // dot that begins the file name starts no extension, and dots in folder names are ignored.
    const Case cases[] = {
        {"a.png", ".png"},  {"a.tar.gz", ".gz"}, {".hidden", ""},      {"noext", ""},
        {"/x/.hidden", ""}, {"/dir.d/file", ""}, {"/a/b.css", ".css"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilePath::getExtension(c.text), c.expected) << c.text;
}

TEST(FilePath, ComponentsRoundTrip) {
    struct Case {
        const char* text;
        std::vector<std::string> components;
        const char* rebuilt; // setComponents of the components
    };
    // The trip back is not exact. setComponents puts '/' in front unless the first component is a
    // drive, so "rel/path" comes back absolute, and a trailing slash is lost. "/" has no
    // components and comes back as an empty text. The component "C:/" carries its own slash, so
    // none is added after it.
    const Case cases[] = {
        {"/a/b/", {"a", "b"}, "/a/b"},
        {"C:/x/y", {"C:/", "x", "y"}, "C:/x/y"},
        {"/", {}, ""},
        {".", {}, ""},
        {"c:", {"c:"}, "c:"},
        {"rel/path", {"rel", "path"}, "/rel/path"},
    };
    for (const Case& c : cases) {
        const FilePath p(c.text);
        const std::vector<jx::ImmutableString> components = p.getComponents();
        // This must stop the test on a mismatch, because the loop below indexes both lists by the
        // size of one.
        ASSERT_EQ(components.size(), c.components.size()) << c.text;
        for (size_t i = 0; i < components.size(); ++i)
            EXPECT_EQ(components[i].view(), c.components[i]) << c.text;
        FilePath rebuilt;
        rebuilt.setComponents(components);
        EXPECT_EQ(rebuilt.view(), c.rebuilt) << c.text;
    }
    FilePath fromList;
    fromList.setComponents({jx::ImmutableString("a"), jx::ImmutableString("b")});
    EXPECT_EQ(fromList.view(), "/a/b");
    // An empty list replaces the earlier text with one of length 0, and isEmpty holds for that as
    // well as for ".".
    fromList.setComponents({});
    EXPECT_EQ(fromList.length(), 0u);
    EXPECT_TRUE(fromList.isEmpty());
}

TEST(FilePath, NativeSeparators) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // The choice goes by the text and not by the platform the test runs on: a path that starts
    // with '/' stays as it is, while drive paths and relative ones get backslashes.
    const Case cases[] = {
        {"C:/x/y", "C:\\x\\y"},
        {"/resources/x", "/resources/x"},
        {"a/b", "a\\b"},
        {".", "."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilePath(c.text).toNativeSeparators().view(), c.expected) << c.text;
}

TEST(FilePath, EqualityIsByteForByte) {
    // Both spellings are normalised to "/a/b" on construction, so comparing the bytes is enough to
    // match them. Case still counts, whatever the host's file system does.
    EXPECT_EQ(FilePath("/a/./b"), FilePath("//a//b"));
    EXPECT_FALSE(FilePath("/a/B") == FilePath("/a/b"));
    EXPECT_TRUE(FilePath("a/../b") == "b");
}

} // namespace
