// The enumeration and flag-word readers of resource keys, and flag words written back as text.
#include "qz/reflection/ResourceReaders.h"

#include "qz/base/QZNode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qz::QZNode;

TEST(ResourceReaders, EnumerationNamesMatchExactly) {
    struct Case {
        const char* text;
        qz::BlendMode expected;
    };
    const Case cases[] = {
        {"mode Alpha\n", qz::BlendMode::Alpha}, {"mode Multiply\n", qz::BlendMode::Multiply},
        {"mode alpha\n", qz::BlendMode::Copy},  // case matters: the default stays
        {"mode Alpha2\n", qz::BlendMode::Copy}, // the whole text must match
        {"mode\n", qz::BlendMode::Copy},        // no value: the empty name never matches
        {"other Alpha\n", qz::BlendMode::Copy}, // no key
    };
    for (const Case& c : cases) {
        QZNode root;
        ASSERT_TRUE(root.readData(c.text));
        EXPECT_EQ(qz::readEnumValue(&root, "mode", qz::BlendMode::Copy, nullptr), c.expected) << c.text;
    }
    EXPECT_EQ(qz::readEnumValue(static_cast<QZNode*>(nullptr), "mode", qz::BlendMode::Add, nullptr),
              qz::BlendMode::Add);
}

TEST(ResourceReaders, FlagWordsOrTheNamesThatMatch) {
    struct Case {
        const char* text;
        uint32_t expected;
    };
    const Case cases[] = {
        {"adapt min max\n", 5},
        {"adapt all\n", 7},
        {"adapt none\n", 0}, // matched, so the default gives way
        {"adapt   pref    bogus\n", 2},
        {"adapt bogus\n", 4},
        {"adapt Min\n", 4},
    };
    for (const Case& c : cases) {
        QZNode root;
        ASSERT_TRUE(root.readData(c.text));
        const qz::AdaptToContent flags = qz::readFlagsValue(&root, "adapt", qz::AdaptToContent::Max);
        EXPECT_EQ(static_cast<uint32_t>(flags), c.expected) << c.text;
    }
}

TEST(ResourceReaders, FlagWordsAsText) {
    EXPECT_EQ(qz::adaptContentFlagsToText(3, " "), "shrink grow");
    EXPECT_EQ(qz::adaptContentFlagsToText(0, " "), "");
    EXPECT_EQ(qz::adaptContentFlagsToText(6, " "), "grow");
    EXPECT_EQ(qz::adaptToContentFlagsToText(7, "|"), "min|pref|max");
    EXPECT_EQ(qz::adaptToContentFlagsToText(8, "|"), "");
    EXPECT_EQ(qz::adaptToContentFlagsToText(5, ", "), "min, max");
}

} // namespace
