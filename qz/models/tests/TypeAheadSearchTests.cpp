// Type-to-search over a source's top level: prefixes built within the pause, a new search after it,
// Backspace, case folding of ASCII letters only, no match, and the keys that decline.
#include "ModelTestSupport.h"

#include "qz/models/TypeAheadSearch.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

TEST(TypeAheadSearch, KeysWithinThePauseExtendThePrefix) {
    StringItemSource source;
    fillStrings(source, {"Apple", "banana", "Berry", "bErg", "cherry", "\xc3\x89lan", ""});
    constexpr uint32_t kBackspace = 0xFFFFFFFF; // marks a Backspace step in the table below
    struct Key {
        uint32_t code;
        double time;
        bool handled;
        int32_t row; // -1 for no match
        const char* text;
    };
    struct Case {
        const char* name;
        std::vector<Key> keys;
    };
    const Case cases[] = {
        {"b finds banana, be Berry, ber Berry, berg bErg",
         {{'b', 0.0, true, 1, "b"},
          {'e', 0.5, true, 2, "be"},
          {'r', 1.0, true, 2, "ber"},
          {'g', 1.5, true, 3, "berg"}}},
        {"a pause starts anew", {{'b', 0.0, true, 1, "b"}, {'c', 1.2, true, 4, "c"}}},
        {"exactly the reset time still extends", {{'b', 0.0, true, 1, "b"}, {'e', 1.0, true, 2, "be"}}},
        {"no match clears the text",
         {{'b', 0.0, true, 1, "b"}, {'x', 0.1, true, -1, ""}, {'a', 0.2, true, 0, "a"}}},
        {"Backspace shortens the prefix",
         {{'b', 0.0, true, 1, "b"}, {'e', 0.1, true, 2, "be"}, {kBackspace, 0.2, true, 1, "b"}}},
        {"Backspace on an empty text declines", {{'x', 0.0, true, -1, ""}, {kBackspace, 0.1, false, -1, ""}}},
        {"Backspace after a pause searches the empty prefix", {{kBackspace, 0.0, true, 0, ""}}},
        {"a zero code point declines within the pause", {{'b', 0.0, true, 1, "b"}, {0, 0.1, false, -1, "b"}}},
        {"non-ASCII letters are compared as bytes",
         {{0xE9, 0.0, true, -1, ""}, {0xC9, 0.1, true, 5, "\xc3\x89"}}},
    };
    for (const Case& c : cases) {
        TypeAheadBuffer buffer;
        TypeAheadSearch search(buffer);
        for (size_t i = 0; i < c.keys.size(); ++i) {
            const Key& key = c.keys[i];
            const bool backspace = key.code == kBackspace;
            const TypeAheadResult result =
                search.onKey(source.rootIndex(), backspace, backspace ? 0 : key.code, key.time, 1.0);
            EXPECT_EQ(result.handled, key.handled) << c.name << " key " << i;
            EXPECT_EQ(result.found.isValid() ? result.found.row : -1, key.row) << c.name << " key " << i;
            EXPECT_EQ(search.getText(), key.text) << c.name << " key " << i;
        }
    }
    // A source whose values are not its record texts is searched by its values.
    class ShownUpperSource : public StringItemSource {
    public:
        Value value(const ItemIndex& index, int32_t column) const override {
            return index.row == 0 ? Value(jx::ImmutableString("Zebra"))
                                  : StringItemSource::value(index, column);
        }
        ItemIndex childWithTextPrefix(const ItemIndex& parent, std::string_view prefix) const override {
            return ItemSource::childWithTextPrefix(parent, prefix);
        }
    } shown;
    fillStrings(shown, {"Apple", "Zoo"});
    TypeAheadBuffer byValueBuffer;
    TypeAheadSearch byValue(byValueBuffer);
    EXPECT_EQ(byValue.onKey(shown.rootIndex(), false, 'z', 0.0, 1.0).found.row, 0);
    EXPECT_EQ(byValue.onKey(shown.rootIndex(), false, 'o', 0.1, 1.0).found.row, 1);

    TypeAheadBuffer noneBuffer;
    TypeAheadSearch none(noneBuffer);
    EXPECT_FALSE(none.onKey({}, false, 'a', 0.0, 1.0).found.isValid());
}

// Two combo boxes of one context type into the context's one text: a key in the second extends what
// the first began, and a clear in either is seen by both.
TEST(TypeAheadSearch, SearchesOverOneBufferShareTheText) {
    StringItemSource source;
    fillStrings(source, {"Apple", "banana", "Berry"});
    TypeAheadBuffer shared;
    TypeAheadSearch first(shared);
    TypeAheadSearch second(shared);
    EXPECT_EQ(first.onKey(source.rootIndex(), false, 'b', 0.0, 1.0).found.row, 1);
    EXPECT_EQ(second.onKey(source.rootIndex(), false, 'e', 0.5, 1.0).found.row, 2);
    EXPECT_EQ(first.getText(), "be");
    second.clear();
    EXPECT_EQ(first.getText(), "");
    // The pause is measured from the last key of either search.
    EXPECT_EQ(first.onKey(source.rootIndex(), false, 'b', 0.6, 1.0).found.row, 1);
    EXPECT_EQ(second.onKey(source.rootIndex(), false, 'a', 1.55, 1.0).found.row, 1);
    EXPECT_EQ(second.getText(), "ba");
}

} // namespace
} // namespace qz::testing
