// String items read from resource text: which children count as items, separators, ids and images,
// the flag keys and nested items, and the insert batches the top-level items come with.
#include "ModelTestSupport.h"

#include "jx/Hash.h"
#include "qz/base/QZNode.h"
#include "qz/models/StringItemReader.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace qz::testing {
namespace {

// "text#id/image:flags(hex)" for each item, children in braces.
std::string describeStringItems(const jx::ListAutoDeleteOf<StringItem>& items) {
    std::string out;
    for (int32_t i = 0; i < items.count(); ++i) {
        const StringItem* item = items.get(i);
        char flags[16];
        // The flags print as bare hex digits without a prefix, so an expected "1c" means 0x1c. A
        // 32-bit value needs at most eight digits and the terminator, which the buffer holds.
        std::snprintf(flags, sizeof flags, "%x", unsigned(item->flags));
        // A nested call starts with its own empty string, so spaces fall only between siblings and
        // never after an opening brace.
        if (!out.empty()) out += " ";
        out += std::string(item->text.view()) + "#" + std::to_string(item->id) + "/" +
               std::to_string(item->image) + ":" + flags;
        if (item->children.count() > 0) out += "{" + describeStringItems(item->children) + "}";
    }
    return out;
}

TEST(StringItemReader, ItemsKeysAndNesting) {
    struct Case {
        const char* name;
        const char* text;
        // A std::string rather than a literal, because the ids case builds its expectation from
        // hashes computed at run time.
        std::string expected;
    };
    // Flags add up bit by bit: "1c" for a checked radio item is 4 for checked plus 18 for the
    // radio kind, while a checkmark alone gives 8. Kind names match by exact case, so "Radio"
    // leaves the flags at 0.
    const Case cases[] = {
        {"item, entry, item gives two",
         "items\n\titem\n\t\ttext one\n\tentry\n\t\ttext no\n\titem\n\t\ttext two\n", "one#0/0:0 two#0/0:0"},
        {"a leading dash makes a separator", "items\n\titem\n\t\ttext -x\n\titem\n\t\ttext x-\n",
         "-x#0/0:2 x-#0/0:0"},
        {"ids and images",
         "items\n\titem\n\t\ttext a\n\t\tid 42\n\titem\n\t\ttext b\n\t\tid save\n\t\timage disk\n",
         "a#42/0:0 b#" + std::to_string(jx::hashId("save")) + "/" + std::to_string(jx::hashId("disk")) +
             ":0"},
        {"check kinds",
         "items\n\titem\n\t\ttext r\n\t\tcheck-kind radio\n\t\tchecked true\n\titem\n\t\ttext "
         "c\n\t\tcheck-kind checkmark\n"
         "\titem\n\t\ttext n\n\t\tcheck-kind none\n\titem\n\t\ttext bogus\n\t\tcheck-kind Radio\n",
         "r#0/0:1c c#0/0:8 n#0/0:0 bogus#0/0:0"},
        {"selectable, disabled, hidden, no value change",
         "items\n\titem\n\t\ttext s\n\t\tselectable false\n\t\tdisabled true\n\titem\n\t\ttext h\n\t\thidden "
         "yes\n\t\tno-value-change 1\n",
         "s#0/0:21 h#0/0:c0"},
        {"nested items",
         "items\n\titem\n\t\ttext top\n\t\titem\n\t\t\ttext mid\n\t\t\titem\n\t\t\t\ttext "
         "leaf\n\t\tentry\n\t\t\ttext no\n",
         "top#0/0:0{mid#0/0:0{leaf#0/0:0}}"},
        {"no items key", "item\n\ttext loose\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZNode node;
        ASSERT_TRUE(node.readData(c.text));
        StringItemSource source;
        std::vector<std::string> trace;
        RecordingViewer viewer("V", &trace);
        // The viewer has to be attached before the read, or the insert batches would go
        // unrecorded.
        viewer.setSource(&source, nullptr, false);
        readStringItems(nullptr, &node, &source);
        // A batch writes a begin and an end line, so two top-level items give four lines where one
        // shared batch would give two. The nested case expects just two, since items below the top
        // level add none.
        EXPECT_EQ(describeStringItems(source.getRoot().children), c.expected);
        // Each top-level item arrives with its own insert batch.
        EXPECT_EQ(trace.size(), size_t(2 * source.childCount(source.rootIndex())));
    }
}

TEST(StringItemReader, OneItemUnderAParentOrNowhere) {
    QZNode node;
    // The item's keys sit directly in the node here, with no "item" key around them.
    ASSERT_TRUE(node.readData("text child\nchecked true\n"));
    StringItem parent("parent");
    StringItem* read = readStringItem(nullptr, &node, nullptr, &parent);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->parent, &parent);
    EXPECT_EQ(parent.children.count(), 1);
    // The checked bit is set even though no check-kind is given.
    EXPECT_EQ(read->flags, 0x4u);
    // With neither a source nor a parent there is nowhere to put the item, so the result is null.
    EXPECT_EQ(readStringItem(nullptr, &node, nullptr, nullptr), nullptr);
    EXPECT_EQ(readStringItem(nullptr, nullptr, nullptr, &parent), nullptr);
    // Still one child: neither failed call added anything to the parent.
    EXPECT_EQ(parent.children.count(), 1);
}

} // namespace
} // namespace qz::testing
