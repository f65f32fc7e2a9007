// Attribute tables: the readers, replacing and releasing, the widget setter, and the table hash against
// the one Python computes (make_attribute_hash_cases.py writes the tables at build time).
#include "ToolkitFixture.h"
#include "jx/Hash.h"
#include "qz/core/AttributeSet.h"
#include "qz/core/QZWidget.h"
#include "qz/css/StyleContext.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Checks attribute tables held by a WidgetStyleKey in three ways: against expected hashes from a
// case file, through the readers on a bare key, and through a widget's setter. The case reader
// turns text lines into OracleTable records, and the first test replays each record through
// AttributeSet::set before it compares. liveCount is not tied to one key, so the later tests note
// it first and compare against that number. A table set on a bare key is released by the test
// itself, while a widget releases its own on deletion.
std::string fromHex(const std::string& hex) {
    // An empty text needs a visible mark because `>>` skips blanks and cannot read an empty field.
    if (hex == "-") return {};
    std::string bytes;
    // Takes whole digit pairs only: "616" yields "a" and the odd last digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// One expected entry: valueHash is the hash the file gives for the decoded text.
struct OracleEntry {
    uint32_t key;
    uint32_t valueHash;
    std::string text;
};

// The expected hash covers all the entries together; they are set in file order.
struct OracleTable {
    uint32_t hash;
    std::vector<OracleEntry> entries;
};

// A "table" line opens a record and each "entry" line joins the latest one, so an entry before the
// first table is skipped. Hashes and keys are read as base 16. A file that cannot be opened gives
// an empty vector, which the caller must check.
std::vector<OracleTable> readOracleTables() {
    std::vector<OracleTable> tables;
    std::ifstream file(QZ_ATTRIBUTE_CASES);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string kind, a, b, c;
        in >> kind >> a;
        if (kind == "table") {
            tables.push_back({static_cast<uint32_t>(std::stoul(a, nullptr, 16)), {}});
        } else if (kind == "entry" && !tables.empty()) {
            in >> b >> c;
            tables.back().entries.push_back({static_cast<uint32_t>(std::stoul(a, nullptr, 16)),
                                             static_cast<uint32_t>(std::stoul(b, nullptr, 16)), fromHex(c)});
        }
    }
    return tables;
}

TEST(AttributeSet, TableHashAndTextHashesMatchPython) {
    const std::vector<OracleTable> tables = readOracleTables();
    ASSERT_FALSE(tables.empty()) << "missing or empty " << QZ_ATTRIBUTE_CASES;
    int cancelling = 0;
    for (size_t t = 0; t < tables.size(); ++t) {
        // A fresh key for each table, so no entry carries over from the table before.
        css::WidgetStyleKey element;
        for (const OracleEntry& e : tables[t].entries)
            ASSERT_TRUE(AttributeSet::set(element, e.key, jx::ImmutableString::fromView(e.text)));
        EXPECT_EQ(AttributeSet::hash(element), tables[t].hash) << "table " << t;
        for (const OracleEntry& e : tables[t].entries) {
            EXPECT_TRUE(AttributeSet::contains(element, e.key));
            EXPECT_EQ(AttributeSet::valueHash(element, e.key), e.valueHash) << "table " << t;
            EXPECT_EQ(AttributeSet::text(element, e.key).view(), e.text);
        }
        // The comparison adds 1 when it holds, which counts the tables whose expected hash is 1.
        cancelling += tables[t].hash == 1;
        AttributeSet::release(element);
    }
    // The oracle builds tables whose terms cancel; their hash must come out as 1, not 0.
    EXPECT_GE(cancelling, 5);
}

TEST(AttributeSet, ReadersReplaceAndRelease) {
    const uint32_t before = AttributeSet::liveCount();
    css::WidgetStyleKey element;
    const uint32_t kind = jx::hashId("kind");
    // With no table the hash is 0. Cancelling terms give 1 instead, so 0 stays free to mean "no
    // attributes".
    EXPECT_EQ(AttributeSet::hash(element), 0u);
    EXPECT_FALSE(AttributeSet::contains(element, kind));
    EXPECT_EQ(AttributeSet::valueHash(element, kind), 0u);
    EXPECT_TRUE(AttributeSet::text(element, kind).empty());

    ASSERT_TRUE(AttributeSet::set(element, kind, "primary"));
    EXPECT_NE(element.attributeHandle, css::WidgetStyleKey::kNoAttributes);
    EXPECT_EQ(AttributeSet::liveCount(), before + 1);
    EXPECT_EQ(AttributeSet::valueHash(element, kind), jx::hashId("primary"));
    EXPECT_FALSE(AttributeSet::contains(element, jx::hashId("other")));
    // Kept to show that the hash follows the content: it differs after "secondary" and returns to
    // this value with "primary".
    const uint32_t first = AttributeSet::hash(element);

    // Replacing keeps one entry per key and changes the table hash.
    ASSERT_TRUE(AttributeSet::set(element, kind, "secondary"));
    EXPECT_EQ(AttributeSet::text(element, kind).view(), "secondary");
    EXPECT_NE(AttributeSet::hash(element), first);
    ASSERT_TRUE(AttributeSet::set(element, kind, "primary"));
    EXPECT_EQ(AttributeSet::hash(element), first);

    // An empty text is present but has no value hash.
    const uint32_t flag = jx::hashId("flag");
    ASSERT_TRUE(AttributeSet::set(element, flag, ""));
    EXPECT_TRUE(AttributeSet::contains(element, flag));
    EXPECT_EQ(AttributeSet::valueHash(element, flag), 0u);

    // Past the entries kept inline every entry stays readable.
    for (uint32_t i = 1; i <= 6; ++i)
        ASSERT_TRUE(AttributeSet::set(element, 1000 + i, jx::ImmutableString::format("v%u", i)));
    // Reads back in a second loop, after all the sets, so that entries written early are checked
    // once the table has grown to eight.
    for (uint32_t i = 1; i <= 6; ++i)
        EXPECT_EQ(AttributeSet::valueHash(element, 1000 + i),
                  jx::hashId(jx::ImmutableString::format("v%u", i).view()));
    EXPECT_EQ(AttributeSet::text(element, kind).view(), "primary");

    AttributeSet::release(element);
    // Release also resets the handle, so the key reads as having no table again.
    EXPECT_EQ(element.attributeHandle, css::WidgetStyleKey::kNoAttributes);
    EXPECT_EQ(AttributeSet::liveCount(), before);
    EXPECT_FALSE(AttributeSet::contains(element, kind));
    AttributeSet::release(element); // a second release does nothing
    EXPECT_EQ(AttributeSet::liveCount(), before);
}

using WidgetAttributes = ToolkitFixture;

TEST_F(WidgetAttributes, SetterRestylesOnChangeAndTheWidgetReleasesItsTable) {
    const uint32_t before = AttributeSet::liveCount();
    css::StyleContext style;
    // The context lives on the stack, so its count starts high enough that a reference dropped by
    // the widget does not bring it to zero.
    style.refCount = 100;
    // Only the address matters: it gives the match slot a non-null value that the setter has to
    // clear.
    int cached = 0;
    auto* widget = new QZWidget;
    widget->styleKey.context = &style;
    // The second argument names the flags to clear, so a StyleDirty seen later comes from the
    // setter.
    widget->changeFlags(0, WidgetFlags::StyleDirty | WidgetFlags::NeedsPaint);
    style.filters.cachedMatches[0] = &cached;

    const QZID state = jx::hashId("data-state");
    ASSERT_TRUE(widget->setAttribute(state, "open"));
    EXPECT_TRUE(widget->getFlags() & WidgetFlags::StyleDirty);
    EXPECT_EQ(style.filters.cachedMatches[0], nullptr);
    EXPECT_EQ(AttributeSet::text(widget->styleKey, state).view(), "open");

    // The same text again is no change.
    widget->changeFlags(0, WidgetFlags::StyleDirty | WidgetFlags::NeedsPaint);
    // The setter answers true here as well, so its result does not tell whether the text changed;
    // the flag does.
    ASSERT_TRUE(widget->setAttribute(state, "open"));
    EXPECT_FALSE(widget->getFlags() & WidgetFlags::StyleDirty);
    ASSERT_TRUE(widget->setAttribute(state, "closed"));
    EXPECT_TRUE(widget->getFlags() & WidgetFlags::StyleDirty);

    // Three calls with one key leave a single table, and deleting the widget gives it back.
    EXPECT_EQ(AttributeSet::liveCount(), before + 1);
    delete widget;
    EXPECT_EQ(AttributeSet::liveCount(), before);
}

} // namespace
} // namespace qz::testing
