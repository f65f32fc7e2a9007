// qz::ByteBuffer: growth, the text appends and their NUL, whole-file reads and folder parts.
#include "qz/base/ByteBuffer.h"

#include "qz/base/FileSystem.h"
#include "qz/base/MemoryFileSystem.h"

#include "jx/Hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using qz::ByteBuffer;

// A zero-length append accepts a null pointer and still allocates: the capacity goes to 32 while
// the size stays 0.
TEST(ByteBuffer, EmptyAppendReservesThirtyTwoBytes) {
    ByteBuffer buffer;
    EXPECT_TRUE(buffer.append(nullptr, 0));
    EXPECT_EQ(buffer.capacity(), 32);
    EXPECT_EQ(buffer.size(), 0);
}

TEST(ByteBuffer, GrowsToTwiceTheNeededSize) {
    ByteBuffer buffer;
    const std::string bytes(40, 'x');
    ASSERT_TRUE(buffer.append(bytes.data(), 40));
    // The append needs 40 bytes and reserves twice that, 80. The next 40 fill the storage exactly,
    // so the capacity must not move again.
    EXPECT_EQ(buffer.capacity(), 80);
    ASSERT_TRUE(buffer.append(bytes.data(), 40));
    EXPECT_EQ(buffer.capacity(), 80);
    EXPECT_EQ(buffer.size(), 80);
    EXPECT_EQ(buffer.view(), bytes + bytes);
}

TEST(ByteBuffer, RefusesNegativeAndOverflowingSizes) {
    ByteBuffer buffer;
    ASSERT_TRUE(buffer.append("ab", 2));
    EXPECT_FALSE(buffer.append("x", -1));
    // The 2 bytes held plus 2147483647 do not fit a signed 32-bit int. The append must fail before
    // it copies, as the source has only two bytes.
    EXPECT_FALSE(buffer.append("x", 2147483647));
    EXPECT_FALSE(buffer.reserve(-5));
    EXPECT_EQ(buffer.view(), "ab");
}

TEST(ByteBuffer, TextAppendsConcatenateWithOneNulAfterTheEnd) {
    ByteBuffer buffer;
    // A view into a longer text: the byte after the view must not be read or copied.
    const std::string source = "helloXYZ";
    ASSERT_TRUE(buffer.appendCString(std::string_view(source).substr(0, 5)));
    ASSERT_TRUE(buffer.appendCString(" world"));
    // 5 + 6 characters: the NUL is not counted in the size. The second append has to write over
    // the first one's NUL, or the C string would end at "hello".
    EXPECT_EQ(buffer.size(), 11);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data()), "hello world");
}

TEST(ByteBuffer, SetSizeStaysWithinTheCapacity) {
    ByteBuffer buffer;
    ASSERT_TRUE(buffer.reserve(16));
    EXPECT_TRUE(buffer.setSize(16));
    EXPECT_TRUE(buffer.setSize(0));
    // reserve(16) takes the number as asked, without doubling, so 17 is the first size out of
    // range. A refused call keeps the size set before it, here 0.
    EXPECT_FALSE(buffer.setSize(17));
    EXPECT_FALSE(buffer.setSize(-1));
    EXPECT_EQ(buffer.size(), 0);
}

TEST(ByteBuffer, AppendsTheFolderPartOfAPath) {
    struct Case {
        const char* path;
        const char* folder;
    };
    // The folder part keeps its last separator, '/' or '\\' alike. A text without a separator, the
    // empty one included, gives "./".
    const Case cases[] = {
        {"/resources/fonts/Roboto-Regular.ttf", "/resources/fonts/"},
        {"Roboto-Regular.ttf", "./"},
        {"C:\\fonts\\a\\b.ttf", "C:\\fonts\\a\\"},
        {"", "./"},
    };
    for (const Case& c : cases) {
        ByteBuffer buffer;
        ASSERT_TRUE(buffer.appendDirectory(c.path)) << c.path;
        EXPECT_EQ(buffer.view(), c.folder) << c.path;
        EXPECT_EQ(buffer.data()[buffer.size()], 0) << c.path;
    }
}

class ByteBufferFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto memory = std::make_unique<qz::MemoryFileSystem>();
        memory->addFile("/data/ten.bin", ten.data(), ten.size());
        memory->addFile("/data/empty.bin", ten.data(), 0);
        ASSERT_TRUE(files.mount(std::move(memory), jx::hashId("memory")));
    }

    // The memory files are added with a pointer into this string, so it is declared before `files`
    // and destroyed after it.
    const std::string ten = "0123456789";
    qz::FileSystem files;
};

TEST_F(ByteBufferFileTest, ReadsAWholeFileWithATrailingNul) {
    ByteBuffer buffer;
    ASSERT_TRUE(buffer.appendCString("<"));
    ASSERT_TRUE(buffer.appendFile("/data/ten.bin", files));
    // 1 + 10 bytes: the file goes behind the "<" already there, and its NUL sits at index 11,
    // outside the size.
    EXPECT_EQ(buffer.size(), 11);
    EXPECT_EQ(buffer.view(), "<" + ten);
    EXPECT_EQ(buffer.data()[11], 0);
}

TEST_F(ByteBufferFileTest, EmptyOrMissingFilesLeaveTheBufferUnchanged) {
    ByteBuffer buffer;
    ASSERT_TRUE(buffer.appendCString("keep"));
    // A file that exists but has no bytes fails just as a missing one does, so the result alone
    // does not tell the two apart.
    EXPECT_FALSE(buffer.appendFile("/data/empty.bin", files));
    EXPECT_FALSE(buffer.appendFile("/data/missing.bin", files));
    EXPECT_EQ(buffer.view(), "keep");
}

TEST(ByteBuffer, MovesHandOverTheStorage) {
    ByteBuffer a;
    ASSERT_TRUE(a.appendCString("moved"));
    ByteBuffer b(std::move(a));
    // Reading the moved-from buffer is intended: its pointer must be null, or two buffers would
    // own one storage.
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(b.view(), "moved");
    ByteBuffer c;
    c = std::move(b);
    EXPECT_EQ(c.view(), "moved");
}

} // namespace
